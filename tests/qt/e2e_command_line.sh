#!/usr/bin/env bash
# The program's command line: --help, --version and wrong arguments answer and end at once,
# before any display or clipboard is touched: a copy made before stays on the clipboard with
# its owner, nothing is written in the program's folder, and without any display they answer
# the same. A standard output that cannot take the answer fails. The manual page built with
# the program renders without a warning.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
make_program_dir
clip_set "copied before"

# answers STATUS OUT ERR ARGS...: the program given ARGS ends with STATUS; its standard output
# and error match the extended regular expressions OUT and ERR (empty: nothing at all).
answers() {
  local want=$1 out=$2 err=$3 status=0
  shift 3
  (cd "$PROGRAM_DIR" && exec timeout 10 "./$PROGRAM_NAME" "$@") >"$E2E_WORK/out" 2>"$E2E_WORK/err" || status=$?
  ((status == want)) || fail "xcapt32 $*: status $status, not $want; stderr: $(cat "$E2E_WORK/err")"
  local stream pattern
  for stream in out err; do
    [[ $stream == out ]] && pattern=$out || pattern=$err
    if [[ -z $pattern ]]; then
      [[ ! -s "$E2E_WORK/$stream" ]] || fail "xcapt32 $*: unexpected std$stream: $(cat "$E2E_WORK/$stream")"
    else
      grep -Eq -- "$pattern" "$E2E_WORK/$stream" || fail "xcapt32 $*: std$stream lacks /$pattern/: $(cat "$E2E_WORK/$stream")"
    fi
  done
}

usage='^Usage: xcapt32 \[--help \| --version\]$'
version='^xcapt32 \(Capsmith and NT\) Ver 6\.10$'
answers 0 "$usage" '' --help
answers 0 "$usage" '' -h
answers 0 "$version" '' --version
answers 0 "$version" '' -V
answers 0 "$version" '' --version --bogus
answers 2 '' "^xcapt32: unknown option '--bogus'$" --bogus --help
answers 2 '' "^xcapt32: unknown option '--help=yes'$" --help=yes
answers 2 '' "^Try 'xcapt32 --help' for more information\.$" -v
# Qt's own options are not taken: nothing puts the window elsewhere.
answers 2 '' "^xcapt32: unknown option '-platform'$" -platform offscreen
answers 2 '' "but was given 'screen\.TXT'$" screen.TXT
answers 2 '' "but was given '--help'$" -- --help
answers 2 '' "unknown option '--\\\\x1b\[2J'$" $'--\e[2J'

# The usage names the folder the files go to: this program's own.
answers 0 "^  $PROGRAM_DIR\$" '' --help
grep -q 'xcapt32.ini' "$E2E_WORK/out" && grep -q 'man -l xcapt32.1' "$E2E_WORK/out" ||
  fail "the usage does not say where the files and the manual are: $(cat "$E2E_WORK/out")"

# Nothing was touched: the copy is still there, its owner still owns it, and the program's
# folder holds the program alone.
kill -0 "$CLIP_PID" 2>/dev/null || fail "the clipboard's owner lost the clipboard"
[[ "$(timeout 5 xclip -selection clipboard -o 2>/dev/null)" == "copied before" ]] ||
  fail "the copy made before is gone from the clipboard"
[[ "$(listing)" == "$PROGRAM_NAME " ]] || fail "the program's folder holds: $(listing)"

# No display at all: the same answers. Without arguments the program says it cannot run.
no_display() { env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u QT_QPA_PLATFORM "$@"; }
status=0
no_display "$PROGRAM_DIR/$PROGRAM_NAME" --version >"$E2E_WORK/out" 2>&1 || status=$?
((status == 0)) && grep -Eq "$version" "$E2E_WORK/out" || fail "--version without a display: $status, $(cat "$E2E_WORK/out")"
status=0
no_display "$PROGRAM_DIR/$PROGRAM_NAME" --frobnicate >/dev/null 2>&1 || status=$?
((status == 2)) || fail "a wrong option without a display gave status $status"
status=0
no_display timeout 10 "$PROGRAM_DIR/$PROGRAM_NAME" >"$E2E_WORK/out" 2>&1 || status=$?
((status == 1)) && grep -q 'There is no clipboard to watch' "$E2E_WORK/out" ||
  fail "without a display and arguments: status $status, $(cat "$E2E_WORK/out")"

# An answer that cannot be written is a failure, said on standard error.
for option in --help --version; do
  status=0
  "$PROGRAM_DIR/$PROGRAM_NAME" "$option" >/dev/full 2>"$E2E_WORK/err" || status=$?
  ((status == 1)) && grep -q 'cannot write to standard output: No space left on device' "$E2E_WORK/err" ||
    fail "$option into a full device: status $status, $(cat "$E2E_WORK/err")"
done

# The manual page beside the built program, as man shows it.
if [[ -n "$HELP_DIR" && -f "$HELP_DIR/xcapt32.1" ]] && command -v man >/dev/null 2>&1; then
  page=$(MANWIDTH=80 man -l "$HELP_DIR/xcapt32.1" 2>"$E2E_WORK/man.err") || fail "man -l failed: $(cat "$E2E_WORK/man.err")"
  for part in NAME SYNOPSIS DESCRIPTION 'xcapt32 \[--help \| --version\]' 'The command line' 'Where the files go' \
    'Starting Capsmith at login' 'How Capsmith works' 'The defaults file xcapt32.ini'; do
    grep -Eq "^ *(Section [0-9.]+ )?$part" <<<"$page" || fail "the manual page lacks '$part'"
  done
  warnings=$(man --warnings -l "$HELP_DIR/xcapt32.1" 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || fail "man warns about the page: $warnings"
  note "manual page: $(wc -l <<<"$page") lines"
else
  note "no manual page in '${HELP_DIR}' or no man: that part skipped"
fi
note "ok"
