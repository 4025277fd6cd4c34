# Shared by the Wayland end-to-end tests (source it after lib.sh): each script runs in a
# mount and network namespace of its own, with a private /tmp/.X11-unix, so that the
# Wayland and X displays its compositor picks collide with no other test's. sway refuses
# to run as root and its XWayland then refuses root clients, so the compositor, the
# program and every client of the test run as one unprivileged user (WL_USER); the test
# itself stays root and stops what it started, by PID.
#
# A test script: source lib.sh and this file, call wayland_begin "$0" "$@" first, then
# sway_start or mutter_start once, and run its checks in that one session.

WL_UID=65534
WL_GID=65534

# Runs a command as the test's unprivileged user, with the session's environment only:
# WAYLAND_DISPLAY, DISPLAY and XDG_SESSION_TYPE as a desktop session sets them, and no
# QT_QPA_PLATFORM.
as_user() {
  setpriv --reuid="$WL_UID" --regid="$WL_GID" --clear-groups --inh-caps=-all \
    env -i PATH=/usr/bin:/bin HOME="$WL_HOME" XDG_RUNTIME_DIR="$WL_RUNTIME" \
    XDG_CONFIG_HOME="$WL_HOME/.config" XDG_CACHE_HOME="$WL_HOME/.cache" XDG_SESSION_TYPE=wayland \
    ${WAYLAND_DISPLAY:+WAYLAND_DISPLAY="$WAYLAND_DISPLAY"} ${DISPLAY:+DISPLAY="$DISPLAY"} \
    ${SWAYSOCK:+SWAYSOCK="$SWAYSOCK"} ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} LANG=C.UTF-8 "$@"
}

# spawn_as_user LOG COMMAND...: as_user in the background, as the very process whose PID
# is SPAWNED_PID (tracked), so that stopping it stops the command itself.
spawn_as_user() {
  local log=$1
  shift
  (exec setpriv --reuid="$WL_UID" --regid="$WL_GID" --clear-groups --inh-caps=-all \
    env -i PATH=/usr/bin:/bin HOME="$WL_HOME" XDG_RUNTIME_DIR="$WL_RUNTIME" \
    XDG_CONFIG_HOME="$WL_HOME/.config" XDG_CACHE_HOME="$WL_HOME/.cache" XDG_SESSION_TYPE=wayland \
    ${WAYLAND_DISPLAY:+WAYLAND_DISPLAY="$WAYLAND_DISPLAY"} ${DISPLAY:+DISPLAY="$DISPLAY"} \
    ${SWAYSOCK:+SWAYSOCK="$SWAYSOCK"} ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} LANG=C.UTF-8 "$@") >>"$log" 2>&1 <"${SPAWN_INPUT:-/dev/null}" &
  SPAWNED_PID=$!
  track "$SPAWNED_PID"
}

# lib.sh's window helpers, as the user whose XWayland this is (xclip for status_box).
xdotool() { as_user xdotool "$@"; }
xwininfo() { as_user xwininfo "$@"; }
xprop() { as_user xprop "$@"; }
import() { as_user import "$@"; }
xclip() { as_user xclip "$@"; }
primary_owned() { as_user timeout 2 xclip -selection primary -o -t TARGETS >/dev/null 2>&1; }
primary_text() { as_user timeout 5 xclip -selection primary -o 2>/dev/null || true; }

# wayland_begin "$0" PROGRAM [SCREENSHOT_DIR [HELP_DIR]] (then the tools a test needs).
wayland_begin() {
  local script=$1
  shift
  if [[ -z "${CAPSMITH_WAYLAND_NS:-}" ]]; then
    command -v unshare >/dev/null 2>&1 && command -v setpriv >/dev/null 2>&1 ||
      { echo "SKIP: unshare or setpriv is missing"; exit 77; }
    unshare -m -n true 2>/dev/null || { echo "SKIP: namespaces cannot be made here (unshare -m -n)"; exit 77; }
    CAPSMITH_WAYLAND_NS=1 exec unshare -m -n --propagation private bash "$script" "$@"
  fi
  # The X sockets only: /tmp itself holds the build tree when the tree was cloned there.
  # X servers pick their number by the lock files in /tmp, which stay shared.
  mkdir -p /tmp/.X11-unix
  mount -t tmpfs -o mode=1777,size=1m capsmith-wayland /tmp/.X11-unix ||
    { echo "SKIP: cannot mount a private /tmp/.X11-unix"; exit 77; }
  export TMPDIR=/tmp
  local tool
  for tool in wl-copy wl-paste xdotool xwininfo identify convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  XCAPT32=$(realpath "$1")
  SCREENSHOT_DIR=${2:-}
  [[ -x "$XCAPT32" ]] || fail "no program at $1"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY DISPLAY SWAYSOCK XAUTHORITY SESSION_MANAGER
  E2E_WORK=$(mktemp -d /tmp/capsmith-wl.XXXXXX)
  E2E_PROGRAM_LOG=$E2E_WORK/program.log
  chmod 0755 "$E2E_WORK"
  trap e2e_cleanup EXIT
  WL_HOME=$E2E_WORK/home
  WL_RUNTIME=$E2E_WORK/runtime
  mkdir -p "$WL_HOME/.config" "$WL_HOME/.cache" "$WL_RUNTIME"
  chown -R "$WL_UID:$WL_GID" "$WL_HOME" "$WL_RUNTIME"
  chmod 700 "$WL_RUNTIME"
}

# The session's variables, as the compositor's own child sees them (written by it to FILE).
load_session_env() {
  local line
  while read -r line; do
    case $line in
      WAYLAND_DISPLAY=?* | DISPLAY=?* | SWAYSOCK=?* | XAUTHORITY=?*) export "${line?}" ;;
    esac
  done <"$1"
}

x_answers() { xprop -root -len 1 _NET_SUPPORTED >/dev/null 2>&1 || xwininfo -root >/dev/null 2>&1; }

# sway without a screen (headless, software rendering), with XWayland started at once.
sway_start() {
  command -v sway >/dev/null 2>&1 && command -v swaymsg >/dev/null 2>&1 || { echo "SKIP: sway is not installed"; exit 77; }
  local config=$E2E_WORK/sway.conf env=$WL_HOME/session.env
  cat >"$config" <<EOC
xwayland force
exec sh -c 'env >$env.new && mv $env.new $env'
EOC
  chmod 644 "$config"
  spawn_as_user "$E2E_WORK/compositor.log" env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman sway -c "$config"
  COMPOSITOR_PID=$SPAWNED_PID
  wait_until 15 test -s "$env" || fail "sway did not start: $(tail -n 20 "$E2E_WORK/compositor.log")"
  load_session_env "$env"
  [[ -n "${WAYLAND_DISPLAY:-}" && -n "${DISPLAY:-}" ]] || fail "sway told no displays: $(cat "$env")"
  wait_until 15 x_answers || fail "sway's XWayland on $DISPLAY does not answer"
  note "sway $COMPOSITOR_PID: $WAYLAND_DISPLAY, XWayland on $DISPLAY"
}

# GNOME's compositor nested in an Xvfb of the test's own (mutter's headless seat has no
# keyboard), with its XWayland; it offers no data-control, so the program stays on X11.
mutter_start() {
  command -v mutter >/dev/null 2>&1 && command -v dbus-run-session >/dev/null 2>&1 ||
    { echo "SKIP: mutter or dbus-run-session is not installed"; exit 77; }
  command -v Xvfb >/dev/null 2>&1 || { echo "SKIP: Xvfb is not installed"; exit 77; }
  start_xvfb  # mutter's own screen: DISPLAY for mutter only
  local env=$WL_HOME/session.env
  spawn_as_user "$E2E_WORK/compositor.log" dbus-run-session -- mutter --nested --wayland \
    --wayland-display=wayland-capsmith -- sh -c "env >$env.new && mv $env.new $env && exec sleep infinity"
  COMPOSITOR_PID=$SPAWNED_PID
  wait_until 20 test -s "$env" || fail "mutter did not start: $(tail -n 20 "$E2E_WORK/compositor.log")"
  unset DISPLAY
  load_session_env "$env"
  [[ -n "${WAYLAND_DISPLAY:-}" && -n "${DISPLAY:-}" ]] || fail "mutter told no displays: $(cat "$env")"
  wait_until 15 x_answers || fail "mutter's XWayland on $DISPLAY does not answer"
  note "mutter $COMPOSITOR_PID: $WAYLAND_DISPLAY, XWayland on $DISPLAY"
}

swaymsg_do() { as_user swaymsg "$@" >/dev/null || fail "swaymsg $* failed"; }

# The program in PROGRAM_DIR (make_program_dir), started as a desktop session starts it.
wl_start_program() {
  chown -R "$WL_UID:$WL_GID" "$PROGRAM_DIR"
  spawn_as_user "$E2E_PROGRAM_LOG" "$PROGRAM_DIR/$PROGRAM_NAME"
  PROGRAM_PID=$SPAWNED_PID
  MAIN_WIN=$(as_user timeout 20 xdotool search --sync --onlyvisible --name '^Capsmith and NT$' | head -n1) ||
    fail "the main window did not appear on the X display"
  [[ -n "$MAIN_WIN" ]] || fail "the main window did not appear on the X display"
  note "program $PROGRAM_PID, main window $MAIN_WIN (X11)"
}

# wl_copy TEXT or wl_copy_file FILE [TYPE]: a native Wayland client owns the selection
# (WLCOPY_PID; wl-copy --foreground ends once its copy is taken away).
wl_copy() {
  local file
  file=$(mktemp "$E2E_WORK/copy.XXXXXX")
  printf '%s' "$1" >"$file"
  wl_copy_file "$file"
}

wl_copy_file() {
  local file=$1 type=${2:-}
  chmod 644 "$file"
  if [[ -n "$type" ]]; then
    SPAWN_INPUT=$file spawn_as_user "$E2E_WORK/wl-copy.log" wl-copy --foreground --type "$type"
  else
    SPAWN_INPUT=$file spawn_as_user "$E2E_WORK/wl-copy.log" wl-copy --foreground
  fi
  WLCOPY_PID=$SPAWNED_PID
}

# The copy of the last wl_copy was taken off the selection.
wl_copy_taken() { wait_until "${1:-5}" process_gone "$WLCOPY_PID"; }

# What wl-paste finds now (its types, one a line); fails when it finds nothing.
wl_paste_types() { as_user timeout 5 wl-paste --list-types 2>/dev/null; }
wl_selection_empty() { ! wl_paste_types >/dev/null; }

# user_tool NAME: a copy of the tool built beside the program that the test's user can
# run (the build tree may lie in a folder only root can enter); prints its path.
user_tool() {
  local tool
  tool=$(dirname "$XCAPT32")/$1
  [[ -x "$tool" ]] || fail "no $tool: build the target $1"
  mkdir -p "$E2E_WORK/tools"
  # Once: a copy still running cannot be written over.
  if [[ ! -x "$E2E_WORK/tools/$1" ]]; then
    cp "$tool" "$E2E_WORK/tools/" && chmod 755 "$E2E_WORK/tools" "$E2E_WORK/tools/$1" || fail "cannot copy $1"
  fi
  echo "$E2E_WORK/tools/$1"
}

# wl_owner MODE [TEXT]: a data-control owner or clipboard manager of tests/qt/tools
# (secret, silent, keeper); WL_OWNER_PID, WL_OWNER_LOG.
wl_owner() {
  local tool
  tool=$(user_tool capsmith_wl_clip_owner)
  WL_OWNER_LOG=$(mktemp "$E2E_WORK/wl-owner.XXXXXX")
  spawn_as_user "$WL_OWNER_LOG" "$tool" "$@"
  WL_OWNER_PID=$SPAWNED_PID
  wait_until 5 grep -q '^ready$' "$WL_OWNER_LOG" || fail "the Wayland owner did not start: $(cat "$WL_OWNER_LOG")"
}

# wl_owner_asked TYPE: how often the last wl_owner was asked for TYPE.
wl_owner_asked() { grep -c "^request $1\$" "$WL_OWNER_LOG" || true; }

# status_matches 3|5 REGEX [SECONDS]: as status_is, for a status box matching REGEX.
status_matches() {
  local deadline=$(($(date +%s%N) + ${3:-5} * 1000000000))
  while :; do
    STATUS=$(status_box "$1")
    [[ "$STATUS" =~ $2 ]] && return 0
    (($(date +%s%N) < deadline)) || return 1
    sleep 0.2
  done
}

# E&xit, with the program's window focused by sway; it must end within 10 s.
wl_quit_program() {
  program_running || fail "the program ended"
  swaymsg_do '[title="^Capsmith and NT$"]' focus
  xdotool key --delay 40 alt+x
  wait_program_exit 10 || fail "E&xit did not end the program"
}

# CPU time the program has used so far, in clock ticks (user and system).
program_cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$PROGRAM_PID/stat"; }

# A native Wayland window (wev shows one and prints what it is told); WEV_PID.
native_window() {
  command -v wev >/dev/null 2>&1 || fail "wev is not installed"
  spawn_as_user "$E2E_WORK/wev.log" wev
  WEV_PID=$SPAWNED_PID
}

# copy_and_expect TEXT WHAT: wl-copy TEXT; it is appended to TXT with CR LF within a second
# (EXPECTED holds all that was appended so far), wl-copy loses the selection, and wl-paste
# then finds nothing (at once, or within EMPTY_WITHIN seconds where the compositor passes
# the emptying on later).
EXPECTED=""
EMPTY_WITHIN=0
copy_and_expect() {
  local started
  started=$(date +%s%N)
  wl_copy "$1"
  EXPECTED+="$1"$'\r\n'
  wait_until 1 file_is "$TXT" "$EXPECTED" || fail "$2: '$1' + CR LF was not appended within a second: $(show_bytes "$TXT")"
  note "$2: captured after $((($(date +%s%N) - started) / 1000000)) ms"
  wl_copy_taken 2 || fail "$2: wl-copy still owns the selection"
  if ((EMPTY_WITHIN > 0)); then
    wait_until "$EMPTY_WITHIN" wl_selection_empty || fail "$2: wl-paste still finds: $(wl_paste_types)"
  else
    wl_selection_empty || fail "$2: wl-paste still finds: $(wl_paste_types)"
  fi
}

# copy_png_and_expect_bmp: a PNG copied with wl-copy --type image/png is saved as
# PROGRAM_DIR/screen1.BMP with the same pixels, and the selection is empty afterwards (as
# for copy_and_expect).
copy_png_and_expect_bmp() {
  convert -size 40x30 xc:red -fill '#00ff00' -draw 'rectangle 20,0 39,14' -fill blue \
    -draw 'point 3,27' PNG24:"$E2E_WORK/picture.png"
  wl_copy_file "$E2E_WORK/picture.png" image/png
  wait_until 5 same_pixels "$E2E_WORK/picture.png" "$PROGRAM_DIR/screen1.BMP" ||
    fail "the PNG was not saved as screen1.BMP with its pixels: $(ls -l "$PROGRAM_DIR")"
  wl_copy_taken 2 || fail "wl-copy still owns the picture"
  if ((EMPTY_WITHIN > 0)); then
    wait_until "$EMPTY_WITHIN" wl_selection_empty || fail "wl-paste still finds the picture: $(wl_paste_types)"
  else
    wl_selection_empty || fail "wl-paste still finds the picture: $(wl_paste_types)"
  fi
}
