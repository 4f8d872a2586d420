#!/usr/bin/env bash
# The main job: builds Glintwell and loads the bundled example picture onto a simulated
# writer, then writes what that writer would now show to out/written.png.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target glintwell-cli
mkdir -p out
build/default/src/cli/glintwell-cli load resources/example.jpg --simulate 16 --show-written out/written.png
