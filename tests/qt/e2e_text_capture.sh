#!/usr/bin/env bash
# Text copied by another program lands in the text file once, followed by CR LF, and the
# clipboard is empty afterwards; what was on the clipboard at start is never captured.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
make_program_dir
TXT=$PROGRAM_DIR/screen.TXT

clip_set "copied before the program started"
start_program
wait_clip_taken 5 || fail "the clipboard held at start was not emptied"
wait_until 5 clipboard_empty || fail "the clipboard is not empty after start-up: $(clipboard_targets)"

# Within a second, byte for byte, and gone from the clipboard.
started=$(date +%s%N)
clip_set "first text"
wait_until 1 file_is "$TXT" $'first text\r\n' ||
  fail "'first text' + CR LF was not the whole text file within a second: $(show_bytes "$TXT")"
note "captured after $((($(date +%s%N) - started) / 1000000)) ms"
wait_clip_taken 5 || fail "the copied text was left on the clipboard"
clipboard_empty || fail "the clipboard still offers: $(clipboard_targets)"

# The same text twice is appended once; A, B, A again three times.
expected=$'first text\r\n'
clip_set "A"
expected+=$'A\r\n'
wait_until 5 file_is "$TXT" "$expected" || fail "A was not appended: $(show_bytes "$TXT")"
wait_clip_taken 5 || fail "A was left on the clipboard"
# Copied again more than a second after the emptying, it is taken off the clipboard (not
# appended); copied again at once, it is what a clipboard keeper putting it back looks like,
# and is left there.
sleep 1.2
clip_set "A"
wait_clip_taken 5 || fail "the second A was left on the clipboard"
emptied=$(date +%s%N)
clip_set "A"
if (($(ms_since "$emptied") < 800)); then
  sleep 0.6
  process_gone "$CLIP_PID" && fail "the A copied again at once was emptied as if taken anew"
else
  note "xclip took $(ms_since "$emptied") ms to copy A again: not checked as at once"
fi
clip_set "B"
expected+=$'B\r\n'
wait_until 5 file_is "$TXT" "$expected" || fail "after A, A, B the file is wrong: $(show_bytes "$TXT")"
wait_clip_taken 5 || fail "B was left on the clipboard"
clip_set "A"
expected+=$'A\r\n'
wait_until 5 file_is "$TXT" "$expected" || fail "A after B was not appended: $(show_bytes "$TXT")"
wait_clip_taken 5 || fail "the last A was left on the clipboard"

# A text keeps its own line breaks and bytes (UTF-8) and still gets its CR LF.
clip_set $'two\nlines, \xc3\xbc and \xe2\x82\xac\n'
expected+=$'two\nlines, \xc3\xbc and \xe2\x82\xac\n\r\n'
wait_until 5 file_is "$TXT" "$expected" || fail "a multi-line text was not kept as it is: $(show_bytes "$TXT")"

# Nothing from before the start ever reached the file.
if grep -q 'before the program started' "$TXT"; then fail "the text held at start was captured"; fi
program_running || fail "the program ended"
note "ok"
