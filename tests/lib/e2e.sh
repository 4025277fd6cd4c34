# Helpers of the end-to-end tests that mean the same for both programs: sourced by the
# Linux library (tests/qt/lib.sh) and the Wine ones (tests/win32/wine-lib.sh, e2e-lib.sh),
# so that a name means one thing wherever a test uses it.
#
#   note TEXT...                 a line of the test's log, with the time
#   fail TEXT...                 ends the test as failed (with the end of E2E_PROGRAM_LOG)
#   wait_until SECONDS CMD...    polls CMD every 50 ms until it succeeds; 1 at the deadline
#   process_gone PID             the process has ended (a child of ours is reaped by the shell)
#   program_running              the program start_program started still runs (PROGRAM_PID)
#   wait_program_exit SECONDS    waits for it to end by itself; EXIT_CODE is its status
#   file_is FILE BYTES           FILE holds exactly BYTES (write them with $'...\r\n')
#   show_bytes FILE              the first bytes of FILE, for a failure message
#   same_pixels A B              two pictures of one size with the same red, green and blue
#   window_geometry WINDOW       sets WX, WY, WW, WH of an X window
#   screenshot WINDOW NAME [M]   the screen around an X window as SCREENSHOT_DIR/NAME.png
#   private_mounts "$0" "$@"     the script again in a mount namespace of its own
#   parent_of PID                the process's parent (nothing once it has ended)
#   running PID                  it has not ended (a zombie has)
#   descendants PID              the processes below it, children before grandchildren
#   stop_tree PID...             stops the processes and everything below them, by PID

E2E_PROGRAM_LOG=${E2E_PROGRAM_LOG:-}
SCREENSHOT_DIR=${SCREENSHOT_DIR:-}

note() { printf '[%s] %s\n' "$(date +%H:%M:%S.%N | cut -c1-12)" "$*" >&2; }

fail() {
  note "FAIL: $*"
  if [[ -n $E2E_PROGRAM_LOG && -s $E2E_PROGRAM_LOG ]]; then
    echo "--- program output ---" >&2
    tail -n 40 "$E2E_PROGRAM_LOG" >&2
  fi
  exit 1
}

wait_until() {
  local seconds=$1
  shift
  local deadline=$(($(date +%s%N) + seconds * 1000000000))
  until "$@"; do
    (($(date +%s%N) < deadline)) || return 1
    sleep 0.05
  done
}

process_gone() { ! kill -0 "$1" 2>/dev/null; }

program_running() { [[ -n ${PROGRAM_PID:-} ]] && kill -0 "$PROGRAM_PID" 2>/dev/null; }

wait_program_exit() {
  wait_until "$1" process_gone "$PROGRAM_PID" || return 1
  EXIT_CODE=0
  wait "$PROGRAM_PID" || EXIT_CODE=$?
}

file_is() { [[ -f "$1" ]] && cmp -s "$1" <(printf '%s' "$2"); }

show_bytes() { if [[ -f "$1" ]]; then od -c "$1" | head -n 20; else echo "(no file $1)"; fi; }

# Alpha is left out: a 32-bit BMP against the PNG it came from.
same_pixels() {
  local size
  size=$(identify -format '%wx%h\n' "$1" 2>/dev/null | head -n1) || return 1
  [[ -n "$size" && "$(identify -format '%wx%h\n' "$2" 2>/dev/null | head -n1)" == "$size" ]] || return 1
  cmp -s <(convert "$1[0]" -alpha off -depth 8 rgb:- 2>/dev/null) <(convert "$2[0]" -alpha off -depth 8 rgb:- 2>/dev/null)
}

window_geometry() {
  local info
  info=$(xwininfo -id "$1") || fail "no window $1"
  WX=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  WY=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  WW=$(awk '/Width:/ {print $2}' <<<"$info")
  WH=$(awk '/Height:/ {print $2}' <<<"$info")
}

# With a margin of M pixels (8); a test given no screenshot folder takes none. The window
# must have been painted: the caller waits for that.
screenshot() {
  local win=$1 name=$2 margin=${3:-8}
  [[ -n "$SCREENSHOT_DIR" ]] || return 0
  mkdir -p "$SCREENSHOT_DIR"
  window_geometry "$win"
  local x=$((WX > margin ? WX - margin : 0)) y=$((WY > margin ? WY - margin : 0))
  if ! import -window root -crop "$((WW + 2 * margin))x$((WH + 2 * margin))+$x+$y" +repage \
    "$SCREENSHOT_DIR/$name.png"; then
    note "screenshot $name failed"
    return 1
  fi
  note "screenshot $SCREENSHOT_DIR/$name.png"
}

# private_mounts [--optional] "$0" "$@", first thing in a script that mounts: runs the
# script again in a mount namespace of its own, so that its mounts are gone with it even
# if it is killed, and none is ever seen outside. Where that is not permitted the test is
# skipped (77), or with --optional goes on without (CAPSMITH_PRIVATE_MOUNTS stays empty).
private_mounts() {
  local optional=
  if [[ ${1:-} == --optional ]]; then
    optional=yes
    shift
  fi
  [[ -n "${CAPSMITH_PRIVATE_MOUNTS:-}" ]] && return 0
  if ! command -v unshare >/dev/null 2>&1 || ! unshare -m true 2>/dev/null; then
    [[ -n $optional ]] && return 0
    echo "SKIP: a mount namespace cannot be made here (unshare -m is not permitted)"
    exit 77
  fi
  local script=$1
  shift
  CAPSMITH_PRIVATE_MOUNTS=1 exec unshare -m --propagation private bash "$script" "$@"
}

# ---- Processes and the ones they started, by PID.

parent_of() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) } # after the command name, which may hold blanks: state, parent, ...
  stat=${stat#* }
  echo "${stat%% *}"
}

# The process runs: it has not ended, or ended and waits only to be reaped (a zombie).
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat%% *} != Z ]]
}

# What runs below PID now: its children, then theirs. Read from /proc in one pass, so that
# the tree is the one of this moment.
descendants() {
  local f stat pid
  local -A kids=()
  for f in /proc/[0-9]*/stat; do
    # A process may end between the listing and the read. $(<file) on a file that is gone
    # ends the whole (sub)shell, not just the read, so read it as a plain command.
    { read -r stat <"$f"; } 2>/dev/null || continue
    [[ -n $stat ]] || continue
    pid=${f#/proc/}
    pid=${pid%/stat}
    stat=${stat##*) }
    stat=${stat#* }
    kids[${stat%% *}]+=" $pid"
  done
  local queue=("$1") next
  while ((${#queue[@]})); do
    next=()
    for pid in "${queue[@]}"; do
      # shellcheck disable=SC2086 # a list of numbers
      for f in ${kids[$pid]:-}; do
        echo "$f"
        next+=("$f")
      done
    done
    queue=("${next[@]}")
  done
}

# stop_tree PID...: each process with all it started that still runs below it (a wrapper's
# command, a session bus and the compositor on it with its child): TERM to the deepest
# first, so that each parent sees its children end, as at a normal end, then to the
# processes named; what still runs 3 s later is killed. Nothing above them is touched.
stop_tree() {
  local root pid all=() i below
  for root in "$@"; do
    kill -0 "$root" 2>/dev/null || continue
    mapfile -t below < <(descendants "$root")
    for ((i = ${#below[@]} - 1; i >= 0; i--)); do all+=("${below[i]}"); done
    all+=("$root")
  done
  ((${#all[@]})) || return 0
  for pid in "${all[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${all[@]}"; do
    for _ in $(seq 60); do running "$pid" || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
