#!/usr/bin/env bash
# Saves screenshots of the Windows window under Wine into docs/: the main window, the About
# box, a Load under way and its result, against a simulated writer (type 19), and the main
# window at 150 % and 200 %. Runs on an Xvfb display in a Wine desktop window, in the Wine
# prefix of the window's tests.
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
# Wine takes the Linux folders as they are (drive Z:). Under Wine the first window after a
# change of the dots per inch came out black in the screenshots here, so each set is taken
# on a second run.
for run in 1 2; do
  tests/gui/windows/run-window-tests.sh "$PWD/cmake/wine-run.sh" "$prefix" \
    "$build_dir/src/gui/windows/glintwell-screenshots.exe" "Z:$PWD/docs" \
    'C:\Pictures\office-splash.jpg' | tr -d '\r' | if ((run == 2)); then cat; else cat >/dev/null; fi
done
# The main window at 150 % (144 dots per inch) and at 200 % (192), on a screen large enough
# for both (Wine's desktop takes the display's size).
for scale in 150:144 200:192; do
  IFS=: read -r percent dpi <<<"$scale"
  out="$prefix/drive_c/glintwell-shots-$percent"
  rm -rf "$out"
  mkdir -p "$out"
  for run in 1 2; do
    GLINTWELL_DPI=$dpi GLINTWELL_SCREEN=2560x1440 tests/gui/windows/run-window-tests.sh \
      "$PWD/cmake/wine-run.sh" "$prefix" "$build_dir/src/gui/windows/glintwell-screenshots.exe" \
      "C:\\glintwell-shots-$percent" 'C:\Pictures\office-splash.jpg' >/dev/null
  done
  cp "$out/screenshot-windows-main.png" "docs/screenshot-windows-main-$percent.png"
  echo "Wrote docs/screenshot-windows-main-$percent.png"
  rm -r "$out"
done
