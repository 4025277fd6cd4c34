#!/usr/bin/env bash
# An unusable text file path: the window is restored, the fixed message under the
# registered title, the change command's message and Save dialog; the new file then
# takes the text that could not be written, and capturing goes on.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_begin
APPW=$(winpath "$APP")
BAD="$(winpath "$CAPSMITH_WORK")\\no such folder\\notes.txt"
printf '%s\r\n%s\r\n' "$APPW\\screen" "$BAD" >"$APP/xcapt32.ini"

start_program
check "Activate" drv click "$MAIN_CLASS" "$TITLE" startfrm.ready
sleep 0.5
drv_bg put-text 'first words'

out=$(answer "$REGISTERED_TITLE" 1)
check "the failure message, titled with the registered title" \
  contains "text=Cannot find the path for .txt file or cannot open the text file!" "$out"
check "the main window is restored for it" equals 0 "$(info_field iconic "$MAIN_CLASS" "$TITLE")"
out=$(answer "$TITLE" 1)
check "then the change command tells the current default" contains \
  "text=The current default text file that the selected text will be saved (append) in is: $BAD.  Please select OK then on the Save As File Dialog, select or type in the new default text file name with full path." \
  "$out"
out=$(drv file-dialog "Save As" "$APPW\\new.txt")
check "the Save As dialog opens on the current name" contains "filename=notes.txt" "$out"
check "with the text filter" contains "filter=Text (*.txt)" "$out"
check "the text is taken from the clipboard afterwards" bg_status
check "the new default is stored on line 2" \
  file_is "$APP/xcapt32.ini" "$APPW\\screen"$'\r\n'"$APPW\\new.txt"$'\r\n'
check "the new file gets the text that could not be written" file_is "$APP/new.txt" $'first words\r\n'
check "no message is left open" no_message_box 1
check "capturing goes on" drv put-text 'more words'
check "into the new file" file_is "$APP/new.txt" $'first words\r\nmore words\r\n'
check "Text3 names it" equals "Append $APPW\\new.txt" "$(main_text Text3)"

# Cancel in the change command: nothing written, capturing still goes on.
printf '%s\r\n%s\r\n' "$APPW\\screen" "$BAD" >"$APP/xcapt32.ini"
check "Change .TXT Default" drv menu ctdd
answer "$TITLE" 1 >/dev/null
check "Cancel in its Save dialog" drv file-dialog "Save As" --cancel
sleep 0.5
check "leaves the defaults file as it was" file_is "$APP/xcapt32.ini" "$APPW\\screen"$'\r\n'"$BAD"$'\r\n'
check "and shows nothing" no_message_box 1
