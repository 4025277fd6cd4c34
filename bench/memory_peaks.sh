#!/usr/bin/env bash
# Peak resident memory of the Linux program above its idle figure while it takes one big
# copy: a text of TEXT_BYTES bytes (copied with xclip, which hands it over by INCR) and,
# for each SIDE, a picture of SIDE x SIDE pixels (a PNG copied as image/png, saved with
# "Save to a file"). Each copy goes to a fresh program on an Xvfb of its own, limited to
# 4 GiB more address space than it has at rest, so no figure sees another's leftovers and
# a fault cannot take the machine with it. After each copy a small one replaces it, and
# the memory the program then holds is measured too.
#
#   bench/memory_peaks.sh BUILD_DIR TEXT_BYTES SIDE...
#
# Prints one line per copy:
#   NAME BYTES peak_over_idle_KiB held_after_KiB idle_KiB seconds
# where BYTES is N (the text's bytes) or P (the picture's pixel bytes, 4 per pixel), and
# "NAME failed WHY" for a copy that could not be measured (exit status 1).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [[ $# -lt 2 ]]; then
  echo "usage: $0 BUILD_DIR TEXT_BYTES SIDE..." >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
text_bytes=$2
shift 2
# shellcheck source=lib.sh
source "$here/lib.sh"

program=$(find_built "$build" xcapt32)
make_png=$(find_built "$build" capsmith_make_png)
for tool in xclip xdotool Xvfb prlimit; do
  command -v "$tool" >/dev/null || { echo "all failed: $tool is not installed"; exit 1; }
done
[[ -n "$program" ]] || { echo "all failed: no xcapt32 in $build"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/capsmith-memory.XXXXXX")
trap 'bench_stop_all; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
failed=0

status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status" 2>/dev/null; }
now_ns() { date +%s%N; }

# wait_for SECONDS COMMAND...: polls every 50 ms.
wait_for() {
  local end=$(($(now_ns) + $1 * 1000000000))
  shift
  until "$@"; do
    (($(now_ns) < end)) || return 1
    sleep 0.05
  done
}
size_is() { [[ "$(stat -c %s "$1" 2>/dev/null)" == "$2" ]]; }

# start DIR: a fresh program in DIR on an Xvfb of its own; PROG_PID, PROG_WIN.
start() {
  local dir=$1
  mkdir -p "$dir"
  cp "$program" "$dir/"
  start_xvfb "$dir" || return 1
  export DISPLAY=$XVFB_DISPLAY
  (cd "$dir" && exec ./xcapt32) </dev/null >"$dir/out.log" 2>&1 &
  PROG_PID=$!
  bench_track "$PROG_PID"
  PROG_WIN=$(timeout 20 xdotool search --sync --onlyvisible --name '^Capsmith and NT$' | head -n1)
  [[ -n "$PROG_WIN" ]] || return 1
  prlimit --pid "$PROG_PID" --as=$((($(status_kb "$PROG_PID" VmSize) + 4 * 1024 * 1024) * 1024))
}

# copy FILE [TARGET]: xclip serves it until the program takes it.
copy() { xclip -selection clipboard ${2:+-t "$2"} -i "$1"; }

# measure NAME BYTES FILE TARGET DONE-FILE DONE-SIZE SMALL-FILE SMALL-DONE-FILE SMALL-SIZE
measure() {
  local name=$1 bytes=$2 file=$3 target=$4 done=$5 size=$6 small=$7 smallDone=$8 smallSize=$9
  local idle peak held started seconds
  idle=$(status_kb "$PROG_PID" VmRSS)
  echo 5 >"/proc/$PROG_PID/clear_refs" # the peak from here on
  started=$(now_ns)
  copy "$file" "$target"
  if ! wait_for 180 size_is "$done" "$size"; then
    echo "$name failed: not captured within 180 s (see $work)"
    failed=1
    return
  fi
  seconds=$(awk -v ns=$(($(now_ns) - started)) 'BEGIN { printf "%.1f", ns / 1e9 }')
  peak=$(status_kb "$PROG_PID" VmHWM)
  copy "$small" "$target"
  wait_for 10 size_is "$smallDone" "$smallSize" || { echo "$name failed: the small copy after it was not taken"; failed=1; return; }
  sleep 1
  held=$(status_kb "$PROG_PID" VmRSS)
  echo "$name $bytes $((peak - idle)) $((held - idle)) $idle $seconds"
}

# The text, appended to screen.TXT followed by CR LF.
if ((text_bytes > 0)); then
  dir=$work/text
  if start "$dir"; then
    head -c "$text_bytes" <(yes "a line of the big text the memory benchmark copies, all alike") >"$work/big.txt"
    printf 'small' >"$work/small.txt"
    sleep 1
    measure "text" "$text_bytes" "$work/big.txt" "" "$dir/screen.TXT" $((text_bytes + 2)) \
      "$work/small.txt" "$dir/screen.TXT" $((text_bytes + 2 + 7))
    rm -f "$work/big.txt" "$dir/screen.TXT"
  else
    echo "text failed: the program did not start"
    failed=1
  fi
  bench_stop_all
fi

# The pictures, saved as screen1.BMP (32 bits: 54 + 4 bytes per pixel).
for side in "$@"; do
  name="picture_${side}x${side}"
  if [[ -z "$make_png" ]]; then
    echo "$name failed: no capsmith_make_png in $build"
    failed=1
    continue
  fi
  dir=$work/$name
  if ! start "$dir"; then
    echo "$name failed: the program did not start"
    failed=1
    bench_stop_all
    continue
  fi
  # "Save to a file": the second option, 48 pixels below the menu bar.
  eval "$(xdotool getwindowgeometry --shell "$PROG_WIN")"
  xdotool mousemove --window "$PROG_WIN" 40 $((HEIGHT - 215 + 56)) click 1
  "$make_png" "$side" "$side" "$work/big.png" || { echo "$name failed: capsmith_make_png"; failed=1; continue; }
  "$make_png" 64 48 "$work/small.png"
  sleep 1
  measure "$name" $((side * side * 4)) "$work/big.png" image/png "$dir/screen1.BMP" $((54 + side * side * 4)) \
    "$work/small.png" "$dir/screen2.BMP" $((54 + 64 * 48 * 4))
  rm -f "$work/big.png" "$dir"/*.BMP
  bench_stop_all
done
exit "$failed"
