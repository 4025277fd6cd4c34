# The one way the tests, benchmarks and scripts start an X server: Xvfb on a display it
# picks itself and tells on a pipe (-displayfd), so that servers started side by side
# never race for a number; -noreset, so that it does not reset each time its last client
# leaves (a test's clients come and go).
#
# Sourced:  xvfb_start DIR [WIDTHxHEIGHTxDEPTH]
#             starts it (log in DIR/xvfb.log), waits until it takes connections, exports
#             DISPLAY and sets XVFB_PID; the caller stops it by that PID (xvfb_stop).
#           xvfb_stop   stops the server xvfb_start started, if it still runs.
# Run:      bash xvfb.sh [--screen WIDTHxHEIGHTxDEPTH] COMMAND ARGS...
#             runs COMMAND on a server of its own, stopped when COMMAND ends; its status is
#             COMMAND's (a test program asked only to list its tests gets no server).

XVFB_PID=""

xvfb_start() {
  local dir=$1 screen=${2:-1280x1024x24} attempt
  # A server started beside others may die at once (its keymap compiled into a file another
  # one writes too: "Failed to activate virtual core keyboard"); that one is started again.
  for attempt in 1 2 3; do
    xvfb_start_once "$dir" "$screen" && return 0
    [[ -n ${XVFB_DIED:-} ]] || break
    sleep 0.$((RANDOM % 5 + 1))
  done
  echo "Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
  return 1
}

xvfb_start_once() {
  local dir=$1 screen=$2 fdfile number i
  mkdir -p "$dir"
  fdfile=$(mktemp "$dir/xvfb-display.XXXXXX")
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fdfile" >"$dir/xvfb.log" 2>&1 </dev/null &
  XVFB_PID=$!
  XVFB_DIED=""
  # The number is written once the server listens; a server that dies says why in its log.
  for ((i = 0; i < 300; i++)); do
    # read fails until the whole line is there.
    if read -r number <"$fdfile" && [[ $number =~ ^[0-9]+$ ]]; then
      export DISPLAY=":$number"
      rm -f "$fdfile"
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || { XVFB_DIED=yes; break; }
    sleep 0.05
  done
  rm -f "$fdfile"
  xvfb_stop
  return 1
}

xvfb_stop() {
  [[ -n $XVFB_PID ]] || return 0
  kill -TERM "$XVFB_PID" 2>/dev/null
  wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
  return 0
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -uo pipefail
  screen=1280x1024x24
  if [[ ${1:-} == --screen ]]; then
    screen=$2
    shift 2
  fi
  [[ $# -ge 1 ]] || { echo "usage: $0 [--screen WxHxD] COMMAND ARGS..." >&2; exit 2; }
  [[ " $* " == *" --gtest_list_tests "* ]] && exec "$@"
  work=$(mktemp -d "${TMPDIR:-/tmp}/capsmith-xvfb.XXXXXX")
  trap 'xvfb_stop; rm -rf "$work"' EXIT
  trap 'exit 130' INT TERM
  xvfb_start "$work" "$screen" || exit 1
  "$@"
  exit $?
fi
