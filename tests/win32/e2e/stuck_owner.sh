#!/usr/bin/env bash
# Clipboard owners whose thread is stuck for 6 s: one that promised a text (delayed
# rendering) and renders it only then, one whose unknown content cannot be emptied until
# it takes the news. Neither holds up the window for longer than the program's 2 s wait (a
# menu command posted meanwhile shows its box within 3.5 s); the promised text is captured
# once the owner has answered, the unknown content emptied; and E&xit ends the program at
# once while a stuck owner still keeps the clipboard locked for the program's read.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_setup
HANG=6

# The program's call waits for the owner: the system keeps the clipboard open for it.
# (Asked without opening the clipboard: Wine's own clipboard bridge waits up to 5 s
# whenever a program opens it while an owner is stuck.)
clipboard_held() {
  local deadline=$((SECONDS + 10))
  until [[ $(drv clipboard-holder) == "$MAIN_CLASS" ]]; do
    ((SECONDS < deadline)) || { capsmith_log "  the clipboard was never held"; return 1; }
    sleep 0.05
  done
}

# about_within SECONDS: "About..." posted now shows its box within that time; the box is
# closed again whenever it comes.
about_within() {
  local start ok=0
  start=$(date +%s%N)
  drv menu mnuabout || return 1
  drv wait-window --timeout "$1" "$ABOUT_CLASS" About >/dev/null || ok=1
  capsmith_log "  the About box came after $((($(date +%s%N) - start) / 1000000)) ms"
  if drv wait-window --timeout 15 "$ABOUT_CLASS" About >/dev/null; then
    drv click "$ABOUT_CLASS" About AboutBox.Cmd_OK
    drv wait-window --gone --timeout 5 "$ABOUT_CLASS" About >/dev/null
  fi
  return $ok
}

# Wine's own clipboard bridge can stay stuck for some seconds after a stuck owner
# (whoever opens the clipboard meanwhile waits): lets it settle.
bridge_settled() {
  local deadline=$((SECONDS + 15)) start
  while ((SECONDS < deadline)); do
    start=$(date +%s%N)
    drv clipboard >/dev/null
    (($(date +%s%N) - start < 1000000000)) && return 0
  done
  return 1
}

app_start
drv_bg put-delayed 'rendered at last' --hang "$HANG" --timeout 15
check "the program asks the stuck owner to render its promised text" clipboard_held
check "a menu command posted meanwhile is answered within 3.5 s" about_within 3.5
check "the text is taken once the owner has answered" bg_status
check "and appended once" file_is "$APP/screen.TXT" 'rendered at last\r\n'

# (Wine gives up on news of an empty that is not taken in time: the owner may never hear it.)
drv_bg put-other --hang "$HANG" --timeout 1
check "the program empties the unknown content of a stuck owner" clipboard_held
check "a menu command posted meanwhile is answered within 3.5 s" about_within 3.5
bg_status
check "the content is emptied once the owner is no longer stuck" drv clipboard
check "Wine's clipboard bridge settles" bridge_settled

drv_bg put-delayed 'never rendered' --hang "$HANG" --timeout 1
check "another stuck owner" clipboard_held
check "E&xit" drv menu mnuexit
check "ends the program within 4 s" app_wait_exit 4
bg_status
check "nothing more was appended" file_is "$APP/screen.TXT" 'rendered at last\r\n'
