#!/usr/bin/env bash
# A folder the program may not write (read-only), holding screen1.BMP and xcapt32.ini that
# it may: "Yes" to the overwrite question overwrites the picture in place, and both Change
# commands store their new default in the defaults file in place, without a failure
# message; a capture then goes where the new defaults say. (Run as root, the folder is
# made read-only with a read-only mount of it, the two files with writable ones of their
# own on top, in a mount namespace of the test's own.)
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
private_mounts "$0" "$@"
e2e_begin
APPW=$(winpath "$APP")
OPEN=$CAPSMITH_WORK/open
mkdir -p "$OPEN"
OPENW=$(winpath "$OPEN")
CLIP=$(bmp_file clip.bmp 40x24 '#2266AA' -fill '#FFAA00' -draw 'rectangle 4,4 20,12')
bmp_file old.bmp 10x10 '#00FF00' >/dev/null
cp "$CAPSMITH_WORK/old.bmp" "$APP/screen1.BMP"
printf '%s\r\n%s\r\n' "$APPW\\screen" "$APPW\\screen.TXT" >"$APP/xcapt32.ini"

# The folder read-only, the two files writable: each file is reached through a writable
# view of the folder and mounted over its own name.
mkdir -p "$CAPSMITH_WORK/writable"
mount --bind "$APP" "$CAPSMITH_WORK/writable" || fail "cannot bind-mount the folder"
mount --bind "$APP" "$APP" && mount -o remount,bind,ro "$APP" || fail "cannot make the folder read-only"
for f in screen1.BMP xcapt32.ini; do
  mount --bind "$CAPSMITH_WORK/writable/$f" "$APP/$f" || fail "cannot mount $f writable"
done
touch "$APP/probe" 2>/dev/null && fail "the folder is not read-only"
bmp_inode=$(stat -c %i "$APP/screen1.BMP")
ini_inode=$(stat -c %i "$APP/xcapt32.ini")

start_program
check "choose Save to a file" drv click "$MAIN_CLASS" "$TITLE" startfrm.Option2
sleep 0.3
drv_bg put-dib "$CLIP"
out=$(answer "$TITLE" 6)
check "asks before overwriting number 1" contains "text=Do you want to overwrite to this $APPW\\screen1.BMP files?" "$out"
check "the picture is taken" bg_status
check "Yes overwrote screen1.BMP with the picture" same_pixels "$CLIP" "$APP/screen1.BMP"
check "in place: the same file" equals "$bmp_inode" "$(stat -c %i "$APP/screen1.BMP")"
check "without a failure message" no_message_box 1
check "Text5 names it" equals "Saved: $APPW\\screen1.BMP" "$(main_text Text5)"

check "Change .TXT Default" drv menu ctdd
answer "$TITLE" 1 >/dev/null
check "its Save dialog takes a new text file" drv file-dialog "Save As" "$OPENW\\notes.txt"
check "without a failure message" no_message_box 1
check "the new text default is stored" file_is "$APP/xcapt32.ini" "$APPW\\screen"$'\r\n'"$OPENW\\notes.txt"$'\r\n'
check "Change .BMP Default" drv menu mcbdd
answer "$TITLE" 1 >/dev/null
check "its Save dialog takes a new base" drv file-dialog "Save As" "$OPENW\\shot.bmp"
check "without a failure message" no_message_box 1
check "the new bitmap default is stored" file_is "$APP/xcapt32.ini" "$OPENW\\shot"$'\r\n'"$OPENW\\notes.txt"$'\r\n'
check "in place: the same defaults file" equals "$ini_inode" "$(stat -c %i "$APP/xcapt32.ini")"
check "a text is captured" drv put-text 'into the new default'
check "into the new text file" file_is "$OPEN/notes.txt" $'into the new default\r\n'
check "nothing was made in the folder" equals "screen1.BMP xcapt32.exe xcapt32.ini" \
  "$(cd "$APP" && ls -A | grep -vE '^xcapt32\.(hlp|html)$' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
