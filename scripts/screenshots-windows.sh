#!/usr/bin/env bash
# Saves screenshots of the Windows window under Wine into docs/: the main window, the About
# box, a Load under way and its result, against a simulated writer (type 19). Runs on an
# Xvfb display in a Wine desktop window, in the Wine prefix of the window's tests.
#
#   scripts/screenshots-windows.sh       # configures and builds build/windows if needed
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/windows
[[ -f "$build_dir/CMakeCache.txt" ]] || cmake --preset windows >/dev/null
cmake --build "$build_dir" --target glintwell-screenshots

command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
mkdir -p docs
prefix="$PWD/$build_dir/wineprefix-gui"
# The example picture under a name a user might have, on the prefix's drive C:, so that the
# pictures show no folder of this machine.
if [[ ! -d "$prefix/drive_c" ]]; then
    GLINTWELL_WINEPREFIX="$prefix" cmake/wine-run.sh cmd /c exit >/dev/null 2>&1 || true
    WINEPREFIX="$prefix" wineserver -w
fi
mkdir -p "$prefix/drive_c/Pictures"
cp resources/example.jpg "$prefix/drive_c/Pictures/office-splash.jpg"
# Wine takes the Linux folders as they are (drive Z:).
tests/gui/windows/run-window-tests.sh "$PWD/cmake/wine-run.sh" "$prefix" \
  "$build_dir/src/gui/windows/glintwell-screenshots.exe" "Z:$PWD/docs" \
  'C:\Pictures\office-splash.jpg' | tr -d '\r'
