# Shared shell functions of the Wine tests: a private Xvfb display, a private Wine
# prefix (copied from a prepared one) with its own Wine server, and clean-up of exactly
# what was started. Source it from bash; every function reports failure by its status.
#
# Wine output never goes to a pipe: its services inherit it and keep it open, so every
# wine command writes to files and reads nothing (</dev/null).

export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko installation prompts, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

CAPSMITH_STARTED_XVFB=""
CAPSMITH_STARTED_WINESERVER=""
CAPSMITH_CLEANUP_HOOKS=()

capsmith_log() { printf '[%s] %s\n' "$(date +%H:%M:%S.%N | cut -c1-12)" "$*" >&2; }
capsmith_fail() { capsmith_log "FAIL: $*"; exit 1; }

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
    capsmith_log "preparing Wine prefix $template"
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

# Starts Xvfb on a display it picks itself; sets DISPLAY.
capsmith_start_xvfb() {
  local dir=$1 fdfile=$1/xvfb.display
  rm -f "$fdfile"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" >"$dir/xvfb.log" 2>&1 </dev/null &
  CAPSMITH_STARTED_XVFB=$!
  local i
  for ((i = 0; i < 100; i++)); do
    if [[ -s $fdfile ]]; then
      export DISPLAY=":$(tr -dc 0-9 <"$fdfile")"
      capsmith_log "Xvfb $CAPSMITH_STARTED_XVFB on $DISPLAY"
      return 0
    fi
    kill -0 "$CAPSMITH_STARTED_XVFB" 2>/dev/null || break
    sleep 0.1
  done
  capsmith_log "Xvfb did not start: $(cat "$dir/xvfb.log")"
  return 1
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
  if [[ -n $CAPSMITH_STARTED_XVFB ]]; then
    kill "$CAPSMITH_STARTED_XVFB" 2>/dev/null || true
    wait "$CAPSMITH_STARTED_XVFB" 2>/dev/null || true
    CAPSMITH_STARTED_XVFB=""
  fi
}

# The Windows name of a Linux path: Z: is the Linux root.
capsmith_winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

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
