# Shared by the end-to-end tests of the Linux program: each test gets its own X server
# and program directory, drives the program from outside with xclip and xdotool, and
# stops only the processes it started.
#
# A test script: source lib.sh, call e2e_begin "$@", then use the helpers; any failed
# check ends the test with a message (fail) and the cleanup runs on exit.
# Arguments: path of the built xcapt32, directory for screenshots, directory of the
# built help files (may be missing).

set -euo pipefail

E2E_PIDS=()
E2E_LOG_DIR=""

fail() {
  echo "FAIL: $*" >&2
  if [[ -n "${E2E_LOG_DIR}" && -s "${E2E_LOG_DIR}/program.log" ]]; then
    echo "--- program output ---" >&2
    tail -n 40 "${E2E_LOG_DIR}/program.log" >&2
  fi
  exit 1
}

note() { echo "# $*"; }

e2e_cleanup() {
  local pid
  # Newest first: the program and its helpers before the X server they talk to.
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${E2E_PIDS[i]}
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${E2E_PIDS[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [[ -n "${E2E_WORK:-}" && -d "${E2E_WORK}" && -z "${E2E_KEEP:-}" ]]; then rm -rf "${E2E_WORK}"; fi
}

# Remembers a process this test started, to be stopped at the end.
track() { E2E_PIDS+=("$1"); }

# Without the tools a display test needs, the test is skipped (ctest: code 77).
require_tools() {
  local tool
  for tool in Xvfb xdotool xclip xprop xwininfo xev import convert "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

e2e_begin() {
  require_tools
  XCAPT32=$(realpath "$1")
  SCREENSHOT_DIR=${2:-}
  HELP_DIR=${3:-}
  [[ -x "$XCAPT32" ]] || fail "no program at $1"
  E2E_WORK=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/capsmith-e2e.XXXXXX")")
  E2E_LOG_DIR=$E2E_WORK
  trap e2e_cleanup EXIT
  # Keep Qt's and fontconfig's per-user files inside the test.
  mkdir -p "$E2E_WORK/runtime" "$E2E_WORK/config" "$E2E_WORK/cache"
  chmod 700 "$E2E_WORK/runtime"
  export XDG_RUNTIME_DIR=$E2E_WORK/runtime XDG_CONFIG_HOME=$E2E_WORK/config XDG_CACHE_HOME=$E2E_WORK/cache
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY SESSION_MANAGER
  start_xvfb
}

# An X server on a free display: Xvfb picks the number itself and tells it on a pipe,
# so tests running side by side never race for one.
start_xvfb() {
  local fifo=$E2E_WORK/displayfd
  : >"$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >"$E2E_WORK/xvfb.log" 2>&1 &
  track $!
  wait_until 15 test -s "$fifo" || fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
  export DISPLAY=":$(head -n1 "$fifo")"
  wait_until 15 xdpyinfo_ok || fail "display $DISPLAY does not answer"
  note "X server on $DISPLAY"
}

xdpyinfo_ok() { xprop -root -len 1 _NET_SUPPORTED >/dev/null 2>&1 || xwininfo -root >/dev/null 2>&1; }

# wait_until SECONDS command...: polls every 50 ms until the command succeeds.
wait_until() {
  local seconds=$1
  shift
  local deadline=$(($(date +%s%N) + seconds * 1000000000))
  until "$@"; do
    (($(date +%s%N) < deadline)) || return 1
    sleep 0.05
  done
}

# A fresh program directory holding the program (under another name if given).
make_program_dir() {
  local name=${1:-xcapt32}
  PROGRAM_DIR=$(realpath "$(mktemp -d "$E2E_WORK/prog.XXXXXX")")
  PROGRAM_NAME=$name
  cp "$XCAPT32" "$PROGRAM_DIR/$name"
}

# Starts the program in PROGRAM_DIR and waits for its main window (MAIN_WIN).
start_program() {
  (cd "$PROGRAM_DIR" && exec "./$PROGRAM_NAME") >>"$E2E_WORK/program.log" 2>&1 &
  PROGRAM_PID=$!
  track "$PROGRAM_PID"
  MAIN_WIN=$(timeout 20 xdotool search --sync --onlyvisible --name '^Capsmith and NT$' | head -n1) ||
    fail "the main window did not appear"
  [[ -n "$MAIN_WIN" ]] || fail "the main window did not appear"
  note "program $PROGRAM_PID, main window $MAIN_WIN"
}

program_running() { kill -0 "$PROGRAM_PID" 2>/dev/null; }

# Our own children are reaped by this shell, so a finished one is really gone.
process_gone() { ! kill -0 "$1" 2>/dev/null; }

# Waits for the program to end by itself; EXIT_CODE is its exit status.
wait_program_exit() {
  wait_until "$1" process_gone "$PROGRAM_PID" || return 1
  EXIT_CODE=0
  wait "$PROGRAM_PID" || EXIT_CODE=$?
}

# Puts text on the CLIPBOARD (CLIP_PID is the xclip owning it, which stays in the
# foreground until someone else takes or clears the selection, and then ends).
clip_set() {
  local file
  file=$(mktemp "$E2E_WORK/clip.XXXXXX")
  printf '%s' "$1" >"$file"
  clip_set_file "$file" "${2:-}"
}

# clip_set_file FILE [TARGET]
clip_set_file() {
  local file=$1 target=${2:-} log
  log=$(mktemp "$E2E_WORK/xclip.XXXXXX")
  if [[ -n "$target" ]]; then
    xclip -quiet -selection clipboard -t "$target" -i "$file" >"$log" 2>&1 &
  else
    xclip -quiet -selection clipboard -i "$file" >"$log" 2>&1 &
  fi
  CLIP_PID=$!
  track "$CLIP_PID"
  # xclip says so once it has asked for the selection; the program may empty it at
  # any moment after that, so the clipboard itself is not looked at here.
  wait_until 5 grep -q 'Waiting for selection' "$log" || fail "xclip did not start: $(cat "$log")"
}

# The program has looked at what clip_set put there and emptied the clipboard.
wait_clip_taken() { wait_until "${1:-5}" process_gone "$CLIP_PID"; }

clipboard_targets() { timeout 5 xclip -selection clipboard -o -t TARGETS 2>/dev/null; }

# True when the clipboard offers some data (anything beyond the bookkeeping targets).
clipboard_has_data() {
  local targets
  targets=$(clipboard_targets) || return 1
  grep -qvE '^(TARGETS|TIMESTAMP|MULTIPLE|SAVE_TARGETS|DELETE)$' <<<"$targets"
}

clipboard_empty() { ! clipboard_has_data; }

# file_is PATH EXPECTED-BYTES (printf format already applied by the caller).
file_is() { [[ -f "$1" ]] && cmp -s "$1" <(printf '%s' "$2"); }

show_bytes() { if [[ -f "$1" ]]; then od -c "$1" | head -n 20; else echo "(no file $1)"; fi; }

# Windows of the program with this exact title, visible, newline separated.
windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }

# Waits for a visible window with this title other than those listed; prints its id.
wait_window() {
  local title=$1 seconds=$2
  shift 2
  local deadline=$(($(date +%s%N) + seconds * 1000000000)) id
  while :; do
    for id in $(windows_named "$title"); do
      if [[ " $* " != *" $id "* ]]; then
        echo "$id"
        return 0
      fi
    done
    (($(date +%s%N) < deadline)) || return 1
    sleep 0.05
  done
}

window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# Geometry of a window: sets WX, WY, WW, WH.
window_geometry() {
  local info
  info=$(xwininfo -id "$1") || fail "no window $1"
  WX=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  WY=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  WW=$(awk '/Width:/ {print $2}' <<<"$info")
  WH=$(awk '/Height:/ {print $2}' <<<"$info")
}

# Gives a window the keyboard: there is no window manager to do it on a click.
focus_window() {
  xdotool windowfocus "$1" || fail "cannot focus window $1"
  wait_until 5 has_focus "$1" || fail "window $1 did not get the focus"
}

has_focus() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]]; }

# Sends keys to a window (it gets the focus first).
keys_to() {
  local win=$1
  shift
  focus_window "$win"
  xdotool key --delay 40 "$@"
}

# Clicks at x y inside a window.
click_in() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# Saves the screen area of a window (with a margin) as SCREENSHOT_DIR/NAME.png.
screenshot() {
  local win=$1 name=$2 margin=${3:-8}
  [[ -n "$SCREENSHOT_DIR" ]] || return 0
  mkdir -p "$SCREENSHOT_DIR"
  window_geometry "$win"
  local x=$((WX > margin ? WX - margin : 0)) y=$((WY > margin ? WY - margin : 0))
  import -window root -crop "$((WW + 2 * margin))x$((WH + 2 * margin))+$x+$y" +repage \
    "$SCREENSHOT_DIR/$name.png" || fail "screenshot $name failed"
  note "screenshot $SCREENSHOT_DIR/$name.png"
}

# Fraction (0..1) of a window's pixels within 10% of a colour.
colour_fraction() {
  local win=$1 colour=$2 shot=$E2E_WORK/shot.$RANDOM.png
  import -window "$win" "$shot" 2>/dev/null || { echo 0; return; }
  convert "$shot" -alpha off -fuzz 10% -fill black +opaque "$colour" -fill white -opaque "$colour" \
    -colorspace Gray -format '%[fx:mean]' info:
}

# fraction_above VALUE LIMIT: true when VALUE > LIMIT.
fraction_above() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v > l) }'; }
