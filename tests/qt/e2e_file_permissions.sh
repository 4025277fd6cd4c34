#!/usr/bin/env bash
# Read-only files, long names and a kill -9, with real files (run as root, who could
# write them all the same):
#  - a read-only BMP (0444) is not overwritten: after Yes to the question the bitmap
#    recovery says so, and the picture goes to the base chosen there;
#  - a base of 245 bytes (file names of 250) saves and overwrites; an overwritten file
#    keeps its mode;
#  - a read-only defaults file is not replaced by the change command, which reports the
#    failed opening and the two lines it could not write, as the Windows program does;
#  - killed with SIGKILL while overwriting a picture (at its sync, before it takes the
#    old one's place), the program leaves the old picture whole and nothing beside it.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

UNTITLED="Capsmith & NT"
W=$E2E_WORK


# A program whose defaults are BASE and PROGRAM_DIR/screen.TXT, saving pictures.
start_saving() {
  make_program_dir
  printf '%s\r\n%s\r\n' "$1" "$PROGRAM_DIR/screen.TXT" >"$PROGRAM_DIR/xcapt32.ini"
  start_program
  choose_option 2
  wait_until 5 option_chosen 2 || fail "'Save to a file' was not chosen"
}

convert -size 41x30 xc:orange BMP3:"$W/old.BMP"
convert -size 300x200 gradient:navy-gold "$W/picture.png"
convert -size 64x48 gradient:red-blue "$W/second.png"

note "--- a read-only bitmap"
start_saving "$W/ro/screen"
mkdir -p "$W/ro" "$W/chosen"
cp "$W/old.BMP" "$W/ro/screen1.BMP"
chmod 0444 "$W/ro/screen1.BMP"
clip_set_file "$W/picture.png" image/png
answer_info Return # Yes: overwrite
answer_untitled    # Cannot find the path for .bmp file or cannot save the .bmp file!
answer_info        # the current default bitmap file is ...
save_as "$W/chosen/new.bmp"
wait_until 10 bmp_is "$W/chosen/new1.BMP" 300 200 || fail "the picture did not reach the base chosen: $(ls -la "$W/chosen")"
cmp "$W/ro/screen1.BMP" "$W/old.BMP" || fail "the read-only bitmap was overwritten"
[[ "$(stat -c %a "$W/ro/screen1.BMP")" == 444 ]] || fail "the read-only bitmap's mode changed"
[[ "$(ls -A "$W/ro")" == screen1.BMP ]] || fail "something was left beside it: $(ls -A "$W/ro")"
quit_program

note "--- a bitmap base of 245 bytes"
mkdir -p "$W/long"
long=$(printf 'b%.0s' $(seq 245))
start_saving "$W/long/$long"
clip_set_file "$W/picture.png" image/png
wait_until 10 bmp_is "$W/long/${long}1.BMP" 300 200 || fail "no ${#long}-byte base + 1.BMP: $(ls "$W/long")"
cp "$W/old.BMP" "$W/long/${long}2.BMP"
chmod 0640 "$W/long/${long}2.BMP"
wait_clip_taken 5 || fail "the clipboard was not emptied"
clip_set_file "$W/second.png" image/png
answer_info Return # Yes: overwrite number 2
wait_until 10 bmp_is "$W/long/${long}2.BMP" 64 48 || fail "number 2 was not overwritten"
[[ "$(stat -c %a "$W/long/${long}2.BMP")" == 640 ]] || fail "the overwritten file's mode changed"
[[ "$(ls -A "$W/long" | wc -l)" == 2 ]] || fail "something was left beside them: $(ls -A "$W/long")"
[[ -z "$(windows_named "$UNTITLED")" ]] || fail "a failure message was shown"
quit_program

note "--- a read-only defaults file and the change command"
make_program_dir
ini=$PROGRAM_DIR/xcapt32.ini
content="$PROGRAM_DIR/screen"$'\r\n'"$PROGRAM_DIR/screen.TXT"$'\r\n'
printf '%s' "$content" >"$ini"
chmod 0444 "$ini"
start_program
keys_to "$MAIN_WIN" alt+u
sleep 0.3
xdotool key --delay 40 Return # the first item: Change .TXT Default Name and Directory
answer_info
save_as "$PROGRAM_DIR/other.TXT"
for step in "opening the file" "its first line" "its second line"; do
  id=$(wait_window "$UNTITLED" 10) || fail "no message for $step"
  keys_to "$id" Return
  wait_until 5 window_gone "$id" || fail "the message for $step did not close"
done
sleep 0.5
[[ -z "$(windows_named "$UNTITLED")$(info_message)" ]] || fail "more than three messages"
file_is "$ini" "$content" || fail "the read-only defaults file was replaced: $(show_bytes "$ini")"
[[ "$(stat -c %a "$ini")" == 444 ]] || fail "its mode changed"
clip_set "captured after the change"
wait_until 5 file_is "$PROGRAM_DIR/other.TXT" $'captured after the change\r\n' ||
  fail "the new text file chosen was not used: $(listing)"
quit_program

note "--- killed while overwriting a picture"
if ! command -v strace >/dev/null; then
  note "skipped: strace is not installed"
else
  start_saving "$W/killed/screen"
  mkdir -p "$W/killed"
  cp "$W/old.BMP" "$W/killed/screen1.BMP"
  clip_set_file "$W/picture.png" image/png
  wait_until 10 info_shown || fail "no question before overwriting"
  # From now on the program is killed as it syncs a file: the picture is written then,
  # and not yet in the old one's place.
  strace -f -qq -p "$PROGRAM_PID" -e trace=fsync,fdatasync -e inject=fsync,fdatasync:signal=SIGKILL \
    -o "$W/strace.log" 2>"$W/strace.err" &
  track $!
  wait_until 5 grep -qE '^TracerPid:\s+[1-9]' "/proc/$PROGRAM_PID/status" || fail "strace did not attach: $(cat "$W/strace.err")"
  answer_info Return # Yes: overwrite
  wait_program_exit 10 || fail "the program was not killed while saving"
  grep -q 'killed by SIGKILL' "$W/strace.log" || fail "not killed at a sync: $(cat "$W/strace.log")"
  cmp "$W/killed/screen1.BMP" "$W/old.BMP" || fail "the old picture was damaged"
  [[ "$(ls -A "$W/killed")" == screen1.BMP ]] || fail "something was left beside it: $(ls -A "$W/killed")"
fi
note "ok"
