#!/usr/bin/env bash
# Numbered bitmap saving with "Save to a file": the overwrite question answered No
# (next number), Yes (overwritten), a 1-byte file overwritten unasked, CF_DIB and a
# device bitmap (CF_BITMAP) written as BMP files with their pixels; a new base typed
# with any extension numbers from 1 without it; Cancel ends the program and writes nothing.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_begin
APPW=$(winpath "$APP")
CLIP1=$(bmp_file clip1.bmp 64x48 '#3366CC' -fill '#FFCC00' -draw 'rectangle 8,8 40,30')
CLIP2=$(bmp_file clip2.bmp 33x17 '#CC3333' -fill '#33CC66' -draw 'rectangle 3,2 20,12')
printf 'old one' >"$APP/screen1.BMP"
printf 'old two' >"$APP/screen2.BMP"
printf 'x' >"$APP/screen3.BMP"

start_program
check "choose Save to a file" drv click "$MAIN_CLASS" "$TITLE" startfrm.Option2
sleep 0.3
check "Option2 chosen" equals 1 "$(drv checked "$MAIN_CLASS" "$TITLE" startfrm.Option2)"
check "Option1 no longer" equals 0 "$(drv checked "$MAIN_CLASS" "$TITLE" startfrm.Option1)"

drv_bg put-dib "$CLIP1"
check "the overwrite question is open" drv wait-window "#32770" "$TITLE"
# Timer events reach the program inside the question's own message loop: no second
# tick may start there, so a text copied meanwhile waits for the question.
check "a text copied while the question is open" drv put-text --no-wait 'during the question'
sleep 1
check "is not taken while the question is open" absent "$APP/screen.TXT"
out=$(answer "$TITLE" 7)
check "asks before overwriting number 1" contains "text=Do you want to overwrite to this $APPW\\screen1.BMP files?" "$out"
out=$(answer "$TITLE" 6)
check "No: asks for number 2" contains "text=Do you want to overwrite to this $APPW\\screen2.BMP files?" "$out"
check "the picture's copy was replaced by the text" bg_status
sleep 0.6
check "the text is appended once the question is answered" file_is "$APP/screen.TXT" $'during the question\r\n'
check "No left number 1 alone" file_is "$APP/screen1.BMP" 'old one'
check "Yes overwrote number 2 with the picture" same_pixels "$CLIP1" "$APP/screen2.BMP"
check "as a BMP file (BM header)" equals BM "$(head -c 2 "$APP/screen2.BMP")"
check "Text5 names it" equals "Saved: $APPW\\screen2.BMP" "$(main_text Text5)"
check "with Save to a file the print surface never shows" no_window "$PRINT_CLASS" " " 0.5

check "a device bitmap (CF_BITMAP) is taken" drv put-bitmap "$CLIP2"
check "a 1-byte number 3 is overwritten without a question" same_pixels "$CLIP2" "$APP/screen3.BMP"
check "Text5 names number 3" equals "Saved: $APPW\\screen3.BMP" "$(main_text Text5)"
check "the clipboard is empty" clipboard_empty

# A new base typed with an extension other than .bmp loses it: the next capture is
# shot1.BMP, not shot.dib1.BMP.
check "Change .BMP Default" drv menu mcbdd
answer "$TITLE" 1 >/dev/null
out=$(drv file-dialog "Save As" "$APPW\\shot.dib")
check "the Save As dialog opens on the current base" contains "filename=screen" "$out"
check "the base is stored without the extension" wait_until 5 \
  file_is "$APP/xcapt32.ini" "$APPW\\shot"$'\r\n'"$APPW\\screen.TXT"$'\r\n'
check "a picture after the change" drv put-dib "$CLIP2"
check "is number 1 of the new base" same_pixels "$CLIP2" "$APP/shot1.BMP"
check "Text5 names it" equals "Saved: $APPW\\shot1.BMP" "$(main_text Text5)"
check "nothing is named after the extension" absent "$APP/shot.dib1.BMP"

printf 'old two' >"$APP/shot2.BMP"
drv_bg put-dib "$CLIP1"
out=$(answer "$TITLE" 2)
check "asks for number 2" contains "shot2.BMP files?" "$out"
check "Cancel ends the program" wait_program_exit 10
check "with exit status 0" equals 0 "${EXIT_CODE:-none}"
check "number 2 is untouched" file_is "$APP/shot2.BMP" 'old two'
check "no number 3" absent "$APP/shot3.BMP"
