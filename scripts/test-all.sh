#!/usr/bin/env bash
# Builds everything and runs every test: the core's tests (plain and under the
# sanitizers), the Linux program end to end under Xvfb with a CUPS PDF printer (and its
# Debian package built, checked, installed, run and removed again), the
# Windows program and the core under Wine, the fuzz targets for a bounded time, and a
# short smoke run of each benchmark (which asserts nothing). Every stage runs: one whose
# files are missing fails the command, and so does a test, benchmark or fuzz target that is
# skipped, since every tool they drive is installed first. Only what this script finds out
# about the machine itself leaves tests out, and it says so.
# Run as root on Debian 12: installs what it needs first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc)
# The Wine suites mostly wait for the program they drive, each on a display and in a
# prefix of its own: twice as many run at a time as there are cores. The Linux ones run
# one a core: some hold the program to a second, and with more of them at a time on two
# cores the Wayland one missed it.
linux_e2e_jobs=${CAPSMITH_LINUX_E2E_JOBS:-$jobs}
wine_e2e_jobs=${CAPSMITH_WINE_E2E_JOBS:-$((jobs * 2))}
out=${CAPSMITH_BUILD_ROOT:-$top/build}

bash scripts/install-deps.sh --tests --windows

step() { printf '\n=== %s\n' "$*"; }

# The benchmark smoke run and the fuzz targets fail where they would skip; ctest runs
# through scripts/run-ctest.sh, which fails on a skipped test.
export CAPSMITH_NO_SKIPS=1

# leave_out LABEL WHY: the tests labelled LABEL cannot run on this machine; they are left
# out of every ctest run, and WHY is said here and again at the end.
export CAPSMITH_LEAVE_OUT=""
left_out=()
leave_out() {
  CAPSMITH_LEAVE_OUT+=${CAPSMITH_LEAVE_OUT:+|}$1
  left_out+=("the tests labelled $1: $2")
  echo "test-all.sh: left out: the tests labelled $1: $2"
}
# An unprivileged container refuses them: the tests that run the program in mount and
# network namespaces of their own, and mount there, could only skip. (unshare is part of
# util-linux, which every Debian has: were it missing, those tests fail, saying so.)
probe=$(mktemp -d "${TMPDIR:-/tmp}/capsmith-probe.XXXXXX")
if command -v unshare >/dev/null &&
  ! refused=$(unshare -m -n --propagation private mount -t tmpfs -o size=4k capsmith-probe "$probe" 2>&1); then
  leave_out namespaces "no mount and network namespace can be made here to mount in (${refused//$'\n'/ })"
fi
rmdir "$probe"

need() {
  local f
  for f in "$@"; do
    [[ -e $f ]] || { echo "test-all.sh: $f is missing: the stage cannot run" >&2; exit 1; }
  done
}

# run_tests BUILD_DIR E2E_JOBS: the tests of a build, then its end-to-end tests.
run_tests() {
  bash scripts/run-ctest.sh "$1" -j "$jobs" -LE e2e
  bash scripts/run-ctest.sh "$1" -j "$2" -L e2e
}

step "Linux program and core tests"
need tests/qt/CMakeLists.txt
cmake -S . -B "$out/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAPSMITH_BACKEND=qt \
  -DCAPSMITH_BENCH=ON -DCAPSMITH_TESTS=ON -DCAPSMITH_LAYOUT=portable
cmake --build "$out/linux" -j "$jobs"
# The program built for the installed layout, which the Debian package's end-to-end tests
# (label deb) package, install and run: built here, so that they do not compile meanwhile.
need src/platform/qt/package/changelog.in src/platform/qt/package/copyright
cmake -S . -B "$out/linux/deb" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAPSMITH_BACKEND=qt \
  -DCAPSMITH_LAYOUT=installed -DCAPSMITH_TESTS=OFF
cmake --build "$out/linux/deb" -j "$jobs"
run_tests "$out/linux" "$linux_e2e_jobs"

step "Core tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B "$out/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCAPSMITH_BACKEND=none \
  -DCAPSMITH_SANITIZE=ON -DCAPSMITH_TESTS=ON
cmake --build "$out/sanitize" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 bash scripts/run-ctest.sh "$out/sanitize" -j "$jobs"

step "Windows program and core tests under Wine"
# The build the README describes: the preset "windows".
need CMakePresets.json cmake/mingw-w64-i686.cmake tests/win32/CMakeLists.txt
cmake --preset windows -B "$out/windows"
cmake --build "$out/windows" -j "$jobs"
run_tests "$out/windows" "$wine_e2e_jobs"
# The core tests under Wine share one prefix, whose server stays up a minute after the last
# of them so that each starts quickly (tests/win32/wine-run.sh): it ends with the stage.
WINEPREFIX="$out/windows/wine/run" wineserver -k </dev/null >/dev/null 2>&1 || true

step "Fuzz targets"
need fuzz/CMakeLists.txt fuzz/run.sh
CC=clang CXX=clang++ cmake -S . -B "$out/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCAPSMITH_BACKEND=none -DCAPSMITH_TESTS=OFF -DCAPSMITH_FUZZ=ON
cmake --build "$out/fuzz" -j "$jobs"
bash fuzz/run.sh "$out/fuzz" "${CAPSMITH_FUZZ_SECONDS:-30}"

step "Benchmark smoke run"
need bench/smoke.sh
bash bench/smoke.sh "$out/linux"

if ((${#left_out[@]})); then
  step "Left out on this machine"
  printf '%s\n' "${left_out[@]}"
fi
