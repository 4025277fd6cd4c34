#!/usr/bin/env bash
# Printing on a real CUPS scheduler of the test's own with a cups-pdf printer: with "Print
# to a printer" (chosen at start) every picture copied is one job of one page showing the
# whole full-screen print surface with the picture at its top left, and nothing is saved;
# text is appended to the text file, never printed. "Both Print + Save" saves first, then
# prints. Without a default printer (none made default, or no scheduler at all) nothing
# is printed and no message shown: the picture stays on the clipboard, the surface stays
# up, the watcher is off until the watchdog hides it, capturing then goes on by itself,
# and the status box says why the picture was not printed.
# ctest-timeout: 150
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

job_count() { cups_job_ids | wc -l; }

# page_shows PDF MAIN OTHER WIDTH: one page, rendered at 50 dots to the inch, on which a
# picture WIDTH pixels wide (three quarters MAIN, its bottom right quarter OTHER) lies at
# the top left, taking the share of the page's width that it takes of the screen's: the
# whole 1280-pixel-wide surface is on the page, fitted to its width.
page_shows() {
  local pdf=$1 main=$2 other=$3 width=$4 png=${1%.pdf} pages main_part other_part box
  pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
  [[ "$pages" == 1 ]] || { echo "$pages pages"; return 1; }
  pdftoppm -png -r 50 -singlefile "$pdf" "$png" || { echo "pdftoppm failed"; return 1; }
  png=$png.png
  main_part=$(convert "$png" -alpha off -fuzz 10% -fill black +opaque "$main" -fill white -opaque "$main" \
    -colorspace Gray -format '%[fx:mean]' info:)
  other_part=$(convert "$png" -alpha off -fuzz 10% -fill black +opaque "$other" -fill white -opaque "$other" \
    -colorspace Gray -format '%[fx:mean]' info:)
  # The bounding box of everything that is not paper white: the picture.
  box=$(convert "$png" -alpha off -fuzz 10% -fill black +opaque white -format '%@ %w %h' info:)
  note "page $(basename "$png"): $main covers $main_part, $other $other_part; picture at $box"
  local bw bh bx by pw ph
  read -r bw bh bx by pw ph < <(sed 's/[x+]/ /g' <<<"$box")
  awk -v m="$main_part" -v o="$other_part" -v bw="$bw" -v bh="$bh" -v bx="$bx" -v by="$by" \
    -v pw="$pw" -v ph="$ph" -v w="$width" 'BEGIN {
      share = (bw / pw) / (w / 1280)
      exit !(m > 0.02 && o > 0.005 && m / o > 2.4 && m / o < 3.6 &&
             bx < 0.05 * pw && by < 0.05 * ph && share > 0.85 && share < 1.02 &&
             bh / bw > 0.70 && bh / bw < 0.80)
    }' || { echo "not the picture: $main $main_part, $other $other_part, box $box"; return 1; }
}

# The surface: the window titled " ".
surface_shown() { [[ -n "$(windows_named ' ')" ]]; }
surface_hidden() { ! surface_shown; }
visible_windows() { xdotool search --onlyvisible --pid "$PROGRAM_PID" 2>/dev/null | sort -u | tr '\n' ' '; }

W=$E2E_WORK
# 4:3 pictures, a quarter of each in a second colour, in colours that stay apart on paper.
convert -size 640x480 xc:'#ff00ff' -fill '#00ffff' -draw 'rectangle 320,240 639,479' PNG24:"$W/magenta.png"
convert -size 320x240 xc:'#ff8000' -fill '#0000ff' -draw 'rectangle 160,120 319,239' PNG24:"$W/orange.png"
convert -size 480x360 xc:'#00c000' -fill '#ff0000' -draw 'rectangle 240,180 479,359' PNG24:"$W/green.png"

# --- The default printer: one job per picture, none for text.
start_printer
make_program_dir
start_program
wait_until 5 option_chosen 1 || fail "\"Print to a printer\" is not chosen at start"

clip_set_file "$W/magenta.png" image/png
cups_wait_jobs 1 20 || fail "the picture gave no print job"
wait_until 15 surface_hidden || fail "the print surface stayed up after printing"
wait_clip_taken 5 || fail "the printed picture was left on the clipboard"
wait_until 5 clipboard_empty || fail "the clipboard still offers: $(clipboard_targets)"
first=$(cups_job_ids | sed -n 1p)
pdf=$(cups_page "$first" "$E2E_WORK") || fail "no PDF of job $first in $CUPS_PDF_DIR"
page_shows "$pdf" '#ff00ff' '#00ffff' 640 || fail "the page of job $first does not show the picture"

clip_set_file "$W/orange.png" image/png
cups_wait_jobs 2 20 || fail "the second picture gave no second job"
wait_until 15 surface_hidden || fail "the print surface stayed up after the second print"
second=$(cups_job_ids | sed -n 2p)
pdf=$(cups_page "$second" "$E2E_WORK") || fail "no PDF of job $second"
page_shows "$pdf" '#ff8000' '#0000ff' 320 || fail "the page of job $second does not show the second picture"

# Text goes to the text file, whatever the option; it is never printed.
clip_set "text with Print to a printer"
wait_until 5 file_is "$PROGRAM_DIR/screen.TXT" $'text with Print to a printer\r\n' ||
  fail "the text was not appended: $(show_bytes "$PROGRAM_DIR/screen.TXT")"
sleep 1.5  # a job for the text would have been received by now
(($(job_count) == 2)) || fail "$(job_count) jobs after two pictures and a text: $(cups_job_ids | tr '\n' ' ')"
[[ -z "$(ls "$PROGRAM_DIR"/*.BMP 2>/dev/null)" ]] || fail "\"Print to a printer\" saved a file: $(ls "$PROGRAM_DIR")"

# "Both Print + Save": the save stage's question holds the tick, so while it is open
# nothing is printed yet; after Yes the file is written, then printed.
choose_option 3
wait_until 5 option_chosen 3 || fail "clicking \"Both Print + Save\" did not choose it"
printf 'old file 1' >"$PROGRAM_DIR/screen1.BMP"
clip_set_file "$W/green.png" image/png
question=$(wait_window "Capsmith and NT" 10 "$MAIN_WIN") || fail "no question about the existing screen1.BMP"
sleep 0.5  # a print started before the save stage would be seen by now
(($(job_count) == 2)) || fail "printed before the save stage's question was answered"
surface_hidden || fail "the print surface is up while the save stage asks"
keys_to "$question" y
wait_until 10 same_pixels "$W/green.png" "$PROGRAM_DIR/screen1.BMP" || fail "Both did not save screen1.BMP"
cups_wait_jobs 3 20 || fail "Both saved but did not print"
wait_until 15 surface_hidden || fail "the print surface stayed up after Both"
pdf=$(cups_page "$(cups_job_ids | sed -n 3p)" "$E2E_WORK") || fail "no PDF of the third job"
page_shows "$pdf" '#00c000' '#ff0000' 480 || fail "the page of Both does not show the picture"

clip_set_file "$W/magenta.png" image/png
wait_until 10 same_pixels "$W/magenta.png" "$PROGRAM_DIR/screen2.BMP" || fail "Both did not save screen2.BMP"
cups_wait_jobs 4 20 || fail "the second picture with Both was not printed"
pdf=$(cups_page "$(cups_job_ids | sed -n 4p)" "$E2E_WORK") || fail "no PDF of the fourth job"
page_shows "$pdf" '#ff00ff' '#00ffff' 640 || fail "the page of the second Both does not show the picture"
wait_clip_taken 5 || fail "the picture was left on the clipboard with Both"
sleep 1  # an extra job would have been received by now
(($(job_count) == 4)) || fail "$(job_count) jobs for four pictures"
expected="screen.TXT screen1.BMP screen2.BMP xcapt32 xcapt32.ini"
[[ "$(cd "$PROGRAM_DIR" && ls -A | sort | tr '\n' ' ')" == "$expected " ]] ||
  fail "the program directory holds: $(ls -A "$PROGRAM_DIR")"
keys_to "$MAIN_WIN" alt+x
wait_program_exit 5 || fail "E&xit did not end the program"
cups_stop

# pixel X Y: the colour of the screen taken last, RRGGBB.
pixel() { convert "$E2E_WORK/surface.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }

# stall_and_recover TEXT: a picture that cannot be printed: no job, no message; the
# surface stays up with the picture at 30 twips (2 pixels) from the left, top 0, the
# watcher off (a text copied meanwhile waits), until the watchdog hides it; the text
# is then captured.
stall_and_recover() {
  local text=$1 surface shot=$E2E_WORK/surface.png
  clip_set_file "$W/magenta.png" image/png
  surface=$(wait_window ' ' 10) || fail "the print surface did not come up"
  sleep 0.5  # painted
  import -window root "$shot" || fail "cannot take the screen"
  window_geometry "$surface"
  ((WX == 0 && WY == 0 && WW == 1280 && WH == 1024)) || fail "the surface is ${WW}x${WH} at $WX,$WY, not the screen"
  [[ "$(pixel 2 0)" == FF00FF && "$(pixel 641 479)" == 00FFFF && "$(pixel 2 479)" == FF00FF ]] ||
    fail "the picture is not at 2,0 on the surface: $(pixel 2 0) $(pixel 641 479) $(pixel 2 479)"
  [[ "$(pixel 1 0)" != FF00FF && "$(pixel 642 0)" != FF00FF && "$(pixel 2 480)" != FF00FF ]] ||
    fail "the picture is not 640x480 at 2,0 on the surface"
  if [[ -n "$SCREENSHOT_DIR" && -z "${SURFACE_SHOT_TAKEN:-}" ]]; then
    mkdir -p "$SCREENSHOT_DIR" && cp "$shot" "$SCREENSHOT_DIR/print_surface.png"
    note "screenshot $SCREENSHOT_DIR/print_surface.png"
    SURFACE_SHOT_TAKEN=1
  fi
  # Printed nowhere and saved nowhere: it stays on the clipboard.
  sleep 0.5
  process_gone "$CLIP_PID" && fail "the picture that could not be printed was emptied from the clipboard"
  clip_set "$text"
  sleep 1
  local captured=no
  [[ -e "$PROGRAM_DIR/screen.TXT" ]] && captured=yes
  if surface_shown; then
    [[ $captured == no ]] || fail "a text was captured while the surface was up: the watcher was not off"
    [[ "$(visible_windows)" == "$(printf '%s\n' "$MAIN_WIN" "$surface" | sort -u | tr '\n' ' ')" ]] ||
      fail "other windows are shown: $(visible_windows)"
  else
    note "the surface was gone within a second: the stalled watcher was not looked at"
  fi
  wait_until 15 surface_hidden || fail "the watchdog did not hide the surface"
  wait_until 5 file_is "$PROGRAM_DIR/screen.TXT" "$text"$'\r\n' ||
    fail "capturing did not go on after the watchdog: $(show_bytes "$PROGRAM_DIR/screen.TXT")"
  wait_clip_taken 5 || fail "the text was left on the clipboard"
  [[ "$(visible_windows)" == "$MAIN_WIN " ]] || fail "windows other than the main window: $(visible_windows)"
  status_is 5 "Not printed: Printer error: no default printer is installed" || fail "Text5 says '$STATUS'"
}

# --- A scheduler whose one printer is not made the default.
start_printer --no-default
make_program_dir
start_program
stall_and_recover "after no default printer"
(($(job_count) == 0)) || fail "a job without a default printer: $(cups_job_ids | tr '\n' ' ')"
# The printer made the default: the next picture prints.
lpadmin -d PDF
clip_set_file "$W/orange.png" image/png
cups_wait_jobs 1 20 || fail "no job once the printer was made the default"
pdf=$(cups_page "$(cups_job_ids | sed -n 1p)" "$E2E_WORK") || fail "no PDF once the printer was made the default"
page_shows "$pdf" '#ff8000' '#0000ff' 320 || fail "the page after the printer was made the default"
wait_until 15 surface_hidden || fail "the print surface stayed up"
keys_to "$MAIN_WIN" alt+x
wait_program_exit 5 || fail "E&xit did not end the program"
cups_stop

# --- No scheduler at all: CUPS_SERVER names a socket nobody listens on.
export CUPS_SERVER=$E2E_WORK/no-scheduler/cups.sock
make_program_dir
start_program
stall_and_recover "after no scheduler"
program_running || fail "the program ended"
note "ok"
