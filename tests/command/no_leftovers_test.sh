#!/usr/bin/env bash
# tests/lib/no_leftovers.py, which fails a test that leaves processes running, and
# stop_tree (tests/lib/e2e.sh), with which a test stops what it started: over small tests
# of their own that leave a process behind as a daemon does (forked away, in a session of
# its own), as a killed wrapper does (its child goes on), or leave nothing.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tests/lib/e2e.sh"
guard=$top/tests/lib/no_leftovers.py
work=$(mktemp -d "${TMPDIR:-/tmp}/capsmith-no-leftovers.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
problem() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# guarded STATUS 'SCRIPT' [LEFT]: the guard runs SCRIPT (bash), which writes the PIDs it
# leaves to $left; the guard's status is STATUS, it names LEFT (a fixed string) when given,
# and no process of the list runs afterwards.
guarded() {
  local want=$1 script=$2 named=${3:-} status pid
  : >"$work/left"
  left=$work/left CAPSMITH_LEFTOVER_GRACE=1 python3 "$guard" bash -c "$script" >"$work/out" 2>&1
  status=$?
  [[ $status == "$want" ]] || problem "[$script]: status $status, not $want: $(cat "$work/out")"
  if [[ -n $named ]]; then
    grep -qF "$named" "$work/out" || problem "[$script]: '$named' is not named: $(cat "$work/out")"
  elif grep -q 'left' "$work/out"; then
    problem "[$script]: leftovers named: $(cat "$work/out")"
  fi
  for pid in $(cat "$work/left"); do
    running "$pid" && problem "[$script]: process $pid still runs" && kill "$pid"
  done
}

# The test's own status, a skip too, when it leaves nothing or what it leaves ends soon.
guarded 0 'exit 0'
guarded 3 'exit 3'
guarded 77 'exit 77'
guarded 0 'sleep 0.3 & echo $! >"$left"; exit 0'
# A daemon forked away (setsid, a subshell that ends), a wrapper's orphan: each fails a test
# that passed or skipped, and is stopped; a test that failed keeps its status.
guarded 1 '(setsid sleep 61 & echo $! >"$left") ; exit 0' 'sleep 61'
guarded 1 'bash -c "sleep 62 & echo \$! >\"$left\"" ; exit 77' 'sleep 62'
guarded 5 'sleep 63 & echo $! >"$left"; exit 5' 'sleep 63'
# One that ignores TERM is killed.
guarded 1 "(trap '' TERM; sleep 64) & echo \$! >\"\$left\"; sleep 0.2; exit 0" 'sleep 64'
# stop_tree: a wrapper (as dbus-run-session) whose command (as mutter) has a child (as its
# session's sleep), all stopped by the wrapper's PID, nothing left for the guard.
guarded 0 "source '$top/tests/lib/e2e.sh'
  bash -c 'bash -c \"sleep 65 & sleep 66 & wait\" & wait' & wrapper=\$!
  sleep 0.3
  descendants \$wrapper >\"\$left\"
  (( \$(wc -l <\"\$left\") == 3 )) || { echo \"not three below the wrapper: \$(cat \"\$left\")\"; exit 9; }
  stop_tree \$wrapper
  for p in \$wrapper \$(cat \"\$left\"); do running \$p && { echo \"\$p still runs\"; exit 8; }; done
  exit 0"

if ((failures)); then
  echo "$failures problem(s)"
  exit 1
fi
echo "ok"
