#!/bin/sh
# Creates the build tree's Wine prefix for the Windows tests, of the
# architecture WINEARCH names (wine-run.sh), with Wine's null display
# driver, so that tests can create windows and dialogs without an X server.
# A prefix of the build tree left from a run with another architecture (made
# before WINEARCH was given, once wine64 was installed) is made anew; one
# outside the build tree is never removed.
here=$(dirname "$0")
: "${WINEPREFIX:=$(pwd)/wineprefix}"
: "${WINEARCH:=win32}"
export WINEPREFIX WINEARCH
# A 64-bit prefix has a SysWOW64 folder, a 32-bit one none (its registry
# file may not be written yet while its wineserver runs).
arch=
if [ -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
  arch=win64
elif [ -d "$WINEPREFIX/drive_c/windows/system32" ]; then
  arch=win32
fi
if [ -n "$arch" ] && [ "$arch" != "$WINEARCH" ]; then
  case "$WINEPREFIX" in
    "$(pwd)"/*)
      echo "$WINEPREFIX is not a $WINEARCH prefix: making it anew"
      wineserver -k 2>/dev/null
      rm -rf -- "$WINEPREFIX" ;;
    *)
      echo "$WINEPREFIX is not a $WINEARCH prefix; remove it or choose another WINEPREFIX" >&2
      exit 1 ;;
  esac
fi
"$here/wine-run.sh" wineboot -i || exit 1
"$here/wine-run.sh" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
