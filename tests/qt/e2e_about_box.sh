#!/usr/bin/env bash
# "&About..." shows one centred, non-modal About box, a second "&About..." brings the same
# box forward, F1 in it does nothing, and OK closes it, as do Enter and Esc pressed on the
# keyboard.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
make_program_dir
start_program

open_about() {
  keys_to "$MAIN_WIN" alt+h
  sleep 0.3  # the menu opens on the key press; the next key goes to it
  xdotool key a
}

open_about
about=$(wait_window About 10) || fail "&About... showed no window titled 'About'"
wait_until 5 has_focus "$about" || fail "the About box did not come forward"
window_geometry "$about"
note "About box ${WW}x${WH} at $WX,$WY"
# 6945 x 4335 twips at 96 dots to the inch; centred with the fraction dropped.
((WW == 463 && WH == 289)) || fail "the About box is ${WW}x${WH}, not 463x289"
((2 * WX - (1280 - WW) >= -2 && 2 * WX - (1280 - WW) <= 2)) || fail "left $WX is not centred for width $WW"
((2 * WY - (1024 - WH) >= -2 && 2 * WY - (1024 - WH) <= 2)) || fail "top $WY is not centred for height $WH"
sleep 0.3  # painted before the picture is taken
screenshot "$about" about_box

# Not modal: the watcher goes on while it is open.
clip_set "while the About box is open"
wait_until 5 file_is "$PROGRAM_DIR/screen.TXT" $'while the About box is open\r\n' ||
  fail "no capture while the About box is open"

# Again: the same box comes forward (it takes the focus back from the main window).
open_about
wait_until 5 has_focus "$about" || fail "the second &About... did not bring the box forward"
boxes=$(windows_named About | wc -l)
((boxes == 1)) || fail "$boxes About boxes are shown"
[[ "$(windows_named About)" == "$about" ]] || fail "the second &About... made a new box"

# F1 in the About box does nothing; OK closes it (events are handled in order, so once
# the box has gone the F1 before it has been handled too).
keys_to "$about" F1
click_in "$about" 40 108  # Cmd_OK: 300, 1440, 615 x 360 twips
wait_until 5 window_gone "$about" || fail "OK did not close the About box"
[[ -z "$(windows_named 'Capsmith Help')" ]] || fail "F1 in the About box opened the help"
program_running || fail "the program ended"

# Closed means unloaded: &About... builds a new box.
open_about
again=$(wait_window About 10) || fail "&About... after OK showed no box"
note "reopened as window $again"

# OK is the box's default and cancel button: Enter and Esc close it too.
for key in Return Escape; do
  box=$(wait_window About 10) || fail "&About... showed no box to press $key in"
  keys_to "$box" "$key"
  wait_until 5 window_gone "$box" || fail "$key did not close the About box"
  program_running || fail "the program ended on $key in the About box"
  [[ "$key" == Escape ]] || open_about
done
note "ok"
