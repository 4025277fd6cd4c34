#!/usr/bin/env bash
# A user who may write screen1.BMP and xcapt32.ini but not the folder that holds them (the
# program run as nobody in a folder of root's): "Yes" to the overwrite question overwrites
# the picture in place (the same file, no failure message), and both Change commands store
# the new default in the defaults file in place, without a message. Nothing is left beside
# them, and a capture then goes where the new defaults say.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

make_program_dir
as_nobody || { echo "SKIP: needs root and setpriv to run the program as another user"; exit 77; }
chmod 0755 "$PROGRAM_DIR"  # nobody reads and enters it, and makes nothing in it
OPEN=$E2E_WORK/open        # a folder nobody may write
mkdir -p "$OPEN"
chown 65534:65534 "$OPEN"
ini=$PROGRAM_DIR/xcapt32.ini
printf '%s\r\n%s\r\n' "$PROGRAM_DIR/screen" "$PROGRAM_DIR/screen.TXT" >"$ini"
convert -size 41x30 xc:orange BMP3:"$PROGRAM_DIR/screen1.BMP"
convert -size 64x48 gradient:red-blue PNG24:"$E2E_WORK/picture.png"
chown 65534:65534 "$ini" "$PROGRAM_DIR/screen1.BMP"
inode() { stat -c %i "$1"; }
ini_inode=$(inode "$ini")
bmp_inode=$(inode "$PROGRAM_DIR/screen1.BMP")
before=$(listing)

no_message() {
  sleep 0.5
  [[ -z "$(windows_named "Capsmith & NT")$(info_message)$(windows_named "Save As")" ]]
}

# change_default ITEM_KEYS NAME: runs a Change command from the Utilities menu, answers its
# information and types NAME into its Save dialog.
change_default() {
  keys_to "$MAIN_WIN" alt+u
  sleep 0.3
  # shellcheck disable=SC2086 # the keys are words
  xdotool key --delay 40 $1
  answer_info
  save_as "$2"
}

start_program
choose_option 2
wait_until 5 option_chosen 2 || fail "'Save to a file' was not chosen"
clip_set_file "$E2E_WORK/picture.png" image/png
answer_info Return # Yes: overwrite screen1.BMP
wait_until 10 same_pixels "$E2E_WORK/picture.png" "$PROGRAM_DIR/screen1.BMP" ||
  fail "screen1.BMP was not overwritten: $(ls -la "$PROGRAM_DIR")"
wait_clip_taken 5 || fail "the picture was left on the clipboard"
no_message || fail "a message or dialog came: the overwrite failed"
[[ "$(inode "$PROGRAM_DIR/screen1.BMP")" == "$bmp_inode" ]] || fail "screen1.BMP is a new file, not the old one overwritten"
status_is 5 "Saved: $PROGRAM_DIR/screen1.BMP" || fail "the status box says: $STATUS"

change_default Return "$OPEN/notes.txt" # Change .TXT Default Name and Directory
no_message || fail "a message came: the new text default was not stored"
file_is "$ini" "$PROGRAM_DIR/screen"$'\r\n'"$OPEN/notes.txt"$'\r\n' || fail "the defaults file holds: $(show_bytes "$ini")"
change_default "Down Down Return" "$OPEN/shot.bmp" # Change .BMP Default Name and Directory
no_message || fail "a message came: the new bitmap default was not stored"
file_is "$ini" "$OPEN/shot"$'\r\n'"$OPEN/notes.txt"$'\r\n' || fail "the defaults file holds: $(show_bytes "$ini")"
[[ "$(inode "$ini")" == "$ini_inode" ]] || fail "xcapt32.ini is a new file, not the old one overwritten"
[[ "$(stat -c %U "$ini")" == nobody ]] || fail "xcapt32.ini changed hands"
[[ "$(listing)" == "$before" ]] || fail "the folder held '$before' and now '$(listing)'"

clip_set "into the new default"
wait_until 5 file_is "$OPEN/notes.txt" $'into the new default\r\n' || fail "the text did not go to the new default"
quit_program
note "ok"
