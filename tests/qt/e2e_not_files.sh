#!/usr/bin/env bash
# Files that are not files, or are not where they seem: nothing freezes the program, and
# nothing it needs is taken for the built-in values when it is only unreadable.
#  - The text capture file is a FIFO nobody reads: the text recovery says so at once, and
#    the text goes into the file chosen then; nothing goes into the FIFO.
#  - The defaults file is a FIFO, or a link to /dev/zero (under a memory limit): the
#    program starts on its built-in values and captures; the FIFO stays a FIFO.
#  - The program's directory has a name that is not valid UTF-8: its files go there.
#  - The defaults file cannot be read (mode 000, the program run as another user): it is
#    left as it is, and the program runs on its built-in values.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

UNTITLED="Capsmith & NT"
CLEAN_ROOT=()


# A program that captures into PROGRAM_DIR/screen.TXT: it runs on its built-in values.
captures_on_built_in_values() {
  clip_set "$1"
  wait_until 5 file_is "$PROGRAM_DIR/screen.TXT" "$1"$'\r\n' ||
    fail "$2: no capture into the built-in text file: $(ls -la "$PROGRAM_DIR")"
  [[ -z "$(windows_named "$UNTITLED")$(info_message)" ]] || fail "$2: a message was shown"
}

note "--- the text capture file is a FIFO nobody reads"
make_program_dir
mkfifo "$PROGRAM_DIR/pipe.TXT"
printf '%s\r\n%s\r\n' "$PROGRAM_DIR/screen" "$PROGRAM_DIR/pipe.TXT" >"$PROGRAM_DIR/xcapt32.ini"
start_program
clip_set "into a pipe"
answer_untitled
answer_info
save_as "$PROGRAM_DIR/real.TXT"
wait_until 5 file_is "$PROGRAM_DIR/real.TXT" $'into a pipe\r\n' ||
  fail "the text did not reach the file chosen: $(show_bytes "$PROGRAM_DIR/real.TXT")"
[[ -p "$PROGRAM_DIR/pipe.TXT" ]] || fail "the FIFO was replaced"
quit_program

for kind in fifo zero; do
  note "--- the defaults file is a $kind"
  make_program_dir
  if [[ $kind == fifo ]]; then
    mkfifo "$PROGRAM_DIR/xcapt32.ini"
  else
    ln -s /dev/zero "$PROGRAM_DIR/xcapt32.ini"
  fi
  # Read without a bound, /dev/zero would take all memory: 2 GiB of it makes that a
  # failure of this test, not of the machine.
  printf '#!/bin/sh\nexec prlimit --as=%s ./xcapt32\n' $((2 << 30)) >"$PROGRAM_DIR/limited"
  chmod +x "$PROGRAM_DIR/limited"
  PROGRAM_NAME=limited
  start_program
  captures_on_built_in_values "beside a $kind" "defaults file a $kind"
  case $kind in
    fifo) [[ -p "$PROGRAM_DIR/xcapt32.ini" ]] || fail "the FIFO was replaced" ;;
    zero) [[ "$(readlink "$PROGRAM_DIR/xcapt32.ini")" == /dev/zero ]] || fail "the link was replaced" ;;
  esac
  quit_program
done

note "--- a program directory whose name is not valid UTF-8"
# A program that loses the name takes / for its directory: whatever it puts there is
# removed again, so that a failing run leaves nothing outside the test.
for f in /xcapt32.ini /screen.TXT; do
  [[ -e $f ]] || CLEAN_ROOT+=("$f")
done
trap 'rm -f "${CLEAN_ROOT[@]}"; e2e_cleanup' EXIT
make_program_dir
odd=$(dirname "$PROGRAM_DIR")/$'caps-\xff\xfe-dir'
mv "$PROGRAM_DIR" "$odd"
PROGRAM_DIR=$odd
start_program
wait_until 5 file_is "$PROGRAM_DIR/xcapt32.ini" "$PROGRAM_DIR/screen"$'\r\n'"$PROGRAM_DIR/screen.TXT"$'\r\n' ||
  fail "no defaults file in the program's directory: $(ls -la "$PROGRAM_DIR")"
captures_on_built_in_values "into an odd directory" "odd directory name"
quit_program

note "--- a defaults file the program may not read"
make_program_dir
if ! as_nobody; then
  note "skipped: needs root and setpriv to run the program as another user"
else
  mine="$PROGRAM_DIR/mine"$'\r\n'"$PROGRAM_DIR/mine.TXT"$'\r\n'
  printf '%s' "$mine" >"$PROGRAM_DIR/xcapt32.ini"
  chmod 000 "$PROGRAM_DIR/xcapt32.ini"
  chown -R 65534:65534 "$PROGRAM_DIR"
  start_program
  captures_on_built_in_values "the defaults could not be read" "unreadable defaults file"
  file_is "$PROGRAM_DIR/xcapt32.ini" "$mine" || fail "the unreadable defaults file was replaced: $(show_bytes "$PROGRAM_DIR/xcapt32.ini")"
  [[ "$(stat -c %a "$PROGRAM_DIR/xcapt32.ini")" == 0 ]] || fail "its mode changed: $(stat -c %a "$PROGRAM_DIR/xcapt32.ini")"
  quit_program
fi
note "ok"
