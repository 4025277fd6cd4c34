#!/usr/bin/env bash
# ctest-timeout: 180
# Memory has a bound, under an address-space limit (prlimit) that keeps the machine safe.
# A text of N = 300 MB is appended whole with a peak of at most 2 N above the idle
# program, and once a small copy has replaced it the program is back within 10% of its
# idle memory. A picture of 8192 x 8192 pixels (P = 256 MiB of pixels) from a PNG of S
# bytes is saved with a peak of at most 1.2 P + S, the window answering a window
# manager's pings within 500 ms all the while; once its tick is over, and after a text
# copied behind it, the program is back within 1 MiB of its idle memory. E&xit while a
# big picture is taken ends the program at once and leaves no half file. A text said to
# be over 1 GiB is not taken: it stays on the clipboard and the status box says why. A
# text bigger than the memory left fails its read, not the program, which goes on
# capturing.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
command -v prlimit >/dev/null || { echo "SKIP: prlimit is not installed"; exit 77; }
make_program_dir
TXT=$PROGRAM_DIR/screen.TXT
start_program
choose_option 2
wait_until 5 option_chosen 2 || fail "'Save to a file' was not chosen"
expected=$E2E_WORK/expected.txt
: >"$expected"

# capture TEXT: copied, and appended within 3 seconds.
capture() {
  clip_set "$1"
  printf '%s\r\n' "$1" >>"$expected"
  wait_until 3 cmp -s "$TXT" "$expected" || fail "'$1' was not captured"
  wait_clip_taken 5 || fail "'$1' was left on the clipboard"
}
alive() { program_running || fail "the program ended"; }
limit_address_space() { prlimit --pid "$PROGRAM_PID" --as=$((($(program_vsz_kb) + $1) * 1024)) || fail "prlimit failed"; }

capture "a first small text"
sleep 0.5
idle=$(program_rss_kb)
limit_address_space $((2 * 1024 * 1024))
note "idle: $((idle / 1024)) MiB; address space limited to 2 GiB more than the program has"

# The text: N bytes, by INCR from xclip (which says nothing of its size).
n=300000000
big=$E2E_WORK/big.txt
head -c "$n" <(yes "a line of the three hundred megabytes the memory test copies in one piece") >"$big"
peak_reset
started=$(date +%s%N)
clip_set_file "$big"
cat "$big" >>"$expected"
printf '\r\n' >>"$expected"
wait_until 40 size_at_least "$TXT" "$(stat -c %s "$expected")" || fail "the 300 MB text did not arrive"
wait_clip_taken 10 || fail "the 300 MB text was left on the clipboard"
peak=$(program_peak_kb)
note "300 MB text appended in $(ms_since "$started") ms; peak $(((peak - idle) / 1024)) MiB above idle"
cmp -s "$TXT" "$expected" || fail "the 300 MB text was not appended whole"
rm "$big"
((peak - idle <= 2 * n / 1024)) || fail "the 300 MB text took $(((peak - idle) / 1024)) MiB above idle"
capture "a small text after the big one"
sleep 1
rss=$(program_rss_kb)
note "after a small text replaced it: $((rss / 1024)) MiB"
((rss * 10 <= idle * 11)) || fail "the memory did not come back: $((idle / 1024)) MiB idle, $((rss / 1024)) MiB now"

# The picture: P = 8192 x 8192 x 4 bytes of pixels, from a PNG of S, a few hundred kB. A
# small one first, so that what the first picture loads once (the PNG reader) is idle.
"$(dirname "$XCAPT32")/capsmith_make_png" 8192 8192 "$E2E_WORK/huge.png" || fail "capsmith_make_png failed"
"$(dirname "$XCAPT32")/capsmith_make_png" 64 48 "$E2E_WORK/small.png" || fail "capsmith_make_png failed"
clip_set_file "$E2E_WORK/small.png" image/png
wait_until 10 bmp_is "$PROGRAM_DIR/screen1.BMP" 64 48 || fail "the small picture was not saved"
wait_clip_taken 5 || fail "the small picture was left on the clipboard"
sleep 1
idle=$(program_rss_kb)
p=$((8192 * 8192 * 4))
s=$(stat -c %s "$E2E_WORK/huge.png")
# The window is pinged as a window manager pings it, all the while.
pinger=$(dirname "$XCAPT32")/capsmith_ping_window
[[ -x "$pinger" ]] || fail "no $pinger: build the target capsmith_ping_window"
"$pinger" "$MAIN_WIN" >"$E2E_WORK/pings" 2>&1 &
PINGER_PID=$!
track "$PINGER_PID"
peak_reset
started=$(date +%s%N)
clip_set_file "$E2E_WORK/huge.png" image/png
wait_until 40 bmp_is "$PROGRAM_DIR/screen2.BMP" 8192 8192 || fail "the 8192 x 8192 picture was not saved"
wait_clip_taken 10 || fail "the picture was left on the clipboard"
took=$(ms_since "$started")
peak=$(program_peak_kb)
kill -TERM "$PINGER_PID"
wait "$PINGER_PID" || true
longest=$(awk '$1 == "pings" { printf "%d", $4 }' "$E2E_WORK/pings")
[[ -n "$longest" ]] || fail "the pinger said nothing: $(cat "$E2E_WORK/pings")"
note "8192 x 8192 picture saved in $took ms; peak $(((peak - idle) / 1024)) MiB above idle; longest ping $longest ms"
# One copy of the pixels and the PNG: decoded into the rows that are written, no second copy.
((peak - idle <= (6 * p / 5 + s) / 1024)) ||
  fail "the picture took $(((peak - idle) / 1024)) MiB above idle, more than 1.2 P + its PNG"
((longest <= 500)) || fail "the window left a ping unanswered for $longest ms while the picture was taken"
rm "$PROGRAM_DIR/screen2.BMP"
sleep 1
rss=$(program_rss_kb)
note "once its tick was over: $((rss - idle)) kB above idle"
((rss - idle <= 1024)) || fail "$(((rss - idle) / 1024)) MiB of the picture stayed after its tick"
capture "a text behind the picture"
sleep 1
rss=$(program_rss_kb)
note "after a text behind it: $((rss - idle)) kB above idle"
((rss - idle <= 1024)) || fail "$(((rss - idle) / 1024)) MiB of the picture stayed behind a text"

# Said to be 1.5 GiB: not taken, left, and not a piece read.
clip_owner huge-text $((3 << 29)) announce
status_is 3 "Not captured: the text is larger than 1 GiB" || fail "the text status box shows '$STATUS'"
sleep 0.6
[[ "$(owner_asked UTF8_STRING)" == 1 ]] || fail "the oversized text was asked for again: $(cat "$OWNER_LOG")"
(($(grep -c '^piece' "$OWNER_LOG") <= 1)) || fail "the oversized text was read"
[[ "$(owner_cleared)" == 0 ]] || fail "the oversized text was emptied away"
((($(program_rss_kb) - idle) < 20 * 1024)) || fail "the oversized text took memory"
alive

# More than the memory left: 600 MB, its size not said, against 160 MiB of address space.
limit_address_space $((160 * 1024))
clip_owner huge-text 600000000
status_is 3 "Not captured: there is not enough memory for the text" 20 || fail "the text status box shows '$STATUS'"
alive
[[ "$(owner_cleared)" == 0 ]] || fail "the text that did not fit was emptied away"
capture "a small text after the one that did not fit"
status_is 3 "Append $TXT" || fail "the text status box shows '$STATUS'"
[[ -z "$(windows_named "Capsmith & NT")" ]] || fail "a failure message was shown"
alive

# E&xit while a big picture is taken: a fresh program, without the limit left above.
quit_program
make_program_dir
start_program
choose_option 2
wait_until 5 option_chosen 2 || fail "'Save to a file' was not chosen"
clip_set_file "$E2E_WORK/huge.png" image/png
sleep 0.3 # while it reads and decodes the picture
[[ ! -e "$PROGRAM_DIR/screen1.BMP" ]] || fail "the picture was saved before E&xit could be tried"
started=$(date +%s%N)
keys_to "$MAIN_WIN" alt+x
wait_program_exit 1 || fail "E&xit did not end the program within 1 s while it took a picture"
note "E&xit while the picture was taken ended the program in $(ms_since "$started") ms"
if [[ -e "$PROGRAM_DIR/screen1.BMP" ]]; then
  [[ "$(stat -c %s "$PROGRAM_DIR/screen1.BMP")" == $((54 + p)) ]] || fail "a half picture was left: $(listing)"
fi
[[ "$(listing)" =~ ^(screen1\.BMP\ )?xcapt32\ xcapt32\.ini\ $ ]] || fail "E&xit left behind: $(listing)"
note "ok"
