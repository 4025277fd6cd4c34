#!/usr/bin/env bash
# scripts/run-ctest.sh, the test command's way to run ctest, over a small project of its
# own whose tests pass, fail, skip as a script does (77) and as GoogleTest does, or are
# disabled: a run with any test that did not run fails and names it with its reason; a
# label the caller leaves out is not run at all.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/capsmith-run-ctest.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

mkdir -p "$work/src"
cat >"$work/src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(skips NONE)
enable_testing()
function(script_test name labels body)
  add_test(NAME ${name} COMMAND sh -c "${body}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS "${labels}")
endfunction()
script_test(passes "plain" "echo fine")
script_test(passes.too "plain" "echo fine")
script_test(fails "broken" "echo 'The following tests did not run:'; printf '\\t  9 - ghost (Skipped)\\n'; exit 1")
# Two names, one the start of the other, skipping for different reasons; a backslash in a
# name, as GoogleTest prints a parameter.
script_test(e2e_x "e2e" "echo 'SKIP: xclip is not installed'; exit 77")
script_test([[e2e_y  # GetParam() = "a\tb"]] "e2e" "echo 'SKIP: sway is not installed'; exit 77")
script_test(e2e_x2 "e2e" "echo starting; echo 'SKIP: halibut is not installed'; exit 77")
script_test(e2e_ns "e2e;namespaces" "echo 'SKIP: a mount namespace cannot be made here'; exit 77")
script_test(e2e_runs "e2e" "echo ran")
# As gtest_discover_tests registers a case, with a name GoogleTest would give it.
add_test(NAME Dib/Against.Reads/Bits1 COMMAND sh -c
  "printf '[ RUN      ] Dib.Reads\\nx_test.cpp:136: Skipped\\nconvert is not installed\\n\\n[  SKIPPED ] Dib.Reads (0 ms)\\n'")
set_tests_properties(Dib/Against.Reads/Bits1 PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" LABELS gtest)
add_test(NAME switched_off COMMAND sh -c "exit 0")
set_tests_properties(switched_off PROPERTIES DISABLED ON LABELS off)
EOF
cmake -S "$work/src" -B "$work/build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }

# check WHAT STATUS LEAVE_OUT 'CTEST ARGS' 'LINES WANTED' ['LINES NOT WANTED' ['REPORT']]:
# runs the script with CAPSMITH_LEAVE_OUT=LEAVE_OUT; STATUS is 0 or "fails". Each line
# wanted is a fixed string of its output; the lines not wanted, and REPORT (given whole),
# are checked against its report of what did not run, from that report's first line.
check() {
  local what=$1 want=$2 leave=$3 args=$4 wanted=$5 unwanted=${6:-} whole=${7:-} status line report
  # shellcheck disable=SC2086 # the arguments are words
  CAPSMITH_LEAVE_OUT=$leave bash "$top/scripts/run-ctest.sh" "$work/build" $args >"$work/out" 2>&1
  status=$?
  report=$(sed -n '/^run-ctest.sh: [0-9]* test(s) did not run/,$p' "$work/out")
  local problems=()
  if [[ $want == 0 && $status != 0 ]]; then problems+=("exit status $status, wanted 0"); fi
  if [[ $want == fails && $status == 0 ]]; then problems+=("exit status 0, wanted a failure"); fi
  while IFS= read -r line; do
    [[ -z $line ]] || grep -qF -- "$line" "$work/out" || problems+=("no line \"$line\"")
  done <<<"$wanted"
  while IFS= read -r line; do
    [[ -z $line ]] || ! grep -qF -- "$line" <<<"$report" || problems+=("the report names \"$line\"")
  done <<<"$unwanted"
  [[ -z $whole || $report == "$whole" ]] || problems+=("a report other than \"$whole\"")
  if ((${#problems[@]})); then
    echo "FAIL: $what"
    printf '  %s\n' "${problems[@]}"
    sed 's/^/  | /' "$work/out"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

check "tests that all pass pass" 0 "" "-L plain" "100% tests passed" "did not run"
check "a script's skip fails the run, named with its SKIP line" fails "" "-R ^e2e_x$" \
  "e2e_x (Skipped)
SKIP: xclip is not installed"
check "each skipped test gets its own reason: not that of a name it begins, nor lost to a backslash" fails "" "-L e2e" \
  "" "e2e_runs" "run-ctest.sh: 4 test(s) did not run, and the test command runs every test:
  e2e_x (Skipped)
      SKIP: xclip is not installed
  e2e_y  # GetParam() = \"a\\tb\" (Skipped)
      SKIP: sway is not installed
  e2e_x2 (Skipped)
      SKIP: halibut is not installed
  e2e_ns (Skipped)
      SKIP: a mount namespace cannot be made here"
check "a GoogleTest skip fails the run, with GoogleTest's message" fails "" "-L gtest" \
  "Dib/Against.Reads/Bits1 (Skipped)
convert is not installed"
check "a disabled test fails the run" fails "" "-L off|plain" "switched_off (Disabled)"
check "a run that selects no test fails" fails "" "-L nothing" "No tests were found"
check "a failing test still fails, and its output names no test the run skipped" fails "" \
  "-R ^fails$" "fails (Failed)" "ghost"
check "a label left out is not run, joined to the caller's own -LE" 0 "namespaces|gtest" \
  "-LE off|broken -R ^passes|^fails|^switched|^e2e_ns|^e2e_runs|^Dib" "left out: the tests labelled namespaces|gtest
e2e_runs .....
passes.too ....." "e2e_ns"
check "what is left out leaves the other skips failing" fails "namespaces" "-L e2e" \
  "run-ctest.sh: 3 test(s) did not run
e2e_x (Skipped)" "e2e_ns"
check "the options after the build folder reach ctest" fails "" "-R ^e2e_x2$ -j 2" \
  "run-ctest.sh: 1 test(s) did not run
e2e_x2 (Skipped)"

exit $((failures > 0))
