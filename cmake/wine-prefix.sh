#!/bin/sh
# Creates the build tree's Wine prefix for the win32 tests, with Wine's null
# display driver, so that tests can create windows and dialogs without an X
# server.
here=$(dirname "$0")
"$here/wine-run.sh" wineboot -i || exit 1
"$here/wine-run.sh" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
