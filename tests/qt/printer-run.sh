#!/usr/bin/env bash
# Runs a test program of the Linux program's printing on an X server and a CUPS scheduler
# with a PDF printer of its own (tests/lib/xvfb.sh, tests/lib/cups.sh):
#   printer-run.sh TEST_PROGRAM [gtest options]
# Skipped (77) where CUPS, cups-pdf or poppler is not installed.
set -uo pipefail
lib=$(dirname "$0")/../lib
source "$lib/e2e.sh"
source "$lib/xvfb.sh"
source "$lib/cups.sh"
for tool in Xvfb cupsd lpadmin lpstat pdfinfo pdftoppm; do
  command -v "$tool" >/dev/null 2>&1 || [[ -x /usr/sbin/$tool ]] || { echo "SKIP: $tool is not installed"; exit 77; }
done
[[ -x /usr/lib/cups/backend/cups-pdf ]] || { echo "SKIP: cups-pdf is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/capsmith-printer.XXXXXX")
trap 'cups_stop; xvfb_stop; rm -rf "$work"' EXIT
xvfb_start "$work" 640x480x24 || fail "no X server"
cups_start "$work/cups" >"$work/cups.log" 2>&1 || fail "the CUPS scheduler did not start: $(cat "$work/cups.log")"
export CAPSMITH_PDF_DIR=$CUPS_PDF_DIR CAPSMITH_FIRST_JOB=$CUPS_FIRST_JOB
"$@"
