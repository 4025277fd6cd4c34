#!/usr/bin/env bash
# The three delete commands of the Utilities menu, each through its own Open dialog and
# question: Yes deletes the picked file (or the series 1 to 100 of the picked file's base)
# and nothing else, No deletes nothing, Cancel in the dialog deletes nothing and says
# nothing. The dialogs start at the defaults, and neither the defaults file nor the
# numbering of the captures changes.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

QUESTION_TITLE="Capsmith and NT"
program_windows() { xdotool search --onlyvisible --pid "$PROGRAM_PID" 2>/dev/null | sort -u | tr '\n' ' '; }

# A menu is a window of the program's that bypasses the window manager (override-redirect).
menu_shown() {
  local w
  for w in $(xdotool search --onlyvisible --classname "^$PROGRAM_NAME\$" 2>/dev/null); do
    [[ "$(xwininfo -id "$w" 2>/dev/null)" == *"Override Redirect State: yes"* ]] && return 0
  done
  return 1
}

# Menu items by key: "&Delete  Single .&TXT File" is d, "Delete  Single .&BMP File" is b;
# "Delete All Files XXXX1.BMP to XXXX99.BMP" has no mnemonic and is the fourth item.
declare -A ITEM_KEYS=([text]="d" [bitmap]="b" [group]="Down Down Down Return")
declare -A DIALOG_TITLES=([text]="Delete Single .txt File" [bitmap]="Delete Single Bitmap File"
  [group]="Delete All Bitmap Files in The Group")

# open_dialog COMMAND: picks the command in the Utilities menu; DIALOG is its Open dialog.
open_dialog() {
  keys_to "$MAIN_WIN" alt+u
  wait_until 5 menu_shown || fail "the Utilities menu did not open"
  # shellcheck disable=SC2086 # the keys are words
  xdotool key --delay 40 ${ITEM_KEYS[$1]}
  DIALOG=$(wait_window "${DIALOG_TITLES[$1]}" 10) || fail "no dialog titled '${DIALOG_TITLES[$1]}'"
}

# pick PATH: types PATH into the dialog's file name box and opens it; an empty PATH takes
# the name the dialog starts with.
pick() {
  focus_window "$DIALOG"
  if [[ -n "$1" ]]; then
    xdotool key --delay 40 ctrl+a
    xdotool type --delay 15 "$1"
  fi
  xdotool key --delay 40 Return
  wait_until 10 window_gone "$DIALOG" || fail "the dialog did not take '$1'"
}

# answer KEY: waits for the question and answers it (y or n); QUESTION is its window.
answer() {
  QUESTION=$(wait_window "$QUESTION_TITLE" 10 "$MAIN_WIN") || fail "no question titled '$QUESTION_TITLE'"
  sleep 0.3  # painted before a picture is taken
  [[ -z "${2:-}" ]] || screenshot "$QUESTION" "$2"
  keys_to "$QUESTION" "$1"
  wait_until 5 window_gone "$QUESTION" || fail "the question did not close"
}

# After a command has ended: only the main window is shown (no question, no message).
only_main_window() {
  sleep 0.5  # a question or message would be up by now
  [[ "$(program_windows)" == "$MAIN_WIN " ]] || fail "windows other than the main window: $(program_windows)"
}

# expect_gone FILE...: exactly these files have gone since the listing BEFORE.
expect_gone() {
  local expected=" $BEFORE" f
  for f in "$@"; do expected=${expected/ $f / }; done
  [[ " $(listing)" == "$expected" ]] || fail "expected only '$*' to go; before: $BEFORE; now: $(listing)"
}

make_program_dir
start_program
ini_before=$(md5sum <"$PROGRAM_DIR/xcapt32.ini")

# One capture first, so that the numbering of this run stands at 1.
choose_option 2
wait_until 5 option_chosen 2 || fail "clicking \"Save to a file\" did not choose it"
convert -size 20x10 xc:'#3060a0' PNG24:"$E2E_WORK/picture.png"
clip_set_file "$E2E_WORK/picture.png" image/png
wait_until 10 same_pixels "$E2E_WORK/picture.png" "$PROGRAM_DIR/screen1.BMP" || fail "the first capture was not saved"
wait_clip_taken 5 || fail "the picture was left on the clipboard"

cd "$PROGRAM_DIR"
printf 'captured\r\n' >screen.TXT
for f in other.txt keep.txt screen other.bmp screen101.BMP screen01.BMP screenshot.BMP shot5.BMP; do
  printf 'content of %s' "$f" >"$f"
done
for n in 2 7 10 12 50 99 100; do printf 'number %s' "$n" >"screen$n.BMP"; done
mkdir sub && printf 'elsewhere' >sub/screen3.BMP
cd - >/dev/null

# --- Each command: Cancel in the dialog, No, then Yes.
for command in text bitmap group; do
  BEFORE=$(listing)
  open_dialog "$command"
  keys_to "$DIALOG" Escape
  wait_until 5 window_gone "$DIALOG" || fail "Esc did not close the $command dialog"
  only_main_window
  expect_gone
done

BEFORE=$(listing)
open_dialog text
pick "$PROGRAM_DIR/other.txt"
answer n delete_text_question
only_main_window
expect_gone
open_dialog text
pick "$PROGRAM_DIR/other.txt"
answer y
only_main_window
expect_gone other.txt
# Started at the default text file: Return alone deletes it.
BEFORE=$(listing)
open_dialog text
pick ""
answer y
expect_gone screen.TXT

BEFORE=$(listing)
open_dialog bitmap
pick "$PROGRAM_DIR/screen7.BMP"
answer n
only_main_window
expect_gone
open_dialog bitmap
pick "$PROGRAM_DIR/screen7.BMP"
answer y
only_main_window
expect_gone screen7.BMP
# Started at the bitmap base, taken as it is (no extension added).
BEFORE=$(listing)
open_dialog bitmap
pick ""
answer y
expect_gone screen

# The group of screen12.BMP is screen1.BMP to screen100.BMP.
BEFORE=$(listing)
open_dialog group
pick "$PROGRAM_DIR/screen12.BMP"
answer n delete_group_question
only_main_window
expect_gone
open_dialog group
pick "$PROGRAM_DIR/screen12.BMP"
answer y
only_main_window
expect_gone screen1.BMP screen2.BMP screen10.BMP screen12.BMP screen50.BMP screen99.BMP screen100.BMP
[[ -f "$PROGRAM_DIR/sub/screen3.BMP" ]] || fail "a file of another directory was deleted"

[[ "$(md5sum <"$PROGRAM_DIR/xcapt32.ini")" == "$ini_before" ]] ||
  fail "the defaults file changed: $(show_bytes "$PROGRAM_DIR/xcapt32.ini")"
# The numbering goes on from 1: the next capture is number 2, not number 1 again.
convert -size 20x10 xc:'#a06030' PNG24:"$E2E_WORK/next.png"
clip_set_file "$E2E_WORK/next.png" image/png
wait_until 10 same_pixels "$E2E_WORK/next.png" "$PROGRAM_DIR/screen2.BMP" ||
  fail "the capture after the deletions is not screen2.BMP: $(listing)"
[[ ! -e "$PROGRAM_DIR/screen1.BMP" ]] || fail "the capture after the deletions restarted at 1"
program_running || fail "the program ended"
note "ok"
