#!/usr/bin/env bash
# Builds the Linux program and runs it from its build folder, where its defaults file
# (xcapt32.ini) and help files live beside it. Run as root on Debian 12: installs what
# it needs first. Without a display it starts a virtual one (Xvfb) and says so.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAPSMITH_BACKEND=qt
cmake --build build/linux -j "$(nproc)" --target xcapt32
if [[ -z "${DISPLAY:-}" ]]; then
  source tests/lib/xvfb.sh
  xvfb_start build/linux/xvfb
  trap xvfb_stop EXIT
  echo "No display was set: running on the virtual display $DISPLAY."
fi
exec_dir=build/linux/bin
"$exec_dir/xcapt32"
