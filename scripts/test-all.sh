#!/usr/bin/env bash
# Builds everything and runs every test: the core's tests (plain and under the
# sanitizers), the Linux program end to end under Xvfb with a CUPS PDF printer, the
# Windows program and the core under Wine, the fuzz targets for a bounded time, and a
# short smoke run of each benchmark (which asserts nothing).
# Run as root on Debian 12: installs what it needs first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc)
out=${CAPSMITH_BUILD_ROOT:-$top/build}

bash scripts/install-deps.sh --windows

step() { printf '\n=== %s\n' "$*"; }

step "Linux program and core tests"
cmake -S . -B "$out/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAPSMITH_BACKEND=qt \
  -DCAPSMITH_BENCH=ON
cmake --build "$out/linux" -j "$jobs"
ctest --test-dir "$out/linux" --output-on-failure -j "$jobs"

step "Core tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B "$out/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCAPSMITH_BACKEND=none \
  -DCAPSMITH_SANITIZE=ON
cmake --build "$out/sanitize" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$out/sanitize" --output-on-failure -j "$jobs"

if [[ -f cmake/mingw-w64-i686.cmake ]]; then
  step "Windows program and core tests under Wine"
  cmake -S . -B "$out/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-i686.cmake" -DCAPSMITH_BACKEND=win32
  cmake --build "$out/windows" -j "$jobs"
  ctest --test-dir "$out/windows" --output-on-failure
fi

if [[ -f fuzz/CMakeLists.txt ]]; then
  step "Fuzz targets"
  CC=clang CXX=clang++ cmake -S . -B "$out/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCAPSMITH_BACKEND=none -DCAPSMITH_TESTS=OFF -DCAPSMITH_FUZZ=ON
  cmake --build "$out/fuzz" -j "$jobs"
  bash fuzz/run.sh "$out/fuzz" "${CAPSMITH_FUZZ_SECONDS:-30}"
fi

if [[ -x bench/smoke.sh ]]; then
  step "Benchmark smoke run"
  bash bench/smoke.sh "$out/linux"
fi
