#!/usr/bin/env bash
# The program on a wlroots desktop (sway, headless, XWayland on), started as a desktop
# session starts it: it watches the Wayland selection through data-control, so copies of
# native Wayland programs are taken once each whether or not one of its windows has the
# focus, and nothing is left for wl-paste afterwards. Its window still goes to XWayland.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
wayland_begin "$0" "$@"
command -v python3 >/dev/null 2>&1 || { echo "SKIP: python3 is not installed"; exit 77; }
sway_start
make_program_dir
TXT=$PROGRAM_DIR/screen.TXT

# The name of the window sway has given the focus ("" for none).
focused() {
  as_user swaymsg -t get_tree -r | python3 -c '
import json, sys
def walk(n):
    if n.get("focused") and n.get("type") in ("con", "floating_con"):
        print(n.get("name") or n.get("app_id") or ""); return True
    return any(walk(c) for c in n.get("nodes", []) + n.get("floating_nodes", []))
walk(json.load(sys.stdin))'
}
focus_is() { [[ "$(focused)" == "$1" ]]; }


wl_copy "copied before the program started"
wl_start_program
wl_copy_taken 5 || fail "the selection held at start was not emptied"
wl_selection_empty || fail "wl-paste finds something after start-up: $(wl_paste_types)"

# Focused or not: the program's window, a native Wayland window, an empty workspace.
wait_until 5 focus_is "Capsmith and NT" || fail "sway did not focus the program's window: '$(focused)'"
copy_and_expect "first text" "program focused"
copy_and_expect "A" "A"
# The same text again at once looks like a clipboard manager putting it back: it is not
# appended, and may stay on the selection (the next copy replaces it).
wl_copy "A"
sleep 0.5
file_is "$TXT" "$EXPECTED" || fail "the same text copied again was appended: $(show_bytes "$TXT")"
copy_and_expect "B" "B after A, A"
copy_and_expect "A" "A after B"
native_window
wait_until 5 focus_is "wev" || fail "the native window did not get the focus: '$(focused)'"
copy_and_expect "while a native window has the focus" "native window focused"
swaymsg_do workspace 2
wait_until 5 focus_is "" || fail "an empty workspace still has a focused window: '$(focused)'"
copy_and_expect $'on an empty workspace\nwith two lines' "nothing focused"
if grep -q 'before the program started' "$TXT"; then fail "the selection held at start was captured"; fi

# "Activate" minimises the window (the bottom 35 pixels of it); capturing goes on.
swaymsg_do workspace 1
swaymsg_do '[title="^Capsmith and NT$"]' focus
window_geometry "$MAIN_WIN"
click_in "$MAIN_WIN" $((WW / 2)) $((WH - 17))
copy_and_expect "after Activate" "minimised"

# A picture from a native program, saved with the same pixels; nothing left behind.
choose_option 2
sleep 0.3
copy_png_and_expect_bmp

# Focus changes and workspace switches save, print or append nothing twice.
for target in 'workspace 2' 'workspace 1' '[app_id="wev"] focus' '[title="^Capsmith and NT$"] focus'; do
  swaymsg_do $target
  sleep 0.3
done
[[ ! -e "$PROGRAM_DIR/screen2.BMP" ]] || fail "a focus change saved the picture again"
file_is "$TXT" "$EXPECTED" || fail "a focus change appended text again: $(show_bytes "$TXT")"

# A copy marked as secret is left alone: not written, still there to paste.
wl_owner secret "hunter2"
sleep 1
grep -q hunter2 "$TXT" && fail "the secret was written to the text file"
[[ "$(as_user timeout 5 wl-paste --no-newline)" == hunter2 ]] || fail "the secret was taken off the selection"
! grep -q '^cleared$' "$WL_OWNER_LOG" || fail "the secret's owner lost the selection"

kill "$WL_OWNER_PID"
wait_until 5 wl_selection_empty || fail "the secret's owner is gone but wl-paste still finds: $(wl_paste_types)"

# An owner that never hands its text over is waited for once, briefly; the next copy is
# taken as usual and the unanswered one is never written.
wl_owner silent "never handed over"
sleep 1
copy_and_expect "after a silent owner" "after a silent owner"
requests=$(grep -c '^request text/' "$WL_OWNER_LOG" || true)
((requests == 1)) || fail "the silent owner was asked $requests times for its text"
grep -q 'never handed over' "$TXT" && fail "the silent owner's text was written"

# A clipboard manager that puts the last copy back whenever the selection is emptied: a
# copy put back is not a new copy, so nothing is appended or saved twice.
wl_owner keeper
wl_copy "kept by a manager"
EXPECTED+=$'kept by a manager\r\n'
wait_until 2 file_is "$TXT" "$EXPECTED" || fail "no capture beside a clipboard manager: $(show_bytes "$TXT")"
convert -size 23x11 xc:'#123456' -fill yellow -draw 'rectangle 2,2 9,8' PNG24:"$E2E_WORK/kept.png"
wl_copy_file "$E2E_WORK/kept.png" image/png
wait_until 5 same_pixels "$E2E_WORK/kept.png" "$PROGRAM_DIR/screen2.BMP" ||
  fail "the picture was not saved as screen2.BMP beside a clipboard manager: $(ls "$PROGRAM_DIR")"
wait_until 5 grep -q '^restored$' "$WL_OWNER_LOG" || fail "the manager never put a copy back"
sleep 1.5
[[ ! -e "$PROGRAM_DIR/screen3.BMP" ]] || fail "a picture put back by the manager was saved again: $(ls "$PROGRAM_DIR")"
file_is "$TXT" "$EXPECTED" || fail "a text put back by the manager was appended again: $(show_bytes "$TXT")"
note "the manager put a copy back $(grep -c '^restored$' "$WL_OWNER_LOG") times"

note "ok"
