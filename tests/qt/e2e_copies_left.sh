#!/usr/bin/env bash
# No copy is emptied away unseen. Text offered only as COMPOUND_TEXT, C_STRING or TEXT is
# captured; a picture under an image type Qt does not claim is saved when its bytes are a
# picture. A copy the program tried and could not read stays on the clipboard, and the
# status box says why: an honest owner that takes 1.2 s over every answer (asked once, not
# waited for again), a picture in a format nothing reads. Content of kinds the program does
# not capture (a file list) is still emptied, without a word.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
make_program_dir
TXT=$PROGRAM_DIR/screen.TXT
start_program
choose_option 2
wait_until 5 option_chosen 2 || fail "'Save to a file' was not chosen"
expected=

# take BYTES-FILE TARGET WRITTEN: copied as TARGET, and WRITTEN appended to the text file.
take() {
  clip_set_file "$1" "$2"
  expected+="$3"$'\r\n'
  wait_until 3 file_is "$TXT" "$expected" || fail "$2 was not captured as '$3': $(show_bytes "$TXT")"
  wait_clip_taken 5 || fail "$2 was left on the clipboard"
}
bytes() { local file=$E2E_WORK/bytes.$RANDOM; printf "$1" >"$file"; echo "$file"; }

take "$(bytes 'caf\xe9 \x1b-L\xbf\xe0\xd8\xd2\xd5\xe2')" COMPOUND_TEXT $'caf\xc3\xa9 \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82'
take "$(bytes 'C_STRING \xff as it came')" C_STRING $'C_STRING \xff as it came'
take "$(bytes 'offered as TEXT')" TEXT 'offered as TEXT'

# An honest owner slower than the program waits: left, with the reason. Its list comes
# late, so it is looked at once more (a busy owner may answer in time then), and then not
# asked again.
clip_owner slow 1200 "slow but honest"
wait_until 3 grep -q '^request TARGETS$' "$OWNER_LOG" || fail "the slow owner was never looked at"
status_is 3 "Not captured: the clipboard's owner did not answer" ||
  fail "the text status box shows '$STATUS' for the slow owner"
sleep 3.5 # its late list, the look once more, and its late list again
[[ "$(grep '^request' "$OWNER_LOG" | tr '\n' ' ')" == "request TARGETS request TARGETS " ]] ||
  fail "the slow owner was not asked for its list twice and nothing more: $(cat "$OWNER_LOG")"
[[ "$(owner_cleared)" == 0 ]] || fail "the slow owner's copy was emptied away"
[[ "$(timeout 5 xclip -selection clipboard -o)" == "slow but honest" ]] || fail "the slow owner's copy cannot be pasted"
file_is "$TXT" "$expected" || fail "something was written for the slow owner: $(show_bytes "$TXT")"

# A picture in a format nothing reads: left, with the reason; one that Qt reads by its
# bytes is saved.
clip_set_file "$(bytes 'RAW1 not a picture format anyone knows')" image/x-capsmith-raw
status_is 5 "Not captured: the picture (image/x-capsmith-raw) cannot be read: Unsupported image format" ||
  fail "the picture status box shows '$STATUS'"
process_gone "$CLIP_PID" && fail "the unreadable picture was emptied away"
raw_pid=$CLIP_PID
[[ -z "$(find "$PROGRAM_DIR" -iname '*.bmp')" ]] || fail "a bitmap was saved for the unreadable picture"
capsmith_png=$(dirname "$XCAPT32")/capsmith_make_png
"$capsmith_png" 40 30 "$E2E_WORK/small.png" || fail "capsmith_make_png failed"
clip_set_file "$E2E_WORK/small.png" image/x-capsmith-screenshot
wait_until 5 bmp_is "$PROGRAM_DIR/screen1.BMP" 40 30 || fail "the picture under an unknown type was not saved"
wait_clip_taken 5 || fail "the picture under an unknown type was left on the clipboard"
process_gone "$raw_pid" || fail "the unreadable picture's owner still holds the clipboard"

# Files: nothing the program captures, emptied as before.
clip_set_file "$(bytes 'file:///tmp/one.txt\n')" text/uri-list
wait_clip_taken 3 || fail "the file list was left on the clipboard"
status_is 5 "Saved: $PROGRAM_DIR/screen1.BMP" || fail "the picture status box shows '$STATUS' after the file list"
file_is "$TXT" "$expected" || fail "the file list was written: $(show_bytes "$TXT")"
[[ -z "$(windows_named "Capsmith & NT")" ]] || fail "a failure message was shown"
program_running || fail "the program ended"
note "ok"
