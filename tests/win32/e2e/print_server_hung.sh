#!/usr/bin/env bash
# A print server that stops answering: the suite's CUPS scheduler is frozen once the
# program is up (the kernel still accepts connections on its socket; nothing answers).
# Wine's spooler asks CUPS for its printers as the program starts, before any code of
# ours runs, so a server hung from the start only delays the start. A copied picture
# brings up the print surface; meanwhile the window keeps answering its menu; no message
# is shown; the picture stays on the clipboard, the status box says why it was not
# printed, and the watchdog hides the surface and capturing goes on about 10 seconds
# after the copy, as with no printer. A second picture while the first job still hangs on the
# server fails at once without a new connection, and E&xit still works.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_begin
start_printer
CLIP=$(bmp_file clip.bmp 120x80 '#3366CC')

ms_now() { echo $(($(date +%s%N) / 1000000)); }
waiting_within() {  # waiting_within SECONDS: a connection waits on the frozen server
  local deadline=$((SECONDS + $1))
  while (($(cups_waiting) < 1 && SECONDS < deadline)); do sleep 0.1; done
  (($(cups_waiting) >= 1))
}

start_program
cups_freeze
copied=$(ms_now)
check "the picture is put" drv put-dib --no-wait "$CLIP"
check "the print surface is shown" drv wait-window --timeout 5 "$PRINT_CLASS" " "
check "the job reaches the print server" waiting_within 5
check "About... while the print server holds the job" drv menu mnuabout
check "the window answers: the About box appears" drv wait-window --timeout 3 "$ABOUT_CLASS" About
check "OK" drv click "$ABOUT_CLASS" About AboutBox.Cmd_OK
check "closes it" drv wait-window --gone --timeout 3 "$ABOUT_CLASS" About
check "a text copied meanwhile is taken" drv put-text --timeout 25 'copied while the server holds the job'
resumed=$(($(ms_now) - copied))
note "capturing resumed $resumed ms after the picture was copied"
check "within about 10 seconds of the copy" test "$resumed" -lt 15000
check "text captured" file_is "$APP/screen.TXT" $'copied while the server holds the job\r\n'
check "the print surface is hidden" drv wait-window --gone --timeout 1 "$PRINT_CLASS" " "
check "nothing was said" no_message_box 0.5
check "Text5 says the picture was not printed" contains "Not printed: " "$(main_text Text5)"

waiting=$(cups_waiting)
check "a second picture is put" drv put-dib --no-wait "$CLIP"
check "the print surface is shown again" drv wait-window --timeout 5 "$PRINT_CLASS" " "
sleep 1.5 # a second job would have reached the server by now
check "no second job goes to the server beside the hung one" equals "$waiting" "$(cups_waiting)"
check "E&xit" drv menu mnuexit
check "ends the program" wait_program_exit 5
