#!/bin/sh
# Usage: dll_imports_test.sh OBJDUMP DLL
# The DLL is self-contained: every DLL it imports is one of Windows' own, and
# it exports exactly the four COM entry points, undecorated.
objdump=$1
dll=$2
system="advapi32.dll comctl32.dll dsound.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll user32.dll version.dll winmm.dll"
status=0
imports=$("$objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$imports" ] || { echo "no imports read from $dll"; exit 1; }
for name in $imports; do
  case " $system " in
    *" $name "*) echo "imports $name" ;;
    *) echo "imports $name: not a system DLL"; status=1 ;;
  esac
done
exports=$("$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
echo "exports $exports"
[ "$exports" = "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer " ] || {
  echo "the exports are not the four undecorated COM entry points"; status=1; }
exit $status
