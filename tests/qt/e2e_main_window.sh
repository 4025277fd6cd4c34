#!/usr/bin/env bash
# The main window: titled "Capsmith and NT", its table's size at the screen's DPI, centred;
# "Activate" minimises it and capturing goes on; E&xit ends the program at once.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
make_program_dir

# There is no window manager on this display, so nothing acts on a request to minimise:
# the request itself is what is checked. Qt asks as ICCCM says, with a WM_CHANGE_STATE
# client message sent to the root window for StructureNotify listeners.
stdbuf -oL xev -root -event structure >"$E2E_WORK/xev.log" 2>&1 &
XEV_PID=$!
track "$XEV_PID"

start_program
[[ "$(xdotool getwindowname "$MAIN_WIN")" == "Capsmith and NT" ]] || fail "the window title is '$(xdotool getwindowname "$MAIN_WIN")'"

# 2175 twips are 145 pixels at the 96 dots to the inch Qt sees on this display; the
# client area is 3225 twips (215 pixels) high below the menu bar.
window_geometry "$MAIN_WIN"
note "main window ${WW}x${WH} at $WX,$WY"
((WW == 145)) || fail "the window is $WW pixels wide, not 145"
((WH > 215 + 10 && WH < 215 + 80)) || fail "the window is $WH pixels high: not 215 below a menu bar"
# Centred on the 1280 x 1024 screen, to the pixel (the halves are rounded).
((2 * WX - (1280 - WW) >= -2 && 2 * WX - (1280 - WW) <= 2)) || fail "left $WX is not centred for width $WW"
((2 * WY - (1024 - WH) >= -2 && 2 * WY - (1024 - WH) <= 2)) || fail "top $WY is not centred for height $WH"

# One capture, so that the status box shows its text in the screenshot.
clip_set "shown in the status box"
wait_until 5 file_is "$PROGRAM_DIR/screen.TXT" $'shown in the status box\r\n' || fail "no capture"
sleep 0.3  # let the status box repaint before the picture is taken
screenshot "$MAIN_WIN" main_window

# "Activate" is the bottom 525 twips (35 pixels) of the window.
main_hex=$(printf '0x%x' "$MAIN_WIN")
minimise_requested() { grep -A1 "ClientMessage event.*window $main_hex," "$E2E_WORK/xev.log" | grep -q '(WM_CHANGE_STATE)'; }
program_running && ! process_gone "$XEV_PID" || fail "xev or the program is not running"
! minimise_requested || fail "the window asked to be minimised before Activate was clicked"
click_control startfrm ready "$MAIN_WIN"
wait_until 5 minimise_requested || fail "clicking Activate did not ask to minimise the main window"

# Capturing goes on while minimised.
clip_set "while minimised"
wait_until 5 file_is "$PROGRAM_DIR/screen.TXT" $'shown in the status box\r\nwhile minimised\r\n' ||
  fail "no capture after Activate: $(show_bytes "$PROGRAM_DIR/screen.TXT")"

# E&xit: a top-level command of the menu bar, no question, exit code 0.
keys_to "$MAIN_WIN" alt+x
wait_program_exit 5 || fail "E&xit did not end the program"
((EXIT_CODE == 0)) || fail "the program ended with code $EXIT_CODE"
note "ok"
