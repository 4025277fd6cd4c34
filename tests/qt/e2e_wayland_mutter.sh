#!/usr/bin/env bash
# The program on GNOME's compositor (mutter, nested, with XWayland), started as a desktop
# session starts it. mutter offers no data-control, so the program watches the X11
# selection that mutter's bridge keeps in step with the Wayland one; emptying owns it with
# no formats, which the bridge passes on as an empty clipboard: wl-paste finds nothing.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
wayland_begin "$0" "$@"
mutter_start
make_program_dir
TXT=$PROGRAM_DIR/screen.TXT

# mutter passes the X11 selection the program owns with no formats on a moment later.
EMPTY_WITHIN=2

wl_copy "copied before the program started"
x11_offers_text() { as_user timeout 2 xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -q UTF8_STRING; }
wait_until 5 x11_offers_text || fail "wl-copy's copy did not reach XWayland"
wl_start_program
wl_copy_taken 5 || fail "the selection held at start was not emptied"
wait_until 2 wl_selection_empty || fail "wl-paste finds something after start-up: $(wl_paste_types)"

copy_and_expect "first text" "first"
copy_and_expect "A" "A"
# Copied again at once it would look like a clipboard keeper putting it back (and be left
# there, as on sway); a second later it is a copy taken off the clipboard, not appended.
sleep 1.2
wl_copy "A"
wl_copy_taken 2 || fail "the same text copied again was left on the selection"
copy_and_expect "B" "B after A, A"
copy_and_expect "A" "A after B"
native_window
sleep 0.5
copy_and_expect "while a native window is up" "native window"
window_geometry "$MAIN_WIN"
click_in "$MAIN_WIN" $((WW / 2)) $((WH - 17))
# Copied once mutter has minimised the window (it answers for the selection late while it
# is still at it, and an owner that misses its time is not asked again for that copy).
iconic() { as_user xprop -id "$MAIN_WIN" WM_STATE 2>/dev/null | grep -q 'Iconic'; }
wait_until 5 iconic || fail "Activate did not minimise the window"
copy_and_expect $'after Activate\nin two lines' "minimised"
if grep -q 'before the program started' "$TXT"; then fail "the selection held at start was captured"; fi

# A picture from a native program, saved with the same pixels; nothing left behind.
xdotool windowactivate --sync "$MAIN_WIN" >/dev/null 2>&1 || true
choose_option 2
sleep 0.3
copy_png_and_expect_bmp
sleep 1
[[ ! -e "$PROGRAM_DIR/screen2.BMP" ]] || fail "the picture was saved twice"
file_is "$TXT" "$EXPECTED" || fail "a text was appended twice: $(show_bytes "$TXT")"

# A copy marked as secret (by an X11 owner) is left alone.
tool=$(user_tool capsmith_clip_owner)
OWNER_LOG=$E2E_WORK/owner.log
spawn_as_user "$OWNER_LOG" "$tool" secret "hunter2"
wait_until 5 grep -q '^ready$' "$OWNER_LOG" || fail "the secret owner did not start: $(cat "$OWNER_LOG")"
sleep 1
grep -q hunter2 "$TXT" && fail "the secret was written to the text file"
! grep -q '^cleared$' "$OWNER_LOG" || fail "the secret's owner lost the selection"
note "ok"
