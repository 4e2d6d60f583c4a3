#!/bin/sh
# Usage: registry_files_test.sh WINE_RUN DLL WORD...
# Registers and unregisters the DLL with regsvr32 in $WINEPREFIX, and reads
# the prefix's registry files once wineserver has written them and exited:
# after registration each WORD (names, file name, class identifiers) is in
# them; after unregistration none is.
set -u
run=$1
dll=$2
shift 2
hives="$WINEPREFIX/system.reg $WINEPREFIX/user.reg"

count() { grep -i -c -F -e "$1" $hives | awk -F: '{ n += $NF } END { print n + 0 }'; }
settle() { WINEPREFIX=$WINEPREFIX wineserver -w; }

"$run" regsvr32 /s "$dll" || { echo "regsvr32 failed"; exit 1; }
settle
status=0
for word in "$@"; do
  n=$(count "$word")
  echo "registered: $n lines with \"$word\""
  [ "$n" -gt 0 ] || status=1
done
"$run" regsvr32 /s /u "$dll" || { echo "regsvr32 /u failed"; exit 1; }
settle
for word in "$@"; do
  n=$(count "$word")
  echo "unregistered: $n lines with \"$word\""
  [ "$n" -eq 0 ] || { grep -i -n -F -e "$word" $hives; status=1; }
done
exit $status
