#!/usr/bin/env bash
# A text the text file cannot take (the program's folder on a full disk) and the recovery
# answered OK, OK, Cancel: from that moment the text is kept in a file of the user's data
# folder, and it stays on the clipboard; E&xit says where it is kept, and after the end it
# is still on the clipboard and in that file; the next start writes it to the text file
# before a newer copy and removes the keeping file. The same when SIGTERM ends the program;
# when the X server goes away (the session's end), standard error names the file.
source "$(dirname "$0")/lib.sh"
private_mounts "$0" "$@"
e2e_begin "$@"
mounts_begin

kept=$XDG_DATA_HOME/capsmith/xcapt32.kept.txt
PROGRAM_DIR=$E2E_WORK/full
PROGRAM_NAME=xcapt32
mount_tmpfs "$PROGRAM_DIR" 16m
cp "$XCAPT32" "$PROGRAM_DIR/xcapt32"
TEXT_FILE=$PROGRAM_DIR/screen.TXT
printf '%s\r\n%s\r\n' "$PROGRAM_DIR/screen" "$TEXT_FILE" >"$PROGRAM_DIR/xcapt32.ini"
fill_disk "$PROGRAM_DIR"

# keeps TEXT: the keeping file holds TEXT as one of its texts.
keeps() { [[ -f $kept ]] && grep -qxF "$1"$'\r' "$kept"; }
log_says() { grep -qF "$1" "$E2E_PROGRAM_LOG"; }
pasted() { [[ "$(timeout 5 xclip -selection clipboard -o 2>/dev/null)" == "$1" ]]; }

# refuse TEXT: TEXT is copied into the text file TEXT_FILE; the text recovery is answered OK, OK, Cancel.
refuse() {
  clip_set "$1"
  answer_untitled
  answer_info
  local dialog
  dialog=$(wait_window "Save As" 10) || fail "no Save dialog"
  keys_to "$dialog" Escape
  wait_until 5 window_gone "$dialog" || fail "the Save dialog did not close on Escape"
  # On disk from this moment: a crash now would lose nothing.
  wait_until 5 keeps "$1" || fail "the refused text is not in $kept: $(show_bytes "$kept")"
  log_says "a text could not be written to $TEXT_FILE" || fail "standard error does not say it"
  log_says "is kept in $kept" || fail "standard error does not name $kept"
  sleep 1 # five ticks: none may empty it
  process_gone "$CLIP_PID" && fail "the clipboard was emptied of a text no file holds"
  pasted "$1" || fail "the refused text is not on the clipboard"
  [[ ! -s $TEXT_FILE ]] || fail "the full disk's text file holds: $(show_bytes "$TEXT_FILE")"
}

# --- E&xit.
start_program
refuse "kept through E&xit"
keys_to "$MAIN_WIN" alt+x
wait_until 10 info_shown || fail "E&xit said nothing of the kept text"
id=$(info_message | head -n1)
screenshot "$id" text_kept_at_exit
keys_to "$id" Return
wait_program_exit 10 || fail "E&xit did not end the program"
log_says "1 captured text not written to $PROGRAM_DIR/screen.TXT is kept in $kept" ||
  fail "standard error did not name $kept at the end"
keeps "kept through E&xit" || fail "the keeping file lost the text at the end"
pasted "kept through E&xit" || fail "the text is not on the clipboard after the end"

# The next start, with room on the disk: the kept text first, then a newer copy.
rm "$PROGRAM_DIR/filler"
start_program
wait_until 5 file_is "$PROGRAM_DIR/screen.TXT" $'kept through E&xit\r\n' ||
  fail "the next start did not write the kept text: $(show_bytes "$PROGRAM_DIR/screen.TXT")"
[[ ! -e $kept ]] || fail "the keeping file is still there"
log_says "1 captured text that an earlier run could not write is kept in $kept" || fail "the start did not say so"
clip_set "newer"
wait_until 5 file_is "$PROGRAM_DIR/screen.TXT" $'kept through E&xit\r\nnewer\r\n' ||
  fail "the newer copy did not follow: $(show_bytes "$PROGRAM_DIR/screen.TXT")"
quit_program

# --- SIGTERM, into a new text file (an append to the old one would fit in its last page).
TEXT_FILE=$PROGRAM_DIR/second.TXT
printf '%s\r\n%s\r\n' "$PROGRAM_DIR/screen" "$TEXT_FILE" >"$PROGRAM_DIR/xcapt32.ini"
fill_disk "$PROGRAM_DIR"
start_program
refuse "kept through SIGTERM"
kill -TERM "$PROGRAM_PID"
wait_program_exit 5 || fail "SIGTERM did not end the program"
((EXIT_CODE == 143)) || fail "the program ended with $EXIT_CODE, not as SIGTERM ends it"
log_says "ended by SIGTERM: 1 captured text not written to $TEXT_FILE is kept in $kept" ||
  fail "standard error did not name $kept at SIGTERM"
keeps "kept through SIGTERM" || fail "the keeping file lost the text at SIGTERM"
pasted "kept through SIGTERM" || fail "the text is not on the clipboard after SIGTERM"
rm "$PROGRAM_DIR/filler"
start_program
wait_until 5 file_is "$TEXT_FILE" $'kept through SIGTERM\r\n' ||
  fail "the next start did not write the text kept at SIGTERM: $(show_bytes "$TEXT_FILE")"
[[ ! -e $kept ]] || fail "the keeping file is still there"
quit_program

# --- The X server ends.
TEXT_FILE=$PROGRAM_DIR/third.TXT
printf '%s\r\n%s\r\n' "$PROGRAM_DIR/screen" "$TEXT_FILE" >"$PROGRAM_DIR/xcapt32.ini"
fill_disk "$PROGRAM_DIR"
start_program
refuse "kept through the end of the display"
kill -TERM "$XVFB_PID"
wait_program_exit 5 || fail "the program did not end with its display"
log_says "1 captured text not written to $TEXT_FILE is kept in $kept" ||
  fail "standard error did not name $kept when the display ended"
keeps "kept through the end of the display" || fail "the keeping file lost the text"
note "ok"
