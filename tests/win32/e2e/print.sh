#!/usr/bin/env bash
# Printing on a real CUPS PDF printer (cups-pdf) through Wine's spooler: the picture is
# printed as one page of one job, the print surface is hidden again and the clipboard
# emptied; with "Both Print + Save" it is saved first, then printed.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_begin
start_printer
APPW=$(winpath "$APP")
# A picture that no other print job looks like: yellow on blue, in the ratio 96:104.
CLIP=$(bmp_file clip.bmp 200x100 '#3366CC' -fill '#FFCC00' -draw 'rectangle 20,20 179,79')

# page_of_job N: waits (90 s) for the Nth job and its complete PDF, moved into the work
# folder; prints its path.
page_of_job() {
  local job
  cups_wait_jobs "$1" 90 || return 1
  job=$(cups_job_ids | sed -n "$1p")
  cups_page "$job" "$CAPSMITH_WORK" 90
}
named_after_job() { [[ -n $1 && ${1##*/} == Capsmith-job_* ]]; }

start_program
check "Option1 (Print to a printer) is chosen" equals 1 "$(drv checked "$MAIN_CLASS" "$TITLE" startfrm.Option1)"
check "the picture is taken" drv put-dib "$CLIP"
pdf=$(page_of_job 1)
check "a PDF page named after the job appears" named_after_job "$pdf"
if [[ -n $pdf ]]; then
  mv "$pdf" "$CAPSMITH_WORK/printed.pdf"
  pdf=$CAPSMITH_WORK/printed.pdf
  check "one page" equals 1 "$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')"
  pdftoppm -png -r 72 -singlefile "$pdf" "$CAPSMITH_WORK/printed"
  yellow=$(colour_pixels "$CAPSMITH_WORK/printed.png" '#FFCC00')
  blue=$(colour_pixels "$CAPSMITH_WORK/printed.png" '#3366CC')
  note "printed page: $yellow yellow and $blue blue pixels"
  check "the page shows the picture (yellow and blue in the picture's proportion)" \
    test $((yellow > 100 && blue > 100 && yellow * 100 / blue > 70 && yellow * 100 / blue < 130)) -eq 1
  # The picture lies at the surface's top left corner (left 30 twips).
  bbox=$(convert "$CAPSMITH_WORK/printed.png" -alpha off -fuzz 12% -fill black -opaque '#FFCC00' \
    -fill white +opaque black -format '%@' info:)
  note "yellow area on the page: $bbox"
  IFS='x+' read -r bw bh bx by <<<"$bbox"
  check "in the top left part of the page" test $((bx < 100 && by < 100)) -eq 1
fi
check "the print surface is hidden again" drv wait-window --gone --timeout 10 "$PRINT_CLASS" " "
check "the clipboard is empty" clipboard_empty
check "no file was saved with Print to a printer" absent "$APP/screen1.BMP"
check "nothing was said" no_message_box 0.5
check "one job" equals 1 "$(cups_jobs)"

check "choose Both Print + Save" drv click "$MAIN_CLASS" "$TITLE" startfrm.Option3
sleep 0.3
check "the picture is taken again" drv put-dib "$CLIP"
check "saved as number 1" same_pixels "$CLIP" "$APP/screen1.BMP"
pdf=$(page_of_job 2)
check "and printed" test -n "$pdf"
[[ -n $pdf ]] && mv "$pdf" "$CAPSMITH_WORK/printed-both.pdf"
check "one more job" equals 2 "$(cups_jobs)"
check "capturing goes on" drv put-text 'after printing'
check "text captured" file_is "$APP/screen.TXT" $'after printing\r\n'
