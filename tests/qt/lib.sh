# Shared by the end-to-end tests of the Linux program: each test gets its own X server
# and program directory, drives the program from outside with xclip and xdotool, and
# stops only the processes it started.
#
# A test script: source lib.sh, call e2e_begin "$@", then use the helpers; any failed
# check ends the test with a message (fail) and the cleanup runs on exit. The helpers
# that mean the same in the Wine tests (note, fail, wait_until, file_is, screenshot, ...)
# are in tests/lib/e2e.sh; the printer's in tests/lib/cups.sh.
# Arguments: path of the built xcapt32, directory for screenshots, directory of the
# built help files (may be missing).

set -euo pipefail
E2E_LIB_DIR=$(dirname "${BASH_SOURCE[0]}")/../lib
source "$E2E_LIB_DIR/e2e.sh"
source "$E2E_LIB_DIR/xvfb.sh"
source "$E2E_LIB_DIR/cups.sh"

E2E_PIDS=()
E2E_MOUNTS=()

# The EXIT trap: this test's own processes (the newest first: the program and its helpers
# before the X server they talk to), each with what it started below it (a session bus's
# daemon, a compositor's child), then its mounts, then its files.
e2e_cleanup() {
  local i newest=()
  cups_stop
  # Only processes that are still ours: an ended one's number may be another test's by now.
  untrack_ended
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do newest+=("${E2E_PIDS[i]}"); done
  ((${#newest[@]})) && stop_tree "${newest[@]}"
  for ((i = ${#E2E_MOUNTS[@]} - 1; i >= 0; i--)); do
    umount "${E2E_MOUNTS[i]}" 2>/dev/null || umount -l "${E2E_MOUNTS[i]}" ||
      echo "could not unmount ${E2E_MOUNTS[i]}" >&2
  done
  E2E_MOUNTS=()
  if [[ -n "${E2E_WORK:-}" && -d "${E2E_WORK}" ]]; then rm -rf "${E2E_WORK}"; fi
  if [[ -n "${A11Y_DIR:-}" && -d "${A11Y_DIR}" ]]; then rm -rf "${A11Y_DIR}"; fi
}

# Remembers a process this test started, to be stopped at the end.
track() { E2E_PIDS+=("$1"); }

# Without the tools a display test needs, the test is skipped (ctest: code 77).
require_tools() {
  local tool
  for tool in Xvfb xdotool xclip xprop xwininfo xev import convert "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

e2e_begin() {
  require_tools
  XCAPT32=$(realpath "$1")
  SCREENSHOT_DIR=${2:-}
  HELP_DIR=${3:-}
  [[ -x "$XCAPT32" ]] || fail "no program at $1"
  E2E_WORK=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/capsmith-e2e.XXXXXX")")
  E2E_PROGRAM_LOG=$E2E_WORK/program.log
  trap e2e_cleanup EXIT
  # Keep Qt's and fontconfig's per-user files inside the test.
  mkdir -p "$E2E_WORK/runtime" "$E2E_WORK/config" "$E2E_WORK/cache"
  chmod 700 "$E2E_WORK/runtime"
  export XDG_RUNTIME_DIR=$E2E_WORK/runtime XDG_CONFIG_HOME=$E2E_WORK/config XDG_CACHE_HOME=$E2E_WORK/cache
  # Where the program keeps texts its own folder will not take.
  export XDG_DATA_HOME=$E2E_WORK/data
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY SESSION_MANAGER
  start_xvfb
}

# An X server of the test's own (tests/lib/xvfb.sh), stopped with the test; sets DISPLAY.
start_xvfb() {
  xvfb_start "$E2E_WORK" 1280x1024x24 || fail "no X server"
  track "$XVFB_PID"
  note "X server on $DISPLAY"
}

# A fresh program directory holding the program (under another name if given).
make_program_dir() {
  local name=${1:-xcapt32}
  PROGRAM_DIR=$(realpath "$(mktemp -d "$E2E_WORK/prog.XXXXXX")")
  PROGRAM_NAME=$name
  cp "$XCAPT32" "$PROGRAM_DIR/$name"
}

# ---- Controls found by their table names, through accessibility (AT-SPI): the program's
# widgets carry their table names as accessible descriptions. Each program runs with a
# session bus of the test's own (A11Y_ADDRESS, owned by PROGRAM_UID, the user the program
# runs as), on which the accessibility bus is started when the program first asks for it.

PROGRAM_UID=0
A11Y_DIR=""
A11Y_UID=""
A11Y_ADDRESS=""

# The environment the program gets on top of its own: the session bus, accessibility on.
a11y_env() { echo "DBUS_SESSION_BUS_ADDRESS=$A11Y_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"; }

# a11y_start: the session bus for a program run as PROGRAM_UID (once for each user).
a11y_start() {
  [[ -n "$A11Y_ADDRESS" && "$A11Y_UID" == "$PROGRAM_UID" ]] && return 0
  command -v dbus-daemon >/dev/null 2>&1 && [[ -x /usr/libexec/at-spi-bus-launcher ]] ||
    { echo "SKIP: dbus-daemon or at-spi2-core is not installed"; exit 77; }
  [[ -n "$A11Y_DIR" ]] && rm -rf "$A11Y_DIR"
  A11Y_DIR=$(mktemp -d "${TMPDIR:-/tmp}/capsmith-a11y.XXXXXX")
  mkdir -p "$A11Y_DIR/runtime"
  chmod 0700 "$A11Y_DIR/runtime"
  cat >"$A11Y_DIR/session.conf" <<EOC
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$A11Y_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOC
  chown -R "$PROGRAM_UID" "$A11Y_DIR"
  # As the program's user: the accessibility bus it starts then lets that user and root in.
  setpriv --reuid="$PROGRAM_UID" --regid="$(id -g "$PROGRAM_UID" 2>/dev/null || echo "$PROGRAM_UID")" \
    --clear-groups env -i PATH=/usr/bin:/bin HOME="$A11Y_DIR" XDG_RUNTIME_DIR="$A11Y_DIR/runtime" \
    ${DISPLAY:+DISPLAY="$DISPLAY"} ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} \
    dbus-daemon --config-file="$A11Y_DIR/session.conf" --nofork --nopidfile \
    >>"$E2E_WORK/a11y.log" 2>&1 </dev/null &
  track $!
  wait_until 5 test -S "$A11Y_DIR/bus" || fail "the session bus did not start: $(cat "$E2E_WORK/a11y.log")"
  A11Y_ADDRESS=unix:path=$A11Y_DIR/bus
  A11Y_UID=$PROGRAM_UID
}

# control_at FORM CONTROL [SECONDS]: where the control of the shown form lies in its
# window, in pixels: CX CY CW CH.
control_at() {
  local finder where
  finder=$(dirname "$XCAPT32")/capsmith_find_control
  [[ -x "$finder" ]] || fail "no $finder: build the target capsmith_find_control"
  where=$(DBUS_SESSION_BUS_ADDRESS=$A11Y_ADDRESS "$finder" --wait "${3:-10}" "$1" "$2" 2>>"$E2E_WORK/a11y.log") ||
    fail "no control $2 on a shown $1: $(tail -n 1 "$E2E_WORK/a11y.log")"
  read -r CX CY CW CH <<<"$where"
}

# click_control FORM CONTROL WINDOW: a click on the control (a quarter into it, halfway down:
# on an option button's caption), in the window of the form.
click_control() {
  control_at "$1" "$2"
  xdotool mousemove --window "$3" $((CX + CW / 4)) $((CY + CH / 2)) click 1
}
# ---- end of the helpers that find controls by name

# Starts the program in PROGRAM_DIR and waits for its main window (MAIN_WIN).
start_program() {
  a11y_start
  # shellcheck disable=SC2046 # the variables of a11y_env, one word each
  (cd "$PROGRAM_DIR" && exec env $(a11y_env) "./$PROGRAM_NAME") >>"$E2E_PROGRAM_LOG" 2>&1 &
  PROGRAM_PID=$!
  track "$PROGRAM_PID"
  MAIN_WIN=$(timeout 20 xdotool search --sync --onlyvisible --name '^Capsmith and NT$' | head -n1) ||
    fail "the main window did not appear"
  [[ -n "$MAIN_WIN" ]] || fail "the main window did not appear"
  note "program $PROGRAM_PID, main window $MAIN_WIN"
}

# Puts text on the CLIPBOARD (CLIP_PID is the xclip owning it, which stays in the
# foreground until someone else takes or clears the selection, and then ends).
clip_set() {
  local file
  file=$(mktemp "$E2E_WORK/clip.XXXXXX")
  printf '%s' "$1" >"$file"
  clip_set_file "$file" "${2:-}"
}

# clip_set_file FILE [TARGET]
clip_set_file() {
  local file=$1 target=${2:-} log
  log=$(mktemp "$E2E_WORK/xclip.XXXXXX")
  if [[ -n "$target" ]]; then
    xclip -quiet -selection clipboard -t "$target" -i "$file" >"$log" 2>&1 &
  else
    xclip -quiet -selection clipboard -i "$file" >"$log" 2>&1 &
  fi
  CLIP_PID=$!
  track "$CLIP_PID"
  # xclip says so once it has asked for the selection; the program may empty it at
  # any moment after that, so the clipboard itself is not looked at here.
  wait_until 5 grep -q 'Waiting for selection' "$log" || fail "xclip did not start: $(cat "$log")"
}

# The program has looked at what clip_set put there and emptied the clipboard.
wait_clip_taken() { wait_until "${1:-5}" process_gone "$CLIP_PID"; }

clipboard_targets() { timeout 5 xclip -selection clipboard -o -t TARGETS 2>/dev/null; }

# True when the clipboard offers some data (anything beyond the bookkeeping targets).
clipboard_has_data() {
  local targets
  targets=$(clipboard_targets) || return 1
  grep -qvE '^(TARGETS|TIMESTAMP|MULTIPLE|SAVE_TARGETS|DELETE)$' <<<"$targets"
}

clipboard_empty() { ! clipboard_has_data; }

# Windows of the program with this exact title, visible, newline separated.
windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }

# Waits for a visible window with this title other than those listed; prints its id.
wait_window() {
  local title=$1 seconds=$2
  shift 2
  local deadline=$(($(date +%s%N) + seconds * 1000000000)) id
  while :; do
    for id in $(windows_named "$title"); do
      if [[ " $* " != *" $id "* ]]; then
        echo "$id"
        return 0
      fi
    done
    (($(date +%s%N) < deadline)) || return 1
    sleep 0.05
  done
}

window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# Gives a window the keyboard: there is no window manager to do it on a click.
focus_window() {
  xdotool windowfocus "$1" || fail "cannot focus window $1"
  wait_until 5 has_focus "$1" || fail "window $1 did not get the focus"
}

has_focus() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]]; }

# Sends keys to a window (it gets the focus first).
keys_to() {
  local win=$1
  shift
  focus_window "$win"
  xdotool key --delay 40 "$@"
}

# Clicks at x y inside a window.
click_in() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# Fraction (0..1) of a window's pixels within 10% of a colour.
colour_fraction() {
  local win=$1 colour=$2 shot=$E2E_WORK/shot.$RANDOM.png
  import -window "$win" "$shot" 2>/dev/null || { echo 0; return; }
  convert "$shot" -alpha off -fuzz 10% -fill black +opaque "$colour" -fill white -opaque "$colour" \
    -colorspace Gray -format '%[fx:mean]' info:
}

# fraction_above VALUE LIMIT: true when VALUE > LIMIT.
fraction_above() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v > l) }'; }

# ---- Reliability tests (file faults, clipboard faults, secrets, soak): mounts, options,
# memory and misbehaving clipboard owners.

# After e2e_begin: checks that mounting works (or skips, 77). The cleanup unmounts what
# the test mounted, after its processes are gone and before its files are.
mounts_begin() {
  local probe=$E2E_WORK/mount-probe
  mkdir -p "$probe"
  if ! mount -t tmpfs -o size=64k capsmith-probe "$probe" 2>"$E2E_WORK/mount.err"; then
    echo "SKIP: mounting is not permitted here: $(cat "$E2E_WORK/mount.err")"
    exit 77
  fi
  umount "$probe"
}

# mount_tmpfs DIR SIZE: a file system of SIZE (64k, 1m) of its own at DIR.
mount_tmpfs() {
  mkdir -p "$1"
  mount -t tmpfs -o "size=$2,mode=0755" capsmith-test "$1" || fail "cannot mount a tmpfs on $1"
  E2E_MOUNTS+=("$1")
}

# mount_readonly DIR: DIR with what it holds, read-only from now on (even for root).
mount_readonly() {
  mount --bind "$1" "$1" || fail "cannot bind-mount $1"
  E2E_MOUNTS+=("$1")
  mount -o remount,bind,ro "$1" || fail "cannot make $1 read-only"
}

# fill_disk DIR: fills the file system DIR is on to its last block (file DIR/filler).
fill_disk() {
  dd if=/dev/zero of="$1/filler" bs=4k status=none 2>/dev/null || true
  [[ "$(df --output=avail "$1" | tail -n1 | tr -d ' ')" == 0 ]] || fail "$1 is not full: $(df "$1")"
}

# choose_option N: clicks option button N of the main window: 1 "Print to a printer",
# 2 "Save to a file", 3 "Both Print + Save" (Option1 to Option3).
choose_option() {
  [[ $1 =~ ^[123]$ ]] || fail "there is no option $1"
  click_control startfrm "Option$1" "$MAIN_WIN"
}

# start_printer [--no-default]: a CUPS scheduler of the test's own (tests/lib/cups.sh)
# whose PDF printer is the default one (unless --no-default); stopped with the test, which
# is skipped (77) where CUPS or cups-pdf is not installed. Each call starts a new one.
# cups-pdf writes into the user's ~/PDF, shared with every other program that prints
# there: in a test started through private_mounts, a directory of the test's own is
# mounted there first.
start_printer() {
  require_tools cupsd lpadmin lpstat pdfinfo pdftoppm
  [[ -x /usr/lib/cups/backend/cups-pdf ]] || { echo "SKIP: cups-pdf is not installed"; exit 77; }
  local dir=$E2E_WORK/cups.$CUPS_STARTED pdfs
  if [[ -n "${CAPSMITH_PRIVATE_MOUNTS:-}" && $CUPS_STARTED == 0 ]]; then
    pdfs=$(getent passwd "$(id -un)" | cut -d: -f6)/PDF
    mkdir -p "$E2E_WORK/pdf" "$pdfs"
    if mount --bind "$E2E_WORK/pdf" "$pdfs" 2>/dev/null; then E2E_MOUNTS+=("$pdfs"); fi
  fi
  cups_start "$dir" "$@" >>"$E2E_WORK/cups.log" 2>&1 ||
    fail "the CUPS scheduler did not start: $(cat "$E2E_WORK/cups.log" "$dir/log/error_log" 2>/dev/null)"
  track "$CUPS_PID"
}

# Resident memory of the program, in kB.
program_rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$PROGRAM_PID/status"; }

# clip_owner [--stubborn] MODE [TEXT]: a misbehaving CLIPBOARD owner of tests/qt/tools
# (silent, mute-data, secret TEXT) takes the selection. OWNER_PID; OWNER_LOG holds what
# it was asked ("request NAME") and "cleared" each time the selection was taken away.
clip_owner() {
  local tool
  tool=$(dirname "$XCAPT32")/capsmith_clip_owner
  [[ -x "$tool" ]] || fail "no $tool: build the target capsmith_clip_owner"
  OWNER_LOG=$(mktemp "$E2E_WORK/owner.XXXXXX")
  "$tool" "$@" >"$OWNER_LOG" 2>&1 &
  OWNER_PID=$!
  track "$OWNER_PID"
  wait_until 5 grep -q '^ready$' "$OWNER_LOG" || fail "the clipboard owner did not start: $(cat "$OWNER_LOG")"
}

owner_cleared() { grep -c '^cleared$' "$OWNER_LOG" || true; }

# bmp_is FILE WIDTH HEIGHT: a BMP file (any version of its header) of that size.
bmp_is() { [[ "$(identify -format '%m %w %h\n' "$1" 2>/dev/null | head -n1)" =~ ^BMP[23]?\ $2\ $3$ ]]; }
# ---- end of the reliability tests' helpers

# ---- Bitmap saving and printing tests' helpers.

# option_chosen N: option button N (as for choose_option) shows the dot of the chosen
# one: the 16-pixel square of its indicator, at its left edge, holds dark pixels, the
# others' hold none.
option_chosen() {
  local shot=$E2E_WORK/options.$RANDOM.png dark n
  import -window "$MAIN_WIN" "$shot" 2>/dev/null || return 1
  for n in 1 2 3; do
    control_at startfrm "Option$n"
    dark=$(convert "$shot" -crop "16x16+$((CX - 2))+$CY" +repage -colorspace Gray \
      -threshold 30% -negate -format '%[fx:round(mean*w*h)]' info:) || return 1
    if ((n == $1)); then ((dark > 8)) || return 1; else ((dark == 0)) || return 1; fi
  done
}
# ---- end of the bitmap saving and printing tests' helpers

# ---- Reliability tests: signalling only this test's own processes.

# Drops from the tracked processes those that are no longer children of this shell. One
# that ended long ago may have left its number to another test's process (the numbers
# wrap quickly while many tests run side by side), and a signal at the cleanup would hit
# that one instead.
untrack_ended() {
  local pid stat kept=()
  for pid in "${E2E_PIDS[@]}"; do
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    stat=${stat##*) } # after the command name, which may hold blanks: state, parent, ...
    stat=${stat#* }
    [[ "${stat%% *}" == "$$" ]] && kept+=("$pid")
  done
  E2E_PIDS=("${kept[@]}")
}
# ---- end of the reliability tests' signalling helpers

# ---- Hostile owner and memory tests' helpers.

# status_box 3|5: the first line of the status box Text3 (texts) or Text5 (pictures). A
# triple click on its first line selects it, and the program hands it over as X11's
# PRIMARY selection (which its watcher leaves alone); PRIMARY is emptied first, so an
# empty box reads empty.
status_box() {
  local empty=$E2E_WORK/primary.empty
  [[ $1 == 3 || $1 == 5 ]] || fail "there is no status box Text$1"
  control_at startfrm "Text$1"
  : >"$empty"
  xclip -quiet -selection primary -i "$empty" >/dev/null 2>&1 &
  track $!
  wait_until 5 primary_owned || fail "xclip did not take the PRIMARY selection"
  xdotool mousemove --window "$MAIN_WIN" $((CX + 40)) $((CY + 12)) click --repeat 3 --delay 60 1
  sleep 0.2
  primary_text
}

primary_owned() { timeout 2 xclip -selection primary -o -t TARGETS >/dev/null 2>&1; }
primary_text() { timeout 5 xclip -selection primary -o 2>/dev/null || true; }

# status_is 3|5 TEXT [SECONDS]: the status box shows TEXT within SECONDS (5). STATUS holds
# what it showed last.
status_is() {
  local deadline=$(($(date +%s%N) + ${3:-5} * 1000000000))
  while :; do
    STATUS=$(status_box "$1")
    [[ "$STATUS" == "$2" ]] && return 0
    (($(date +%s%N) < deadline)) || return 1
    sleep 0.2
  done
}

ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }

# owner_asked TARGET: how often the clip_owner was asked for TARGET.
owner_asked() { grep -c "^request $1\$" "$OWNER_LOG" || true; }

# Peak and present resident memory of the program (kB): peak_reset starts a new peak.
peak_reset() { echo 5 >"/proc/$PROGRAM_PID/clear_refs"; }
program_peak_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$PROGRAM_PID/status"; }
program_vsz_kb() { awk '/^VmSize:/ {print $2}' "/proc/$PROGRAM_PID/status"; }

# wakeups_sample PID: "TID SWITCHES" for each thread of a process: how often it was put on
# a CPU (schedstat; about once a wake-up).
wakeups_sample() {
  local t v w
  for t in /proc/"$1"/task/*; do
    read -r v _ w <"$t/schedstat" 2>/dev/null && echo "${t##*/} $w"
  done
}

# wakeups_since BEFORE AFTER: the wake-ups between two samples (files), of the threads alive
# at the second (a thread that ended meanwhile takes its count with it).
wakeups_since() {
  awk 'NR == FNR { before[$1] = $2; next } { total += $2 - ($1 in before ? before[$1] : 0) }
       END { print total + 0 }' "$1" "$2"
}
# ---- end of the hostile owner and memory tests' helpers

# ---- Window-manager tests' helpers.

# start_window_manager NAME: openbox, or mutter as an X11 window manager (with no session
# bus and its settings in memory), on this test's display; waits until it has taken the
# display. WM_PID.
start_window_manager() {
  local log=$E2E_WORK/wm-$1.log attempt
  # A window manager that could not connect to the display is started again.
  for attempt in 1 2 3 4 5; do
    case $1 in
      openbox) openbox --sm-disable >"$log" 2>&1 & ;;
      mutter)
        DBUS_SESSION_BUS_ADDRESS=unix:path=$E2E_WORK/no-bus GSETTINGS_BACKEND=memory \
          mutter --x11 --replace --sm-disable >"$log" 2>&1 &
        ;;
      *) fail "no window manager $1" ;;
    esac
    WM_PID=$!
    track "$WM_PID"
    wait_until 15 eval 'window_manager_ready || process_gone "$WM_PID"'
    window_manager_ready && return 0
    process_gone "$WM_PID" || break
    wait "$WM_PID" 2>/dev/null || true
    sleep 0.1
  done
  fail "$1 did not take display $DISPLAY: $(tail -n 5 "$log")"
}

# The root names a check window, and that window names itself (the EWMH's sign of a live
# window manager).
window_manager_ready() {
  local id
  id=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ {print $NF}')
  [[ -n "$id" ]] && xprop -id "$id" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "$id\$"
}

# frame_extents WIN: FL FR FT FB, the frame the window manager put around the window
# (_NET_FRAME_EXTENTS); false while it has put none.
frame_extents() {
  local values
  values=$(xprop -id "$1" -notype _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/^_NET_FRAME_EXTENTS = //p')
  [[ -n "$values" ]] || return 1
  IFS=', ' read -r FL FR FT FB <<<"$values"
}

# The window's ICCCM state as its window manager keeps it: Normal, Iconic or nothing.
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | awk '/window state:/ {print $3}'; }
state_is() { [[ "$(wm_state "$1")" == "$2" ]]; }
# The window manager hides the window (_NET_WM_STATE_HIDDEN: minimised, whether or not its
# window stays mapped, as mutter keeps it).
wm_hidden() { xprop -id "$1" -notype _NET_WM_STATE 2>/dev/null | grep -q '_NET_WM_STATE_HIDDEN'; }

# What the window manager lets the user do with the window, one a line (MOVE, MINIMIZE...).
allowed_actions() {
  xprop -id "$1" -notype _NET_WM_ALLOWED_ACTIONS 2>/dev/null | sed 's/^[^=]*= //' | tr ',' '\n' |
    sed 's/^ *_NET_WM_ACTION_//'
}

# motif_hints WIN: MOTIF_FLAGS MOTIF_FUNCTIONS MOTIF_DECORATIONS of _MOTIF_WM_HINTS.
motif_hints() {
  local values
  values=$(xprop -id "$1" -notype _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/^_MOTIF_WM_HINTS = //p')
  [[ -n "$values" ]] || return 1
  IFS=', ' read -r MOTIF_FLAGS MOTIF_FUNCTIONS MOTIF_DECORATIONS _ <<<"$values"
}

# screenshot_framed WIN NAME: as screenshot, with the window manager's frame, once the
# picture holds still (a compositing window manager fades and zooms a new window in).
screenshot_framed() {
  local win=$1 name=$2 margin=8
  [[ -n "$SCREENSHOT_DIR" ]] || return 0
  mkdir -p "$SCREENSHOT_DIR"
  window_geometry "$win"
  frame_extents "$win" || FL=0 FR=0 FT=0 FB=0
  local x=$((WX - FL - margin)) y=$((WY - FT - margin)) shot=$E2E_WORK/framed.png before=
  ((x >= 0)) || x=0
  ((y >= 0)) || y=0
  local crop="$((WW + FL + FR + 2 * margin))x$((WH + FT + FB + 2 * margin))+$x+$y"
  local deadline=$(($(date +%s%N) + 3000000000))
  while :; do
    import -window root -crop "$crop" +repage "$shot" || fail "screenshot $name failed"
    [[ -n "$before" ]] && cmp -s "$shot" "$before" && break
    (($(date +%s%N) < deadline)) || break
    cp "$shot" "$shot.before"
    before=$shot.before
    sleep 0.1
  done
  cp "$shot" "$SCREENSHOT_DIR/$name.png"
  note "screenshot $SCREENSHOT_DIR/$name.png"
}
# ---- end of the window-manager tests' helpers

# ---- Message boxes, the Save dialog, E&xit and the program's folder, as the file tests use them.

# The program's own message boxes: titled AppTitle like the main window, but not it.
info_message() { windows_named "Capsmith and NT" | grep -vx "$MAIN_WIN"; }
info_shown() { [[ -n "$(info_message)" ]]; }

# answer_untitled [KEY]: answers the next box titled "Capsmith & NT" (the failure messages)
# with KEY (Return if not given).
answer_untitled() {
  local id
  id=$(wait_window "Capsmith & NT" 10) || fail "no message titled 'Capsmith & NT'"
  keys_to "$id" "${1:-Return}"
  wait_until 5 window_gone "$id" || fail "the message did not close"
}

# answer_info [KEY]: the same for the next box titled AppTitle (a question or an information).
answer_info() {
  local id
  wait_until 10 info_shown || fail "no question or information message"
  id=$(info_message | head -n1)
  keys_to "$id" "${1:-Return}"
  wait_until 5 window_gone "$id" || fail "the box did not close"
}

# save_as NAME: types NAME into the Save dialog and confirms it.
save_as() {
  local dialog
  dialog=$(wait_window "Save As" 10) || fail "no Save dialog"
  focus_window "$dialog"
  xdotool key --delay 40 ctrl+a
  xdotool type --delay 15 "$1"
  xdotool key --delay 40 Return
  wait_until 10 window_gone "$dialog" || fail "the Save dialog did not take '$1'"
}

quit_program() {
  program_running || fail "the program ended"
  keys_to "$MAIN_WIN" alt+x
  wait_program_exit 10 || fail "E&xit did not end the program"
}

# answer_messages_until SECONDS command...: OK to every untitled message ("Capsmith & NT")
# until the command succeeds; MESSAGES counts the messages answered.
MESSAGES=0
answer_messages_until() {
  local seconds=$1 id
  shift
  local deadline=$(($(date +%s%N) + seconds * 1000000000))
  until "$@"; do
    for id in $(windows_named "Capsmith & NT"); do
      keys_to "$id" Return
      wait_until 5 window_gone "$id" || fail "an untitled message did not close"
      MESSAGES=$((MESSAGES + 1))
    done
    (($(date +%s%N) < deadline)) || return 1
    sleep 0.05
  done
}

# program_wrapper NAME LINE: the next start_program runs LINE (a shell command that ends by
# exec'ing ./PROGRAM_NAME) from a script NAME in the program's folder, so that PROGRAM_PID
# stays the program's.
program_wrapper() {
  printf '#!/bin/sh\n%s\n' "$2" >"$PROGRAM_DIR/$1"
  chmod 0755 "$PROGRAM_DIR/$1"
  PROGRAM_NAME=$1
}

# as_nobody: the next start_program runs the program as the user nobody (65534), with a
# runtime folder and HOME of its own; nobody can reach the test's folders, not write them.
# False where that cannot be done (not root, no setpriv).
as_nobody() {
  command -v setpriv >/dev/null && [[ $(id -u) == 0 ]] || return 1
  chmod 0711 "$E2E_WORK"
  mkdir -p "$E2E_WORK/nobody-runtime"
  chmod 700 "$E2E_WORK/nobody-runtime"
  chown 65534:65534 "$E2E_WORK/nobody-runtime"
  PROGRAM_UID=65534
  program_wrapper as-nobody "exec setpriv --reuid=65534 --regid=65534 --clear-groups env \
XDG_RUNTIME_DIR=$E2E_WORK/nobody-runtime HOME=$E2E_WORK/nobody-runtime ./$PROGRAM_NAME"
}

# What the program's folder holds, one line.
listing() { (cd "$PROGRAM_DIR" && ls -A | sort | tr '\n' ' '); }

# size_at_least FILE BYTES
size_at_least() { (($(stat -c %s "$1" 2>/dev/null || echo 0) >= $2)); }
# ---- end of the file tests' helpers
