#!/usr/bin/env bash
# Help and About: on a Windows that has WinHelp (XP), F1 in the main window (seen before
# its focused control) and "Contents" call WinHelp with the keyword look-up on
# xcapt32.hlp beside the program; F1 in the About box does not. The About box: table size, no control menu, labels from the
# program's identity, one box however often asked for, not modal, closed by OK.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_setup
APPW=$(winpath "$APP")
HELPW="$APPW\\xcapt32.hlp"
[[ -f $APP/xcapt32.hlp ]] || capsmith_fail "no xcapt32.hlp beside the program (the help build is missing)"

windows_version winxp
# Wine's help engine shows nothing for a keyword look-up (HELP_KEY); its trace shows
# what it was asked: "Got[size]: cmd=257 ... fn=FILE".
export WINEDEBUG=-all,+winhelp
app_start
export WINEDEBUG=-all
help_calls() { grep -F "fn=\"${HELPW//\\/\\\\}\"" "$CAPSMITH_WORK/app.log" | grep -c "cmd=257 "; }
wait_help_calls() {  # wait_help_calls N
  local deadline=$((SECONDS + 20))
  while (($(help_calls) < $1 && SECONDS < deadline)); do sleep 0.2; done
  equals "$1" "$(help_calls)"
}

check "F1 typed on the keyboard" xdotool key F1
check "asks the help engine for the keyword look-up in xcapt32.hlp" wait_help_calls 1
check "F1 sent to the status box Text3" drv key-f1 "$MAIN_CLASS" "$TITLE" startfrm.Text3
check "is seen by the main window first" wait_help_calls 2
check "Contents" drv menu mhelp
check "asks again" wait_help_calls 3
check "the help engine shows no error about the file" no_message_box 1

check "About..." drv menu mnuabout
check "the About box appears" drv wait-window "$ABOUT_CLASS" About
info=$(drv window-info "$ABOUT_CLASS" About)
style=$(sed -n 's/^style=//p' <<<"$info")
check "a caption but no control menu" equals 00c00000 "$(printf '%08x' $((style & 0x00ce0000)))"
check "the client area is the form's 6945 x 4335 twips at 96 dpi" equals "463,289" "$(sed -n 's/^client=//p' <<<"$info")"
IFS=, read -r l t r b <<<"$(sed -n 's/^rect=//p' <<<"$info")"
check "centred" test $(((2 * l + r - l - 1024) ** 2 <= 4 && (2 * t + b - t - 768) ** 2 <= 4)) -eq 1
check "the title label shows AppTitle" equals "$TITLE" "$(drv control-text "$ABOUT_CLASS" About AboutBox.Lbl_RevoVevad)"
check "the version label shows AppVersion" equals "Ver 6.10" "$(drv control-text "$ABOUT_CLASS" About AboutBox.Lbl_Version)"
check "the maker's address is filled in" test -n "$(drv control-text "$ABOUT_CLASS" About AboutBox.Lbl_Info)"
screenshot about "$ABOUT_CLASS" About || check "screenshot of the About box" false

# A window of its own, as the main window is, but out of the taskbar.
check "the About box is not in the taskbar" equals 0 "$(info_field taskbar "$ABOUT_CLASS" About)"
check "  and not owned by the main window" test "$(info_field owner "$ABOUT_CLASS" About)" != "$MAIN_CLASS"
check "the main window is in the taskbar" equals 1 "$(info_field taskbar "$MAIN_CLASS" "$TITLE")"
check "Activate" drv click "$MAIN_CLASS" "$TITLE" startfrm.ready
iconic() { [[ $(info_field iconic "$MAIN_CLASS" "$TITLE") == 1 ]]; }
deadline=$((SECONDS + 5))
until iconic || ((SECONDS > deadline)); do sleep 0.1; done
check "minimises the main window" iconic
check "  and leaves the About box shown" equals "1 0" \
  "$(info_field visible "$ABOUT_CLASS" About) $(info_field iconic "$ABOUT_CLASS" About)"
check "the main window restored and brought forward" drv activate "$MAIN_CLASS" "$TITLE"
z_order() { drv z-order "$MAIN_CLASS" "$ABOUT_CLASS" | tr '\n' ' '; }
check "  lies over the About box" equals "$MAIN_CLASS $ABOUT_CLASS " "$(z_order)"

check "About... again" drv menu mnuabout
sleep 0.5
check "brings the same box forward, no second one" equals 1 "$(drv count-windows "$ABOUT_CLASS" About)"
check "  over the main window" equals "$ABOUT_CLASS $MAIN_CLASS " "$(z_order)"
check "F1 in the About box" drv key-f1 "$ABOUT_CLASS" About AboutBox.Cmd_OK
sleep 1
check "does not call the help" equals 3 "$(help_calls)"
check "capturing goes on while the box is open" drv put-text 'about open'
check "text captured" file_is "$APP/screen.TXT" 'about open\r\n'
check "OK" drv click "$ABOUT_CLASS" About AboutBox.Cmd_OK
check "closes the About box" drv wait-window --gone --timeout 5 "$ABOUT_CLASS" About
check "About... after OK" drv menu mnuabout
check "opens it anew" drv wait-window "$ABOUT_CLASS" About

# The help file itself opens in Wine's help engine (asked for its contents).
wine winhlp32.exe "$HELPW" >>"$CAPSMITH_WORK/winhlp32.log" 2>&1 </dev/null &
check "xcapt32.hlp opens in winhlp32" drv wait-window --timeout 20 MS_WINHELP "*"
check "without an error box" no_message_box 1
screenshot help MS_WINHELP "*" || true
