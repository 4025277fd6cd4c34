#!/usr/bin/env bash
# Runs the Win32 platform tests under Wine on a display of their own:
#   run-platform-tests.sh win32_platform_tests.exe [gtest options]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-lib.sh"
: "${CAPSMITH_WINE_TEMPLATE:?}" "${CAPSMITH_WINE_WORK:?}"
export CAPSMITH_WORK=$CAPSMITH_WINE_WORK
rm -rf "$CAPSMITH_WORK" && mkdir -p "$CAPSMITH_WORK"
trap capsmith_cleanup EXIT
capsmith_clone_prefix "$CAPSMITH_WINE_TEMPLATE" "$CAPSMITH_WORK/prefix" || fail "no Wine prefix (run the win32_wine_prefix test first)"
capsmith_start_xvfb "$CAPSMITH_WORK" || fail "Xvfb"
capsmith_start_wineserver "$CAPSMITH_WORK/prefix" || fail "wineserver"
capsmith_wine "$@"
