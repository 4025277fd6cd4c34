# shellcheck shell=bash disable=SC2034
# Shared by run_all.sh and smoke.sh (sourced): starting and stopping what a benchmark
# needs, each process by the PID we started it with, and reading /proc.

BENCH_PIDS=()

bench_track() { BENCH_PIDS+=("$1"); }

# A process's state letter (R, S, Z, ...), empty once it is gone.
proc_state() {
  local stat
  { stat=$(<"/proc/$1/stat"); } 2>/dev/null || return 0
  stat=${stat##*) }
  echo "${stat%% *}"
}

# Stops one process we started: TERM, then KILL after 5 s; and forgets it, so that a
# later stop cannot hit another process that has been given the same PID.
bench_stop() {
  local pid=$1 i kept=()
  [[ -n "$pid" ]] || return 0
  for i in "${BENCH_PIDS[@]}"; do [[ "$i" != "$pid" ]] && kept+=("$i"); done
  BENCH_PIDS=("${kept[@]}")
  if kill -TERM "$pid" 2>/dev/null; then
    for ((i = 0; i < 50; i++)); do
      # Gone, or a zombie waiting for us.
      [[ "$(proc_state "$pid")" =~ ^[^ZX]$ ]] || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  return 0
}

# Everything still tracked, the last started first.
bench_stop_all() {
  local i
  while ((${#BENCH_PIDS[@]})); do bench_stop "${BENCH_PIDS[-1]}"; done
}

# Waits until file holds a whole line (up to $2 tenths of a second).
bench_wait_line() {
  local file=$1 tries=${2:-100} i
  for ((i = 0; i < tries; i++)); do
    [[ -s "$file" && $(wc -l <"$file") -ge 1 ]] && return 0
    sleep 0.1
  done
  return 1
}

# shellcheck source=../tests/lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/lib/xvfb.sh"

# start_xvfb LOGDIR: an X server of its own, started as the tests start theirs; sets
# XVFB_DISPLAY and XVFB_PID and leaves DISPLAY as it was.
start_xvfb() {
  local before=${DISPLAY-} had=${DISPLAY+set}
  xvfb_start "$1" || return 1
  bench_track "$XVFB_PID"
  XVFB_DISPLAY=$DISPLAY
  if [[ -n $had ]]; then export DISPLAY=$before; else unset DISPLAY; fi
}

# start_counter TARGET_DISPLAY COUNT_FILE: an X request counter in front of the display;
# sets COUNTER_DISPLAY and COUNTER_PID.
start_counter() {
  local target=$1 counts=$2
  "$BENCH_BIN/x_request_counter" "$target" "$counts" >"$counts.display" 2>"$counts.log" </dev/null &
  COUNTER_PID=$!
  bench_track "$COUNTER_PID"
  if ! bench_wait_line "$counts.display" 50; then
    echo "x_request_counter did not start (see $counts.log)" >&2
    return 1
  fi
  COUNTER_DISPLAY=":$(head -n1 "$counts.display")"
}

# The requests counted so far.
read_requests() { awk '$1 == "requests" { print $2 }' "$1" 2>/dev/null; }

# CPU used by a process so far: "TICKS NANOSECONDS SLICES". TICKS is utime+stime of
# /proc/PID/stat (all threads, the dead ones included, in clock ticks); NANOSECONDS and
# SLICES sum the live threads' schedstat: run time, precise to the nanosecond, and the
# number of times a thread was put on a CPU (about one per wake-up).
cpu_sample() {
  local pid=$1 stat rest ns=0 slices=0 t v w f
  { stat=$(<"/proc/$pid/stat"); } 2>/dev/null || return 1
  rest=${stat##*) }
  read -r -a f <<<"$rest"
  for t in /proc/"$pid"/task/*/schedstat; do
    read -r v _ w <"$t" 2>/dev/null && ns=$((ns + v)) && slices=$((slices + w))
  done
  echo "$((f[11] + f[12])) $ns $slices"
}

# Peak resident set of a process, in kB.
peak_rss_kb() { awk '$1 == "VmHWM:" { print $2 }' "/proc/$1/status" 2>/dev/null; }

# find_built BUILD_DIR NAME: the built file NAME, in bin/ or anywhere below BUILD_DIR.
find_built() {
  local dir=$1 name=$2 hit
  [[ -d "$dir" ]] || return 1
  for hit in "$dir/bin/$name" "$dir/bench/$name"; do
    [[ -f "$hit" && -x "$hit" ]] && { echo "$hit"; return 0; }
  done
  hit=$(find "$dir" -maxdepth 5 -type f -name "$name" -perm -u+x -not -path '*/CMakeFiles/*' 2>/dev/null | head -n1)
  [[ -n "$hit" ]] && echo "$hit"
}
