#!/usr/bin/env bash
# Wayland owners that are plain, endless or lying, on sway (data-control). An owner that
# hands its copy over with one plain write() gets it all out: a long text is appended
# whole, once, and a picture of some hundred KB saved once and read once. A copy that is
# tried and not read (a picture nothing can read, a text that never ends) is read once,
# left on the clipboard with its reason in the status box, and not read again while it
# stays there; the window answers a window manager's pings while an 8192 x 8192 picture is
# taken and while the endless text is read (within 500 ms), and E&xit stays prompt.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
wayland_begin "$0" "$@"
sway_start
make_program_dir
TXT=$PROGRAM_DIR/screen.TXT
wl_start_program
choose_option 2
sleep 0.3
# The pipes a transfer opens: those the program holds are counted (its other descriptors,
# the accessibility bus's and the toolkit's threads', come and go as they please).
pipes() { ls -l "/proc/$PROGRAM_PID/fd" | grep -c 'pipe:' || true; }
pipes_at_start=$(pipes)
ls -l "/proc/$PROGRAM_PID/fd" >"$E2E_WORK/fd.start"

# A text past what a pipe holds (64 KiB), in one write().
head -c 300000 < <(yes 'a plain owner writes its whole copy at once, 0123456789') >"$E2E_WORK/long.txt"
{ cat "$E2E_WORK/long.txt"; printf '\r\n'; } >"$E2E_WORK/long.expected"
wl_owner one-write 'text/plain;charset=utf-8' "$E2E_WORK/long.txt"
wait_until 3 cmp -s "$TXT" "$E2E_WORK/long.expected" ||
  fail "the 300,000-byte text was not appended whole: $(stat -c %s "$TXT" 2>/dev/null) bytes in the file"
wait_until 2 process_gone "$WL_OWNER_PID" || fail "the long text was left on the clipboard"
[[ "$(wl_owner_asked 'text/plain;charset=utf-8')" == 1 ]] || fail "the long text was read more than once: $(cat "$WL_OWNER_LOG")"

# A picture of 225,000 pixel bytes of noise, which no PNG encoder can make much smaller.
convert -size 300x250 xc: +noise Random PNG24:"$E2E_WORK/noise.png"
(($(stat -c %s "$E2E_WORK/noise.png") > 200000)) || fail "the noise picture is too small: $(stat -c %s "$E2E_WORK/noise.png")"
wl_owner one-write image/png "$E2E_WORK/noise.png"
wait_until 5 same_pixels "$E2E_WORK/noise.png" "$PROGRAM_DIR/screen1.BMP" ||
  fail "the PNG written at once was not saved with its pixels: $(ls -l "$PROGRAM_DIR")"
wait_until 2 process_gone "$WL_OWNER_PID" || fail "the saved picture was left on the clipboard"
[[ "$(wl_owner_asked image/png)" == 1 ]] || fail "the picture was read more than once: $(cat "$WL_OWNER_LOG")"

# 4 MB that say they are a PNG: read once, left, with the reason.
{ printf '\x89PNG\r\n\x1a\n'; head -c 4000000 /dev/urandom; } >"$E2E_WORK/garbage.png"
chmod 644 "$E2E_WORK/garbage.png"
wl_owner one-write image/png "$E2E_WORK/garbage.png"
status_matches 5 '^Not captured: the picture \(image/png\) cannot be read' ||
  fail "the picture status box shows '$STATUS' for the garbage picture"
sleep 1.5 # seven ticks
[[ "$(wl_owner_asked image/png)" == 1 ]] || fail "the garbage picture was read $(wl_owner_asked image/png) times"
! grep -q '^cleared$' "$WL_OWNER_LOG" || fail "the garbage picture was emptied away"
[[ ! -e "$PROGRAM_DIR/screen2.BMP" ]] || fail "something was saved for the garbage picture"

# A big picture (8192 x 8192, 256 MiB of pixels): its transfer and its decoding run aside,
# so the window answers a window manager's pings all the while it is taken and saved.
"$(dirname "$XCAPT32")/capsmith_make_png" 8192 8192 "$E2E_WORK/huge.png" || fail "capsmith_make_png failed"
chmod 644 "$E2E_WORK/huge.png"
spawn_as_user "$E2E_WORK/pings.huge" "$(user_tool capsmith_ping_window)" "$MAIN_WIN"
PINGER_PID=$SPAWNED_PID
sleep 0.5
wl_owner one-write image/png "$E2E_WORK/huge.png"
wait_until 30 process_gone "$WL_OWNER_PID" || fail "the big picture was left on the clipboard"
wait_until 10 test -s "$PROGRAM_DIR/screen2.BMP" || fail "the big picture was not saved"
sleep 0.5
kill -TERM "$PINGER_PID"
wait_until 5 process_gone "$PINGER_PID" || fail "the pinger did not end"
longest=$(awk '$1 == "pings" { printf "%d", $4 }' "$E2E_WORK/pings.huge")
[[ -n "$longest" ]] || fail "the pinger said nothing: $(cat "$E2E_WORK/pings.huge")"
note "longest ping while the big picture was taken: $longest ms"
((longest <= 500)) || fail "the window left a ping unanswered for $longest ms while the big picture was taken"
size=$(stat -c %s "$PROGRAM_DIR/screen2.BMP")
((size == 54 + 8192 * 8192 * 3 || size == 54 + 8192 * 8192 * 4)) || fail "the big picture's file has $size bytes"
rm -f "$E2E_WORK/huge.png"

# A text that never ends: read once up to its limit (or the time a transfer may take), left.
# The transfer is read aside: the window answers a window manager's pings all the while.
spawn_as_user "$E2E_WORK/pings" "$(user_tool capsmith_ping_window)" "$MAIN_WIN"
PINGER_PID=$SPAWNED_PID
wl_owner endless
status_matches 3 '^Not captured: the (text is larger than 1 GiB|clipboard.s owner took too long to hand over the text)$' 15 ||
  fail "the text status box shows '$STATUS' for the endless text"
note "endless text: $STATUS"
kill -TERM "$PINGER_PID"
wait_until 5 process_gone "$PINGER_PID" || fail "the pinger did not end"
longest=$(awk '$1 == "pings" { printf "%d", $4 }' "$E2E_WORK/pings")
[[ -n "$longest" ]] || fail "the pinger said nothing: $(cat "$E2E_WORK/pings")"
note "longest ping while the endless text was read: $longest ms"
((longest <= 500)) || fail "the window left a ping unanswered for $longest ms while the endless text was read"
sleep 1.5
[[ "$(wl_owner_asked 'text/plain;charset=utf-8')" == 1 ]] ||
  fail "the endless text was read $(wl_owner_asked 'text/plain;charset=utf-8') times"
! grep -q '^cleared$' "$WL_OWNER_LOG" || fail "the endless text was emptied away"
cmp -s "$TXT" "$E2E_WORK/long.expected" || fail "something was appended for the endless text"

same_pipes() { (($(pipes) == pipes_at_start)); }
wait_until 3 same_pipes ||
  fail "the reads left pipes open: $(ls -l "/proc/$PROGRAM_PID/fd"); at start: $(cat "$E2E_WORK/fd.start")"
started=$(date +%s%N)
wl_quit_program
took=$(ms_since "$started")
note "E&xit took $took ms"
((took < 3000)) || fail "E&xit took $took ms beside the endless text"
note "ok"
