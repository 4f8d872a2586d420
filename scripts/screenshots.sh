#!/usr/bin/env bash
# Starts the program's windows on a virtual X display (Xvfb) and saves screenshots of the
# main window, the About box, a Load under way and its final box into docs/.
#
#   scripts/screenshots.sh            # builds in build/default
#   BUILD_DIR=build/mine scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build/default}
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build_dir" --target glintwell-screenshots

command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
mkdir -p docs
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build_dir/src/gui/linux/glintwell-screenshots" docs resources/example.jpg
