#!/usr/bin/env bash
# The layers of the source tree, read from its includes: forms/ and identity/ at the
# bottom, the interfaces of platform/ on them, capture/ on the interfaces, and app/ (with
# commands/ and help/, the application's own handlers) on top. No file under platform/
# or capture/ includes app/, except the two programs' main files, which make the
# application. Fails naming every include that breaks a rule.
set -euo pipefail
cd "$(dirname "$0")/../../src"
shopt -s nullglob globstar lastpipe

broken=0
# The program's own includes in the files given, as "file:line:#include "dir/name.h"".
includes() { grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$@" /dev/null || true; }
# Keeps the lines that match (only) or do not match (except) the pattern.
only() { grep -E "$1" || true; }
except() { grep -vE "$1" || true; }
# Each line read breaks the rule WHY: it is named, and the check fails.
breaks() {
  local line
  while IFS= read -r line; do
    echo "$line: $1" >&2
    broken=1
  done
}

includes forms/**/*.{h,cpp} | except '"forms/' | breaks "the form tables stand below everything"
includes identity/**/*.{h,cpp} | except '"identity/' | breaks "the program's names stand below everything"
includes platform/*.h | except '"(platform/[a-z_]+\.h|forms/)' |
  breaks "an interface includes only interfaces and the form tables"
includes capture/**/*.{h,cpp} | except '"(capture/|platform/[a-z_]+\.h|forms/|identity/)' |
  breaks "the watcher stands on the interfaces alone"
includes platform/**/*.{h,cpp} | only '"app/' | except '^platform/(qt/qt_main|win32/win32_main)\.cpp:' |
  breaks "only the programs' main files include app/"

((broken == 0)) || exit 1
files=(forms/**/*.{h,cpp} identity/**/*.{h,cpp} platform/**/*.{h,cpp} capture/**/*.{h,cpp})
echo "${#files[@]} files of forms/, identity/, platform/ and capture/ keep to the layers"
