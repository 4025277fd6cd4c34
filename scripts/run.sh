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
  n=90
  while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null' EXIT
  export DISPLAY=":$n"
  for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
  echo "No display was set: running on the virtual display $DISPLAY."
fi
exec_dir=build/linux/bin
"$exec_dir/xcapt32"
