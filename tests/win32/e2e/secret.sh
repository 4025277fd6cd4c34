#!/usr/bin/env bash
# Secrets: a text whose owner marks it as not for clipboard monitors ("Exclude...",
# "Clipboard Viewer Ignore") or not for histories ("CanIncludeInClipboardHistory" = 0) is
# never written and stays on the clipboard for pasting; the next normal copy is taken as
# usual, and a text its owner allows into histories (= 1) is taken like any other.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_begin

# in_no_file TEXT: no file the program can write holds the text.
in_no_file() {
  local hits
  hits=$(grep -rlF -- "$1" "$APP" 2>/dev/null)
  [[ -z $hits ]] && return 0
  note "  found in: $hits"
  return 1
}

start_program
expected=""
for mark in exclude viewer-ignore history=0; do
  secret="pw-${mark%%=*}-Zq7x"
  drv put-marked --timeout 2 "$secret" "$mark"
  status=$?
  check "a password marked $mark is left alone for 2 s (10 ticks)" equals 3 "$status"
  check "and is still on the clipboard for pasting" equals "$secret" "$(drv text)"
  check "and in no file" in_no_file "$secret"
  check "the next normal copy after it is taken" drv put-text "after $mark"
  expected+="after $mark"$'\r\n'
  check "and appended alone" file_is "$APP/screen.TXT" "$expected"
done

check "a text allowed into histories (DWORD 1) is taken" drv put-marked "allowed into history" history=1
expected+=$'allowed into history\r\n'
check "and appended" file_is "$APP/screen.TXT" "$expected"
check "the clipboard is empty afterwards" clipboard_empty
check "no password reached any file" in_no_file "pw-"
check "E&xit" drv menu mnuexit
check "ends the program" wait_program_exit 5
