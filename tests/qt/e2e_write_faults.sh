#!/usr/bin/env bash
# A write whose data reached the disk is done, whatever fails after it. Under the fault
# layer of tests/qt/faults (preloaded into the program): a close() that fails after the
# text was written and synced leaves the text in the file once, with no failure message
# and no Save dialog, the status box saying what failed; the folder's fsync failing after
# a picture was renamed into place leaves it saved once as shot1.BMP, with no failure
# message and no second copy as shot2.BMP.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

LAYER=$(dirname "$XCAPT32")/libcapsmith_fault_layer.so
[[ -f "$LAYER" ]] || fail "no $LAYER: build the target capsmith_fault_layer"
CAPS=$E2E_WORK/caps
mkdir -p "$CAPS"

# start_with_fault KIND:N:PATH: a program whose Nth call of KIND on PATH (or under it) fails.
start_with_fault() {
  make_program_dir
  printf '%s\r\n%s\r\n' "$CAPS/shot" "$CAPS/notes.TXT" >"$PROGRAM_DIR/xcapt32.ini"
  program_wrapper with-fault "exec env LD_PRELOAD=$LAYER CAPSMITH_FAULT=$1 ./$PROGRAM_NAME"
  start_program
}

# Nothing but the main window: no failure message, no Save dialog.
no_failure_shown() {
  sleep 0.6  # three ticks: a message or a second copy would be there by now
  [[ -z "$(windows_named "Capsmith & NT")$(windows_named "Save As")$(info_message)" ]]
}

fault_came() { grep -q "fault layer: $1 on $2 failed" "$E2E_PROGRAM_LOG"; }

note "--- close() fails after the text is on disk"
start_with_fault "close:1:$CAPS/notes.TXT"
clip_set "written once"
wait_until 5 file_is "$CAPS/notes.TXT" $'written once\r\n' || fail "the text is not in the file: $(show_bytes "$CAPS/notes.TXT")"
wait_clip_taken 5 || fail "the text was left on the clipboard"
fault_came close "$CAPS/notes.TXT" || fail "the fault layer did not fail the close"
no_failure_shown || fail "a failure message or the Save dialog came for a text on disk"
file_is "$CAPS/notes.TXT" $'written once\r\n' || fail "the text was written again: $(show_bytes "$CAPS/notes.TXT")"
status_is 3 "Append $CAPS/notes.TXT (written; closing the file failed: Input/output error)" ||
  fail "the status box says: $STATUS"
clip_set "and the next"
wait_until 5 file_is "$CAPS/notes.TXT" $'written once\r\nand the next\r\n' ||
  fail "the next text did not follow once: $(show_bytes "$CAPS/notes.TXT")"
status_is 3 "Append $CAPS/notes.TXT" || fail "the status box says: $STATUS"
quit_program

note "--- the folder's fsync fails after the picture is in place"
convert -size 48x32 gradient:teal-orange PNG24:"$E2E_WORK/picture.png"
start_with_fault "fsync:1:$CAPS"
choose_option 2
wait_until 5 option_chosen 2 || fail "'Save to a file' was not chosen"
clip_set_file "$E2E_WORK/picture.png" image/png
wait_until 10 same_pixels "$E2E_WORK/picture.png" "$CAPS/shot1.BMP" || fail "shot1.BMP does not hold the picture: $(ls -A "$CAPS")"
wait_clip_taken 5 || fail "the picture was left on the clipboard"
fault_came fsync "$CAPS" || fail "the fault layer did not fail the folder's fsync"
no_failure_shown || fail "a failure message or the Save dialog came for a picture in place"
[[ ! -e "$CAPS/shot2.BMP" ]] || fail "the picture was saved again as shot2.BMP"
[[ "$(ls -A "$CAPS" | sort | tr '\n' ' ')" == "notes.TXT shot1.BMP " ]] || fail "the folder holds: $(ls -A "$CAPS")"
status_is 5 "Saved: $CAPS/shot1.BMP (written; syncing its folder failed: Input/output error)" ||
  fail "the status box says: $STATUS"
quit_program
note "ok"
