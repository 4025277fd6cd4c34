#!/usr/bin/env bash
# What xcapt32.exe asks of Windows, read from its PE headers: a 32-bit GUI program for
# subsystem 4.0 (Windows 95, NT 4.0) importing only system DLLs, and none of the newer
# functions the program loads at run time instead.   check-pe.sh OBJDUMP xcapt32.exe
set -uo pipefail
objdump=$1 exe=$2
headers=$("$objdump" -p "$exe") || { echo "cannot read $exe" >&2; exit 1; }
failures=0
expect() {  # expect DESCRIPTION PATTERN
  if grep -Eq "$2" <<<"$headers"; then echo "ok: $1"; else echo "NOT OK: $1"; failures=$((failures + 1)); fi
}
expect "PE32 (32-bit)" '^Magic[[:space:]]+010b'
expect "Windows GUI subsystem" '^Subsystem[[:space:]]+00000002'
expect "subsystem version 4.0" '^MajorSubsystemVersion[[:space:]]+4$'
expect "subsystem version 4.0" '^MinorSubsystemVersion[[:space:]]+0$'

dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'a-z' 'A-Z' | sort -u | tr '\n' ' ')
echo "imports from: $dlls"
for dll in $dlls; do
  case $dll in
    KERNEL32.DLL | USER32.DLL | GDI32.DLL | COMDLG32.DLL | MSVCRT.DLL | WINSPOOL.DRV | SHELL32.DLL) ;;
    *) echo "NOT OK: imports $dll, which is not a system DLL of Windows 95 / NT 4.0"; failures=$((failures + 1)) ;;
  esac
done
# Newer than Windows 95 / NT 4.0: found with GetProcAddress, never imported.
for fn in GetClipboardSequenceNumber AddClipboardFormatListener RemoveClipboardFormatListener GetDefaultPrinterA GetFileAttributesExA \
  GetFileSizeEx SetFilePointerEx MoveFileExA ReplaceFileA; do
  if grep -Eq "[[:space:]]$fn\$" <<<"$headers"; then
    echo "NOT OK: imports $fn statically"
    failures=$((failures + 1))
  fi
done
((failures == 0)) && echo "all PE checks passed"
exit $((failures > 0))
