#!/usr/bin/env bash
# The tree keeps one layout: every C++ source as .clang-format lays it out.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v clang-format >/dev/null || { echo "SKIP: clang-format is not installed"; exit 77; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null | grep -v '^tests/gtest-win32/' ||
  find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -not -path 'tests/gtest-win32/*')
clang-format --dry-run --Werror "${files[@]}"
echo "${#files[@]} files laid out as .clang-format says"
