#!/usr/bin/env bash
# F1 in the main window (with or without Shift, Ctrl, Alt) and Help > Contents open the
# help window at the contents topic; a missing help file is reported by the help window
# alone; the help built with the program opens too.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

# A page whose "contents" anchor lies far below its top: green above it, red from it on,
# so the window's colour tells where it shows the page.
write_fixture() {
  {
    echo '<html><body>'
    echo '<table width="100%" bgcolor="#00ff00" cellspacing="0" cellpadding="0"><tr><td>'
    for _ in $(seq 300); do echo 'above the contents<br>'; done
    echo '</td></tr></table>'
    echo '<a name="contents"></a>'
    echo '<table width="100%" bgcolor="#ff0000" cellspacing="0" cellpadding="0"><tr><td>'
    for _ in $(seq 300); do echo 'contents<br>'; done
    echo '</td></tr></table>'
    echo '</body></html>'
  } >"$1"
}

red_shown() { fraction_above "$(colour_fraction "$HELP_WIN" '#ff0000')" 0.5; }
green_shown() { fraction_above "$(colour_fraction "$HELP_WIN" '#00ff00')" 0.5; }

# Back to the top of the page, away from the contents.
scroll_help_to_top() {
  keys_to "$HELP_WIN" Home
  wait_until 5 green_shown || fail "the help window did not scroll to the top"
}

make_program_dir
write_fixture "$PROGRAM_DIR/xcapt32.html"
start_program

keys_to "$MAIN_WIN" F1
HELP_WIN=$(wait_window "Capsmith Help" 10) || fail "F1 opened no window titled 'Capsmith Help'"
wait_until 5 red_shown || fail "F1 did not show the contents topic"

for key in shift+F1 ctrl+F1 alt+F1 ctrl+shift+F1; do
  scroll_help_to_top
  keys_to "$MAIN_WIN" "$key"
  wait_until 5 red_shown || fail "$key did not show the contents topic"
done

# Help > Contents: the first item of the Help menu.
scroll_help_to_top
keys_to "$MAIN_WIN" alt+h
sleep 0.3  # the menu opens on the key press; the next key goes to it
xdotool key Return
wait_until 5 red_shown || fail "Help > Contents did not show the contents topic"
windows=$(windows_named "Capsmith Help" | wc -l)
((windows == 1)) || fail "$windows help windows are shown; one is reused"
keys_to "$MAIN_WIN" alt+x
wait_program_exit 5 || fail "E&xit did not end the program"

# No help file: the help window says so itself, and the program shows nothing else.
make_program_dir
start_program
keys_to "$MAIN_WIN" F1
HELP_WIN=$(wait_window "Capsmith Help" 10) || fail "F1 without a help file opened no help window"
sleep 0.5  # a message box of the program's own would be up by now
shown=$(xdotool search --onlyvisible --name '.' 2>/dev/null | sort -u | wc -l)
((shown == 2)) || fail "$shown windows are shown; only the main window and the help window should be"
screenshot "$HELP_WIN" help_missing_file
keys_to "$MAIN_WIN" alt+x
wait_program_exit 5 || fail "E&xit did not end the program"

# The help built from the help source, beside the program as the build puts it.
if [[ -n "$HELP_DIR" && -f "$HELP_DIR/xcapt32.html" ]]; then
  make_program_dir
  cp "$HELP_DIR/xcapt32.html" "$PROGRAM_DIR/"
  [[ -f "$HELP_DIR/xcapt32.hlp" ]] && cp "$HELP_DIR/xcapt32.hlp" "$PROGRAM_DIR/"
  start_program
  keys_to "$MAIN_WIN" F1
  HELP_WIN=$(wait_window "Capsmith Help" 10) || fail "F1 opened no help window for the built help"
  sleep 0.5  # painted before the picture is taken
  screenshot "$HELP_WIN" help_window
else
  note "no built help in '${HELP_DIR}': skipped that part"
fi
note "ok"
