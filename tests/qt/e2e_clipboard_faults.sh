#!/usr/bin/env bash
# ctest-timeout: 240
# A clipboard that misbehaves. An owner that never answers (or answers TARGETS but never
# the text) is asked once and given up on: its copy stays on the clipboard, the text
# status box says why, nothing is written; the next copy replaces it and is captured. One
# that takes the selection anew again and again keeps the watcher waiting on every new
# copy, and still the window answers its menu. Copies listing 300,000 targets are taken
# like any other. A 50 MB text is appended whole; bytes that
# are not UTF-8 are written as they came; a picture of 8192 x 8192 pixels is saved, and the
# memory it took is given back once a newer picture replaces it.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
make_program_dir
TXT=$PROGRAM_DIR/screen.TXT
start_program
EXPECTED=$E2E_WORK/expected.txt
: >"$EXPECTED"

# What the text file must hold: EXPECTED (empty: no file at all).
text_file_right() { if [[ -s "$EXPECTED" ]]; then cmp -s "$TXT" "$EXPECTED"; else [[ ! -e "$TXT" ]]; fi; }

# capture TEXT [TARGET]: copied, and appended within 2 seconds.
capture() {
  clip_set "$1" "${2:-}"
  printf '%s\r\n' "$1" >>"$EXPECTED"
  wait_until 2 text_file_right || fail "'$1' was not captured within 2 s: $(tail -c 300 "$TXT" | od -c | tail -n 8)"
  wait_clip_taken 5 || fail "'$1' was left on the clipboard"
}



# RSS: the program's memory in kB; fails with its exit status if it has ended.
measure_rss() {
  if ! program_running; then
    wait_program_exit 1 || true
    fail "the program ended, with status ${EXIT_CODE:-?}"
  fi
  RSS=$(program_rss_kb)
}

# Owners that never give the text: asked once, their copy left with the reason, nothing
# written, no message box, the watcher asleep; the next copy takes their place.
for mode in mute-data silent; do
  started=$(date +%s%N)
  clip_owner "$mode"
  if [[ $mode == mute-data ]]; then
    # Not asked again, so not looked at again either: once it has tried (within a second),
    # the watcher sleeps until the next copy. (Before any status box is clicked: a text
    # box with the focus blinks its cursor.)
    sleep 1
    wakeups_sample "$PROGRAM_PID" >"$E2E_WORK/wakeups.before"
    sleep 2
    wakeups_sample "$PROGRAM_PID" >"$E2E_WORK/wakeups.after"
    woke=$(wakeups_since "$E2E_WORK/wakeups.before" "$E2E_WORK/wakeups.after")
    note "the program woke $woke times in 2 s beside the $mode owner's copy"
    ((woke <= 2)) || fail "the program woke $woke times in 2 s beside the $mode owner's copy, which it does not read again"
  fi
  status_is 3 "Not captured: the clipboard's owner did not answer" ||
    fail "the text status box shows '$STATUS' for the $mode owner"
  note "$mode owner: the status box says so after $(ms_since "$started") ms"
  sleep 1 # five ticks
  asked=$(grep '^request' "$OWNER_LOG" | cut -d' ' -f2 | tr '\n' ' ')
  note "it was asked: $asked"
  if [[ $mode == mute-data ]]; then
    [[ "$asked" == "TARGETS UTF8_STRING " ]] || fail "the $mode owner was asked: $asked"
  else
    [[ "$asked" == "TARGETS " ]] || fail "the $mode owner was asked: $asked"
  fi
  [[ "$(owner_cleared)" == 0 ]] || fail "the $mode owner's copy was emptied away"
  process_gone "$OWNER_PID" && fail "the $mode owner ended: $(cat "$OWNER_LOG")"
  text_file_right || fail "something was written: $(show_bytes "$TXT")"
  [[ -z "$(windows_named "Capsmith & NT")" ]] || fail "a failure message was shown"
  program_running || fail "the program ended"
  capture "good text after the $mode owner"
  wait_until 2 process_gone "$OWNER_PID" || fail "the $mode owner still holds the clipboard after the next copy"
  [[ "$(owner_cleared)" == 1 ]] || fail "the $mode owner was not told it lost the selection: $(cat "$OWNER_LOG")"
  capture "and another one"
done

# An owner that takes the selection anew every 250 ms, answering nothing: every new copy
# is looked at and waited on once, yet the window still opens the About box from its menu.
clip_owner retake 250
sleep 1
started=$(date +%s%N)
keys_to "$MAIN_WIN" alt+h
sleep 0.3 # the menu opens on the key press; the next key goes to it
xdotool key a
about=$(wait_window About 2) || fail "the menu did not open the About box within 2 s"
note "About box open $(ms_since "$started") ms after alt+h (0.3 s of it between the two keys)"
click_in "$about" 40 108 # OK
wait_until 3 window_gone "$about" || fail "the About box did not close within 3 s"
# No look may wait on it for as long as a second: then at least 4 in 4 seconds.
looks=$(owner_asked TARGETS)
sleep 4
looks=$(($(owner_asked TARGETS) - looks))
note "the retaking owner's targets were asked for $looks times in 4 s"
((looks >= 4)) || fail "the retaking owner was looked at only $looks times in 4 s"
kill "$OWNER_PID"
wait_until 5 process_gone "$OWNER_PID" || fail "the retaking owner did not end"
wait_until 5 clipboard_empty || fail "the clipboard is not empty after the retaking owner"
capture "good text after the retaking owner"
capture "and one more"
[[ -z "$(windows_named "Capsmith & NT")" ]] || fail "a failure message was shown"

# Copies that list 200,000 and 300,000 targets (1.2 MB of them, in one property or by INCR
# as GTK sends a long list): honest copies, taken and emptied like any other.
for spec in 200000 300000 "300000 incr"; do
  read -r n how <<<"$spec"
  text="text among $n targets${how:+ by INCR}"
  clip_owner many-targets "$n" "$text" $how
  started=$(date +%s%N)
  printf '%s\r\n' "$text" >>"$EXPECTED"
  wait_until 3 text_file_right || fail "the text among $n targets${how:+ by INCR} was not taken: $(tail -c 200 "$TXT" 2>/dev/null)"
  wait_until 3 process_gone "$OWNER_PID" || fail "the copy among $n targets was left on the clipboard"
  note "text among $n targets${how:+ by INCR} taken and emptied $(ms_since "$started") ms after its owner was ready"
done

# Bytes that are not UTF-8, as UTF8_STRING (xclip's default) and as STRING.
capture $'not UTF-8: \xff\xfe\x80 and a lone \xc3 before the end'
capture $'Latin-1 caf\xe9 and \xff as STRING' STRING

# 50 MB of text, handed over in INCR chunks: appended whole.
big=$E2E_WORK/big.txt
for i in $(seq 1 20000); do printf 'line %05d of the big text, each one different from the others: %s\n' "$i" "$RANDOM$RANDOM"; done >"$E2E_WORK/lines.txt"
while (($(stat -c %s "$big" 2>/dev/null || echo 0) < 50 * 1024 * 1024)); do cat "$E2E_WORK/lines.txt" >>"$big"; done
truncate -s $((50 * 1024 * 1024)) "$big"
cat "$big" >>"$EXPECTED"
printf '\r\n' >>"$EXPECTED"
started=$(date +%s%N)
clip_set_file "$big"
want=$(stat -c %s "$EXPECTED")
wait_until 90 size_at_least "$TXT" "$want" || fail "the 50 MB text did not arrive: $(stat -c %s "$TXT") of $want bytes"
note "50 MB text appended $(ms_since "$started") ms after it was copied"
cmp "$TXT" "$EXPECTED" || fail "the 50 MB text was not appended whole"
wait_clip_taken 10 || fail "the 50 MB text was left on the clipboard"
rm "$big"
capture "after the big text"

# A picture of 8192 x 8192 pixels: saved whole; its memory is held as long as the picture
# is (it is the program's held image) and given back when a newer one replaces it.
choose_option 2
wait_until 5 option_chosen 2 || fail "'Save to a file' was not chosen"
convert -size 8192x8192 gradient:red-blue "$E2E_WORK/huge.png"
convert -size 64x48 xc:green "$E2E_WORK/small.png"
sleep 1
measure_rss
rss_before=$RSS
peak=$rss_before
started=$(date +%s%N)
clip_set_file "$E2E_WORK/huge.png" image/png
saved() { bmp_is "$PROGRAM_DIR/screen1.BMP" 8192 8192; }
until saved; do
  (($(date +%s%N) - started < 120 * 1000000000)) || fail "the 8192 x 8192 picture was not saved: $(ls -la "$PROGRAM_DIR")"
  measure_rss
  rss=$RSS
  ((rss > peak)) && peak=$rss
  sleep 0.2
done
note "8192 x 8192 picture saved $(ms_since "$started") ms after it was copied ($(stat -c %s "$PROGRAM_DIR/screen1.BMP") bytes)"
corners=$(convert "$PROGRAM_DIR/screen1.BMP" -format '%[pixel:p{0,0}] %[pixel:p{8191,8191}]' info:)
[[ "$corners" == "srgb(255,0,0) srgb(0,0,255)" ]] || fail "the saved picture's corners are $corners, not red and blue"
wait_clip_taken 10 || fail "the picture was left on the clipboard"
sleep 3
measure_rss
rss_held=$RSS
clip_set_file "$E2E_WORK/small.png" image/png
wait_until 10 bmp_is "$PROGRAM_DIR/screen2.BMP" 64 48 || fail "the small picture after the big one was not saved"
wait_clip_taken 5 || fail "the small picture was left on the clipboard"
sleep 3
measure_rss
rss_after=$RSS
note "memory (VmRSS): $((rss_before / 1024)) MB before the big picture, $((peak / 1024)) MB at most while saving it," \
  "$((rss_held / 1024)) MB holding it 3 s after, $((rss_after / 1024)) MB 3 s after a small picture replaced it"
((rss_after - rss_before < 50 * 1024)) ||
  fail "the memory did not come back: $((rss_before / 1024)) MB before, $((rss_after / 1024)) MB after"
capture "text after the pictures"
[[ -z "$(windows_named "Capsmith & NT")" ]] || fail "a failure message was shown"
program_running || fail "the program ended"
note "ok"
