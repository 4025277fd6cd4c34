#!/usr/bin/env bash
# The portable ZIP made by CPack: the program and its help file, nothing else needed;
# the (stripped) program from it starts and captures.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
: "${CAPSMITH_BUILD:?}"
e2e_setup
cpack -G ZIP --config "$CAPSMITH_BUILD/CPackConfig.cmake" -B "$CAPSMITH_WORK/pkg" >"$CAPSMITH_WORK/cpack.log" 2>&1 ||
  capsmith_fail "cpack: $(tail -5 "$CAPSMITH_WORK/cpack.log")"
zip=$(ls "$CAPSMITH_WORK"/pkg/xcapt32-*-win32.zip)
listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
check "the ZIP holds the program and its help" equals "xcapt32.cnt xcapt32.exe xcapt32.hlp xcapt32.html " "$listing"
mkdir -p "$CAPSMITH_WORK/unzipped"
unzip -q "$zip" -d "$CAPSMITH_WORK/unzipped"
APP=$CAPSMITH_WORK/unzipped
app_start "$APP/xcapt32.exe"
check "the program from the ZIP takes a text" drv put-text 'from the zip'
check "and appends it beside itself" file_is "$APP/screen.TXT" 'from the zip\r\n'
check "E&xit" drv menu mnuexit
check "ends it" app_wait_exit 5
