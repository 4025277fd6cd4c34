#!/usr/bin/env bash
# The defaults file xcapt32.ini beside the program: created at start with the built-in
# values, whatever the program file is called; read back when it exists.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

# First start: created with the program's directory in both values.
make_program_dir
start_program
ini=$PROGRAM_DIR/xcapt32.ini
wait_until 5 test -s "$ini" || fail "no $ini after start-up"
file_is "$ini" "$PROGRAM_DIR/screen"$'\r\n'"$PROGRAM_DIR/screen.TXT"$'\r\n' ||
  fail "the defaults file holds the wrong values: $(show_bytes "$ini")"
keys_to "$MAIN_WIN" alt+x
wait_program_exit 10 || fail "E&xit did not end the program"

# Under another file name the program still uses xcapt32.ini, and captures into the
# text file it names.
make_program_dir capsmith-renamed
start_program
ini=$PROGRAM_DIR/xcapt32.ini
wait_until 5 test -s "$ini" || fail "the renamed program did not write xcapt32.ini"
file_is "$ini" "$PROGRAM_DIR/screen"$'\r\n'"$PROGRAM_DIR/screen.TXT"$'\r\n' ||
  fail "the renamed program's defaults are wrong: $(show_bytes "$ini")"
[[ ! -e "$PROGRAM_DIR/capsmith-renamed.ini" ]] || fail "the defaults file was named after the program file"
clip_set "renamed"
wait_until 5 file_is "$PROGRAM_DIR/screen.TXT" $'renamed\r\n' || fail "the renamed program did not capture"
keys_to "$MAIN_WIN" alt+x
wait_program_exit 10 || fail "E&xit did not end the program"

# An existing file is read, one value a line (a comma and a leading quote kept), and
# not rewritten at start; its third line is ignored.
make_program_dir
mkdir "$PROGRAM_DIR/my, texts"
chosen="$PROGRAM_DIR/my, texts/\"quoted, name.txt"
content="$PROGRAM_DIR/shots/base"$'\r\n'"$chosen"$'\r\n'"a third line"$'\r\n'
printf '%s' "$content" >"$PROGRAM_DIR/xcapt32.ini"
start_program
clip_set "into the chosen file"
wait_until 5 file_is "$chosen" $'into the chosen file\r\n' ||
  fail "the text did not go to the file the defaults name: $(ls -la "$PROGRAM_DIR" "$PROGRAM_DIR/my, texts")"
file_is "$PROGRAM_DIR/xcapt32.ini" "$content" || fail "start-up rewrote an existing defaults file"
[[ ! -e "$PROGRAM_DIR/screen.TXT" ]] || fail "the built-in text file was used"
note "ok"
