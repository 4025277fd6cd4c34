#!/usr/bin/env bash
# A text the text file cannot take, the recovery answered OK, OK, Cancel: the text is kept
# in xcapt32.kept.txt beside the defaults file from that moment and stays on the
# clipboard; E&xit names that file; after the end the text is still on the clipboard, and
# the next start writes it to the text file and removes the keeping file. The end of the
# Windows session names it on standard error.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_begin
APPW=$(winpath "$APP")
BAD="$(winpath "$CAPSMITH_WORK")\\no such folder\\notes.txt"
printf '%s\r\n%s\r\n' "$APPW\\screen" "$BAD" >"$APP/xcapt32.ini"
KEPT=$APP/xcapt32.kept.txt

start_program
check "a text is put" drv put-text --no-wait 'kept at E&xit'
out=$(answer "$REGISTERED_TITLE" 1)
check "the failure message" contains "text=Cannot find the path for .txt file or cannot open the text file!" "$out"
answer "$TITLE" 1 >/dev/null
check "Cancel in the change command's Save dialog" drv file-dialog "Save As" --cancel
sleep 1
check "the text is kept beside the defaults file" grep -qaF $'kept at E&xit\r' "$KEPT"
check "and stays on the clipboard" equals 'kept at E&xit' "$(drv text)"
check "E&xit" drv menu mnuexit
out=$(answer "$TITLE" 1)
check "names where it is kept" contains \
  "text=1 captured text not written to $BAD is kept in $APPW\\xcapt32.kept.txt and written to the text file when the program starts again." \
  "$out"
check "and the program ends" wait_program_exit 10
check "standard error names it too" grep -qF "is kept in $APPW\\xcapt32.kept.txt" "$E2E_PROGRAM_LOG"
check "the text is still on the clipboard" equals 'kept at E&xit' "$(drv text)"

printf '%s\r\n%s\r\n' "$APPW\\screen" "$APPW\\screen.TXT" >"$APP/xcapt32.ini"
start_program
sleep 1
check "the next start writes it to the text file" file_is "$APP/screen.TXT" $'kept at E&xit\r\n'
check "and removes the keeping file" absent "$KEPT"
check "a newer text comes after it" drv put-text 'newer'
check "in order" file_is "$APP/screen.TXT" $'kept at E&xit\r\nnewer\r\n'

# The session ends while a text is kept.
check "E&xit" drv menu mnuexit
check "ends the program" wait_program_exit 10
printf '%s\r\n%s\r\n' "$APPW\\screen" "$BAD" >"$APP/xcapt32.ini"
start_program
check "another text is put" drv put-text --no-wait 'kept at the end of the session'
answer "$REGISTERED_TITLE" 1 >/dev/null
answer "$TITLE" 1 >/dev/null
check "Cancel again" drv file-dialog "Save As" --cancel
sleep 1
check "the session ends" drv end-session
check "standard error names the keeping file" grep -qF \
  "the Windows session is ending: 1 captured text not written to $BAD is kept in $APPW\\xcapt32.kept.txt" \
  "$E2E_PROGRAM_LOG"
check "which holds it" grep -qaF $'kept at the end of the session\r' "$KEPT"
