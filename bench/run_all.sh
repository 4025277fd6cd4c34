#!/usr/bin/env bash
# Runs every benchmark and prints one markdown table, each figure beside a floor measured
# in the same run:
#   - idle cost of the Linux program (xcapt32) on its own Xvfb display beside bare_qt_timer:
#     CPU per minute from /proc, peak RSS (VmHWM), X requests per idle tick;
#   - the same for xcapt32.exe under Wine beside bare_win32_timer.exe;
#   - capture latency through the Linux program (xclip copies, inotify on the text file);
#   - saving a 3840 x 2160 32-bit picture and appending one text, each on disk when it
#     returns, against a plain write() + fdatasync() of the same bytes;
#   - peak memory of the Linux program above idle for a 500 MB text and for 8192 x 8192 and
#     16384 x 16384 pictures (memory_peaks.sh), and what it holds once a small copy replaced each;
#   - instructions per idle tick of the core on the fake platform, under callgrind.
# A part whose program is not built is skipped with a note.
#
#   bench/run_all.sh BUILD_DIR [WIN_BUILD_DIR]
# BUILD_DIR: a Linux build with -DCAPSMITH_BENCH=ON (and -DCAPSMITH_BACKEND=qt for xcapt32).
# WIN_BUILD_DIR: a mingw build with xcapt32.exe; bare_win32_timer.exe is taken from it when
# it was configured with -DCAPSMITH_BENCH=ON, else built on the side in BUILD_DIR/bench-win32.
# Environment: CAPSMITH_BENCH_SECONDS (idle window, 60), CAPSMITH_BENCH_WARMUP (5),
# CAPSMITH_BENCH_COPIES (100), CAPSMITH_BENCH_TEXT_BYTES (500000000) and
# CAPSMITH_BENCH_SIDES ("8192 16384") for the memory figures, CAPSMITH_BENCH_KEEP=1 keeps
# the work directory.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 BUILD_DIR [WIN_BUILD_DIR]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
winbuild=${2:+$(cd "$2" && pwd)}
BENCH_BIN=$build/bench
secs=${CAPSMITH_BENCH_SECONDS:-60}
warmup=${CAPSMITH_BENCH_WARMUP:-5}
copies=${CAPSMITH_BENCH_COPIES:-100}
# shellcheck source=lib.sh
source "$here/lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/capsmith-bench.XXXXXX")
cleanup() {
  wine_stop_all
  bench_stop_all
  if [[ "${CAPSMITH_BENCH_KEEP:-0}" == 1 ]]; then echo "work directory kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

notes=()
note() { notes+=("$*"); echo "note: $*" >&2; }
say() { echo "[$(date +%T)] $*" >&2; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
ratio() { [[ -n "$1" && -n "$2" ]] && awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "—" }' || echo "—"; }

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null; }

linux_prog=$(find_built "$build" xcapt32)
win_prog=; win_floor=
if [[ -n "$winbuild" ]]; then
  win_prog=$(find_built "$winbuild" xcapt32.exe)
  win_floor=$(find_built "$winbuild" bare_win32_timer.exe)
  # A Windows build configured without the benchmarks: build the floor on the side.
  if [[ -z "$win_floor" && -f "$here/../cmake/mingw-w64-i686.cmake" ]] && command -v i686-w64-mingw32-g++ >/dev/null; then
    side=$build/bench-win32
    say "building bare_win32_timer.exe in $side"
    if cmake -S "$here/.." --preset windows -B "$side" -DCAPSMITH_BACKEND=none \
      -DCAPSMITH_BENCH=ON -DCAPSMITH_TESTS=OFF >"$side.log" 2>&1 &&
      cmake --build "$side" --target bare_win32_timer >>"$side.log" 2>&1; then
      win_floor=$side/bench/bare_win32_timer.exe
    fi
  fi
fi

# --- idle subjects: each on its own Xvfb, behind its own X request counter -------------

declare -A PID SERVER COUNTS START_CPU START_SRV START_REQ
declare -A CPU_STAT CPU_NS WAKE RSS XREQ SRV_NS

# idle_start_linux NAME PROGRAM [ARG]: runs a copy of PROGRAM from a directory of its own, so
# the files it makes beside itself stay out of the build.
idle_start_linux() {
  local name=$1 program=$2 dir=$work/$1 args=("${@:3}")
  mkdir -p "$dir"
  cp "$program" "$dir/" || return 1
  start_xvfb "$dir" || return 1
  start_counter "$XVFB_DISPLAY" "$dir/counts" || return 1
  DISPLAY=$COUNTER_DISPLAY QT_QPA_PLATFORM=xcb "$dir/$(basename "$program")" "${args[@]}" </dev/null >"$dir/out.log" 2>&1 &
  PID[$name]=$!
  COUNTS[$name]=$dir/counts
  bench_track "${PID[$name]}"
}

WINE_PREFIXES=()
# A simple command, not a function, so that a program started with & is $! itself.
WINE_ENV=(env WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=")

# Asks the wineserver of each of our prefixes to end the processes it started there
# (services.exe, explorer.exe, ...), which would otherwise outlive it; then kills any
# process of our prefixes that is still there, by its PID.
wine_stop_all() {
  local prefix p
  for prefix in "${WINE_PREFIXES[@]}"; do
    "${WINE_ENV[@]}" WINEPREFIX="$prefix" timeout 20 wineserver -k </dev/null >/dev/null 2>&1
    "${WINE_ENV[@]}" WINEPREFIX="$prefix" timeout 20 wineserver -w </dev/null >/dev/null 2>&1
  done
  for prefix in "${WINE_PREFIXES[@]}"; do
    for p in /proc/[0-9]*; do
      { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" && kill -KILL "${p#/proc/}" 2>/dev/null
    done
  done
}

# The wineserver's socket for a prefix: where a program started in it looks first.
wine_socket() {
  local ids
  ids=$(stat -c '%d %i' "$1") || return 1
  # shellcheck disable=SC2086
  printf '/tmp/.wine-%d/server-%x-%x/socket' "$(id -u)" $ids
}

# One prefix is booted (10 to 30 s) and copied for each program, so that each has a
# wineserver of its own and its cost can be told apart.
WINE_TEMPLATE=
wine_template() {
  [[ -n "$WINE_TEMPLATE" ]] && return 0
  local dir=$work/wine-template
  mkdir -p "$dir"
  WINE_PREFIXES+=("$dir/prefix")
  start_xvfb "$dir" || return 1
  say "booting a Wine prefix"
  "${WINE_ENV[@]}" WINEPREFIX="$dir/prefix" DISPLAY="$XVFB_DISPLAY" timeout 180 wineboot -i \
    </dev/null >"$dir/boot.log" 2>&1
  "${WINE_ENV[@]}" WINEPREFIX="$dir/prefix" timeout 60 wineserver -w </dev/null >>"$dir/boot.log" 2>&1
  bench_stop "$XVFB_PID"
  [[ -f "$dir/prefix/system.reg" ]] || { note "wineboot failed (see $dir/boot.log)"; return 1; }
  WINE_TEMPLATE=$dir/prefix
}

# idle_start_wine NAME EXE [ARG]: a copy of the booted prefix, a persistent wineserver we own,
# then the program on a counted display.
idle_start_wine() {
  local name=$1 exe=$2 dir=$work/$1 i args=("${@:3}")
  local prefix=$dir/prefix
  wine_template || return 1
  mkdir -p "$dir"
  cp -a "$WINE_TEMPLATE" "$prefix" || return 1
  WINE_PREFIXES+=("$prefix")
  start_xvfb "$dir" || return 1
  local display=$XVFB_DISPLAY
  mkdir -p "$prefix/drive_c/caps"
  cp "$exe" "$prefix/drive_c/caps/" || return 1
  cp "$(dirname "$exe")"/*.dll "$prefix/drive_c/caps/" 2>/dev/null
  "${WINE_ENV[@]}" WINEPREFIX="$prefix" wineserver -f -p </dev/null >"$dir/server.log" 2>&1 &
  SERVER[$name]=$!
  bench_track "${SERVER[$name]}"
  local socket
  socket=$(wine_socket "$prefix")
  for ((i = 0; i < 100; i++)); do [[ -S "$socket" ]] && break; sleep 0.1; done
  start_counter "$display" "$dir/counts" || return 1
  "${WINE_ENV[@]}" WINEPREFIX="$prefix" DISPLAY="$COUNTER_DISPLAY" wine "C:\\caps\\$(basename "$exe")" "${args[@]}" </dev/null >"$dir/out.log" 2>&1 &
  PID[$name]=$!
  COUNTS[$name]=$dir/counts
  bench_track "${PID[$name]}"
}

idle_mark() {
  local name=$1 pid=${PID[$1]:-}
  [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null || return 0
  START_CPU[$name]=$(cpu_sample "$pid")
  START_REQ[$name]=$(read_requests "${COUNTS[$name]}")
  [[ -n "${SERVER[$name]:-}" ]] && START_SRV[$name]=$(cpu_sample "${SERVER[$name]}")
}

idle_finish() {
  local name=$1 pid=${PID[$1]:-} now req ticks
  [[ -n "$pid" && -n "${START_CPU[$name]:-}" ]] || return 0
  if ! kill -0 "$pid" 2>/dev/null; then
    note "$name exited during the idle window (log: $work/$name/out.log)"
    return 0
  fi
  now=$(cpu_sample "$pid")
  read -r t0 n0 w0 <<<"${START_CPU[$name]}"
  read -r t1 n1 w1 <<<"$now"
  CPU_STAT[$name]=$(calc "%.0f" "($t1 - $t0) * 1000 / $(getconf CLK_TCK) * 60 / $secs")
  CPU_NS[$name]=$(calc "%.1f" "($n1 - $n0) / 1e6 * 60 / $secs")
  WAKE[$name]=$(calc "%.1f" "($w1 - $w0) / $secs")
  RSS[$name]=$(calc "%.1f" "$(peak_rss_kb "$pid") / 1024")
  req=$(read_requests "${COUNTS[$name]}")
  XREQ[$name]=$((${req:-0} - ${START_REQ[$name]:-0}))
  if [[ -n "${SERVER[$name]:-}" ]]; then
    read -r _ s0 <<<"${START_SRV[$name]}"
    read -r _ s1 <<<"$(cpu_sample "${SERVER[$name]}")"
    SRV_NS[$name]=$(calc "%.1f" "(${CPU_NS[$name]} + ($s1 - $s0) / 1e6 * 60 / $secs)")
  fi
}

subjects=()
if [[ -z "$linux_prog" ]]; then
  note "Linux idle and latency skipped: no xcapt32 under $build (configure with -DCAPSMITH_BACKEND=qt)"
fi
if [[ -x "$BENCH_BIN/bare_qt_timer" ]]; then
  idle_start_linux qt_floor "$BENCH_BIN/bare_qt_timer" && subjects+=(qt_floor)
  idle_start_linux qt_loop "$BENCH_BIN/bare_qt_timer" --no-timer && subjects+=(qt_loop)
else
  note "bare_qt_timer not built (Qt 6 Widgets not found)"
fi
[[ -n "$linux_prog" ]] && idle_start_linux linux "$linux_prog" && subjects+=(linux)

if [[ -z "$winbuild" ]]; then
  note "Wine idle skipped: no WIN_BUILD_DIR given"
elif ! command -v wine >/dev/null; then
  note "Wine idle skipped: wine is not installed"
else
  [[ -z "$win_prog" ]] && note "Wine idle: no xcapt32.exe under $winbuild"
  [[ -z "$win_floor" ]] && note "Wine idle: no bare_win32_timer.exe under $winbuild (configure it with -DCAPSMITH_BENCH=ON)"
  [[ -n "$win_floor" ]] && idle_start_wine win_floor "$win_floor" && subjects+=(win_floor)
  [[ -n "$win_floor" ]] && idle_start_wine win_loop "$win_floor" --no-timer && subjects+=(win_loop)
  [[ -n "$win_prog" ]] && idle_start_wine win "$win_prog" && subjects+=(win)
fi

if ((${#subjects[@]})); then
  say "idle: ${subjects[*]}: ${warmup} s warm-up, then ${secs} s"
  sleep "$warmup"
  for s in "${subjects[@]}"; do idle_mark "$s"; done
  sleep "$secs"
  for s in "${subjects[@]}"; do idle_finish "$s"; done
  wine_stop_all
  bench_stop_all
fi

# --- capture latency through the Linux program -----------------------------------------

LAT=
if [[ -n "$linux_prog" && ! -x "$BENCH_BIN/capture_latency" ]]; then
  note "latency skipped: capture_latency not built"
elif [[ -n "$linux_prog" ]] && ! command -v xclip >/dev/null; then
  note "latency skipped: xclip is not installed"
elif [[ -n "$linux_prog" ]]; then
  dir=$work/latency
  mkdir -p "$dir"
  cp "$linux_prog" "$dir/"
  if start_xvfb "$dir"; then
    DISPLAY=$XVFB_DISPLAY "$dir/xcapt32" </dev/null >"$dir/out.log" 2>&1 &
    lat_pid=$!
    bench_track "$lat_pid"
    sleep 2
    say "latency: $copies copies"
    LAT=$(DISPLAY=$XVFB_DISPLAY "$BENCH_BIN/capture_latency" "$dir/screen.TXT" "$copies" "$dir/samples" 2>"$dir/latency.log")
    [[ -z "$LAT" ]] && note "capture_latency failed: $(cat "$dir/latency.log")"
    kill -0 "$lat_pid" 2>/dev/null || note "xcapt32 exited during the latency run (log: $dir/out.log)"
  fi
  bench_stop_all
fi
lat_field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }' <<<"$LAT"; }

# --- saving a 4K picture, appending a text ----------------------------------------------

SAVE_JSON=$work/save.json
if [[ -x "$BENCH_BIN/bench_save" ]]; then
  say "bench_save"
  CAPSMITH_BENCH_DIR=$work "$BENCH_BIN/bench_save" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out_format=json --benchmark_out="$SAVE_JSON" >"$work/save.log" 2>&1 ||
    note "bench_save failed: $(tail -n3 "$work/save.log")"
else
  note "bench_save not built"
fi
# json_value BENCHMARK KEY: a field of one benchmark's entry in the JSON output.
json_value() {
  awk -v name="\"name\": \"$1\"," -v key="\"$2\":" '
    index($0, name) { inside = 1 }
    inside && index($0, key) { v = $2; sub(/,$/, "", v); gsub(/"/, "", v); print v; exit }
    inside && /^ *}/ { inside = 0 }' "$SAVE_JSON" 2>/dev/null
}
save_median=BM_SaveScreenshot/manual_time_median
save_label=$(awk -v name="\"name\": \"$save_median\"," '
  index($0, name) { inside = 1 }
  inside && /"label":/ { sub(/.*"label": "/, ""); sub(/",?$/, ""); print; exit }' "$SAVE_JSON" 2>/dev/null)

# --- peak memory for big copies ---------------------------------------------------------

declare -A MEM_PEAK MEM_BYTES MEM_SENT MEM_HELD MEM_AFTER_TEXT MEM_AFTER_SMALL MEM_SECS MEM_PING
mem_text_bytes=${CAPSMITH_BENCH_TEXT_BYTES:-500000000}
read -r -a mem_sides <<<"${CAPSMITH_BENCH_SIDES:-8192 16384}"
if [[ -n "$linux_prog" ]]; then
  say "memory: a ${mem_text_bytes}-byte text, pictures of ${mem_sides[*]} pixels a side"
  while read -r name bytes sent peak held after_text after_small _ took ping; do
    if [[ "$bytes" == failed* || "$bytes" == skipped* ]]; then
      note "memory: $name $bytes $sent $peak $held $after_text $after_small $took $ping"
      continue
    fi
    MEM_BYTES[$name]=$bytes
    MEM_SENT[$name]=$sent
    MEM_PEAK[$name]=$peak
    MEM_HELD[$name]=$held
    MEM_AFTER_TEXT[$name]=$after_text
    MEM_AFTER_SMALL[$name]=$after_small
    MEM_SECS[$name]=$took
    MEM_PING[$name]=$ping
  done < <(bash "$here/memory_peaks.sh" "$build" "$mem_text_bytes" "${mem_sides[@]}" 2>"$work/memory.log")
else
  note "memory figures skipped: no xcapt32"
fi

# --- instructions per idle tick ---------------------------------------------------------

IR=
if [[ -x "$BENCH_BIN/idle_tick" ]] && command -v valgrind >/dev/null; then
  say "callgrind"
  # The same environment and program path on every run: the stack's layout moves with
  # them, and string operations on it take a few instructions more or less with its
  # alignment.
  mkdir -p "$work/callgrind"
  cp "$BENCH_BIN/idle_tick" "$work/callgrind/"
  for n in 1000 2000; do
    (cd "$work/callgrind" && env -i PATH=/usr/bin:/bin valgrind --tool=callgrind \
      --callgrind-out-file="callgrind.$n" ./idle_tick "$n" >"callgrind.$n.log" 2>&1)
  done
  ir1=$(awk '/^totals:/ { print $2 }' "$work/callgrind/callgrind.1000" 2>/dev/null)
  ir2=$(awk '/^totals:/ { print $2 }' "$work/callgrind/callgrind.2000" 2>/dev/null)
  if [[ -n "$ir1" && -n "$ir2" ]]; then
    IR=$(calc "%.1f" "($ir2 - $ir1) / 1000")
    notes+=("callgrind totals: Ir(1000 ticks) = $ir1, Ir(2000 ticks) = $ir2")
  else
    note "callgrind run failed (see $work/callgrind/*.log)"
  fi
else
  note "instructions per tick skipped: idle_tick not built or valgrind missing"
fi

# --- the table ---------------------------------------------------------------------------

v() { [[ -n "${1:-}" ]] && echo "$1" || echo "—"; }
row() { echo "| $1 | $(v "${2:-}") | $(v "${3:-}") | $(v "${4:-}") | $5 |"; }

echo
echo "Capsmith benchmarks, $(date -u +'%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, Linux $(uname -r)"
echo "Build $build ($(v "$(cache_value CMAKE_BUILD_TYPE)"), backend $(v "$(cache_value CAPSMITH_BACKEND)"))${winbuild:+, Windows build $winbuild}; idle window ${secs} s after ${warmup} s"
echo
echo "| Measure | Capsmith | Floor | Ratio | Aim |"
echo "|---|---|---|---|---|"
# idle_rows LABEL PROGRAM TIMER LOOP: the idle figures of one program against the bare
# 200 ms timer and against the bare window with no timer (the least a window costs).
idle_rows() {
  local label=$1 p=$2 t=$3 l=$4
  row "$label idle CPU, ms/min (threads' schedstat run time) vs the bare 200 ms timer" \
    "${CPU_NS[$p]:-}" "${CPU_NS[$t]:-}" "$(ratio "${CPU_NS[$p]:-}" "${CPU_NS[$t]:-}")" "≤ 0.1×"
  row "… vs the bare window with no timer at all" \
    "${CPU_NS[$p]:-}" "${CPU_NS[$l]:-}" "$(ratio "${CPU_NS[$p]:-}" "${CPU_NS[$l]:-}")" ""
  row "$label idle CPU, ms/min (/proc/PID/stat utime+stime, 10 ms ticks): program / timer / no timer" \
    "${CPU_STAT[$p]:-}" "${CPU_STAT[$t]:-} / ${CPU_STAT[$l]:-}" "" ""
  row "$label idle wake-ups per second (threads put on a CPU): program vs timer / no timer" \
    "${WAKE[$p]:-}" "${WAKE[$t]:-} / ${WAKE[$l]:-}" "" "≤ 0.2 (one in 5 s)"
  row "$label X requests in the ${secs} s idle window (all connections): program vs timer / no timer" \
    "${XREQ[$p]:-}" "${XREQ[$t]:-} / ${XREQ[$l]:-}" "" "as with no timer"
  row "$label peak RSS, MiB (VmHWM) vs the bare timer" \
    "${RSS[$p]:-}" "${RSS[$t]:-}" "$(ratio "${RSS[$p]:-}" "${RSS[$t]:-}")" ""
}
idle_rows Linux linux qt_floor qt_loop
idle_rows Wine win win_floor win_loop
row "Wine idle CPU with its wineserver, ms/min (schedstat) vs the bare timer with its own" \
  "${SRV_NS[win]:-}" "${SRV_NS[win_floor]:-}" "$(ratio "${SRV_NS[win]:-}" "${SRV_NS[win_floor]:-}")" ""
if [[ -n "$LAT" ]]; then
  if [[ "$(lat_field from)" == owner ]]; then
    lat_from="from xclip owning the clipboard (XFixes) to the text in the file; from starting xclip: p50 $(lat_field start_p50), max $(lat_field start_max)"
  else
    lat_from="from starting xclip to the text in the file"
  fi
  row "Capture latency p50 / p90 / max, ms ($(lat_field captured) of $(lat_field copies) copies, $lat_from)" \
    "$(lat_field p50) / $(lat_field p90) / $(lat_field max)" "" "" "p50 ≤ 115, max ≤ 210"
else
  row "Capture latency p50 / p90 / max, ms" "" "" "" "p50 ≤ 115, max ≤ 210"
fi
row "Save 3840×2160×32 BMP, ms ($(v "$save_label"), on disk when it returns) vs plain write() + fdatasync()" \
  "$(json_value "$save_median" save_ms | xargs -r printf '%.1f')" \
  "$(json_value "$save_median" write_fdatasync_ms | xargs -r printf '%.1f')" \
  "$(json_value "$save_median" ratio | xargs -r printf '%.2f')" "≤ 1.2×"
row "… the same vs one plain write(), no sync" \
  "" "$(json_value "$save_median" write_ms | xargs -r printf '%.1f')" \
  "$(json_value "$save_median" ratio_nosync | xargs -r printf '%.2f')" ""
row "EncodeBmp alone, ms" "$(json_value BM_EncodeBmp_median real_time | xargs -r printf '%.1f')" "" "" ""
append_median=BM_TextAppend/manual_time_median
append_fs=$(json_value "$append_median" append_us | xargs -r printf '%.1f')
if [[ -n "$append_fs" ]]; then
  row "Text append per capture, µs (PosixFileSystem OpenAppend+Write+Close, on disk when Write returns) vs open/write/fdatasync/close" \
    "$append_fs" "$(json_value "$append_median" floor_us | xargs -r printf '%.1f')" \
    "$(json_value "$append_median" ratio | xargs -r printf '%.2f')" "≤ 1.2×"
else
  row "Text append per capture, µs (plain open O_APPEND, write, fdatasync, close)" \
    "$(json_value BM_TextAppendPlain_median real_time | xargs -r printf '%.1f')" "" "" ""
fi
mib() { calc "%.1f" "${1:-0} / 1024"; }
# sent_text BYTES: "217 KiB" or "256.0 MiB".
sent_text() {
  if (($1 < 1048576)); then calc "%.0f KiB" "$1 / 1024"; else calc "%.1f MiB" "$1 / 1048576"; fi
}
# mem_row NAME WHAT AIM: peak over idle in MiB against N or P in MiB, with what it still
# held after its tick, after a small text behind it and after a small picture.
mem_row() {
  local name=$1 peak=${MEM_PEAK[$1]:-} bytes=${MEM_BYTES[$1]:-}
  if [[ -z "$peak" ]]; then
    row "Linux peak RSS over idle, MiB: $2" "" "" "" "$3"
    return
  fi
  row "Linux peak RSS over idle, MiB: $2 ($(sent_text "${MEM_SENT[$name]}") sent; ${MEM_SECS[$name]} s; over idle after its tick / a text behind it / a small picture: $(mib "${MEM_HELD[$name]}") / $(mib "${MEM_AFTER_TEXT[$name]}") / $(mib "${MEM_AFTER_SMALL[$name]}") MiB)" \
    "$(calc "%.0f" "$peak / 1024")" "$(calc "%.0f" "$bytes / 1048576")" "$(ratio "$peak" "$(calc "%.0f" "$bytes / 1024")")" "$3"
}
mem_row text "a $(calc "%.0f" "$mem_text_bytes / 1e6") MB text vs its size N (held after its tick: the text, kept to compare the next with)" "≤ 2× N"
for side in "${mem_sides[@]}"; do
  mem_row "png_save_$side" "a ${side}×${side} PNG saved, vs its pixel bytes P" "≤ 1.2× P + sent"
  mem_row "bmp_save_$side" "a ${side}×${side} 32-bit BMP saved, vs P" "≤ 1.2× P + sent"
  mem_row "png_print_$side" "a ${side}×${side} PNG printed (PDF printer), vs P" "≤ 1.5× P"
  mem_row "bmp_print_$side" "a ${side}×${side} BMP printed (PDF printer), vs P" "≤ 1.5× P"
  pings=
  for kind in png_save bmp_save png_print bmp_print; do pings+="${pings:+ / }$(v "${MEM_PING[${kind}_$side]:-}")"; done
  row "Linux longest wait for the window's answer to a _NET_WM_PING, ms, while a ${side}×${side} PNG / BMP is saved, then printed" \
    "$pings" "" "" "≤ 250"
done
row "Instructions per idle tick, core on the fake platform ((Ir(2000) − Ir(1000)) / 1000, callgrind)" \
  "$IR" "" "" "stable"
if ((${#notes[@]})); then
  echo
  for n in "${notes[@]}"; do echo "- $n"; done
fi
