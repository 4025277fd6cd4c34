#!/usr/bin/env bash
# Builds the Linux program and runs it from its build folder, where it keeps its defaults
# file (xcapt32.ini), text file and pictures beside itself and its help. Run as root on
# Debian 12: installs what building and running it needs first, not the test tools. Without
# a display it starts a virtual one (Xvfb) and says so.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
if [[ -z "${DISPLAY:-}" ]]; then
  bash scripts/install-deps.sh --xvfb
else
  bash scripts/install-deps.sh
fi
# A new build folder leaves the tests out (GoogleTest is a test tool); one made by the test
# command keeps them.
tests=()
[[ -f build/linux/CMakeCache.txt ]] || tests=(-DCAPSMITH_TESTS=OFF)
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAPSMITH_BACKEND=qt "${tests[@]}"
cmake --build build/linux -j "$(nproc)" --target xcapt32
if [[ -z "${DISPLAY:-}" ]]; then
  source tests/lib/xvfb.sh
  xvfb_start build/linux/xvfb
  trap xvfb_stop EXIT
  echo "No display was set: running on the virtual display $DISPLAY."
fi
exec_dir=build/linux/bin
"$exec_dir/xcapt32"
