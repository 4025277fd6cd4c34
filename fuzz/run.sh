#!/usr/bin/env bash
# Runs every fuzz target built in BUILD_DIR for SECONDS (default 30), side by side, each from a
# copy of the committed corpus so that the run never changes the files in fuzz/corpus.
# Prints one line per target; exits non-zero when any target crashed, leaked, timed out,
# ran out of memory or was not built (the Qt one may be missing where there is no Qt 6,
# unless CAPSMITH_NO_SKIPS is set, as the test command sets it). The inputs that crashed
# are kept, with the log, in the printed place.
set -uo pipefail
if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/capsmith-fuzz.XXXXXX")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
if [[ -z ${ASAN_SYMBOLIZER_PATH:-} ]] && command -v llvm-symbolizer >/dev/null; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer)
fi

# fuzz_one TARGET BINARY: one target's run; its report in $work/TARGET/report, and
# $work/TARGET/failed when it found something.
fuzz_one() {
  local target=$1 binary=$2 corpus=$work/$1/corpus artifacts=$work/$1/artifacts log=$work/$1/log
  local started status took runs found
  mkdir -p "$corpus" "$artifacts"
  [[ -d $here/corpus/$target ]] && cp -R "$here/corpus/$target/." "$corpus/"
  # The Qt target needs no display; its decoders are the ones built into QtGui.
  started=$SECONDS
  QT_QPA_PLATFORM=offscreen "$binary" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" \
    >"$log" 2>&1
  status=$?
  took=$((SECONDS - started))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  found=$(find "$artifacts" -type f | wc -l)
  if [[ $status -ne 0 && $found -eq 0 ]]; then
    found=1  # died without leaving an input (the runtime itself failed)
  fi
  {
    echo "$target: ${runs:-0} executions in ${took} s, $found crash(es)," \
      "corpus $(find "$here/corpus/$target" -type f 2>/dev/null | wc -l) -> $(find "$corpus" -type f | wc -l) inputs"
    if [[ $found -ne 0 ]]; then
      find "$artifacts" -type f -printf '  input: %p\n'
      echo "  log: $log"
      grep -m 1 -E 'ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error|check failed' "$log" |
        sed 's/^/  /'
    fi
  } >"$work/$target/report"
  [[ $found -eq 0 ]] || touch "$work/$target/failed"
}

# The targets run side by side, each for the whole time: the stage takes SECONDS, not
# SECONDS for each target.
failed=0
started_targets=()
for target in dib_fuzz defaults_fuzz kept_fuzz qt_image_fuzz compound_text_fuzz; do
  binary=$(find "$build" -name "$target" -type f -perm -u+x -print -quit)
  if [[ -z $binary ]]; then
    if [[ $target == qt_image_fuzz && -z ${CAPSMITH_NO_SKIPS:-} ]]; then
      echo "$target: not built (needs Qt 6)"
      continue
    fi
    echo "$target: not built in $build"
    failed=1
    continue
  fi
  mkdir -p "$work/$target"
  fuzz_one "$target" "$binary" &
  started_targets+=("$target")
done
wait
for target in "${started_targets[@]}"; do
  cat "$work/$target/report"
  [[ ! -e $work/$target/failed ]] || failed=1
done

if [[ $failed -eq 0 ]]; then
  rm -rf "$work"
else
  echo "fuzzing found problems; inputs and logs kept in $work"
fi
exit "$failed"
