# Helpers of the end-to-end tests of xcapt32.exe under Wine: a private prefix, display
# and program folder per suite; the driver; checks that say what they expected.
# The suite scripts source this and call e2e_setup first.
source "$(dirname "${BASH_SOURCE[0]}")/../wine-lib.sh"
set -uo pipefail

: "${CAPSMITH_WINE_TEMPLATE:?}" "${CAPSMITH_WINE_WORK:?}" "${CAPSMITH_BIN:?}" "${CAPSMITH_DRIVER:?}"
MAIN_CLASS=Capsmith_startfrm
PRINT_CLASS=Capsmith_Form2
ABOUT_CLASS=Capsmith_AboutBox
TITLE="Capsmith and NT"
REGISTERED_TITLE="Capsmith & NT"
APP_PID=""
E2E_FAILURES=0

# A fresh work folder, prefix, Xvfb and Wine server; the program copied into app/.
e2e_setup() {
  export CAPSMITH_WORK=$CAPSMITH_WINE_WORK
  rm -rf "$CAPSMITH_WORK"
  mkdir -p "$CAPSMITH_WORK/app"
  APP=$CAPSMITH_WORK/app
  trap e2e_finish EXIT
  capsmith_clone_prefix "$CAPSMITH_WINE_TEMPLATE" "$CAPSMITH_WORK/prefix" ||
    capsmith_fail "no prepared Wine prefix at $CAPSMITH_WINE_TEMPLATE (run the win32_wine_prefix test)"
  capsmith_start_xvfb "$CAPSMITH_WORK" || capsmith_fail "Xvfb did not start"
  capsmith_start_wineserver "$CAPSMITH_WORK/prefix" || capsmith_fail "wineserver did not start"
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
    capsmith_log "$E2E_FAILURES check(s) failed; program log: $CAPSMITH_WORK/app.log"
    exit 1
  fi
  ((status == 0)) && capsmith_log "passed in $((SECONDS - E2E_START)) s"
  exit $status
}

check() {  # check DESCRIPTION COMMAND...: a failed check is counted, the suite goes on
  local what=$1
  shift
  if "$@" >&2; then capsmith_log "ok: $what"; else capsmith_log "NOT OK: $what"; E2E_FAILURES=$((E2E_FAILURES + 1)); fi
}

equals() {  # equals EXPECTED ACTUAL
  [[ $1 == "$2" ]] && return 0
  capsmith_log "  expected: $(printf %q "$1")"
  capsmith_log "  actual:   $(printf %q "$2")"
  return 1
}

contains() {  # contains NEEDLE HAYSTACK
  [[ $2 == *"$1"* ]] && return 0
  capsmith_log "  expected to find: $(printf %q "$1")"
  capsmith_log "  in: $(printf %q "$2")"
  return 1
}

# file_is FILE PRINTF-FORMAT: the file holds exactly these bytes.
file_is() {
  local expected
  expected=$(mktemp "$CAPSMITH_WORK/expected.XXXXXX")
  printf "$2" >"$expected"
  if cmp -s "$expected" "$1"; then rm -f "$expected"; return 0; fi
  capsmith_log "  $1 holds: $( [[ -f $1 ]] && od -c "$1" | head -5 || echo '(no file)')"
  capsmith_log "  expected: $(od -c "$expected" | head -5)"
  rm -f "$expected"
  return 1
}

absent() { [[ ! -e $1 ]] || { capsmith_log "  $1 exists"; return 1; }; }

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

winpath() { capsmith_winpath "$1"; }

# Starts the program (default: app/xcapt32.exe) and waits for its main window.
app_start() {
  local exe=${1:-$APP/xcapt32.exe}
  wine "$exe" >>"$CAPSMITH_WORK/app.log" 2>&1 </dev/null &
  APP_PID=$!
  drv wait-window --timeout 30 "$MAIN_CLASS" "$TITLE" >/dev/null || capsmith_fail "the main window did not appear"
}

app_running() { [[ -n $APP_PID ]] && kill -0 "$APP_PID" 2>/dev/null; }

# Waits up to $1 seconds for the program to end; its exit status in APP_STATUS.
app_wait_exit() {
  local deadline=$((SECONDS + $1))
  while app_running && ((SECONDS < deadline)); do sleep 0.1; done
  app_running && return 1
  wait "$APP_PID"
  APP_STATUS=$?
  APP_PID=""
  return 0
}

# A driver command in the background (one that waits while the program works).
drv_bg() {
  capsmith_wine "$CAPSMITH_DRIVER" "$@" >"$CAPSMITH_WORK/bg.out" &
  BG_PID=$!
}

bg_status() {  # bg_status: waits for the background driver; returns its status
  wait "$BG_PID"
}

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

# A picture file made with ImageMagick: bmp_file NAME SIZE COLOUR [DRAW...]
bmp_file() {
  local name=$1 size=$2 colour=$3
  shift 3
  convert -size "$size" "xc:$colour" "$@" -type TrueColor "BMP3:$CAPSMITH_WORK/$name" || return 1
  echo "$CAPSMITH_WORK/$name"
}

same_pixels() {  # same_pixels A.bmp B.bmp: identical RGB pixels and size
  local a b
  a=$(convert "$1" -depth 8 rgb:- | md5sum) b=$(convert "$2" -depth 8 rgb:- | md5sum)
  [[ $(identify -format '%wx%h' "$1") == $(identify -format '%wx%h' "$2") && $a == "$b" ]] && return 0
  capsmith_log "  pixels of $1 and $2 differ"
  return 1
}

# Saves the window's part of the screen as $CAPSMITH_SCREENSHOTS/NAME.png.
screenshot() {  # screenshot NAME CLASS TITLE
  local rect dir=${CAPSMITH_SCREENSHOTS:-$CAPSMITH_WORK}
  mkdir -p "$dir"
  rect=$(drv window-info "$2" "$3" | sed -n 's/^rect=//p')
  [[ -n $rect ]] || return 1
  IFS=, read -r l t r b <<<"$rect"
  sleep 0.3  # the last paint
  import -display "$DISPLAY" -window root "$CAPSMITH_WORK/screen.png" || return 1
  convert "$CAPSMITH_WORK/screen.png" -crop "$((r - l))x$((b - t))+$l+$t" +repage "$dir/$1.png" || return 1
  capsmith_log "screenshot $dir/$1.png"
}

# A CUPS scheduler of the suite's own with the cups-pdf printer PDF (the project's
# shared test library), stopped at clean-up; Wine's spooler finds it by CUPS_SERVER.
source "$(dirname "${BASH_SOURCE[0]}")/../../lib/cups.sh"
e2e_start_cups() {
  cups_start "$CAPSMITH_WORK/cups" >>"$CAPSMITH_WORK/cups.log" 2>&1 || return 1
  CAPSMITH_CLEANUP_HOOKS+=(cups_stop)
  lpstat -d 2>/dev/null | grep -q PDF || return 1
  capsmith_log "cupsd $CUPS_PID on $CUPS_SERVER with the default printer PDF"
}

# Waits up to $2 seconds for a complete PDF named after job $1 made after the marker
# file $3 (cups-pdf writes it empty first); prints its path.
new_pdf() {
  local job=$1 deadline=$((SECONDS + $2)) marker=$3 f
  while ((SECONDS < deadline)); do
    for f in $(find "$CUPS_PDF_DIR" -maxdepth 1 -name "$job*.pdf" -newer "$marker" 2>/dev/null); do
      if pdfinfo "$f" >/dev/null 2>&1; then echo "$f"; return 0; fi
    done
    sleep 0.5
  done
  return 1
}

# How many pixels of the PNG are within 12 % of the colour.
colour_pixels() {  # colour_pixels PNG COLOUR
  convert "$1" -alpha off -fuzz 12% -fill black -opaque "$2" -fill white +opaque black -negate \
    -format '%[fx:round(mean*w*h)]' info:
}
