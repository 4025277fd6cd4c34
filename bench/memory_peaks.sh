#!/usr/bin/env bash
# Peak resident memory of the Linux program above its idle figure while it takes one big
# copy, what it still holds afterwards, and how long its window leaves a window manager's
# ping unanswered meanwhile:
#   - a text of TEXT_BYTES bytes (copied with xclip, which hands it over by INCR);
#   - for each SIDE, a picture of SIDE x SIDE pixels copied as image/png (a small PNG) and
#     as image/bmp (a 32-bit BMP file), each saved with "Save to a file" and, on a PDF
#     printer of a CUPS scheduler of our own, printed with "Print to a printer".
# Each copy goes to a fresh program on an Xvfb of its own, limited to 4 GiB more address
# space than it has at rest, so no figure sees another's leftovers and a fault cannot
# take the machine with it (a program that prints has printed a small picture before its
# idle figure is taken). Once the copy is taken the memory held is measured; then a small
# text is copied behind it, then a small picture, and the memory measured after each.
#
#   bench/memory_peaks.sh BUILD_DIR TEXT_BYTES SIDE...
#
# Prints one line per copy:
#   NAME BYTES SENT peak_KiB held_KiB after_text_KiB after_small_KiB idle_KiB seconds ping_ms
# NAME is text, or png_save_SIDE, bmp_save_SIDE, png_print_SIDE, bmp_print_SIDE; BYTES is
# N (the text's bytes) or P (the picture's pixel bytes, 4 per pixel); SENT the bytes the
# clipboard's owner handed over; every memory figure is over the idle one; seconds from
# the copy to the text or picture in its file (printed: to the job at the printer);
# ping_ms the longest wait for an answer to _NET_WM_PING meanwhile ("-" without the pinger).
# "NAME failed WHY" for a copy that could not be measured (exit status 1), "NAME skipped
# WHY" for one that needs what is not installed (a printer).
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
# shellcheck source=../tests/lib/cups.sh
source "$here/../tests/lib/cups.sh"

program=$(find_built "$build" xcapt32)
make_png=$(find_built "$build" capsmith_make_png)
pinger=$(find_built "$build" capsmith_ping_window)
for tool in xclip xdotool Xvfb prlimit; do
  command -v "$tool" >/dev/null || { echo "all failed: $tool is not installed"; exit 1; }
done
[[ -n "$program" ]] || { echo "all failed: no xcapt32 in $build"; exit 1; }
can_print=
if command -v cupsd >/dev/null && command -v lpadmin >/dev/null && [[ -x /usr/lib/cups/backend/cups-pdf ]]; then
  can_print=yes
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/capsmith-memory.XXXXXX")
home=${HOME-}
# A scheduler started for printing points HOME into its own files: put back once it is gone.
stop_everything() {
  bench_stop_all
  cups_stop >/dev/null 2>&1
  export HOME=$home
  unset CUPS_SERVER
}
trap 'stop_everything; rm -rf "$work"' EXIT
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
jobs_at_least() { cups_has_jobs "$1"; }

# start DIR OPTION: a fresh program in DIR on an Xvfb of its own, OPTION (1 print, 2 save)
# chosen; PROG_PID, PROG_WIN.
start() {
  local dir=$1 option=$2
  mkdir -p "$dir"
  cp "$program" "$dir/"
  start_xvfb "$dir" || return 1
  export DISPLAY=$XVFB_DISPLAY
  (cd "$dir" && exec ./xcapt32) </dev/null >"$dir/out.log" 2>&1 &
  PROG_PID=$!
  bench_track "$PROG_PID"
  PROG_WIN=$(timeout 20 xdotool search --sync --onlyvisible --name '^Capsmith and NT$' | head -n1)
  [[ -n "$PROG_WIN" ]] || return 1
  prlimit --pid "$PROG_PID" --as=$((($(status_kb "$PROG_PID" VmSize) + 4 * 1024 * 1024) * 1024)) || return 1
  # The options' tops are 22 and 48 pixels below the menu bar; the window is 215 high below it.
  local top=22
  ((option == 2)) && top=48
  eval "$(xdotool getwindowgeometry --shell "$PROG_WIN")"
  xdotool mousemove --window "$PROG_WIN" 40 $((HEIGHT - 215 + top + 8)) click 1
}

# copy FILE [TARGET]: xclip serves it until the program takes it.
copy() { xclip -selection clipboard ${2:+-t "$2"} -i "$1"; }

# held: resident memory over idle, a second after the last step (what is let go by then).
held() {
  sleep 1
  echo $(($(status_kb "$PROG_PID" VmRSS) - IDLE))
}

# measure NAME BYTES FILE TARGET DONE... : copies FILE and waits until DONE (a command)
# succeeds; then the small text, then the small picture SMALL_DONE... (set by the caller
# as SMALL_DONE, an array).
measure() {
  local name=$1 bytes=$2 file=$3 target=$4
  shift 4
  local peak started seconds ping=- pinger_pid= kept after_text after_small sent
  sent=$(stat -c %s "$file")
  IDLE=$(status_kb "$PROG_PID" VmRSS)
  echo 5 >"/proc/$PROG_PID/clear_refs" # the peak from here on
  if [[ -n "$pinger" ]]; then
    "$pinger" "$PROG_WIN" >"$work/$name.ping" 2>&1 &
    pinger_pid=$!
    bench_track "$pinger_pid"
  fi
  started=$(now_ns)
  copy "$file" "$target"
  if ! wait_for 180 "$@"; then
    echo "$name failed: not taken within 180 s (see $work)"
    failed=1
    return
  fi
  seconds=$(awk -v ns=$(($(now_ns) - started)) 'BEGIN { printf "%.1f", ns / 1e9 }')
  if [[ -n "$pinger_pid" ]]; then
    bench_stop "$pinger_pid"
    ping=$(awk '$1 == "pings" { print $4 }' "$work/$name.ping")
    [[ -n "$ping" ]] || ping=-
  fi
  peak=$(($(status_kb "$PROG_PID" VmHWM) - IDLE))
  kept=$(held)
  local txt=$PROG_DIR/screen.TXT
  copy "$work/small.txt"
  wait_for 10 size_is "$txt" 7 || { echo "$name failed: the small text after it was not taken"; failed=1; return; }
  after_text=$(held)
  copy "$work/small.png" image/png
  wait_for 20 "${SMALL_DONE[@]}" || { echo "$name failed: the small picture after it was not taken"; failed=1; return; }
  after_small=$(held)
  echo "$name $bytes $sent $peak $kept $after_text $after_small $IDLE $seconds $ping"
}

printf 'small' >"$work/small.txt"

# The text, appended to screen.TXT followed by CR LF.
if ((text_bytes > 0)); then
  PROG_DIR=$work/text
  if start "$PROG_DIR" 2; then
    head -c "$text_bytes" <(yes "a line of the big text the memory benchmark copies, all alike") >"$work/big.txt"
    sleep 1
    # The small text lands behind the big one here; the file is measured from its start.
    IDLE=$(status_kb "$PROG_PID" VmRSS)
    echo 5 >"/proc/$PROG_PID/clear_refs"
    started=$(now_ns)
    copy "$work/big.txt"
    if wait_for 180 size_is "$PROG_DIR/screen.TXT" $((text_bytes + 2)); then
      seconds=$(awk -v ns=$(($(now_ns) - started)) 'BEGIN { printf "%.1f", ns / 1e9 }')
      peak=$(($(status_kb "$PROG_PID" VmHWM) - IDLE))
      kept=$(held)
      copy "$work/small.txt"
      if wait_for 10 size_is "$PROG_DIR/screen.TXT" $((text_bytes + 2 + 7)); then
        after=$(held)
        echo "text $text_bytes $text_bytes $peak $kept $after $after $IDLE $seconds -"
      else
        echo "text failed: the small text after it was not taken"
        failed=1
      fi
    else
      echo "text failed: not captured within 180 s (see $work)"
      failed=1
    fi
    rm -f "$work/big.txt" "$PROG_DIR/screen.TXT"
  else
    echo "text failed: the program did not start"
    failed=1
  fi
  bench_stop_all
fi

if [[ -z "$make_png" ]]; then
  for side in "$@"; do echo "png_save_$side failed: no capsmith_make_png in $build"; done
  (($#)) && failed=1
  exit "$failed"
fi
"$make_png" 64 48 "$work/small.png"

# One picture to a fresh program: KIND png or bmp, MODE save or print.
picture() {
  local kind=$1 mode=$2 side=$3 name="$1_$2_$3" file=$work/big.$1
  PROG_DIR=$work/$name
  if [[ $mode == print ]]; then
    [[ -n $can_print ]] || { echo "$name skipped: CUPS with cups-pdf is not installed"; return; }
    if ! cups_start "$work/cups-$name" >"$work/cups-$name.log" 2>&1; then
      echo "$name failed: the CUPS scheduler did not start"
      failed=1
      return
    fi
  fi
  if ! start "$PROG_DIR" "$([[ $mode == print ]] && echo 1 || echo 2)"; then
    echo "$name failed: the program did not start"
    failed=1
    stop_everything
    return
  fi
  sleep 1
  local target=image/png
  [[ $kind == bmp ]] && target=image/bmp
  if [[ $mode == save ]]; then
    SMALL_DONE=(size_is "$PROG_DIR/screen2.BMP" $((54 + 64 * 48 * 4)))
    measure "$name" $((side * side * 4)) "$file" "$target" size_is "$PROG_DIR/screen1.BMP" $((54 + side * side * 4))
  else
    # A small picture printed first, so that idle includes what the first print loads
    # once (the print support, CUPS's libraries). The job is at the printer once the
    # scheduler has it whole: the program's part is done by then.
    copy "$work/small.png" image/png
    wait_for 20 jobs_at_least 1 || { echo "$name failed: the first small picture was not printed"; failed=1; stop_everything; return; }
    sleep 1
    SMALL_DONE=(jobs_at_least 3)
    measure "$name" $((side * side * 4)) "$file" "$target" jobs_at_least 2
  fi
  rm -f "$PROG_DIR"/*.BMP
  stop_everything
}

for side in "$@"; do
  for kind in png bmp; do
    if ! "$make_png" "$side" "$side" "$work/big.$kind"; then
      echo "${kind}_save_$side failed: capsmith_make_png"
      failed=1
      continue
    fi
    picture "$kind" save "$side"
    picture "$kind" print "$side"
    rm -f "$work/big.$kind"
  done
done
exit "$failed"
