#!/usr/bin/env bash
# ctest-timeout: 240
# Faults of a real file system, made with mounts (root ignores permission bits): the text
# capture file on a full disk, on a read-only mount and in a directory removed while the
# program runs each gives the text recovery; the text that failed is written once into the
# file chosen there (before a newer copy made meanwhile), and the old file stays byte for
# byte as it was, nothing half-written left in it. A bitmap overwritten on a full disk leaves the old file whole. A read-only
# program directory at start-up: the program runs on its built-in values and says nothing
# until a capture into that directory fails.
source "$(dirname "$0")/lib.sh"
private_mounts "$0" "$@"
e2e_begin "$@"
mounts_begin

# The information message of a change command (titled like the main window).

# save_dialog_accept PATH: types PATH into the Save dialog, or accepts the name it
# offers when PATH is empty.
save_dialog_accept() {
  local dialog
  dialog=$(wait_window "Save As" 10) || fail "no Save dialog titled 'Save As'"
  focus_window "$dialog"
  if [[ -n "$1" ]]; then
    xdotool key --delay 40 ctrl+a
    xdotool type --delay 15 "$1"
  fi
  xdotool key --delay 40 Return
  wait_until 10 window_gone "$dialog" || fail "the Save dialog did not accept '$1'"
}

# recover_text PATH [TEXT]: answers the text recovery: its message (which must come
# first), then the information message and the Save dialog, given PATH ("" keeps the name
# offered). TEXT is copied while the message is up.
# BEFORE_INFO counts the further untitled messages that came before the information;
# MESSAGES is set to 0 for answer_messages_until to count those after the dialog.
recover_text() {
  local failure info
  failure=$(wait_window "Capsmith & NT" 10) || fail "no text failure message titled 'Capsmith & NT'"
  [[ -z "$(windows_named "Save As")" ]] || fail "the Save dialog came before the failure message"
  [[ -z "$(info_message)" ]] || fail "the information message came before the failure message"
  screenshot "$failure" "file_fault_${CASE}_message"
  [[ -z "${2:-}" ]] || clip_set "$2"
  keys_to "$failure" Return
  wait_until 5 window_gone "$failure" || fail "the failure message did not close"
  MESSAGES=0
  answer_messages_until 10 info_shown || fail "no information message after the failure message"
  BEFORE_INFO=$MESSAGES
  MESSAGES=0
  info=$(info_message | head -n1)
  keys_to "$info" Return
  wait_until 5 window_gone "$info" || fail "the information message did not close"
  save_dialog_accept "$1"
}

start_case() {
  CASE=$1
  note "--- $CASE"
  make_program_dir
  printf '%s\r\n%s\r\n' "${2:-$PROGRAM_DIR/screen}" "${3:-$PROGRAM_DIR/screen.TXT}" >"$PROGRAM_DIR/xcapt32.ini"
}

end_case() {
  program_running || fail "the program ended"
  keys_to "$MAIN_WIN" alt+x
  wait_program_exit 10 || fail "E&xit did not end the program"
}

# An earlier capture of 4000 bytes: not a whole number of 4 KiB pages, so an append
# to it on a full tmpfs gets part of its bytes in before the disk is full.
OLD_TEXT="$(printf 'an earlier capture %04d\r\n' $(seq 1 160))"$'\n'
((${#OLD_TEXT} == 4000)) || fail "the earlier capture is ${#OLD_TEXT} bytes, not 4000"
# 2000 bytes that cannot all fit.
FAILED_HEAD="the text that failed"
printf -v FAILED_TEXT '%s%02000d' "$FAILED_HEAD" 0
FAILED_TEXT=${FAILED_TEXT:0:2000}

# text_fault CASE: the text capture file is unusable in the way CASE names; the text that
# failed goes to a new file typed into the Save dialog, once, and so does the next one.
text_fault() {
  local dir=$E2E_WORK/$1 old chosen newer
  start_case "$1"
  old=$dir/captured.txt
  case $1 in
    full-disk)
      mount_tmpfs "$dir" 64k
      printf '%s' "$OLD_TEXT" >"$old"
      fill_disk "$dir"
      ;;
    read-only)
      mkdir -p "$dir"
      printf '%s' "$OLD_TEXT" >"$old"
      mount_readonly "$dir"
      ;;
    vanished)
      dir=$E2E_WORK/vanishing/texts
      old=$dir/captured.txt
      mkdir -p "$dir"
      ;;
  esac
  printf '%s\r\n%s\r\n' "$PROGRAM_DIR/screen" "$old" >"$PROGRAM_DIR/xcapt32.ini"
  cp -p "$old" "$E2E_WORK/reference.txt" 2>/dev/null || true
  start_program

  if [[ $1 == vanished ]]; then
    clip_set "before the directory vanished"
    wait_until 5 file_is "$old" $'before the directory vanished\r\n' || fail "no capture before removing the directory"
    wait_clip_taken 5 || fail "the clipboard was not emptied"
    rm -rf "$E2E_WORK/vanishing"
  fi

  clip_set "$FAILED_TEXT"
  mkdir -p "$PROGRAM_DIR/chosen"
  chosen=$PROGRAM_DIR/chosen/$1.txt
  # A newer copy made meanwhile comes after it.
  newer="copied while the $1 message was up"
  recover_text "$chosen" "$newer"
  answer_messages_until 10 file_is "$chosen" "$FAILED_TEXT"$'\r\n'"$newer"$'\r\n' ||
    fail "the text that failed and the newer one did not land whole in the chosen file: $(show_bytes "$chosen")"
  ((BEFORE_INFO == 0 && MESSAGES == 0)) ||
    fail "$BEFORE_INFO messages before the information and $MESSAGES after the dialog: none was due"

  case $1 in
    full-disk | read-only)
      cmp "$old" "$E2E_WORK/reference.txt" || fail "the old text file changed: $(stat -c %s "$old") bytes"
      if [[ $1 == full-disk && "$(ls -A "$dir" | sort | tr '\n' ' ')" != "captured.txt filler " ]]; then
        fail "something was left on the full disk: $(ls -A "$dir")"
      fi
      ;;
    vanished) [[ ! -e "$E2E_WORK/vanishing" ]] || fail "the removed directory was made again" ;;
  esac

  # Once each: the next capture goes after it, and nothing else arrives.
  wait_clip_taken 5 || fail "the clipboard was not emptied after the recovery"
  clip_set "after the $1 recovery"
  local want="$FAILED_TEXT"$'\r\n'"$newer"$'\r\n'"after the $1 recovery"$'\r\n'
  wait_until 5 file_is "$chosen" "$want" || fail "capturing did not go on into the chosen file once each: $(show_bytes "$chosen")"
  sleep 0.5
  file_is "$chosen" "$want" || fail "more text arrived"
  [[ -z "$(windows_named "Capsmith & NT")" ]] || fail "a failure message came again"
  end_case
}

text_fault full-disk
text_fault read-only
text_fault vanished

# The disk is full, room is made while the message is up, and the same file is chosen
# again: the text that failed goes into it, after its old content, once.
start_case full-then-freed
dir=$E2E_WORK/freed
mount_tmpfs "$dir" 64k
printf '%s' "$OLD_TEXT" >"$dir/captured.txt"
fill_disk "$dir"
printf '%s\r\n%s\r\n' "$PROGRAM_DIR/screen" "$dir/captured.txt" >"$PROGRAM_DIR/xcapt32.ini"
start_program
clip_set "$FAILED_TEXT"
wait_window "Capsmith & NT" 10 >/dev/null || fail "no failure message on the full disk"
file_is "$dir/captured.txt" "$OLD_TEXT" || fail "the failed append left bytes behind: $(stat -c %s "$dir/captured.txt") bytes"
rm "$dir/filler"
recover_text ""
answer_messages_until 10 file_is "$dir/captured.txt" "$OLD_TEXT$FAILED_TEXT"$'\r\n' ||
  fail "the text did not follow the old content once: $(stat -c %s "$dir/captured.txt") bytes"
wait_clip_taken 5 || fail "the clipboard was not emptied"
sleep 0.5
file_is "$dir/captured.txt" "$OLD_TEXT$FAILED_TEXT"$'\r\n' || fail "the text was written twice"
end_case

# Overwriting a bitmap on a full disk: Yes to the question, the write fails, the bitmap
# recovery; the old file is whole and no temporary file is left; the base typed into the
# Save dialog gets the picture as its number 1.
start_case bitmap-full-disk
dir=$E2E_WORK/bmp-full
mount_tmpfs "$dir" 64k
convert -size 41x30 xc:orange "BMP3:$dir/screen1.BMP" || fail "cannot make the old bitmap"
cp "$dir/screen1.BMP" "$E2E_WORK/reference.BMP"
fill_disk "$dir"
convert -size 300x200 gradient:navy-gold "$E2E_WORK/picture.png"
printf '%s\r\n%s\r\n' "$dir/screen" "$PROGRAM_DIR/screen.TXT" >"$PROGRAM_DIR/xcapt32.ini"
start_program
choose_option 2
wait_until 5 option_chosen 2 || fail "'Save to a file' was not chosen"
clip_set_file "$E2E_WORK/picture.png" image/png
question=$(wait_window "Capsmith and NT" 10 "$MAIN_WIN") || fail "no question before overwriting screen1.BMP"
keys_to "$question" Return  # Yes
failure=$(wait_window "Capsmith & NT" 10) || fail "no bitmap failure message titled 'Capsmith & NT'"
screenshot "$failure" file_fault_bitmap_message
keys_to "$failure" Return
wait_until 5 window_gone "$failure" || fail "the failure message did not close"
info=$(wait_window "Capsmith and NT" 10 "$MAIN_WIN") || fail "no information message after the failure"
keys_to "$info" Return
wait_until 5 window_gone "$info" || fail "the information message did not close"
mkdir "$PROGRAM_DIR/shots"
save_dialog_accept "$PROGRAM_DIR/shots/new.bmp"
wait_until 10 bmp_is "$PROGRAM_DIR/shots/new1.BMP" 300 200 ||
  fail "the picture did not reach the new base: $(ls -la "$PROGRAM_DIR/shots")"
cmp "$dir/screen1.BMP" "$E2E_WORK/reference.BMP" || fail "the old bitmap changed"
[[ "$(ls -A "$dir" | sort | tr '\n' ' ')" == "filler screen1.BMP " ]] ||
  fail "something was left on the full disk: $(ls -A "$dir")"
[[ -z "$(windows_named "Capsmith & NT")" ]] || fail "a failure message came again"
end_case

# A read-only program directory without a defaults file: the program runs on its
# built-in values without a word; the first capture into that directory fails and the
# text recovery tells the user (and the change command then says why the default cannot be
# stored); the file chosen then gets the text.
start_case read-only-program-directory
rm "$PROGRAM_DIR/xcapt32.ini"
mount_readonly "$PROGRAM_DIR"
start_program
sleep 1.5
[[ -z "$(windows_named "Capsmith & NT")$(info_message)" ]] || fail "a message was shown at start-up"
[[ ! -e "$PROGRAM_DIR/xcapt32.ini" ]] || fail "a defaults file appeared in the read-only directory"
program_running || fail "the program ended at start-up"
mkdir -p "$E2E_WORK/writable"
chosen=$E2E_WORK/writable/texts.txt
clip_set "into a read-only program directory"
recover_text "$chosen"
answer_messages_until 10 file_is "$chosen" $'into a read-only program directory\r\n' ||
  fail "the text did not reach the chosen file: $(show_bytes "$chosen")"
note "messages about the defaults file: $BEFORE_INFO reading it, $MESSAGES storing the new default"
wait_clip_taken 5 || fail "the clipboard was not emptied"
clip_set "and the next one"
wait_until 5 file_is "$chosen" $'into a read-only program directory\r\nand the next one\r\n' ||
  fail "capturing did not go on into the chosen file: $(show_bytes "$chosen")"
[[ -z "$(windows_named "Capsmith & NT")" ]] || fail "a further message came"
end_case

# A read-only program directory holding a defaults file that names writable places: read,
# used, and nothing is said at all.
start_case read-only-program-directory-with-defaults
mkdir -p "$E2E_WORK/texts2"
printf '%s\r\n%s\r\n' "$E2E_WORK/texts2/shot" "$E2E_WORK/texts2/captured.txt" >"$PROGRAM_DIR/xcapt32.ini"
mount_readonly "$PROGRAM_DIR"
start_program
clip_set "beside a read-only program"
wait_until 5 file_is "$E2E_WORK/texts2/captured.txt" $'beside a read-only program\r\n' ||
  fail "the text did not go to the file the defaults name"
[[ -z "$(windows_named "Capsmith & NT")$(info_message)" ]] || fail "a message was shown"
end_case
note "ok"
