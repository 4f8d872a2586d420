#!/usr/bin/env bash
# Runs a program of the window (its tests, the screenshots) under Wine on an X display of its
# own (Xvfb), in a Wine prefix of its own whose programs run in a Wine desktop window (so
# Wine draws the window frames itself and never waits for a window manager), and waits for
# that prefix's Wine to end before the display goes.
#   run-window-tests.sh WINE-RUN-SCRIPT PREFIX PROGRAM.exe [ARGS...]
set -uo pipefail
if [[ -z "${GLINTWELL_IN_XVFB:-}" ]]; then
    export GLINTWELL_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
wine_run=$1 prefix=$2
shift 2
export GLINTWELL_WINEPREFIX=$prefix
if [[ ! -f "$prefix/.glintwell-desktop" ]]; then
    "$wine_run" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    "$wine_run" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f \
        >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w
    touch "$prefix/.glintwell-desktop"
fi
"$wine_run" "$@"
status=$?
WINEPREFIX=$prefix wineserver -w
exit $status
