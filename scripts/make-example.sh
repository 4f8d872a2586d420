#!/usr/bin/env bash
# Regenerates resources/example.jpg, the bundled example picture: an 800 x 480 landscape
# drawn by scripts/make-scene.awk and compressed with libjpeg-turbo's cjpeg.
#   scripts/make-example.sh
set -euo pipefail
cd "$(dirname "$0")/.."

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
awk -v w=800 -v h=480 -v seed=3 -v plain=1 -f scripts/make-scene.awk >"$tmp/example.ppm"
mkdir -p resources
cjpeg -baseline -quality 90 -sample 2x2,1x1,1x1 -optimize -outfile resources/example.jpg \
    "$tmp/example.ppm"
echo "Wrote resources/example.jpg ($(stat -c %s resources/example.jpg) bytes)"
