#!/usr/bin/env bash
# The test command's one way to run ctest: run-ctest.sh BUILD_DIR [CTEST_OPTIONS...]
#
# Fails where ctest finds no test to run (--no-tests=error), and where a test it ran was
# skipped (a script's exit 77, GoogleTest's GTEST_SKIP) or is disabled, naming each with
# the reason it printed: the test command installs every tool the tests drive, so a skip
# would only hide what the test covers. ctest alone still skips them, for a developer
# running one test by hand.
#
# What a machine cannot give some tests is decided by the caller, which says so: the ctest
# labels in CAPSMITH_LEAVE_OUT (LABEL|LABEL...) are left out of the run, joined to any
# -LE given here.
set -uo pipefail
if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD_DIR [CTEST_OPTIONS...]" >&2
  exit 2
fi
build=$1
shift
log=$build/Testing/Temporary/LastTest.log

# ctest takes one -LE: the caller's and the left-out labels become one regular expression.
exclude=${CAPSMITH_LEAVE_OUT:-}
args=()
while (($#)); do
  case $1 in
    -LE | --label-exclude)
      [[ $# -ge 2 ]] || { echo "$0: $1 needs a regular expression" >&2; exit 2; }
      exclude=$2${exclude:+|$exclude}
      shift 2
      ;;
    *)
      args+=("$1")
      shift
      ;;
  esac
done
[[ -n $exclude ]] && args+=(-LE "$exclude")
[[ -n ${CAPSMITH_LEAVE_OUT:-} ]] && echo "run-ctest.sh: left out: the tests labelled $CAPSMITH_LEAVE_OUT"

out=$(mktemp "${TMPDIR:-/tmp}/capsmith-ctest.XXXXXX")
trap 'rm -f "$out"' EXIT
ctest --test-dir "$build" --no-tests=error --output-on-failure "${args[@]}" | tee "$out"
status=${PIPESTATUS[0]}

# The summary follows ctest's last "Total Test time" line; what comes before may be a
# failed test's own output, which can hold any text.
mapfile -t notrun < <(awk '
  /^Total Test time \(real\)/ { n = 0; inlist = 0; next }
  /^The following tests did not run:$/ { inlist = 1; next }
  inlist && /^\t *[0-9]+ - .* \([A-Za-z ]+\)$/ { sub(/^\t *[0-9]+ - /, ""); list[n++] = $0; next }
  { inlist = 0 }
  END { for (i = 0; i < n; i++) print list[i] }' "$out")

# reason NAME: what the test printed when it skipped: its "SKIP: " lines, or the message
# GoogleTest prints after "file:line: Skipped".
reason() {
  [[ -f $log ]] || return 0
  # The name through the environment: awk -v would read its backslashes as escapes.
  TEST_NAME=$1 awk '
    /^[0-9]+\/[0-9]+ Test: / { t = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", t); cur = (t == ENVIRON["TEST_NAME"]); after = 0; next }
    !cur { next }
    /^<end of output>$/ { cur = 0; next }
    after { if ($0 != "") print; after = 0; next }
    /^SKIP: / { print; next }
    /: Skipped$/ { after = 1 }' "$log" | sort -u | head -n 5
}

if ((${#notrun[@]})); then
  echo
  echo "run-ctest.sh: ${#notrun[@]} test(s) did not run, and the test command runs every test:"
  for entry in "${notrun[@]}"; do
    name=${entry% (*}
    echo "  $entry"
    why=$(reason "$name")
    [[ -n $why || $entry == *"(Disabled)" ]] || why="(no reason printed: see $log)"
    [[ -z $why ]] || sed 's/^/      /' <<<"$why"
  done
  ((status)) || status=1
fi
exit "$status"
