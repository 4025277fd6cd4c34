#!/usr/bin/env bash
# A text copied in Unicode: a text file that is not UTF-8 gets the ANSI bytes as ever when
# the text converts exactly, and the ANSI form when it does not, the status box naming the
# characters replaced and how to keep them; a text file begun as UTF-8 (the byte-order
# mark Notepad writes) gets the text in UTF-8. File bytes compared; the Western code page.
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_begin
APPW=$(winpath "$APP")
printf '%s\r\n%s\r\n' "$APPW\\screen" "$APPW\\ansi.txt" >"$APP/xcapt32.ini"
printf 'old\r\n' >"$APP/ansi.txt"
printf '\xef\xbb\xbfnotes\r\n' >"$APP/utf8.txt"

hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
LOSSY="héllo ✓ 日本"
EXACT="café €5"
NOTE=" (3 characters the system's code page lacks replaced: U+2713 U+65E5 U+672C; to keep them, use a text file begun as UTF-8, as Notepad saves it)"

start_program
check "a text the code page lacks characters of is taken" drv put-unicode "$(hex "$LOSSY")"
check "into an ANSI file in its ANSI form" file_is "$APP/ansi.txt" $'old\r\nh\xe9llo ? ??\r\n'
check "the status box names what was replaced" equals "Append $APPW\\ansi.txt$NOTE" "$(main_text Text3)"
check "a text that converts exactly is taken" drv put-unicode "$(hex "$EXACT")"
check "as the ANSI bytes it always was" file_is "$APP/ansi.txt" $'old\r\nh\xe9llo ? ??\r\ncaf\xe9 \x805\r\n'
check "with nothing more said" equals "Append $APPW\\ansi.txt" "$(main_text Text3)"

check "Change .TXT Default" drv menu ctdd
answer "$TITLE" 1 >/dev/null
check "to a text file begun as UTF-8" drv file-dialog "Save As" "$APPW\\utf8.txt"
sleep 0.5
check "the same text again is taken" drv put-unicode "$(hex "$LOSSY")"
check "in UTF-8, after the mark and what was there" file_is "$APP/utf8.txt" $'\xef\xbb\xbfnotes\r\n'"$LOSSY"$'\r\n'
check "nothing replaced" equals "Append $APPW\\utf8.txt" "$(main_text Text3)"
check "the exact one too, in UTF-8" drv put-unicode "$(hex "$EXACT")"
check "so the file stays UTF-8" file_is "$APP/utf8.txt" $'\xef\xbb\xbfnotes\r\n'"$LOSSY"$'\r\n'"$EXACT"$'\r\n'
check "an ANSI owner's text" drv put-text 'plain ASCII'
check "is the same in UTF-8" file_is "$APP/utf8.txt" $'\xef\xbb\xbfnotes\r\n'"$LOSSY"$'\r\n'"$EXACT"$'\r\nplain ASCII\r\n'
check "the ANSI file is as it was" file_is "$APP/ansi.txt" $'old\r\nh\xe9llo ? ??\r\ncaf\xe9 \x805\r\n'
