#!/usr/bin/env bash
# ctest's emulator for the cross-built test programs: wine-run.sh PROGRAM.exe ARGS...
# Runs the program in a Wine prefix of the build tree (build/wine/run, copied from
# build/wine/template, both made on first use) whose server stays up for a minute
# after the last program, so that the many short test runs start quickly.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine-lib.sh"
[[ $# -ge 1 ]] || { echo "usage: $0 PROGRAM.exe ARGS..." >&2; exit 2; }

# The build tree: the nearest directory above the program holding CMakeCache.txt.
build=$(dirname "$(realpath "$1")")
while [[ $build != / && ! -f $build/CMakeCache.txt ]]; do build=$(dirname "$build"); done
[[ -f $build/CMakeCache.txt ]] || build=$(dirname "$(realpath "$1")")

template=$build/wine/template
prefix=$build/wine/run
capsmith_prepare_template "$template" || { echo "wine-run.sh: cannot prepare $template" >&2; exit 1; }
(
  flock 9
  [[ -f $prefix/.capsmith-ready ]] || capsmith_clone_prefix "$template" "$prefix"
) 9>"$prefix.lock"
export WINEPREFIX=$prefix
unset DISPLAY  # console programs: no window, and no stranger's display
# Starts the server unless one is running for this prefix (that one then answers).
wineserver -p60 >/dev/null 2>&1 </dev/null || true
capsmith_wine "$@"
rc=$?
# 139: the Unix side of Wine itself died of SIGSEGV (a Windows program that crashes ends
# with its exception code instead), now and then as a test program exits under load. A
# test program run alone may be run again: once, said on standard error.
if ((rc == 139)); then
  echo "wine-run.sh: Wine itself crashed (SIGSEGV) running $1; running it once more" >&2
  capsmith_wine "$@"
  rc=$?
fi
exit "$rc"
