#!/bin/sh
# Usage: property_page_test.sh WINE_RUN EXE OUTDIR
# Runs the property-page test program under an X server of its own (Xvfb)
# in the prefix $WINEPREFIX, set up for Wine's X11 driver with unmanaged
# windows (so that the test can close the frame), and takes a screenshot of
# the screen while the frame shows the page: OUTDIR/property-page.png.
set -u
run=$1
exe=$2
out=$3
mkdir -p "$out"
rm -f "$out/page-shown" "$out/page-shot" "$out/property-page.png" "$out/display"

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$out/display" 2>"$out/xvfb.log" &
xvfb=$!
cleanup() {
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null
  kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT
i=0
while [ ! -s "$out/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$out/display" ] || { echo "Xvfb did not start"; cat "$out/xvfb.log"; exit 1; }
DISPLAY=:$(cat "$out/display")
export DISPLAY
echo "Xvfb on $DISPLAY"

"$(dirname "$run")/wine-prefix.sh" || exit 1
"$run" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null
"$run" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f >/dev/null
"$run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null

BRELLAN_PAGE_SHOWN=Z:$out/page-shown BRELLAN_PAGE_SHOT=Z:$out/page-shot "$run" "$exe" &
app=$!
i=0
while [ ! -e "$out/page-shown" ] && [ $i -lt 600 ] && kill -0 "$app" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
if [ -e "$out/page-shown" ]; then
  import -display "$DISPLAY" -window root "$out/property-page.png" && echo "screenshot: $out/property-page.png"
  touch "$out/page-shot"
fi
wait "$app"
status=$?
[ -s "$out/property-page.png" ] || { echo "no screenshot"; status=1; }
exit $status
