#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 (run as root).
# Idempotent: packages already present are left as they are.
#   install-deps.sh            the Linux program and its tests
#   install-deps.sh --windows  also the mingw-w64 cross compiler and 32-bit Wine
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

linux_pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev libxcb-xfixes0-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev valgrind
  halibut
  xvfb xauth x11-utils xclip xdotool
  # Window managers the main window is tested under (mutter is listed below too).
  openbox
  cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils
  imagemagick python3
  fonts-dejavu-core
  # The Wayland clipboard (libwayland-client, wayland-scanner) and its end-to-end tests:
  # two compositors, native clients, and Qt's Wayland platform to show it changes nothing;
  # ss (iproute2) shows what waits unread on the program's Wayland connection.
  libwayland-dev libwayland-bin
  sway mutter xwayland dbus wl-clipboard wev qt6-wayland iproute2
)
windows_pkgs=(
  g++-mingw-w64-i686 mingw-w64-i686-dev binutils-mingw-w64-i686
  wine wine32:i386 libcups2:i386 unzip
)

want=("${linux_pkgs[@]}")
if [[ "${1:-}" == "--windows" ]]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  want+=("${windows_pkgs[@]}")
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
