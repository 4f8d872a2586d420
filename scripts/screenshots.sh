#!/usr/bin/env bash
# Starts the program's windows on a virtual X display (Xvfb) and saves screenshots of the
# main window, the About box, a Load under way and its final box into docs/, of one portrait
# photo as the whole picture on black, on its edge's colour and filling the screen, and of the
# main window at 150 % and 200 %. The photo is made here (needs cjpeg, package
# libjpeg-turbo-progs).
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
photo_dir=$(mktemp -d)
trap 'rm -rf "$photo_dir"' EXIT
awk -v w=600 -v h=800 -v seed=6 -v plain=1 -f scripts/make-scene.awk >"$photo_dir/scene.ppm"
cjpeg -baseline -quality 90 -outfile "$photo_dir/portrait.jpg" "$photo_dir/scene.ppm"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x720x24" \
  "$build_dir/src/gui/linux/glintwell-screenshots" docs resources/example.jpg
# The fit screenshots from the photo's folder, so that the field shows its name alone.
root=$PWD
(cd "$photo_dir" && mkdir out && cp "$root/resources/example.jpg" . &&
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x720x24" \
    "$root/$build_dir/src/gui/linux/glintwell-screenshots" out example.jpg portrait.jpg >/dev/null)
for shot in fit-black fit-edge fill; do
  cp "$photo_dir/out/screenshot-$shot.png" docs/
  echo "Wrote docs/screenshot-$shot.png"
done
# The main window at 150 % on a 1,920 x 1,080 screen and at 200 % on 2,560 x 1,440.
for scale in 150:1.5:1920x1080 200:2:2560x1440; do
  IFS=: read -r percent factor screen <<<"$scale"
  out=$(mktemp -d)
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$factor xvfb-run -a -s "-screen 0 ${screen}x24" \
    "$build_dir/src/gui/linux/glintwell-screenshots" "$out" resources/example.jpg >/dev/null
  cp "$out/screenshot-main.png" "docs/screenshot-main-$percent.png"
  echo "Wrote docs/screenshot-main-$percent.png"
  rm -r "$out"
done
