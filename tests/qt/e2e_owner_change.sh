#!/usr/bin/env bash
# A password copied while the watcher still waits for the previous owner's slow TARGETS
# answer (250 ms, then 30 ms late; three times each) is never read: the change of owner
# ends that tick's look, the next tick sees the secret mark, the password's text is never
# asked for nor written, and it stays on the clipboard for pasting. The next ordinary
# copy replaces it and is captured.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
make_program_dir
TXT=$PROGRAM_DIR/screen.TXT
start_program

expected=$'before\r\n'
clip_set "before"
wait_until 5 file_is "$TXT" "$expected" || fail "the first text was not captured"
wait_clip_taken 5 || fail "the first text was left on the clipboard"

for delay in 250 30; do
  for round in 1 2 3; do
    password="pw-$delay-$round-$(date +%s%N)-Zq9"
    clip_owner handover "$delay" "the copy before the password ($delay ms, round $round)" "$password"
    wait_until 5 grep -q '^secret ready$' "$OWNER_LOG" ||
      fail "the program never asked for the first owner's targets: $(cat "$OWNER_LOG")"
    wait_until 3 grep -q '^secret request x-kde-passwordManagerHint$' "$OWNER_LOG" ||
      fail "the program did not look at the password's mark ($delay ms, round $round): $(cat "$OWNER_LOG")"
    sleep 0.6 # three more ticks
    asked=$(grep '^secret request' "$OWNER_LOG" | cut -d' ' -f3 | sort -u | tr '\n' ' ')
    grep -q '^secret request UTF8_STRING$' "$OWNER_LOG" &&
      fail "the password's text was asked for ($delay ms, round $round); asked: $asked"
    grep -qsF -- "$password" "$TXT" && fail "the password was written ($delay ms, round $round)"
    process_gone "$OWNER_PID" && fail "the password was taken off the clipboard: $(cat "$OWNER_LOG")"
    [[ "$(timeout 5 xclip -selection clipboard -o)" == "$password" ]] || fail "the password cannot be pasted"
    note "$delay ms, round $round: the password's owner was asked for $asked"

    clip_set "after the password ($delay ms, round $round)"
    expected+="after the password ($delay ms, round $round)"$'\r\n'
    wait_until 3 file_is "$TXT" "$expected" || fail "the copy after the password was not captured: $(show_bytes "$TXT")"
    wait_until 3 process_gone "$OWNER_PID" || fail "the password's owner still holds the clipboard"
  done
done
[[ -z "$(windows_named "Capsmith & NT")" ]] || fail "a failure message was shown"
program_running || fail "the program ended"
note "ok"
