#!/usr/bin/env bash
# ctest-timeout: 600
# The Debian package on this system: apt-get installs it with its files where Debian keeps
# them; an unprivileged user with a fresh home runs /usr/bin/xcapt32, whose --help and
# --version answer first without touching the clipboard or the home, and whose files then
# land in ~/.local/share/capsmith (made private at start): the defaults, a copied text in
# screen.TXT, a copied picture as screen1.BMP; F1 shows the installed help. With a home it
# cannot write to, it says so and runs on, as in a read-only folder. apt-get remove
# then takes away every file and folder the package brought. Needs root; a package of the
# name installed already is left alone (skipped).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/deb_lib.sh"
e2e_begin "$@"
[[ $(id -u) == 0 ]] || { echo "SKIP: installing a package needs root"; exit 77; }
require_tools apt-get dpkg setpriv
if dpkg-query -W -f='${Status}' xcapt32 2>/dev/null | grep -q 'installed$'; then
  echo "SKIP: a package xcapt32 is installed on this system already: not ours to replace or remove"
  exit 77
fi
deb_make

# Whatever happens, the package goes again, before the test's own cleanup.
DEB_INSTALLED=
deb_cleanup() {
  if [[ -n $DEB_INSTALLED ]]; then
    apt-get remove -y -q -o DPkg::Lock::Timeout=300 xcapt32 >>"$E2E_WORK/apt.log" 2>&1 ||
      echo "could not remove the package xcapt32: $(tail -n 5 "$E2E_WORK/apt.log")" >&2
  fi
  e2e_cleanup
}
trap deb_cleanup EXIT

# The folders the package would bring that are not there yet: gone again after the removal.
new_folders=()
while read -r folder; do [[ -e $folder ]] || new_folders+=("$folder"); done < <(deb_folders)
for file in $(deb_files); do [[ ! -e $file ]] || fail "$file is there before the package is installed"; done

DEB_INSTALLED=yes
apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 "$DEB_FILE" >"$E2E_WORK/apt.log" 2>&1 ||
  fail "apt-get install failed: $(tail -n 20 "$E2E_WORK/apt.log")"
dpkg-query -W -f='${Status}' xcapt32 | grep -q 'install ok installed' || fail "the package is not installed"
for file in $(deb_files); do
  [[ -f $file ]] || dpkg_excludes "$file" || fail "the package did not install $file"
done
command -v xcapt32 | grep -qx '/usr/bin/xcapt32' || fail "xcapt32 on the PATH is $(command -v xcapt32)"
[[ ! -e /etc/xdg/autostart/xcapt32.desktop ]] || fail "the package starts the program at login by itself"

# An unprivileged user with a fresh home and nothing else set, as after a first login.
user=65534
home=$E2E_WORK/home
runtime=$E2E_WORK/user-runtime
mkdir -p "$home" "$runtime"
chmod 700 "$home" "$runtime"
chown "$user:$user" "$home" "$runtime"
chmod 755 "$E2E_WORK"
as_user() {
  setpriv --reuid="$user" --regid="$user" --clear-groups --inh-caps=-all \
    env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8 "$@"
}
data=$home/.local/share/capsmith

# --help, --version and a wrong option first: a copy made before stays, the home stays empty.
clip_set "copied before"
out=$(cd "$home" && as_user /usr/bin/xcapt32 --help) || fail "--help failed"
grep -qxF "  $data" <<<"$out" || fail "--help does not name $data: $out"
[[ "$(cd "$home" && as_user /usr/bin/xcapt32 --version)" == "xcapt32 (Capsmith and NT) Ver $DEB_VERSION" ]] ||
  fail "--version is wrong"
status=0
(cd "$home" && as_user /usr/bin/xcapt32 --bogus) 2>"$E2E_WORK/err" || status=$?
((status == 2)) && grep -qx "xcapt32: unknown option '--bogus'" "$E2E_WORK/err" ||
  fail "a wrong option: status $status, $(cat "$E2E_WORK/err")"
kill -0 "$CLIP_PID" 2>/dev/null && [[ "$(timeout 5 xclip -selection clipboard -o 2>/dev/null)" == "copied before" ]] ||
  fail "the command line touched the clipboard"
[[ -z "$(ls -A "$home")" ]] || fail "the command line made files in the home: $(ls -A "$home")"

# The program itself, started in the home (not in its data folder).
PROGRAM_DIR=$home
printf '#!/bin/sh\nexec setpriv --reuid=%s --regid=%s --clear-groups --inh-caps=-all env -i PATH=/usr/bin:/bin HOME=%s DISPLAY=%s XDG_RUNTIME_DIR=%s LANG=C.UTF-8 /usr/bin/xcapt32\n' \
  "$user" "$user" "$home" "$DISPLAY" "$runtime" >"$E2E_WORK/as-user"
chmod 755 "$E2E_WORK/as-user"
PROGRAM_NAME=../as-user
start_program
wait_until 5 test -f "$data/xcapt32.ini" || fail "no defaults file in $data: $(ls -laR "$home/.local" 2>&1)"
[[ "$(stat -c '%a %u' "$data")" == "700 $user" ]] || fail "the data folder is $(stat -c '%a %u' "$data")"
file_is "$data/xcapt32.ini" "$data/screen"$'\r\n'"$data/screen.TXT"$'\r\n' ||
  fail "the defaults file holds: $(show_bytes "$data/xcapt32.ini")"

clip_set "from the package"
wait_until 5 file_is "$data/screen.TXT" $'from the package\r\n' || fail "no text in $data/screen.TXT: $(show_bytes "$data/screen.TXT")"
choose_option 2
wait_until 5 option_chosen 2 || fail "'Save to a file' was not chosen"
convert -size 24x16 xc:'#3366cc' -fill '#ffcc00' -draw 'rectangle 0,0 11,7' PNG24:"$E2E_WORK/picture.png"
clip_set_file "$E2E_WORK/picture.png" image/png
wait_until 10 same_pixels "$E2E_WORK/picture.png" "$data/screen1.BMP" || fail "no picture as $data/screen1.BMP: $(ls -A "$data")"
[[ "$(stat -c %u "$data/screen1.BMP" "$data/screen.TXT" | sort -u)" == "$user" ]] || fail "the files are not the user's"
[[ "$(ls -A "$home")" == ".local" ]] || fail "the program wrote beside the data folder: $(ls -A "$home")"

# F1: the help window shows the installed help page, the Linux program's own. Selecting all
# of it offers its text as the PRIMARY selection, which the watcher leaves alone.
keys_to "$MAIN_WIN" F1
HELP_WIN=$(wait_window "Capsmith Help" 10) || fail "F1 opened no help window"
sleep 0.5 # the page is laid out
keys_to "$HELP_WIN" ctrl+a
helptext=$(timeout 5 xclip -selection primary -o 2>/dev/null) || fail "the help window's text cannot be read"
for part in 'Capsmith and NT Help' 'Where the files go' '~/.local/share/capsmith' '/usr/share/xcapt32/xcapt32.html'; do
  grep -qF -- "$part" <<<"$helptext" || fail "the help window does not show '$part': $(head -c 300 <<<"$helptext")"
done
screenshot "$HELP_WIN" help_installed
quit_program

# A home the user cannot write to: the program says why on standard error and runs on; the
# first text it cannot write is reported as for any unusable text file, and kept for the
# file chosen then.
nohome=/nonexistent-capsmith-home
[[ ! -e $nohome ]] || fail "$nohome is there"
sed "s|HOME=$home|HOME=$nohome|" "$E2E_WORK/as-user" >"$E2E_WORK/as-user-nohome"
chmod 755 "$E2E_WORK/as-user-nohome"
mkdir -p "$E2E_WORK/writable"
chown "$user:$user" "$E2E_WORK/writable"
PROGRAM_NAME=../as-user-nohome
start_program
wait_until 5 grep -qF "xcapt32: cannot make $nohome: Permission denied" "$E2E_PROGRAM_LOG" ||
  fail "no word of the folder that cannot be made"
clip_set "nowhere to go"
answer_untitled # the text file cannot be opened
# The change command cannot read the defaults file either: each failing step says so, then
# its information message comes.
for _ in 1 2 3 4 5 6; do
  wait_until 10 eval 'info_shown || [[ -n "$(windows_named "Capsmith & NT")" ]]' || fail "the change command did not come"
  info_shown && break
  answer_untitled
done
answer_info
save_as "$E2E_WORK/writable/rescued.txt"
# The defaults file cannot be written there either (said once more); the text is not lost.
rescued() { file_is "$E2E_WORK/writable/rescued.txt" $'nowhere to go\r\n'; }
for _ in 1 2 3 4 5 6; do
  wait_until 10 eval 'rescued || [[ -n "$(windows_named "Capsmith & NT")" ]]' || break
  rescued && break
  answer_untitled
done
rescued || fail "the text was not kept for the file chosen: $(show_bytes "$E2E_WORK/writable/rescued.txt")"
quit_program
[[ ! -e $nohome ]] || fail "$nohome was made"

# Removed: nothing of the package is left; the user's files are the user's.
apt-get remove -y -q -o DPkg::Lock::Timeout=300 xcapt32 >>"$E2E_WORK/apt.log" 2>&1 ||
  fail "apt-get remove failed: $(tail -n 20 "$E2E_WORK/apt.log")"
DEB_INSTALLED=
[[ -z "$(dpkg-query -W -f='${Status}' xcapt32 2>/dev/null | grep -v 'not-installed')" ]] ||
  fail "the package is still known: $(dpkg-query -W -f='${Status}' xcapt32)"
for file in $(deb_files); do [[ ! -e $file ]] || fail "$file is left after the removal"; done
for folder in "${new_folders[@]}"; do [[ ! -e $folder ]] || fail "the folder $folder is left after the removal"; done
[[ -f "$data/screen1.BMP" ]] || fail "the removal took the user's files"
note "ok"
