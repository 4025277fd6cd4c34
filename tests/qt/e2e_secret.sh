#!/usr/bin/env bash
# A copy its owner marks for password managers as secret (x-kde-passwordManagerHint
# "secret") is never taken: with "Both Print + Save" chosen, its text and its picture are
# neither asked for nor written, saved or printed, and it stays on the clipboard to be
# pasted. The next ordinary copy is captured, saved and printed as usual.
source "$(dirname "$0")/lib.sh"
private_mounts --optional "$0" "$@" # for a PDF directory of its own
e2e_begin "$@"
start_printer
make_program_dir
TXT=$PROGRAM_DIR/screen.TXT
start_program
choose_option 3
wait_until 5 option_chosen 3 || fail "'Both Print + Save' was not chosen"

clip_set "before the secret"
wait_until 5 file_is "$TXT" $'before the secret\r\n' || fail "the first text was not captured"
wait_clip_taken 5 || fail "the first text was left on the clipboard"

password="pw-$(date +%s%N)-Zq9/secret"
convert -size 80x60 xc:crimson "$E2E_WORK/secret.png"
clip_owner secret "$password" "$E2E_WORK/secret.png"
sleep 2 # ten ticks
process_gone "$OWNER_PID" && fail "the secret was taken off the clipboard: $(cat "$OWNER_LOG")"
asked=$(grep '^request' "$OWNER_LOG" | cut -d' ' -f2 | sort -u | tr '\n' ' ')
note "the program asked the secret's owner for: $asked"
grep -qE '^request (UTF8_STRING|image/png)$' "$OWNER_LOG" && fail "the secret's text or picture was asked for: $asked"

# Still there for pasting, tick after tick.
for _ in 1 2 3; do
  [[ "$(timeout 5 xclip -selection clipboard -o)" == "$password" ]] || fail "the password cannot be pasted any more"
  sleep 0.5
done
[[ "$(owner_cleared)" == 0 ]] || fail "the secret's owner lost the selection"

# Nowhere on disk: neither in the text file nor anywhere among the test's files (program
# directory, its log, Qt's files, the printer's spool); no bitmap, no print job.
file_is "$TXT" $'before the secret\r\n' || fail "the text file changed: $(show_bytes "$TXT")"
password_on_disk() { grep -rlsF -D skip -- "$password" "$E2E_WORK"; }
if password_on_disk; then fail "the password reached a file"; fi
[[ -z "$(find "$PROGRAM_DIR" -iname '*.bmp')" ]] || fail "a bitmap was saved: $(find "$PROGRAM_DIR" -iname '*.bmp')"
[[ "$(cups_jobs)" == 0 && -z "$(lpstat -o 2>/dev/null)" ]] || fail "something was printed: $(lpstat -W all -o)"
[[ -z "$(cups_new_pdfs)" ]] || fail "a PDF was written: $(cups_new_pdfs)"
[[ -z "$(windows_named "Capsmith & NT")" ]] || fail "a failure message was shown"

# The next ordinary copy (text and picture) replaces it and is taken as usual: the picture
# is the first of the run (number 1) and one print job.
convert -size 80x60 xc:teal "$E2E_WORK/plain.png"
clip_set "after the secret"
wait_until 5 file_is "$TXT" $'before the secret\r\nafter the secret\r\n' || fail "the text after the secret was not captured"
wait_until 5 process_gone "$OWNER_PID" || fail "the secret's owner still holds the clipboard"
wait_clip_taken 5 || fail "the text after the secret was left on the clipboard"
clip_set_file "$E2E_WORK/plain.png" image/png
wait_until 10 bmp_is "$PROGRAM_DIR/screen1.BMP" 80 60 || fail "the picture after the secret was not saved as number 1"
printed() { (($(cups_jobs) >= 1)); }
wait_until 30 printed || fail "the picture after the secret was not printed"
wait_clip_taken 5 || fail "the picture after the secret was left on the clipboard"
[[ "$(convert "$PROGRAM_DIR/screen1.BMP" -format '%[pixel:p{0,0}]' info:)" == "srgb(0,128,128)" ]] ||
  fail "screen1.BMP is not the teal picture"
if password_on_disk; then fail "the password reached a file"; fi
program_running || fail "the program ended"
note "ok"
