#!/usr/bin/env bash
# A picture that cannot be printed under "Print to a printer" is neither printed nor
# saved: it stays on the clipboard, pasteable byte for byte; the status box Text5 says
# "Not printed: " and why; the surface and the watchdog are as ever, and the picture is
# not tried again while it stays. With no default printer, and with a job that cannot be
# spooled (the temporary folder the print goes through is not there).
# ctest-timeout: 90
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

surface_hidden() { [[ -z "$(windows_named ' ')" ]]; }
convert -size 320x240 xc:'#ff00ff' -fill '#00ffff' -draw 'rectangle 160,120 319,239' PNG24:"$E2E_WORK/picture.png"

# not_printed WHY: the picture copied cannot be printed, for the reason WHY.
not_printed() {
  local why=$1 surface
  make_program_dir
  start_program
  clip_set_file "$E2E_WORK/picture.png" image/png
  surface=$(wait_window ' ' 10) || fail "the print surface did not come up"
  wait_until 15 surface_hidden || fail "the watchdog did not hide the surface"
  status_is 5 "Not printed: $why" || fail "Text5 says '$STATUS'"
  process_gone "$CLIP_PID" && fail "the picture was emptied from the clipboard"
  timeout 5 xclip -selection clipboard -o -t image/png >"$E2E_WORK/pasted.png" ||
    fail "the picture cannot be pasted"
  cmp -s "$E2E_WORK/pasted.png" "$E2E_WORK/picture.png" || fail "the picture pasted is not the one copied"
  # Not tried again while it stays: no surface, and the status box keeps what it said.
  sleep 1.5
  surface_hidden || fail "the surface came up again for the same picture"
  [[ -z "$(ls "$PROGRAM_DIR"/*.BMP 2>/dev/null)" ]] || fail "a picture was saved: $(ls "$PROGRAM_DIR")"
  [[ -z "$(windows_named 'Capsmith & NT')$(info_message)" ]] || fail "a message was shown"
  quit_program
}

# --- No print server at all: no default printer.
CUPS_SERVER=$E2E_WORK/no-scheduler/cups.sock not_printed "Printer error: no default printer is installed"

# --- A default printer, but the job cannot be made: no job reaches the scheduler.
start_printer
TMPDIR=$E2E_WORK/no-such-folder not_printed "Printer error: the print job could not be started"
[[ -z "$(cups_job_ids)" ]] || fail "a job reached the scheduler: $(cups_job_ids | tr '\n' ' ')"
note "ok"
