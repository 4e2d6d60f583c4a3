#!/bin/sh
# Usage: side_by_side_test.sh WINE_RUN DLL64 DLL32 DECODE64 DECODE32 SAMPLE FILTER_CLSID [CLSID...]
# The 64-bit and the 32-bit brellan_audio.ax in one 64-bit prefix
# ($WINEPREFIX), as on 64-bit Windows: each regsvr32 registers its own DLL's
# classes and filter in its own registry view, both can be registered at
# once, and unregistering one leaves the other whole (the filter's class,
# given first, and the other classes of the module). The settings are one
# set: what either build's brellan-decode.exe stores, and what the 32-bit
# filter creates when it starts, lies in the 64-bit view, and the 32-bit
# view holds no product key. DLLs and executables are Windows paths (Z:...);
# without the 32-bit build the test skips (exit 77), or fails when
# BRELLAN_REQUIRE_WIN32_BUILD is set, as in the test command.
set -u
run=$1 dll64=$2 dll32=$3 decode64=$4 decode32=$5 sample=$6 filter=$7
shift 6
classes=$*
unix32=$(echo "${dll32#Z:}" | tr '\\' '/')
if [ ! -f "$unix32" ]; then
  echo "no 32-bit build at $unix32 (cmake --preset win32 && cmake --build --preset win32)"
  [ -n "${BRELLAN_REQUIRE_WIN32_BUILD:-}" ] && exit 1
  exit 77
fi
regsvr64='C:\windows\system32\regsvr32.exe'
regsvr32='C:\windows\syswow64\regsvr32.exe'
category='{083863F1-70DE-11D0-BD40-00A0C911CE86}'
settings='HKLM\Software\Halvo\Brellan\2.5\AudioDecoder'
status=0

# The default string of a key in view 32 or 64, or nothing.
value() { "$run" reg query "$2" /ve /reg:"$1" 2>/dev/null | sed -n 's/^.*REG_SZ[[:space:]]*//p' | tr -d '\r'; }
named() { "$run" reg query "$2" /v "$3" /reg:"$1" 2>/dev/null | sed -n 's/^.*REG_[A-Z_]*[[:space:]]*//p' | tr -d '\r'; }
server() { value "$1" "HKLM\\Software\\Classes\\CLSID\\{$2}\\InprocServer32"; }
listed() { named "$1" "HKLM\\Software\\Classes\\CLSID\\$category\\Instance\\{$filter}" FriendlyName; }
check() {  # WHAT WANT GOT
  if [ "$2" = "$3" ]; then printf 'ok: %s: "%s"\n' "$1" "$3"; else printf 'FAILED: %s: "%s", expected "%s"\n' "$1" "$3" "$2"; status=1; fi
}
lower() { tr 'A-Z/' 'a-z\\'; }
# The state of one view: every class served by DLL (or by nothing) and the
# filter listed in the DirectShow category (or not).
expect_view() {  # VIEW DLL-or-empty
  want=$(printf '%s' "$2" | lower)
  for class in $classes; do
    check "$1-bit view: server of {$class}" "$want" "$(server "$1" "$class" | lower)"
  done
  name=
  [ -n "$2" ] && name="Halvo MPEG Non-Pro Audio Decoder"
  check "$1-bit view: filter in the DirectShow category" "$name" "$(listed "$1")"
}
register() { "$run" "$1" /s $2 || { echo "FAILED: $1 $2 exited $?"; status=1; }; }

echo "== both registered"
register "$regsvr64" "$dll64"
register "$regsvr32" "$dll32"
expect_view 64 "$dll64"
expect_view 32 "$dll32"
echo "== the 32-bit DLL unregistered"
register "$regsvr32" "/u $dll32"
expect_view 64 "$dll64"
expect_view 32 ""
echo "== the 32-bit DLL registered again, the 64-bit one unregistered"
register "$regsvr32" "$dll32"
register "$regsvr64" "/u $dll64"
expect_view 64 ""
expect_view 32 "$dll32"
register "$regsvr32" "/u $dll32"
expect_view 32 ""

echo "== one set of settings"
"$run" reg delete 'HKLM\Software\Halvo' /f /reg:64 >/dev/null 2>&1
"$run" reg delete 'HKLM\Software\Halvo' /f /reg:32 >/dev/null 2>&1
out=$(mktemp -d)
# The 32-bit filter, started by the 32-bit tool, writes every setting with
# its default.
"$run" "$decode32" "$sample" "Z:$out/32.raw" >/dev/null 2>&1 || { echo "FAILED: the 32-bit brellan-decode.exe"; status=1; }
[ -s "$out/32.raw" ] || { echo "FAILED: the 32-bit run wrote no output"; status=1; }
check "64-bit view after the 32-bit filter ran: CompressionMode" 0x3 "$(named 64 "$settings" CompressionMode)"
check "64-bit view after the 32-bit filter ran: SPDIFoutOnly" 0x0 "$(named 64 "$settings" SPDIFoutOnly)"
"$run" "$decode32" config CompressionMode=2 >/dev/null || status=1
check "64-bit view after the 32-bit tool stored CompressionMode=2" 0x2 "$(named 64 "$settings" CompressionMode)"
check "the 64-bit tool reads it" CompressionMode=2 "$("$run" "$decode64" config | tr -d '\r' | grep '^CompressionMode=')"
"$run" "$decode64" config CompressionMode=1 >/dev/null || status=1
check "the 32-bit tool reads what the 64-bit one stored" CompressionMode=1 \
  "$("$run" "$decode32" config | tr -d '\r' | grep '^CompressionMode=')"
# Nothing of the product in the 32-bit view.
if "$run" reg query 'HKLM\Software\Halvo' /reg:32 >/dev/null 2>&1; then
  echo "FAILED: the 32-bit view holds HKLM\\Software\\Halvo"; status=1
else
  echo "ok: the 32-bit view holds no HKLM\\Software\\Halvo"
fi
"$run" reg delete 'HKLM\Software\Halvo' /f /reg:64 >/dev/null 2>&1
rm -rf "$out"
exit $status
