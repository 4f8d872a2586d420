#!/usr/bin/env bash
# The main job: builds Glintwell and loads the bundled example picture onto a simulated
# writer, then writes what that writer would now show to out/written.png.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target glintwell-cli
mkdir -p out
build/default/src/cli/glintwell-cli convert resources/example.jpg -o out/splash.bin --png out/splash.png
echo "Wrote out/splash.bin and out/splash.png"
