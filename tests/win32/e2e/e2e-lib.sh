# Helpers of the end-to-end tests of xcapt32.exe under Wine: a private prefix, display
# and program folder per suite; the driver; checks that say what they expected. The
# helpers that mean the same in the Linux tests (note, fail, wait_until, file_is,
# same_pixels, screenshot, program_running, wait_program_exit) are in tests/lib/e2e.sh,
# the printer's in tests/lib/cups.sh. The suite scripts source this and call e2e_begin.
source "$(dirname "${BASH_SOURCE[0]}")/../wine-lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../lib/cups.sh"
set -uo pipefail

: "${CAPSMITH_WINE_TEMPLATE:?}" "${CAPSMITH_WINE_WORK:?}" "${CAPSMITH_BIN:?}" "${CAPSMITH_DRIVER:?}"
MAIN_CLASS=Capsmith_startfrm
PRINT_CLASS=Capsmith_Form2
ABOUT_CLASS=Capsmith_AboutBox
TITLE="Capsmith and NT"
REGISTERED_TITLE="Capsmith & NT"
PROGRAM_PID=""
E2E_FAILURES=0

# A fresh work folder, prefix, Xvfb and Wine server; the program copied into app/.
e2e_begin() {
  export CAPSMITH_WORK=$CAPSMITH_WINE_WORK
  rm -rf "$CAPSMITH_WORK"
  mkdir -p "$CAPSMITH_WORK/app"
  APP=$CAPSMITH_WORK/app
  E2E_PROGRAM_LOG=$CAPSMITH_WORK/app.log
  SCREENSHOT_DIR=${CAPSMITH_SCREENSHOTS:-$CAPSMITH_WORK}
  trap e2e_finish EXIT
  capsmith_clone_prefix "$CAPSMITH_WINE_TEMPLATE" "$CAPSMITH_WORK/prefix" ||
    fail "no prepared Wine prefix at $CAPSMITH_WINE_TEMPLATE (run the win32_wine_prefix test)"
  capsmith_start_xvfb "$CAPSMITH_WORK" || fail "Xvfb did not start"
  capsmith_start_wineserver "$CAPSMITH_WORK/prefix" || fail "wineserver did not start"
  cp "$CAPSMITH_BIN/xcapt32.exe" "$APP/"
  local help
  for help in xcapt32.hlp xcapt32.html; do
    [[ -f $CAPSMITH_BIN/$help ]] && cp "$CAPSMITH_BIN/$help" "$APP/"
  done
  E2E_START=$SECONDS
}

e2e_finish() {
  local status=$?
  capsmith_cleanup
  if ((E2E_FAILURES > 0)); then
    note "$E2E_FAILURES check(s) failed; program log: $E2E_PROGRAM_LOG"
    exit 1
  fi
  ((status == 0)) && note "passed in $((SECONDS - E2E_START)) s"
  exit $status
}

check() {  # check DESCRIPTION COMMAND...: a failed check is counted, the suite goes on
  local what=$1
  shift
  if "$@" >&2; then
    note "ok: $what"
    return
  fi
  note "NOT OK: $what"
  E2E_FAILURES=$((E2E_FAILURES + 1))
  if [[ $1 == file_is ]]; then
    note "  $2 holds: $(show_bytes "$2" | head -n 5)"
    note "  expected: $(printf '%s' "$3" | od -c | head -n 5)"
  fi
}

equals() {  # equals EXPECTED ACTUAL
  [[ $1 == "$2" ]] && return 0
  note "  expected: $(printf %q "$1")"
  note "  actual:   $(printf %q "$2")"
  return 1
}

contains() {  # contains NEEDLE HAYSTACK
  [[ $2 == *"$1"* ]] && return 0
  note "  expected to find: $(printf %q "$1")"
  note "  in: $(printf %q "$2")"
  return 1
}

absent() { [[ ! -e $1 ]] || { note "  $1 exists"; return 1; }; }

drv() { capsmith_wine "$CAPSMITH_DRIVER" "$@"; }

# A registry value of the suite's prefix: reg_set KEY NAME VALUE (NAME "" is the default).
reg_set() {
  if [[ -z $2 ]]; then
    capsmith_wine reg add "$1" /ve /d "$3" /f >/dev/null
  else
    capsmith_wine reg add "$1" /v "$2" /d "$3" /f >/dev/null
  fi
}

# The Windows version the prefix reports to programs started from now on (winxp, win7...).
windows_version() { reg_set 'HKCU\Software\Wine' Version "$1"; }

# The Windows name of a Linux path: Z: is the Linux root.
winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

# Starts the program (default: app/xcapt32.exe) and waits for its main window.
start_program() {
  local exe=${1:-$APP/xcapt32.exe}
  wine "$exe" >>"$E2E_PROGRAM_LOG" 2>&1 </dev/null &
  PROGRAM_PID=$!
  drv wait-window --timeout 30 "$MAIN_CLASS" "$TITLE" >/dev/null || fail "the main window did not appear"
}

# A driver command in the background (one that waits while the program works).
drv_bg() {
  capsmith_wine "$CAPSMITH_DRIVER" "$@" >"$CAPSMITH_WORK/bg.out" &
  BG_PID=$!
}

bg_status() {  # bg_status: waits for the background driver; returns its status
  wait "$BG_PID"
}

# The clipboard holds nothing (else its formats are listed).
clipboard_empty() { drv clipboard; }

# An answer from a message box: its texts on stdout, "text=..." lines.
answer() { drv answer "$@"; }

no_window() {  # no_window CLASS TITLE SECONDS: none appears in that time
  ! drv wait-window --timeout "$3" "$1" "$2" >/dev/null
}

no_message_box() {  # no_message_box SECONDS: none appears in that time
  ! drv wait-window --timeout "$1" "#32770" "*" >/dev/null
}

main_text() { drv control-text "$MAIN_CLASS" "$TITLE" "startfrm.$1"; }

info_field() {  # info_field CLASS TITLE FIELD
  drv window-info "$2" "$3" | sed -n "s/^$1=//p"
}

# x_window CLASS TITLE: the X window of a visible Wine window, for screenshot.
x_window() { info_field xwindow "$1" "$2"; }

# A picture file made with ImageMagick: bmp_file NAME SIZE COLOUR [DRAW...]
bmp_file() {
  local name=$1 size=$2 colour=$3
  shift 3
  convert -size "$size" "xc:$colour" "$@" -type TrueColor "BMP3:$CAPSMITH_WORK/$name" || return 1
  echo "$CAPSMITH_WORK/$name"
}

# start_printer [--no-default]: a CUPS scheduler of the suite's own (tests/lib/cups.sh)
# whose PDF printer is the default one (unless --no-default), stopped at clean-up; Wine's
# spooler finds it by CUPS_SERVER.
start_printer() {
  local dir=$CAPSMITH_WORK/cups.$CUPS_STARTED
  cups_start "$dir" "$@" >>"$CAPSMITH_WORK/cups.log" 2>&1 ||
    fail "the CUPS scheduler did not start: $(cat "$CAPSMITH_WORK/cups.log" "$dir/log/error_log" 2>/dev/null)"
  CAPSMITH_CLEANUP_HOOKS+=(cups_stop)
  note "cupsd $CUPS_PID on $CUPS_SERVER"
}

# How many pixels of the PNG are within 12 % of the colour.
colour_pixels() {  # colour_pixels PNG COLOUR
  convert "$1" -alpha off -fuzz 12% -fill black -opaque "$2" -fill white +opaque black -negate \
    -format '%[fx:round(mean*w*h)]' info:
}
