#!/usr/bin/env bash
# An unusable text file path: the untitled failure message ("Capsmith & NT"), then the
# change command's information message and its Save dialog; the path typed there is
# stored as the new default, and the text that failed lands in the new file.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
make_program_dir
printf '%s\r\n%s\r\n' "$PROGRAM_DIR/screen" "$PROGRAM_DIR/missing/screen.TXT" >"$PROGRAM_DIR/xcapt32.ini"
mkdir "$PROGRAM_DIR/chosen"
new_path=$PROGRAM_DIR/chosen/captured.txt
start_program

clip_set "the text that failed"
failure=$(wait_window "Capsmith & NT" 10) || fail "no failure message titled 'Capsmith & NT'"
screenshot "$failure" text_failure_message
[[ -z "$(windows_named "Save As")" ]] || fail "the Save dialog came before the failure message"
keys_to "$failure" Return
wait_until 5 window_gone "$failure" || fail "the failure message did not close"

info=$(wait_window "Capsmith and NT" 10 "$MAIN_WIN") || fail "no information message titled 'Capsmith and NT'"
keys_to "$info" Return
wait_until 5 window_gone "$info" || fail "the information message did not close"

dialog=$(wait_window "Save As" 10) || fail "no Save dialog titled 'Save As'"
focus_window "$dialog"
xdotool key --delay 40 ctrl+a
xdotool type --delay 15 "$new_path"
xdotool key --delay 40 Return
wait_until 10 window_gone "$dialog" || fail "the Save dialog did not accept the typed path"

ini=$PROGRAM_DIR/xcapt32.ini
wait_until 5 file_is "$ini" "$PROGRAM_DIR/screen"$'\r\n'"$new_path"$'\r\n' ||
  fail "the new path is not line 2 of the defaults file: $(show_bytes "$ini")"
wait_until 5 file_is "$new_path" $'the text that failed\r\n' ||
  fail "the text that failed did not land in the new file: $(show_bytes "$new_path")"
[[ ! -e "$PROGRAM_DIR/missing" ]] || fail "something created the missing directory"

# Capturing goes on into the new file, with no further message.
wait_clip_taken 5 || fail "the clipboard was not emptied after the recovery"
clip_set "after the recovery"
wait_until 5 file_is "$new_path" $'the text that failed\r\nafter the recovery\r\n' ||
  fail "capturing did not go on into the new file: $(show_bytes "$new_path")"
[[ -z "$(windows_named "Capsmith & NT")" ]] || fail "a failure message came again"
note "ok"
