#!/usr/bin/env bash
# ctest-timeout: 300
# A soak run through the real program with "Both Print + Save" chosen and a private PDF
# printer as the default: 300 distinct texts copied 250 ms apart, and after every 20th
# text a picture (15 pictures, 315 copies in all). The text file then holds exactly those
# texts, once each and in order; the 15 bitmaps are all there, valid, each the picture
# of its number; the printer got one job per picture; and the program's memory at the end
# is within 8 MB of what it was after the first 50 texts.
#
# Each copy waits until the program has taken the one before it. The watcher polls the
# clipboard, and while it prints a picture it looks at nothing: a copy made in that time
# replaces the one before it on the clipboard, and the one before is never seen (a limit
# of capturing by polling, not a fault). Waiting measures the program, not that race.
source "$(dirname "$0")/lib.sh"
private_mounts --optional "$0" "$@" # for a PDF directory of its own
e2e_begin "$@"

TEXTS=300
EVERY=20
PICTURES=$((TEXTS / EVERY))

start_printer
make_program_dir
TXT=$PROGRAM_DIR/screen.TXT
start_program
choose_option 3
wait_until 5 option_chosen 3 || fail "'Both Print + Save' was not chosen"

# The pictures: one size (so that the picture held at the end weighs what the one held
# after 50 copies did), a colour each.
colours=()
for ((p = 1; p <= PICTURES; p++)); do
  colours[p]="srgb($((p * 16)),$((255 - p * 16)),$((p * 8)))"
  convert -size 320x240 "xc:${colours[p]}" "$E2E_WORK/picture$p.png"
done

: >"$E2E_WORK/expected.txt"
copies=0
# Each copy starts at least 250 ms after the one before it.
pace() {
  local wait=$((NEXT_AT - $(date +%s%N)))
  ((wait > 0)) && sleep "$(printf '0.%09d' "$wait")"
  NEXT_AT=$(($(date +%s%N) + 250000000))
}
NEXT_AT=0
started=$(date +%s)
for ((i = 1; i <= TEXTS; i++)); do
  text="soak text $i of $TEXTS, $RANDOM$RANDOM"
  pace
  clip_set "$text"
  printf '%s\r\n' "$text" >>"$E2E_WORK/expected.txt"
  copies=$((copies + 1))
  wait_clip_taken 15 || fail "copy $copies (text $i) was not taken within 15 s"
  if ((i % EVERY == 0)); then
    pace
    clip_set_file "$E2E_WORK/picture$((i / EVERY)).png" image/png
    copies=$((copies + 1))
    wait_clip_taken 15 || fail "copy $copies (picture $((i / EVERY))) was not taken within 15 s"
  fi
  if ((i == 50)); then
    wait_until 10 cmp -s "$TXT" "$E2E_WORK/expected.txt" || fail "the first 50 texts did not arrive"
    sleep 1
    rss50=$(program_rss_kb)
  fi
done
wait_until 15 cmp -s "$TXT" "$E2E_WORK/expected.txt" ||
  fail "the text file does not hold the $TEXTS texts once each in order: $(diff <(tr -d '\r' <"$TXT") <(tr -d '\r' <"$E2E_WORK/expected.txt") | head -n 10)"
note "$copies copies in $(($(date +%s) - started)) s"

for ((p = 1; p <= PICTURES; p++)); do
  bmp=$PROGRAM_DIR/screen$p.BMP
  wait_until 10 bmp_is "$bmp" 320 240 || fail "screen$p.BMP is missing or not a 320 x 240 bitmap"
  [[ "$(convert "$bmp" -format '%[pixel:p{0,0}]' info:)" == "$(convert "$E2E_WORK/picture$p.png" -format '%[pixel:p{0,0}]' info:)" ]] ||
    fail "screen$p.BMP is not picture $p"
done
[[ ! -e "$PROGRAM_DIR/screen$((PICTURES + 1)).BMP" ]] || fail "more than $PICTURES bitmaps were saved"

all_printed() { (($(cups_jobs) >= PICTURES)); }
wait_until 60 all_printed || fail "$(cups_jobs) print jobs completed, not $PICTURES: $(lpstat -W all -o)"
jobs=$(cups_jobs)
[[ -z "$(lpstat -o 2>/dev/null)" ]] || fail "print jobs are left unfinished: $(lpstat -o)"
cups_wait_pdf "$PICTURES" 30 || fail "only $(cups_new_pdfs | wc -l) PDFs of $PICTURES were written"
pdfs=$(cups_new_pdfs | wc -l)

sleep 2
rss_end=$(program_rss_kb)
note "soak: $copies copies ($TEXTS texts, $PICTURES pictures), $(grep -c $'\r$' "$TXT") texts in the file," \
  "$(ls "$PROGRAM_DIR"/screen*.BMP | wc -l) bitmaps, $jobs print jobs, $pdfs PDFs;" \
  "VmRSS $rss50 kB after 50 texts, $rss_end kB at the end ($(((rss_end - rss50))) kB more)"
((jobs == PICTURES)) || fail "$jobs print jobs for $PICTURES pictures"
((pdfs == PICTURES)) || fail "$pdfs PDFs for $PICTURES pictures"
((rss_end - rss50 <= 8 * 1024)) || fail "the memory grew by $(((rss_end - rss50) / 1024)) MB after the first 50 texts"
[[ -z "$(windows_named "Capsmith & NT")" ]] || fail "a failure message was shown"
program_running || fail "the program ended"
note "ok"
