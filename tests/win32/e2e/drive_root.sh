#!/usr/bin/env bash
# Started from a drive root (a Wine drive D: mapped to a folder of the test): AppDir is
# D: and the defaults file D:\xcapt32.ini; run under another file name, the program
# still uses xcapt32.ini.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_begin
ROOT=$CAPSMITH_WORK/droot
mkdir -p "$ROOT"
cp "$APP/xcapt32.exe" "$ROOT/xcapt32.exe"
cp "$APP/xcapt32.exe" "$ROOT/renamed.exe"
ln -sfn "$ROOT" "$WINEPREFIX/dosdevices/d:"

start_program 'D:\xcapt32.exe'
check "the defaults file is D:\\xcapt32.ini with D: as AppDir" file_is "$ROOT/xcapt32.ini" $'D:\\screen\r\nD:\\screen.TXT\r\n'
check "a text is taken" drv put-text 'from the root'
check "and appended to D:\\screen.TXT" file_is "$ROOT/screen.TXT" $'from the root\r\n'
check "Text3 names it" equals 'Append D:\screen.TXT' "$(main_text Text3)"
check "Alt+X typed on the keyboard (E&xit)" xdotool key alt+x
check "ends the program" wait_program_exit 5

printf 'D:\\shot\r\nD:\\renamed.TXT\r\n' >"$ROOT/xcapt32.ini"
start_program 'D:\renamed.exe'
check "another file name still reads xcapt32.ini" drv put-text 'renamed'
check "and appends where it says" file_is "$ROOT/renamed.TXT" $'renamed\r\n'
check "no renamed.ini" absent "$ROOT/renamed.ini"
