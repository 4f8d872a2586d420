#!/usr/bin/env bash
# Runs a program of the window (its tests, the screenshots) under Wine on an X display of its
# own (Xvfb), in a Wine prefix of its own whose programs run in a Wine desktop window (so
# Wine draws the window frames itself and never waits for a window manager). The prefix's
# Wine server runs for this one display: started before the first program, ended (with
# anything still running in the prefix) before the display goes.
#   run-window-tests.sh WINE-RUN-SCRIPT PREFIX PROGRAM.exe [ARGS...]
# GLINTWELL_SCREEN=WIDTHxHEIGHT sets the screen's size (1024x768 unless set), GLINTWELL_DPI
# the prefix's dots per inch (96, the 100 % of Windows, unless set; 144 is 150 %).
set -uo pipefail
screen=${GLINTWELL_SCREEN:-1024x768}
dpi=${GLINTWELL_DPI:-96}
if [[ ! "$screen" =~ ^[0-9]+x[0-9]+$ || ! "$dpi" =~ ^[0-9]+$ ]]; then
    echo "run-window-tests.sh: GLINTWELL_SCREEN is WIDTHxHEIGHT, GLINTWELL_DPI a number" >&2
    exit 2
fi
if [[ -z "${GLINTWELL_IN_XVFB:-}" ]]; then
    export GLINTWELL_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 ${screen}x24" "$0" "$@"
fi
wine_run=$1 prefix=$2
shift 2
export GLINTWELL_WINEPREFIX=$prefix
# A session of the prefix's server (see wine-run.sh), so that no program of this run starts
# while the server is shutting down after the one before.
"$wine_run" --start-server || exit 1
trap '"$wine_run" --end-server' EXIT
# The desktop window and the dots per inch, set every time in one program (a registry file
# imported).
desktop="$prefix/drive_c/glintwell-desktop.reg"
printf 'REGEDIT4\r\n\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n' \
    '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="Default"' \
    '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' "\"Default\"=\"$screen\"" \
    '[HKEY_CURRENT_USER\Control Panel\Desktop]' "\"LogPixels\"=dword:$(printf %08x "$dpi")" \
    >"$desktop"
if ! "$wine_run" reg import 'C:\glintwell-desktop.reg' >/dev/null 2>&1; then
    echo "run-window-tests.sh: the Wine desktop could not be set up" >&2
    exit 1
fi
"$wine_run" "$@"
