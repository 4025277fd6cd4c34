#!/usr/bin/env bash
# No printer at all: the picture is shown on the full-screen print surface, nothing is
# printed and no message shown; the status box says it was not printed and why, and the
# picture stays on the clipboard for pasting, not tried again while it stays. The
# watchdog hides the surface and restarts capturing within 10 seconds.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_begin
export CUPS_SERVER=$CAPSMITH_WORK/no-cups-here.sock  # no CUPS, so Wine has no printer
CLIP=$(bmp_file clip.bmp 120x80 '#3366CC')

# The clipboard offers a picture (CF_DIB, 8); asked again while another program has it open.
offers_picture() {
  local formats
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    formats=$(drv clipboard)
    [[ $formats == busy ]] || break
    sleep 0.2
  done
  grep -qx '#8' <<<"$formats" || { note "  the clipboard holds: $(tr '\n' ' ' <<<"$formats")"; return 1; }
}

start_program
check "the picture is put" drv put-dib --no-wait "$CLIP"
put_at=$SECONDS
check "the print surface comes up" drv wait-window --timeout 5 "$PRINT_CLASS" " "
info=$(drv window-info "$PRINT_CLASS" " ")
check "the print surface is shown" equals 1 "$(sed -n 's/^visible=//p' <<<"$info")"
check "over the whole screen" equals "0,0,1024,768" "$(sed -n 's/^rect=//p' <<<"$info")"
style=$(sed -n 's/^style=//p' <<<"$info") exstyle=$(sed -n 's/^exstyle=//p' <<<"$info")
check "borderless (a popup without caption)" equals 80000000 "$(printf '%08x' $((style & 0x80c40000)))"
check "a tool window, so not in the taskbar" test $((exstyle & 0x80)) -eq 128
sleep 0.3  # painted before the picture is taken
screenshot "$(x_window "$PRINT_CLASS" " ")" print-surface || true
check "no message about the printer" no_message_box 2
text5=$(main_text Text5)
check "Text5 says it was not printed, and why" contains "Not printed: " "$text5"
check "with the system's reason after it" test ${#text5} -gt 14
check "the picture stays on the clipboard" offers_picture
check "the watchdog hides the surface" drv wait-window --gone --timeout 14 "$PRINT_CLASS" " "
note "surface hidden $((SECONDS - put_at)) s after the copy"
check "within about 10 seconds" test $((SECONDS - put_at)) -le 12
check "not tried again while it stays" no_window "$PRINT_CLASS" " " 2
check "still on the clipboard after the watchdog" offers_picture
check "capturing goes on" drv put-text 'after the watchdog'
check "text captured" file_is "$APP/screen.TXT" $'after the watchdog\r\n'
