#!/bin/sh
# Runs a Windows executable under Wine in a prefix private to the build tree,
# quietly and without the Mono/Gecko installers. The prefix is 32-bit unless
# WINEARCH says otherwise (the win64 build's tests set WINEARCH=win64): once
# wine64 is installed, Wine would make a new prefix 64-bit.
: "${WINEPREFIX:=$(pwd)/wineprefix}"
: "${WINEARCH:=win32}"
export WINEPREFIX WINEARCH
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# A 64-bit prefix's programs start through Wine's 64-bit loader itself, not
# through the 32-bit one handing them over (one test of a loaded run failed
# to start that way: "ShellExecuteEx failed: Internal error").
loader=wine
if [ "$WINEARCH" = win64 ] && [ -x /usr/lib/wine/wine64 ]; then loader=/usr/lib/wine/wine64; fi
exec "$loader" "$@"
