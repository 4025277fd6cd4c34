#!/usr/bin/env bash
# The portable archive of the Linux program: the program, its help and manual page, icon and
# desktop entry in one folder; unpacked anywhere (here into a folder whose name holds a
# blank, $, \, ", `, % and a field code) it runs from there, and its script puts it in the
# menu, and at login, with desktop entries that start exactly that program as a desktop reads
# them, and takes each away again without the other.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
command -v cpack >/dev/null 2>&1 || { echo "SKIP: cpack is not installed"; exit 77; }
build=$(dirname "$(dirname "$XCAPT32")")
[[ -f "$build/CPackConfig.cmake" ]] || fail "no CPackConfig.cmake in $build"
cpack --config "$build/CPackConfig.cmake" -G TGZ -B "$E2E_WORK/pkg" >"$E2E_WORK/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -n 5 "$E2E_WORK/cpack.log")"
archive=$(ls "$E2E_WORK"/pkg/xcapt32-*-linux-*.tar.gz) || fail "no archive: $(ls "$E2E_WORK/pkg")"
note "$(basename "$archive"): $(du -k "$archive" | cut -f1) kB"

dest="$E2E_WORK/my apps \$HOME \\ \"q\" %u \`b\`"
mkdir -p "$dest"
tar -xzf "$archive" -C "$dest"
folder=$(ls -d "$dest"/xcapt32-*) || fail "the archive has no top folder"
listing=$(cd "$folder" && ls -A | sort | tr '\n' ' ')
[[ "$listing" == "install-desktop-entry.sh xcapt32 xcapt32.1 xcapt32.desktop xcapt32.html xcapt32.png " ]] ||
  fail "the archive holds: $listing"
for f in xcapt32 xcapt32.1 xcapt32.html xcapt32.png xcapt32.desktop install-desktop-entry.sh; do
  [[ -s "$folder/$f" ]] || fail "the archive lacks $f"
done
[[ -x "$folder/xcapt32" && -x "$folder/install-desktop-entry.sh" ]] || fail "the program or the script is not executable"

# entry_value FILE KEY: a value of a desktop entry as a desktop reads it: the string's escapes
# undone; for Exec, then %% and the quoting of the arguments, giving the program it starts.
entry_value() {
  python3 - "$1" "$2" <<'PY'
import re, sys
key = sys.argv[2] + "="
line = next(l for l in open(sys.argv[1], encoding="utf-8").read().split("\n") if l.startswith(key))[len(key):]
escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
def unescape(m):
    if m.group(1) not in escapes:
        sys.exit("invalid escape \\" + m.group(1))
    return escapes[m.group(1)]
value = re.sub(r"\\(.)", unescape, line)
if key != "Exec=":
    print(value); sys.exit()
if re.search(r"%[^%]", value.replace("%%", "")):
    sys.exit("a field code in " + value)
value = value.replace("%%", "%")
if not value.startswith('"'):
    print(value.split(" ")[0]); sys.exit()
arg, i = "", 1
while value[i] != '"':
    if value[i] == "\\":
        if value[i + 1] not in '"`$\\':
            sys.exit("invalid quoting in " + value)
        i += 1
    arg += value[i]; i += 1
print(arg)
PY
}

# Into the menu: the entry starts this very program.
export XDG_DATA_HOME=$E2E_WORK/data XDG_CONFIG_HOME=$E2E_WORK/config
entry=$("$folder/install-desktop-entry.sh") || fail "install-desktop-entry.sh failed"
[[ "$entry" == "$XDG_DATA_HOME/applications/xcapt32.desktop" ]] || fail "the entry went to $entry"
# The folder's name with \ " ` $ escaped inside the quotes, every backslash doubled again
# and % doubled.
top=${folder##*/}
grep -qxF 'Exec="'"$E2E_WORK"'/my apps \\$HOME \\\\ \\"q\\" %%u \\`b\\`/'"$top"'/xcapt32"' "$entry" ||
  fail "wrong Exec line: $(grep ^Exec "$entry")"
[[ "$(entry_value "$entry" Exec)" == "$folder/xcapt32" ]] || fail "the Exec line runs '$(entry_value "$entry" Exec)'"
icon=$(entry_value "$entry" Icon)
cmp -s "$icon" "$folder/xcapt32.png" || fail "the icon $icon is not the program's"
grep -qx 'Name=Capsmith and NT' "$entry" || fail "the entry's name is wrong"
desktop_valid() {
  if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$1" || fail "the desktop entry $1 is not valid"
  fi
}
desktop_valid "$entry"

# At login: an entry of its own in the autostart folder, the same program; each --remove
# takes away its own entry and leaves the other.
autostart=$("$folder/install-desktop-entry.sh" --autostart) || fail "install-desktop-entry.sh --autostart failed"
[[ "$autostart" == "$XDG_CONFIG_HOME/autostart/xcapt32.desktop" && -f "$autostart" ]] ||
  fail "the autostart entry went to $autostart"
[[ "$(entry_value "$autostart" Exec)" == "$folder/xcapt32" ]] || fail "the autostart entry runs '$(entry_value "$autostart" Exec)'"
cmp -s "$(entry_value "$autostart" Icon)" "$folder/xcapt32.png" || fail "the autostart entry's icon is not the program's"
desktop_valid "$autostart"
"$folder/install-desktop-entry.sh" --autostart --remove
[[ ! -e "$autostart" && -f "$entry" && -f "$icon" ]] || fail "--autostart --remove took the wrong entries"
"$folder/install-desktop-entry.sh" --autostart >/dev/null
"$folder/install-desktop-entry.sh" --remove
[[ ! -e "$entry" && ! -e "$icon" && -f "$autostart" ]] || fail "--remove took the wrong entries"
"$folder/install-desktop-entry.sh" --autostart --remove
[[ ! -e "$autostart" ]] || fail "--autostart --remove left the autostart entry"
status=0
"$folder/install-desktop-entry.sh" --autostrat 2>"$E2E_WORK/usage.err" || status=$?
((status == 2)) && grep -q '^usage: ' "$E2E_WORK/usage.err" || fail "a wrong option gave status $status: $(cat "$E2E_WORK/usage.err")"
# The menu entry again, for the rest of the test.
entry=$("$folder/install-desktop-entry.sh") || fail "install-desktop-entry.sh failed"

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
