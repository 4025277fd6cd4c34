#!/usr/bin/env bash
# The portable archive of the Linux program: the program, its help, icon and desktop entry
# in one folder; unpacked anywhere (here into a folder whose name has a blank and a $) it
# runs from there, and its script puts it in the menu with a desktop entry that starts
# exactly that program.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
command -v cpack >/dev/null 2>&1 || { echo "SKIP: cpack is not installed"; exit 77; }
build=$(dirname "$(dirname "$XCAPT32")")
[[ -f "$build/CPackConfig.cmake" ]] || fail "no CPackConfig.cmake in $build"
cpack --config "$build/CPackConfig.cmake" -G TGZ -B "$E2E_WORK/pkg" >"$E2E_WORK/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -n 5 "$E2E_WORK/cpack.log")"
archive=$(ls "$E2E_WORK"/pkg/xcapt32-*-linux-*.tar.gz) || fail "no archive: $(ls "$E2E_WORK/pkg")"
note "$(basename "$archive"): $(du -k "$archive" | cut -f1) kB"

dest="$E2E_WORK/my apps \$HOME"
mkdir -p "$dest"
tar -xzf "$archive" -C "$dest"
folder=$(ls -d "$dest"/xcapt32-*) || fail "the archive has no top folder"
for f in xcapt32 xcapt32.html xcapt32.png xcapt32.desktop install-desktop-entry.sh; do
  [[ -s "$folder/$f" ]] || fail "the archive lacks $f"
done
[[ -x "$folder/xcapt32" && -x "$folder/install-desktop-entry.sh" ]] || fail "the program or the script is not executable"

# Into the menu: the entry starts this very program, quoted as desktop entries want.
export XDG_DATA_HOME=$E2E_WORK/data
entry=$("$folder/install-desktop-entry.sh") || fail "install-desktop-entry.sh failed"
[[ "$entry" == "$XDG_DATA_HOME/applications/xcapt32.desktop" ]] || fail "the entry went to $entry"
grep -qx "Exec=\"${folder//\$/\\\\\$}/xcapt32\"" "$entry" || fail "wrong Exec line: $(grep ^Exec "$entry")"
icon=$(sed -n 's/^Icon=//p' "$entry")
cmp -s "$icon" "$folder/xcapt32.png" || fail "the icon $icon is not the program's"
grep -qx 'Name=Capsmith and NT' "$entry" || fail "the entry's name is wrong"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$entry" || fail "the desktop entry is not valid"
fi
# What the desktop does with the Exec line: unquote it and run it.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
eval "set -- $exec_line"
[[ "$1" == "$folder/xcapt32" ]] || fail "the Exec line runs '$1'"

# Run from the unpacked folder: its files land beside it.
PROGRAM_DIR=$folder
PROGRAM_NAME=xcapt32
start_program
clip_set "from the archive"
wait_until 5 file_is "$folder/screen.TXT" $'from the archive\r\n' || fail "no capture from the unpacked program"
[[ -f "$folder/xcapt32.ini" ]] || fail "the defaults file is not beside the unpacked program"

"$folder/install-desktop-entry.sh" --remove
[[ ! -e "$entry" && ! -e "$icon" ]] || fail "--remove left the entry or the icon"
note "ok"
