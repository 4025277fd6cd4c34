#!/bin/sh
# Puts the program beside this script in the desktop's menu: a desktop entry and the icon
# for this user (~/.local/share), pointing at this folder, where the program keeps its files.
# Run it again after moving the folder.
#   install-desktop-entry.sh                        into the menu
#   install-desktop-entry.sh --remove               out of the menu again
#   install-desktop-entry.sh --autostart            started at login too (~/.config/autostart)
#   install-desktop-entry.sh --autostart --remove   no longer started at login
set -eu
usage() {
  echo "usage: $0 [--autostart] [--remove]" >&2
  exit 2
}
autostart=
remove=
for arg in "$@"; do
  case $arg in
    --autostart) autostart=yes ;;
    --remove) remove=yes ;;
    *) usage ;;
  esac
done

here=$(cd "$(dirname "$0")" && pwd)
# As the XDG base directory rules say: a value that is not an absolute path is ignored.
data=${XDG_DATA_HOME:-}
case $data in /*) ;; *) data=$HOME/.local/share ;; esac
config=${XDG_CONFIG_HOME:-}
case $config in /*) ;; *) config=$HOME/.config ;; esac

if [ -n "$autostart" ]; then
  entry=$config/autostart/xcapt32.desktop
  icon=$here/xcapt32.png
else
  entry=$data/applications/xcapt32.desktop
  icon=$data/icons/hicolor/32x32/apps/xcapt32.png
fi

if [ -n "$remove" ]; then
  rm -f "$entry"
  [ -n "$autostart" ] || rm -f "$icon"
  exit 0
fi

[ -x "$here/xcapt32" ] || { echo "no program xcapt32 beside $0" >&2; exit 1; }
case $here in
  *[[:cntrl:]]*)
    echo "the folder's name holds a control character (a line break?), which a desktop entry cannot hold: $here" >&2
    exit 1
    ;;
esac
mkdir -p "$(dirname "$entry")"
if [ -z "$autostart" ]; then
  mkdir -p "$(dirname "$icon")"
  cp "$here/xcapt32.png" "$icon"
fi
# The values as desktop entries want them: the program's path quoted (inside double quotes,
# \ " ` $ escaped), then every backslash doubled, as in any string value of the file, and %
# doubled, so that it is not taken for a field code. The icon's path is a plain string value.
exec_value=\"$(printf '%s' "$here/xcapt32" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')\"
icon_value=$(printf '%s' "$icon" | sed -e 's/\\/\\\\/g')
while IFS= read -r line; do
  case $line in
    Exec=*) printf 'Exec=%s\n' "$exec_value" ;;
    Icon=*) printf 'Icon=%s\n' "$icon_value" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$here/xcapt32.desktop" >"$entry.new"
mv "$entry.new" "$entry"
if [ -z "$autostart" ] && command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$data/applications" 2>/dev/null || true
fi
echo "$entry"
