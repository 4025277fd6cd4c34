#!/usr/bin/env bash
# ctest-timeout: 600
# The Debian package as built (not installed): exactly the program, its desktop entry, icon,
# manual page, help page, copyright and changelog where Debian keeps them, with the runtime
# libraries found for its dependencies and no autostart entry; lintian finds no error, the
# desktop entry is valid, the manual page renders without a warning, and the packaged
# program answers --help and --version naming the user's data folder, touching nothing.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/deb_lib.sh"
e2e_begin "$@"
require_tools lintian desktop-file-validate man gzip
deb_make

expected="/usr/bin/xcapt32
/usr/share/applications/xcapt32.desktop
/usr/share/doc/xcapt32/changelog.gz
/usr/share/doc/xcapt32/copyright
/usr/share/icons/hicolor/32x32/apps/xcapt32.png
/usr/share/man/man1/xcapt32.1.gz
/usr/share/xcapt32/xcapt32.html"
[[ "$(deb_files | sort)" == "$expected" ]] || fail "the package holds: $(deb_files | tr '\n' ' ')"
modes=$(dpkg-deb -c "$DEB_FILE" | awk '$1 !~ /^d/ { print $1, $2, $NF }' | sort -k3)
[[ "$(awk '$3 == "./usr/bin/xcapt32" { print $1, $2 }' <<<"$modes")" == "-rwxr-xr-x root/root" ]] ||
  fail "the program's mode or owner: $modes"
[[ -z "$(awk '$3 != "./usr/bin/xcapt32" && ($1 != "-rw-r--r--" || $2 != "root/root")' <<<"$modes")" ]] ||
  fail "modes or owners: $modes"

depends=$(dpkg-deb -f "$DEB_FILE" Depends)
for library in libc6 libqt6widgets6 libqt6printsupport6 libqt6gui6 libqt6core6 libxcb1 libxcb-xfixes0 libwayland-client0; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[[ "$(dpkg-deb -f "$DEB_FILE" Package Version Architecture | tr '\n' ' ')" == \
  "Package: xcapt32 Version: $DEB_VERSION Architecture: $DEB_ARCH " ]] ||
  fail "control: $(dpkg-deb -f "$DEB_FILE" Package Version Architecture)"

# lintian: errors fail (status 1), the rest is shown.
status=0
lintian --pedantic -I "$DEB_FILE" >"$E2E_WORK/lintian.log" 2>&1 || status=$?
grep -E '^[A-Z]: ' "$E2E_WORK/lintian.log" | while read -r line; do note "lintian: $line"; done
((status != 1)) || fail "lintian reports errors: $(grep '^E: ' "$E2E_WORK/lintian.log")"
((status == 0)) || fail "lintian did not run ($status): $(cat "$E2E_WORK/lintian.log")"

root=$E2E_WORK/root
dpkg-deb -x "$DEB_FILE" "$root"
out=$(desktop-file-validate "$root/usr/share/applications/xcapt32.desktop" 2>&1) && [[ -z "$out" ]] ||
  fail "desktop-file-validate: $out"
grep -qx 'Exec=xcapt32' "$root/usr/share/applications/xcapt32.desktop" &&
  grep -qx 'Icon=xcapt32' "$root/usr/share/applications/xcapt32.desktop" || fail "the entry does not start the installed program by name"

# Compressed as Debian wants: gzip without a name or time in its header.
for gz in "$root/usr/share/man/man1/xcapt32.1.gz" "$root/usr/share/doc/xcapt32/changelog.gz"; do
  gzip -t "$gz" || fail "$gz is damaged"
  [[ "$(od -A n -t x1 -j 3 -N 5 "$gz" | tr -d ' ')" == 0000000000 ]] || fail "$gz keeps a name or time"
done
[[ "$(zcat "$root/usr/share/doc/xcapt32/changelog.gz" | head -n1)" == "xcapt32 ($DEB_VERSION) unstable; urgency=medium" ]] ||
  fail "the changelog's first line: $(zcat "$root/usr/share/doc/xcapt32/changelog.gz" | head -n1)"

page=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/xcapt32.1.gz" 2>"$E2E_WORK/man.err") ||
  fail "man -l failed: $(cat "$E2E_WORK/man.err")"
for part in NAME SYNOPSIS 'Where the files go' '~/.local/share/capsmith' '/usr/share/xcapt32/xcapt32.html'; do
  grep -qF -- "$part" <<<"$page" || fail "the manual page lacks '$part'"
done
warnings=$(man --warnings -l "$root/usr/share/man/man1/xcapt32.1.gz" 2>&1 >/dev/null)
[[ -z "$warnings" ]] || fail "man warns about the page: $warnings"
help=$root/usr/share/xcapt32/xcapt32.html
grep -q 'name="contents"' "$help" && grep -qF '~/.local/share/capsmith' "$help" && ! grep -qF 'C:\' "$help" ||
  fail "the help page is not the installed Linux program's"

# The packaged program answers without making its folder; the folder is the user's own.
home=$E2E_WORK/home
mkdir -p "$home"
out=$(env -u XDG_DATA_HOME HOME="$home" "$root/usr/bin/xcapt32" --help) || fail "--help failed"
grep -qxF "  $home/.local/share/capsmith" <<<"$out" || fail "--help names another folder: $out"
grep -qF 'man xcapt32' <<<"$out" || fail "--help does not name the manual page: $out"
out=$(XDG_DATA_HOME=$E2E_WORK/xdg HOME="$home" "$root/usr/bin/xcapt32" --help) || fail "--help failed"
grep -qxF "  $E2E_WORK/xdg/capsmith" <<<"$out" || fail "--help ignores XDG_DATA_HOME: $out"
[[ "$(HOME=$home "$root/usr/bin/xcapt32" --version)" == "xcapt32 (Capsmith and NT) Ver $DEB_VERSION" ]] ||
  fail "--version: $(HOME=$home "$root/usr/bin/xcapt32" --version)"
[[ -z "$(ls -A "$home")" && ! -e "$E2E_WORK/xdg" ]] || fail "--help or --version made files: $(ls -A "$home")"
note "ok"
