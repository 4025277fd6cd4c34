# Shared shell functions of the Wine tests: a private Xvfb display (tests/lib/xvfb.sh), a
# private Wine prefix (copied from a prepared one) with its own Wine server, and clean-up
# of exactly what was started. Source it from bash; every function reports failure by its
# status. note and fail are the end-to-end tests' own (tests/lib/e2e.sh).
#
# Wine output never goes to a pipe: its services inherit it and keep it open, so every
# wine command writes to files and reads nothing (</dev/null).
source "$(dirname "${BASH_SOURCE[0]}")/../lib/e2e.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb.sh"

export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko installation prompts, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

CAPSMITH_STARTED_WINESERVER=""
CAPSMITH_CLEANUP_HOOKS=()

# Prepares a fresh prefix at $1 once (wineboot, X11 driver unmanaged), under a lock so
# that concurrent callers wait for one preparation.
capsmith_prepare_template() {
  local template=$1
  mkdir -p "$(dirname "$template")"
  (
    flock 9
    [[ -f $template/.capsmith-ready ]] && exit 0
    rm -rf "$template"
    export WINEPREFIX=$template
    local log=$template.log
    note "preparing Wine prefix $template"
    # No display: wineboot needs none, and a broken one would stall it.
    env -u DISPLAY wineboot -i >"$log" 2>&1 </dev/null || exit 1
    env -u DISPLAY wineserver -w >>"$log" 2>&1 </dev/null
    # Without a window manager, closing a managed window stalls for two seconds.
    env -u DISPLAY wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$log" 2>&1 </dev/null || exit 1
    env -u DISPLAY wineserver -w >>"$log" 2>&1 </dev/null
    touch "$template/.capsmith-ready"
  ) 9>"$template.lock"
}

# Copies the prepared prefix $1 to $2: the big system directory as hard links (Wine only
# reads those files), everything else as real copies.
capsmith_clone_prefix() {
  local template=$1 prefix=$2
  [[ -f $template/.capsmith-ready ]] || return 1
  rm -rf "$prefix"
  mkdir -p "$prefix"
  # ./wineserver names the server's socket folder in /tmp: each copy makes its own.
  (cd "$template" && tar --exclude=./drive_c/windows/system32 --exclude=./wineserver -cf - .) |
    (cd "$prefix" && tar -xf -) || return 1
  cp -al "$template/drive_c/windows/system32" "$prefix/drive_c/windows/system32"
}

# The display of a Wine test: a 1024 x 768 screen of its own; sets DISPLAY.
capsmith_start_xvfb() {
  xvfb_start "$1" 1024x768x24 || return 1
  note "Xvfb $XVFB_PID on $DISPLAY"
}

# Uses prefix $1 with a Wine server of its own that stays up until clean-up.
capsmith_start_wineserver() {
  export WINEPREFIX=$1
  wineserver -p >"$WINEPREFIX.wineserver.log" 2>&1 </dev/null || return 1
  CAPSMITH_STARTED_WINESERVER=$WINEPREFIX
}

capsmith_cleanup() {
  local hook
  for hook in "${CAPSMITH_CLEANUP_HOOKS[@]}"; do "$hook" || true; done
  if [[ -n $CAPSMITH_STARTED_WINESERVER ]]; then
    WINEPREFIX=$CAPSMITH_STARTED_WINESERVER wineserver -k >/dev/null 2>&1 </dev/null || true
    WINEPREFIX=$CAPSMITH_STARTED_WINESERVER wineserver -w >/dev/null 2>&1 </dev/null || true
    # The server's folder in /tmp, named by this prefix alone (a copy gets its own).
    local socketDir
    socketDir=$(cat "$CAPSMITH_STARTED_WINESERVER/wineserver" 2>/dev/null)
    [[ $socketDir == wine-* && -d ${TMPDIR:-/tmp}/$socketDir ]] && rm -rf "${TMPDIR:-/tmp}/${socketDir:?}"
    CAPSMITH_STARTED_WINESERVER=""
  fi
  xvfb_stop
}

# Runs a Windows program to completion; its standard output (CR LF made LF) goes to
# stdout, its standard error to the log file. Returns the program's exit code.
capsmith_wine() {
  local out err rc
  out=$(mktemp "${CAPSMITH_WORK:-/tmp}/wine-out.XXXXXX")
  err=$(mktemp "${CAPSMITH_WORK:-/tmp}/wine-err.XXXXXX")
  wine "$@" >"$out" 2>"$err" </dev/null
  rc=$?
  tr -d '\r' <"$out"
  if [[ -n ${CAPSMITH_WORK:-} ]]; then cat "$err" >>"$CAPSMITH_WORK/wine-stderr.log"; else cat "$err" >&2; fi
  rm -f "$out" "$err"
  return $rc
}
