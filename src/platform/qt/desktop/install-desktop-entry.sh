#!/bin/sh
# Puts the program beside this script in the desktop's menu: a desktop entry and the icon
# for this user (~/.local/share), pointing at this folder, where the program keeps its files.
# Run it again after moving the folder; "install-desktop-entry.sh --remove" takes both away.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
entry=$data/applications/xcapt32.desktop
icon=$data/icons/hicolor/32x32/apps/xcapt32.png
if [ "${1:-}" = "--remove" ]; then
  rm -f "$entry" "$icon"
  exit 0
fi
[ -x "$here/xcapt32" ] || { echo "no program xcapt32 beside $0" >&2; exit 1; }
mkdir -p "$(dirname "$entry")" "$(dirname "$icon")"
cp "$here/xcapt32.png" "$icon"
# The path quoted as desktop entries want it: inside double quotes, \ " ` $ escaped.
quoted=$(printf '%s' "$here/xcapt32" | sed 's/[\\"`$]/\\&/g')
sed -e "s|^Exec=.*|Exec=\"$(printf '%s' "$quoted" | sed 's/[|&\\]/\\&/g')\"|" \
  -e "s|^Icon=.*|Icon=$icon|" "$here/xcapt32.desktop" >"$entry.new"
mv "$entry.new" "$entry"
command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database "$data/applications" 2>/dev/null || true
echo "$entry"
