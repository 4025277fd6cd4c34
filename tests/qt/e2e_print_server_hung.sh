#!/usr/bin/env bash
# A print server that accepts the connection and never answers (a listener of the test's
# own on 127.0.0.1, named by CUPS_SERVER). With "Print to a printer" a copied picture
# brings up the print surface; meanwhile the window keeps answering its menu; nothing is
# said; the watchdog hides the surface and capturing goes on about 10 seconds after the
# copy, as with no printer. A second picture while the first job still hangs on the
# server fails at once without a new connection, and E&xit still ends the program.
# ctest-timeout: 90
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
require_tools python3
# A default printer of the user's own (~/.cups/lpoptions) must not count here.
mkdir -p "$E2E_WORK/home"
export HOME=$E2E_WORK/home

cups_hung_start "$E2E_WORK/hung" || fail "the listener did not start"
track "$CUPS_HUNG_PID"
note "a print server that never answers on $CUPS_SERVER"

accepted_at_least() { (($(cups_hung_accepted) >= $1)); }
surface_hidden() { [[ -z "$(windows_named ' ')" ]]; }
# Message boxes of the program: any window with its titles but the main window.
no_message() { [[ -z "$(windows_named 'Capsmith & NT')$(windows_named 'Capsmith and NT' | grep -vx "$MAIN_WIN")" ]]; }

make_program_dir
start_program
wait_until 5 option_chosen 1 || fail "\"Print to a printer\" is not chosen at start"
convert -size 320x240 xc:'#ff00ff' PNG24:"$E2E_WORK/picture.png"

copied=$(date +%s%N)
clip_set_file "$E2E_WORK/picture.png" image/png
wait_window ' ' 5 >/dev/null || fail "the print surface did not come up"
wait_until 5 accepted_at_least 1 || fail "the program never connected to the print server"

# While the server holds the job, the window answers: its menu opens the About box.
keys_to "$MAIN_WIN" alt+h
sleep 0.3 # the menu opens on the key press; the next key goes to it
xdotool key a
about=$(wait_window About 3) || fail "the menu did not open the About box while the print server held the job"
note "About box open $(ms_since "$copied") ms after the copy"
click_control AboutBox Cmd_OK "$about"
wait_until 3 window_gone "$about" || fail "the About box did not close"

clip_set "copied while the print server holds the job"
wait_until 20 file_is "$PROGRAM_DIR/screen.TXT" $'copied while the print server holds the job\r\n' ||
  fail "capturing did not go on within 20 s of the copy: $(show_bytes "$PROGRAM_DIR/screen.TXT")"
resumed=$(ms_since "$copied")
note "capturing resumed $resumed ms after the picture was copied"
((resumed < 15000)) || fail "capturing resumed only $resumed ms after the copy (the watchdog's 10 s)"
surface_hidden || fail "the print surface is still up after capturing resumed"
no_message || fail "a message was shown about the print server"
wait_clip_taken 5 || fail "the text was left on the clipboard"

# The first job still hangs on the server: a second picture starts no second job.
accepted=$(cups_hung_accepted)
clip_set_file "$E2E_WORK/picture.png" image/png
wait_window ' ' 5 >/dev/null || fail "the print surface did not come up for the second picture"
sleep 1.5 # a second connection would have been made by now
(($(cups_hung_accepted) == accepted)) ||
  fail "a second print job went to the server beside the hung one ($(cups_hung_accepted) connections)"
no_message || fail "a message was shown about the second picture"
keys_to "$MAIN_WIN" alt+x
wait_program_exit 5 || fail "E&xit did not end the program while a print job hangs"
note "ok"
