#!/usr/bin/env bash
# Help where there is no WinHelp: on Windows 7 (version 6, as on every later Windows), and
# on an older one whose winhlp32.exe is gone, F1 and "Contents" open xcapt32.html beside
# the program with the shell, which starts the browser; WinHelp is not called. A missing
# page is reported by the help, and the program goes on.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_setup
PAGEW="$(winpath "$APP")\\xcapt32.html"
[[ -f $APP/xcapt32.html ]] || capsmith_fail "no xcapt32.html beside the program (the help build is missing)"

# The browser of this prefix writes down what it was asked to open, a line each time.
OPENED=$CAPSMITH_WORK/opened.txt
reg_set 'HKCR\.html' "" CapsmithTestPage
reg_set 'HKCR\CapsmithTestPage\shell\open\command' "" \
  "\"$(winpath "$CAPSMITH_DRIVER")\" record-open \"$(winpath "$OPENED")\" \"%1\""
opened() { [[ -f $OPENED ]] && tr -d '\r' <"$OPENED"; }
wait_opened() {  # wait_opened LINES: that many pages opened, each the program's page
  local deadline=$((SECONDS + 10)) expected
  while (($(opened | wc -l) < $1 && SECONDS < deadline)); do sleep 0.1; done
  expected=$(for ((i = 0; i < $1; i++)); do printf '%s\n' "$PAGEW"; done)
  equals "$expected" "$(opened)"
}
help_calls() { grep -c "cmd=" "$CAPSMITH_WORK/app.log"; }
start_traced() {  # the help engine's trace shows any WinHelp call
  export WINEDEBUG=-all,+winhelp
  app_start
  export WINEDEBUG=-all
}

windows_version win7
start_traced
check "F1 typed on the keyboard" xdotool key F1
check "opens xcapt32.html beside the program" wait_opened 1
check "Contents" drv menu mhelp
check "opens it again" wait_opened 2
check "without calling WinHelp" equals 0 "$(help_calls)"
check "and without a message" no_message_box 1

mv "$APP/xcapt32.html" "$APP/moved.html"
check "F1 with the page gone" drv key-f1
reply=$(answer Help 1)
check "says which file cannot be opened" contains "The help file $PAGEW cannot be opened" "$reply"
check "opens nothing" wait_opened 2
check "the program goes on" drv put-text 'after the help'
check "text captured" file_is "$APP/screen.TXT" 'after the help\r\n'
mv "$APP/moved.html" "$APP/xcapt32.html"
check "E&xit" drv menu mnuexit
check "ends it" app_wait_exit 5

# Windows XP without its winhlp32.exe.
windows_version winxp
mv "$WINEPREFIX/drive_c/windows/winhlp32.exe" "$WINEPREFIX/drive_c/windows/winhlp32.gone"
start_traced
check "F1 where winhlp32.exe is gone" xdotool key F1
check "opens the page too" wait_opened 3
check "without calling WinHelp" equals 0 "$(help_calls)"
