#!/usr/bin/env bash
# The program run by root, with its files in a folder another user may write (root's,
# sticky, like /tmp), and that user's links planted under the names it writes: a text
# file linked to a root-only file (mode 600), one linked to nothing, a picture linked to a
# 1-byte root file, a defaults file linked to a root-only one. None is followed: the text
# and the picture go through the usual recovery (no overwrite question about the picture,
# whose link names a file of 1 byte), the defaults are neither read nor written through
# the link, no file is made where a link to nothing points, and the files the links name
# stay byte for byte as they were.
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
command -v setpriv >/dev/null && [[ $(id -u) == 0 ]] || { echo "SKIP: needs root and setpriv"; exit 77; }

PRIVATE=$E2E_WORK/private  # root's own, out of the other user's reach
MINE=$E2E_WORK/mine        # where root chooses to put the captures in the end
mkdir -p "$PRIVATE" "$MINE"
chmod 0700 "$PRIVATE"
chmod 0711 "$E2E_WORK"
printf 'root only\n' >"$PRIVATE/secret.txt"
printf 'root settings\r\n' >"$PRIVATE/secret.ini"
printf 'x' >"$PRIVATE/one.bin"
chmod 0600 "$PRIVATE"/*
cp -p "$PRIVATE"/* "$E2E_WORK/"
convert -size 40x30 gradient:navy-gold PNG24:"$E2E_WORK/picture.png"

# plant TARGET NAME: the other user's link NAME in the program's folder.
plant() { setpriv --reuid=65534 --regid=65534 --clear-groups ln -s "$1" "$PROGRAM_DIR/$2" || fail "cannot plant $2"; }

# The program's folder, root's and writable by anyone (sticky).
shared_program_dir() {
  make_program_dir
  chmod 1777 "$PROGRAM_DIR"
}

unchanged() {
  local f
  for f in secret.txt secret.ini one.bin; do
    cmp -s "$PRIVATE/$f" "$E2E_WORK/$f" || fail "$f, which a link named, changed: $(show_bytes "$PRIVATE/$f")"
    [[ "$(stat -c %a "$PRIVATE/$f")" == 600 ]] || fail "$f's mode changed"
  done
}

still_links() {
  local name
  for name in "$@"; do [[ -L "$PROGRAM_DIR/$name" ]] || fail "$name is no longer the other user's link"; done
}

# recovery PATH: the failure message comes first, with no question before it, then the
# change command's information and its Save dialog, given PATH.
recovery() {
  local failure
  failure=$(wait_window "Capsmith & NT" 10) || fail "no failure message"
  info_shown && fail "a question or information came before the failure message: $(xdotool getwindowname "$(info_message | head -n1)")"
  keys_to "$failure" Return
  wait_until 5 window_gone "$failure" || fail "the failure message did not close"
  answer_info
  save_as "$1"
}

note "--- the text file and the pictures"
shared_program_dir
printf '%s\r\n%s\r\n' "$PROGRAM_DIR/screen" "$PROGRAM_DIR/screen.TXT" >"$PROGRAM_DIR/xcapt32.ini"
plant "$PRIVATE/secret.txt" screen.TXT
plant "$PRIVATE/planted.txt" other.TXT  # names nothing: root would make it
plant "$PRIVATE/one.bin" screen1.BMP
start_program
clip_set "for root's eyes only"
recovery "$PROGRAM_DIR/other.TXT"  # the link to nothing, chosen in the dialog
recovery "$MINE/texts.txt"         # the kept text is tried there at once, and refused
wait_until 5 file_is "$MINE/texts.txt" $'for root\'s eyes only\r\n' || fail "the text did not land in the file chosen: $(show_bytes "$MINE/texts.txt")"
[[ ! -e "$PRIVATE/planted.txt" ]] || fail "a file was made where the link to nothing points"
unchanged

choose_option 2
wait_until 5 option_chosen 2 || fail "'Save to a file' was not chosen"
clip_set_file "$E2E_WORK/picture.png" image/png
recovery "$MINE/shot.bmp"  # no question: the linked file is not taken for screen1.BMP
wait_until 10 same_pixels "$E2E_WORK/picture.png" "$MINE/shot1.BMP" || fail "the picture did not reach the base chosen: $(ls -A "$MINE")"
[[ -z "$(windows_named "Capsmith & NT")$(info_message)" ]] || fail "a further message came"
unchanged
still_links screen.TXT other.TXT screen1.BMP
quit_program

note "--- the defaults file"
shared_program_dir
plant "$PRIVATE/secret.ini" xcapt32.ini
start_program
sleep 0.5
[[ -z "$(windows_named "Capsmith & NT")$(info_message)" ]] || fail "a message was shown at start-up"
# Not read through the link: the built-in values are used.
clip_set "on the built-in values"
wait_until 5 file_is "$PROGRAM_DIR/screen.TXT" $'on the built-in values\r\n' ||
  fail "no capture into the built-in text file: $(ls -la "$PROGRAM_DIR")"
# The change command can neither read it (opening, two values) nor write it (opening, two
# lines) through the link: each step says so.
keys_to "$MAIN_WIN" alt+u
sleep 0.3
xdotool key --delay 40 Return # the first item: Change .TXT Default Name and Directory
MESSAGES=0
answer_messages_until 10 info_shown || fail "no information message"
((MESSAGES == 3)) || fail "$MESSAGES messages while reading the defaults, not 3"
answer_info
save_as "$MINE/chosen.txt"
MESSAGES=0
answer_messages_until 10 eval '((MESSAGES >= 3))' || fail "only $MESSAGES messages while writing the defaults"
sleep 0.5
[[ -z "$(windows_named "Capsmith & NT")$(info_message)" ]] || fail "more messages than the steps"
unchanged
still_links xcapt32.ini
clip_set "into the file chosen"
wait_until 5 file_is "$MINE/chosen.txt" $'into the file chosen\r\n' || fail "the new text file chosen was not used"
quit_program
note "ok"
