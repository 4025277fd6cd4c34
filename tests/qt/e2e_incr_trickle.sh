#!/usr/bin/env bash
# An owner that hands its text over by INCR in pieces of four bytes every 900 ms, forever,
# does not freeze the program: the transfer is given up after about 3 seconds, the copy
# stays on the clipboard with "Not captured: ..." in the text status box, its owner is
# not asked again, the menu works, the next copy is captured; and E&xit, chosen while a
# second such owner trickles, ends the program within a few seconds.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
make_program_dir
TXT=$PROGRAM_DIR/screen.TXT
start_program

clip_owner trickle 900 "drip"
wait_until 5 grep -q '^request UTF8_STRING$' "$OWNER_LOG" || fail "the text was never asked for: $(cat "$OWNER_LOG")"
started=$(date +%s%N)
# Keys wait in the queue while a tick is in the transfer: the About box shows once it ends.
keys_to "$MAIN_WIN" alt+h
sleep 0.3 # the menu opens on the key press; the next key goes to it
xdotool key a
about=$(wait_window About 8) || fail "the About box did not open within 8 s: the program is stuck in the transfer"
opened=$(ms_since "$started")
note "About box open $opened ms after the transfer began ($(grep -c '^piece' "$OWNER_LOG") pieces sent)"
((opened < 6000)) || fail "the window was frozen for $opened ms"
click_control AboutBox Cmd_OK "$about"
wait_until 3 window_gone "$about" || fail "the About box did not close"

status_is 3 "Not captured: the clipboard's owner took too long to hand over the text" ||
  fail "the text status box shows '$STATUS'"
[[ ! -e "$TXT" ]] || fail "something was written: $(show_bytes "$TXT")"
asked=$(owner_asked UTF8_STRING)
sleep 1
[[ "$(owner_asked UTF8_STRING)" == "$asked" ]] || fail "the trickling owner was asked again"
[[ "$(owner_cleared)" == 0 ]] || fail "the trickling owner's copy was emptied away"
process_gone "$OWNER_PID" && fail "the trickling owner ended"

clip_set "after the trickle"
wait_until 3 file_is "$TXT" $'after the trickle\r\n' || fail "the copy after the trickle was not captured"
wait_clip_taken 5 || fail "the copy after the trickle was left on the clipboard"
status_is 3 "Append $TXT" || fail "the text status box shows '$STATUS'"

clip_owner trickle 900 "drip again"
wait_until 5 grep -q '^request UTF8_STRING$' "$OWNER_LOG" || fail "the second trickle's text was never asked for"
started=$(date +%s%N)
keys_to "$MAIN_WIN" alt+x
wait_program_exit 6 || fail "E&xit did not end the program within 6 s of the second trickle"
note "E&xit ended the program $(ms_since "$started") ms after the second transfer began"
note "ok"
