# The Debian package's tests share this (after lib.sh and e2e_begin): the program built for
# the installed layout in a tree of its own, and its package.
#
#   deb_make        builds (or brings up to date) the installed-layout tree, CAPSMITH_DEB_BUILD
#                   or BUILD/deb beside the tested program's build, and makes the package in
#                   the test's folder: DEB_FILE, DEB_VERSION, DEB_ARCH
#   deb_files       the package's files (not its folders), one a line, as absolute paths
#   deb_folders     the package's folders, likewise
#   dpkg_excludes P true when dpkg is told to leave P out (path-exclude, not path-include)

DEB_SOURCE=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../..")

deb_make() {
  command -v cpack >/dev/null 2>&1 && command -v dpkg-deb >/dev/null 2>&1 && command -v dpkg-shlibdeps >/dev/null 2>&1 ||
    { echo "SKIP: cpack, dpkg-deb or dpkg-shlibdeps (dpkg-dev) is not installed"; exit 77; }
  local build tree log=$E2E_WORK/deb-build.log
  build=$(dirname "$(dirname "$XCAPT32")")
  tree=${CAPSMITH_DEB_BUILD:-$build/deb}
  if [[ ! -f "$tree/CMakeCache.txt" ]]; then
    note "configuring the installed layout in $tree"
    cmake -S "$DEB_SOURCE" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAPSMITH_LAYOUT=installed \
      -DCAPSMITH_TESTS=OFF >"$log" 2>&1 || fail "cannot configure $tree: $(tail -n 5 "$log")"
  fi
  grep -qx 'CAPSMITH_LAYOUT:STRING=installed' "$tree/CMakeCache.txt" || fail "$tree is not built for the installed layout"
  cmake --build "$tree" -j "${CAPSMITH_DEB_JOBS:-2}" >>"$log" 2>&1 || fail "cannot build $tree: $(tail -n 20 "$log")"
  cpack --config "$tree/CPackConfig.cmake" -G DEB -B "$E2E_WORK/pkg" >"$E2E_WORK/cpack.log" 2>&1 ||
    fail "cpack failed: $(tail -n 5 "$E2E_WORK/cpack.log")"
  DEB_VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
  DEB_ARCH=$(dpkg --print-architecture)
  DEB_FILE=$E2E_WORK/pkg/xcapt32_${DEB_VERSION}_${DEB_ARCH}.deb
  [[ -f "$DEB_FILE" ]] || fail "no $(basename "$DEB_FILE"), but: $(cd "$E2E_WORK/pkg" && ls ./*.deb 2>/dev/null)"
  note "$(basename "$DEB_FILE"): $(du -k "$DEB_FILE" | cut -f1) kB"
}

# dpkg-deb's listing: mode, owner, size, date, time, ./path (directories end in /).
deb_listing() { dpkg-deb -c "$DEB_FILE" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }'; }
deb_files() { deb_listing | grep -v '/$' | sed 's|^\.||'; }
deb_folders() { deb_listing | grep '/$' | sed -e 's|^\.||' -e 's|/$||' | grep -v '^$'; }

dpkg_excludes() {
  local path=$1 kind pattern excluded=
  while read -r kind pattern; do
    # shellcheck disable=SC2053 # the patterns are globs
    case $kind in
      path-exclude) [[ $path == $pattern ]] && excluded=yes ;;
      path-include) [[ $path == $pattern ]] && excluded= ;;
    esac
  done < <(cat /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* 2>/dev/null | grep -E '^path-(ex|in)clude[ =]' | tr '=' ' ')
  [[ -n $excluded ]]
}
