#!/usr/bin/env bash
# Start-up and text capture: the window as the form table draws it, the defaults file
# created, a copy made before start discarded, every new text appended exactly once
# with CR LF, other content emptied away, capture going on while minimised, Exit.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_begin
APPW=$(winpath "$APP")

# Copied before the program starts: start-up empties it, nothing is captured.
drv_bg put-text "copied before start"
# The driver is a program of its own: the text must really be there before the start.
deadline=$((SECONDS + 20))
until [[ "$(drv text 2>/dev/null)" == "copied before start" ]] || ((SECONDS >= deadline)); do sleep 0.1; done
start_program
check "the text copied before start is emptied by start-up" bg_status
check "the defaults file is created with the built-in values" \
  file_is "$APP/xcapt32.ini" "$APPW\\screen"$'\r\n'"$APPW\\screen.TXT"$'\r\n'
check "nothing copied before start is captured" absent "$APP/screen.TXT"

info=$(drv window-info "$MAIN_CLASS" "$TITLE")
style=$(sed -n 's/^style=//p' <<<"$info")
check "caption and border but no control menu, minimise or maximise box" \
  equals 00c00000 "$(printf '%08x' $((style & 0x00ce0000)))"
check "the client area is the form's 2175 x 3225 twips at 96 dpi" equals "145,215" "$(sed -n 's/^client=//p' <<<"$info")"
check "a menu bar" equals 1 "$(sed -n 's/^menu=//p' <<<"$info")"
IFS=, read -r l t r b <<<"$(sed -n 's/^rect=//p' <<<"$info")"
check "centred on the 1024 x 768 screen" test $(((2 * l + r - l - 1024) ** 2 <= 4 && (2 * t + b - t - 768) ** 2 <= 4)) -eq 1
check "Option1 is chosen at start" equals 1 "$(drv checked "$MAIN_CLASS" "$TITLE" startfrm.Option1)"
check "Option2 is not" equals 0 "$(drv checked "$MAIN_CLASS" "$TITLE" startfrm.Option2)"
check "the hidden Text1 holds its design text" equals "Text1" "$(main_text Text1)"
sleep 0.3  # painted before the picture is taken
screenshot "$(x_window "$MAIN_CLASS" "$TITLE")" main || check "screenshot of the main window" false

# A, A again, B, A: three blocks, the repeat taken from the clipboard but not written.
check "text A taken" drv put-text 'alpha\r\nsecond line'
check "the same text again taken" drv put-text 'alpha\r\nsecond line'
check "text B taken" drv put-text 'caf\xe9 \xa35'
check "text A once more taken" drv put-text 'alpha\r\nsecond line'
check "each new text appended once, with CR LF, bytes unchanged" \
  file_is "$APP/screen.TXT" $'alpha\r\nsecond line\r\ncaf\xe9 \xa35\r\nalpha\r\nsecond line\r\n'
check "Text3 names the file appended to" equals "Append $APPW\\screen.TXT" "$(main_text Text3)"
check "the clipboard is empty afterwards" clipboard_empty

check "other content is emptied away" drv put-other
check "and writes nothing" file_is "$APP/screen.TXT" $'alpha\r\nsecond line\r\ncaf\xe9 \xa35\r\nalpha\r\nsecond line\r\n'

# Activate minimises; the watcher goes on.
check "Activate" drv click "$MAIN_CLASS" "$TITLE" startfrm.ready
sleep 0.5
check "the window is minimised" equals 1 "$(info_field iconic "$MAIN_CLASS" "$TITLE")"
check "a text copied while minimised is taken" drv put-text 'while minimised'
check "and appended" file_is "$APP/screen.TXT" \
  $'alpha\r\nsecond line\r\ncaf\xe9 \xa35\r\nalpha\r\nsecond line\r\nwhile minimised\r\n'

check "E&xit" drv menu mnuexit
check "ends the program at once" wait_program_exit 5
check "with exit status 0" equals 0 "${EXIT_CODE:-none}"
