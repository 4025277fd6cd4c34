#!/usr/bin/env bash
# The portable ZIP made by CPack: one folder holding the program, its help files and a short
# read-me in Windows line ends, nothing else needed; the (stripped) program from it starts
# and captures beside itself.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
: "${CAPSMITH_BUILD:?}"
e2e_begin
cpack -G ZIP --config "$CAPSMITH_BUILD/CPackConfig.cmake" -B "$CAPSMITH_WORK/pkg" >"$CAPSMITH_WORK/cpack.log" 2>&1 ||
  fail "cpack: $(tail -5 "$CAPSMITH_WORK/cpack.log")"
zip=$(ls "$CAPSMITH_WORK"/pkg/xcapt32-*-win32.zip)
listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
top=$(basename "$zip" .zip)
check "the ZIP holds one folder with the program, its help and a read-me" equals \
  "$top/README.txt $top/xcapt32.cnt $top/xcapt32.exe $top/xcapt32.hlp $top/xcapt32.html " "$listing"
mkdir -p "$CAPSMITH_WORK/unzipped"
unzip -q "$zip" -d "$CAPSMITH_WORK/unzipped"
APP=$CAPSMITH_WORK/unzipped/$top
readme_in_crlf() { [[ -s "$1" ]] && ! grep -qv $'\r$' "$1"; }
check "the read-me has Windows line ends throughout" readme_in_crlf "$APP/README.txt"
check "the read-me names the program and its files" grep -q 'run xcapt32.exe from this folder' "$APP/README.txt"
start_program "$APP/xcapt32.exe"
check "the program from the ZIP takes a text" drv put-text 'from the zip'
check "and appends it beside itself" file_is "$APP/screen.TXT" $'from the zip\r\n'
check "E&xit" drv menu mnuexit
check "ends it" wait_program_exit 5
