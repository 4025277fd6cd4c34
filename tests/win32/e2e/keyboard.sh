#!/usr/bin/env bash
# The keyboard, with real key presses on the suite's own display: Tab and Shift+Tab go
# through the controls in the form's order (into the options at the chosen one), the
# arrow keys move within the options and choose, a status box still takes typing and
# Enter, the menus open by their mnemonics, Enter, Esc and Space close the About box,
# Space presses "Activate".
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_setup
app_start

focus() { drv focus | sed -n 's/^focus=//p'; }
foreground() { drv focus | sed -n 's/^foreground=//p'; }
# press KEY EXPECTED-FOCUS...: after each key press, the focus is where the table says.
press() {
  local key expected got
  for step in "$@"; do
    key=${step%%=*} expected=startfrm.${step#*=}
    xdotool key "$key"
    got=$(focus)
    [[ $got == "$expected" ]] || { capsmith_log "  after $key: focus on $got, expected $expected"; return 1; }
  done
}

check "the main window has the keyboard" equals "$MAIN_CLASS" "$(foreground)"
check "the focus starts on the chosen option" equals startfrm.Option1 "$(focus)"
check "Tab goes through the controls in the form's order and round" \
  press Tab=Text4 Tab=Text3 Tab=Text5 Tab=ready Tab=Option1
check "Shift+Tab goes back" press shift+Tab=ready shift+Tab=Text5 shift+Tab=Text3
check "Tab leaves a status box without typing into it" equals "" "$(main_text Text3)$(main_text Text5)"
check "typing into a status box" xdotool type ab
check "  where Enter starts a new line" xdotool key Return
xdotool type c
check "  takes the text" equals "$(printf 'ab\nc')" "$(main_text Text3)"

check "back to the options" press shift+Tab=Text4 shift+Tab=Option1
check "the arrow keys move within the options and round" press Down=Option2 Down=Option3 Down=Option1 Up=Option3
check "and choose the option they land on" equals 1 "$(drv checked "$MAIN_CLASS" "$TITLE" startfrm.Option3)"
check "one option only" equals 00 "$(drv checked "$MAIN_CLASS" "$TITLE" startfrm.Option1)$(drv checked "$MAIN_CLASS" "$TITLE" startfrm.Option2)"
check "Tab into the options lands on the chosen one" press Tab=Text4 shift+Tab=Option3

# The About box opened from the keyboard, and closed by each of its keys.
for key in Return Escape space; do
  check "Alt+H, A opens the About box" xdotool key alt+h a
  check "  it appears" drv wait-window --timeout 5 "$ABOUT_CLASS" About
  check "  with the keyboard on OK" equals AboutBox.Cmd_OK "$(focus)"
  check "  $key" xdotool key "$key"
  check "  closes it" drv wait-window --gone --timeout 5 "$ABOUT_CLASS" About
  check "  the main window has the keyboard again, where it was" equals startfrm.Option3 "$(focus)"
done

check "Space presses the focused button" press shift+Tab=ready
xdotool key space
iconic() { [[ $(info_field iconic "$MAIN_CLASS" "$TITLE") == 1 ]]; }
deadline=$((SECONDS + 5))
until iconic || ((SECONDS > deadline)); do sleep 0.1; done
check "\"Activate\" minimises the window" iconic
