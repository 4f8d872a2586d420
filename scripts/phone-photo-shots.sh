#!/usr/bin/env bash
# Makes the README's phone-photo pair: a synthetic portrait photo stored the way a phone
# stores it (turned, with Exif orientation 6: "turn 90 degrees clockwise to view") put
# through `glintwell-cli convert --png`, once with its Exif segment left out (how it came
# out before Glintwell read the orientation: sideways) and once as it is (upright).
# Needs cjpeg and jpegtran (package libjpeg-turbo-progs).
#   scripts/phone-photo-shots.sh            # glintwell-cli from build/default
#   BUILD_DIR=build/mine scripts/phone-photo-shots.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build/default}
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build_dir" --target glintwell-cli >/dev/null
cli="$build_dir/src/cli/glintwell-cli"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The scene as it is meant to be seen (portrait, 3:4), then stored turned 90 degrees
# anticlockwise, as the phone's sensor read it.
awk -v w=960 -v h=1280 -v seed=6 -v plain=1 -f scripts/make-scene.awk >"$tmp/upright.ppm"
cjpeg -baseline -dct int -quality 90 -sample 2x2,1x1,1x1 -outfile "$tmp/upright.jpg" \
    "$tmp/upright.ppm"
jpegtran -rotate 270 -perfect -copy none -outfile "$tmp/stored.jpg" "$tmp/upright.jpg"

# The Exif segment: a big-endian first directory holding only the orientation, 6.
{
    printf '\xFF\xD8\xFF\xE1\x00\x22Exif\0\0'
    printf 'MM\x00\x2A\x00\x00\x00\x08\x00\x01'
    printf '\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00'
    printf '\0\0\0\0'
    tail -c +3 "$tmp/stored.jpg"
} >"$tmp/phone-photo.jpg"

mkdir -p docs
"$cli" convert "$tmp/stored.jpg" -o "$tmp/before.bin" --png docs/phone-photo-before.png
"$cli" convert "$tmp/phone-photo.jpg" -o "$tmp/after.bin" --png docs/phone-photo-after.png
echo "docs/phone-photo-before.png (as stored) and docs/phone-photo-after.png (upright)"
