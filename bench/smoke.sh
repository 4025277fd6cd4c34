#!/usr/bin/env bash
# A few seconds of each benchmark, so that they keep building and running. Asserts no
# time; fails only when a benchmark program fails to run, or, with CAPSMITH_NO_SKIPS set
# (the test command), where one would be skipped for want of a tool or a program.
#   bench/smoke.sh BUILD_DIR
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
BENCH_BIN=$build/bench
# shellcheck source=lib.sh
source "$here/lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/capsmith-smoke.XXXXXX")
trap 'bench_stop_all; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
ok() { echo "ok: $*"; }
skip() { if [[ -n ${CAPSMITH_NO_SKIPS:-} ]]; then fail "$* (the test command skips nothing)"; else echo "skip: $*"; fi; }

if [[ ! -d "$BENCH_BIN" ]]; then
  echo "no benchmarks in $build (configure with -DCAPSMITH_BENCH=ON)" >&2
  exit 1
fi

if [[ -x "$BENCH_BIN/bench_save" ]]; then
  if CAPSMITH_BENCH_DIR=$work "$BENCH_BIN/bench_save" --benchmark_min_time=0.01 >"$work/save.log" 2>&1; then
    ok "bench_save"
  else
    fail "bench_save: $(tail -n5 "$work/save.log")"
  fi
else
  fail "bench_save not built"
fi

if [[ -x "$BENCH_BIN/idle_tick" ]]; then
  if out=$("$BENCH_BIN/idle_tick" 10 2>&1); then ok "idle_tick: $out"; else fail "idle_tick: $out"; fi
else
  fail "idle_tick not built"
fi

if ! command -v Xvfb >/dev/null; then
  skip "display benchmarks: Xvfb is not installed"
  exit "$failed"
fi
if ! start_xvfb "$work"; then
  fail "Xvfb"
  exit "$failed"
fi

# The request counter in front of the display, and the Qt floor through it.
if start_counter "$XVFB_DISPLAY" "$work/counts"; then
  ok "x_request_counter on $COUNTER_DISPLAY"
  if [[ -x "$BENCH_BIN/bare_qt_timer" ]]; then
    DISPLAY=$COUNTER_DISPLAY QT_QPA_PLATFORM=xcb "$BENCH_BIN/bare_qt_timer" </dev/null >"$work/qt.log" 2>&1 &
    qt_pid=$!
    bench_track "$qt_pid"
    sleep 1.5
    requests=$(read_requests "$work/counts")
    if ! kill -0 "$qt_pid" 2>/dev/null; then
      fail "bare_qt_timer: $(cat "$work/qt.log")"
    elif [[ "${requests:-0}" -eq 0 ]]; then
      fail "x_request_counter counted no request of bare_qt_timer"
    else
      ok "bare_qt_timer ($requests X requests in 1.5 s, start-up included)"
    fi
    bench_stop "$qt_pid"
  else
    skip "bare_qt_timer not built (no Qt 6 Widgets)"
  fi
  bench_stop "$COUNTER_PID"
else
  fail "x_request_counter"
fi

# A few captures through the Linux program, when it is built.
linux_prog=$(find_built "$build" xcapt32)
if [[ -z "$linux_prog" ]]; then
  skip "capture_latency: no xcapt32 in $build"
elif ! command -v xclip >/dev/null; then
  skip "capture_latency: xclip is not installed"
else
  mkdir -p "$work/latency"
  cp "$linux_prog" "$work/latency/"
  DISPLAY=$XVFB_DISPLAY "$work/latency/xcapt32" </dev/null >"$work/latency.log" 2>&1 &
  prog_pid=$!
  bench_track "$prog_pid"
  sleep 1
  if out=$(DISPLAY=$XVFB_DISPLAY "$BENCH_BIN/capture_latency" "$work/latency/screen.TXT" 3 2>&1); then
    ok "capture_latency: $out"
  else
    fail "capture_latency: $out"
  fi
  bench_stop "$prog_pid"
fi

# Peak memory for big copies, at small sizes.
if [[ -z "$linux_prog" ]]; then
  skip "memory_peaks: no xcapt32 in $build"
elif out=$(bash "$here/memory_peaks.sh" "$build" 5000000 256 2>&1); then
  ok "memory_peaks: $(tr '\n' ';' <<<"$out")"
else
  fail "memory_peaks: $out"
fi

exit "$failed"
