#!/bin/sh
# Usage: property_page_test.sh WINE_RUN EXE OUTDIR
# Runs the property-page test program under an X server of its own (Xvfb)
# in the prefix $WINEPREFIX, set up for Wine's X11 driver with unmanaged
# windows (so that the test can close the frame), and takes the screenshots
# the program asks for: for each file NAME.request that it makes in OUTDIR
# (BRELLAN_PAGE_SHOTS), a screenshot of the screen, OUTDIR/NAME.png, then
# NAME.done. The program asks for property-page (the "Copyrights" page) and
# settings-page (the "Settings" page after its changes); both must exist.
set -u
run=$1
exe=$2
out=$3
mkdir -p "$out"
rm -f "$out"/*.request "$out"/*.done "$out"/*.png "$out/display"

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

"$run" wineboot -i || exit 1
"$run" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null
"$run" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f >/dev/null
"$run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null

BRELLAN_PAGE_SHOTS=Z:$out "$run" "$exe" &
app=$!
shoot() {
  for request in "$out"/*.request; do
    [ -e "$request" ] || continue
    name=$(basename "$request" .request)
    import -display "$DISPLAY" -window root "$out/$name.png" && echo "screenshot: $out/$name.png"
    rm -f "$request"
    touch "$out/$name.done"
  done
}
while kill -0 "$app" 2>/dev/null; do
  shoot
  sleep 0.1
done
wait "$app"
status=$?
for name in property-page settings-page; do
  [ -s "$out/$name.png" ] || { echo "no screenshot $name.png"; status=1; }
done
exit $status
