#!/usr/bin/env bash
# The delete commands: one text file and one bitmap file after Yes (No and Cancel leave
# them), a whole numbered series 1 to 100 picked by any one of its files.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_begin
APPW=$(winpath "$APP")
printf 'notes' >"$APP/notes.txt"
for i in 1 2 7 10 12 99 100 101; do printf 'bmp %s' "$i" >"$APP/screen$i.BMP"; done
printf 'other' >"$APP/other.BMP"
printf 'shot' >"$APP/shot5.BMP"

start_program

check "Delete Single .TXT File" drv menu mnucodis
out=$(drv file-dialog "Delete Single .txt File" "$APPW\\notes.txt")
check "the Open dialog starts from the text file default" contains "filename=screen.TXT" "$out"
check "with the text filter" contains "filter=Text (*.txt)" "$out"
out=$(answer "$TITLE" 7)
check "asks before deleting" contains "text=Are you sure you want to delete $APPW\\notes.txt file?" "$out"
sleep 0.3
check "No keeps the file" file_is "$APP/notes.txt" 'notes'
check "again" drv menu mnucodis
drv file-dialog "Delete Single .txt File" "$APPW\\notes.txt" >/dev/null
answer "$TITLE" 6 >/dev/null
sleep 0.3
check "Yes deletes it" absent "$APP/notes.txt"

check "Delete Single .BMP File" drv menu mnucodisbmp
out=$(drv file-dialog "Delete Single Bitmap File" --cancel)
check "the Open dialog starts from the bitmap base" contains "filename=screen" "$out"
check "with the bitmap filter" contains "filter=Bitmap (*.bmp)" "$out"
check "Cancel ends the command silently" no_message_box 1
check "deleting nothing" file_is "$APP/other.BMP" 'other'
check "Delete Single .BMP File again" drv menu mnucodisbmp
drv file-dialog "Delete Single Bitmap File" "$APPW\\other.BMP" >/dev/null
answer "$TITLE" 6 >/dev/null
sleep 0.3
check "Yes deletes that one file" absent "$APP/other.BMP"

check "Delete All Files XXXX1.BMP to XXXX99.BMP" drv menu mnucbmp
out=$(drv file-dialog "Delete All Bitmap Files in The Group" "$APPW\\screen12.BMP")
check "the group's dialog has the pictures filter" contains "filter=Pictures(*.bmp)" "$out"
out=$(answer "$TITLE" 7)
check "names the series of the file picked" contains \
  "text=Are you sure you want to delete all the bitmap files from $APPW\\screen1.BMP to $APPW\\screen99.BMP ? ? ?" "$out"
sleep 0.3
check "No deletes nothing" file_is "$APP/screen12.BMP" 'bmp 12'
check "again, picking number 7" drv menu mnucbmp
drv file-dialog "Delete All Bitmap Files in The Group" "$APPW\\screen7.BMP" >/dev/null
answer "$TITLE" 6 >/dev/null
sleep 0.5
for i in 1 2 7 10 12 99 100; do check "Yes deletes number $i" absent "$APP/screen$i.BMP"; done
check "but not number 101" file_is "$APP/screen101.BMP" 'bmp 101'
check "nor another series" file_is "$APP/shot5.BMP" 'shot'
check "nothing else was said" no_message_box 0.5
