#!/usr/bin/env bash
# Installs on Debian 12 (run as root) what building and running the programs needs.
# Idempotent: packages already present are left as they are. Options add to each other:
#   install-deps.sh            building and running the Linux program, and its archive
#   install-deps.sh --xvfb     also a virtual display, to run it where there is none
#   install-deps.sh --package  also what its Debian package is made with (dpkg-shlibdeps)
#   install-deps.sh --tests    also everything the tests, benchmarks and fuzzing drive
#   install-deps.sh --windows  also the mingw-w64 cross compiler and 32-bit Wine
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

build_pkgs=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libxcb1-dev libxcb-xfixes0-dev
  # The Wayland clipboard (libwayland-client, wayland-scanner).
  libwayland-dev libwayland-bin
  # The help page and the manual page.
  halibut
  # The window's text.
  fonts-dejavu-core
)
xvfb_pkgs=(xvfb xauth)
package_pkgs=(dpkg-dev)
test_pkgs=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev valgrind
  xvfb xauth x11-utils xclip xdotool
  # Window managers the main window is tested under (mutter is listed below too).
  openbox
  cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils
  imagemagick python3
  # Two compositors, native clients, and Qt's Wayland platform to show it changes nothing;
  # ss (iproute2) shows what waits unread on the program's Wayland connection.
  sway mutter xwayland dbus wl-clipboard wev qt6-wayland iproute2
  # Clipboard keepers the X11 clipboard is tested beside, at their defaults (each on a
  # session bus of its own: dbus-run-session, from dbus).
  xfce4-clipman diodon
  # The Debian package: its dependencies found (dpkg-shlibdeps), checked, its manual page shown.
  dpkg-dev lintian desktop-file-utils man-db
)
windows_pkgs=(
  g++-mingw-w64-i686 mingw-w64-i686-dev binutils-mingw-w64-i686
  wine wine32:i386 libcups2:i386 unzip
  # The preset "windows" builds its tests too, from the GoogleTest sources.
  googletest
)

want=("${build_pkgs[@]}")
for option in "$@"; do
  case $option in
    --xvfb) want+=("${xvfb_pkgs[@]}") ;;
    --package) want+=("${package_pkgs[@]}") ;;
    --tests) want+=("${test_pkgs[@]}") ;;
    --windows)
      if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
      fi
      want+=("${windows_pkgs[@]}")
      ;;
    *)
      echo "usage: $0 [--xvfb] [--package] [--tests] [--windows]" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
