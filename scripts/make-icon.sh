#!/usr/bin/env bash
# Renders the program icon (resources/glintwell.svg) into the PNG sizes that the program
# and the desktop use. Needs rsvg-convert (Debian package librsvg2-bin); the PNGs are
# committed, so building does not need it.
set -euo pipefail
cd "$(dirname "$0")/../resources"
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" glintwell.svg -o "icons/glintwell-$size.png"
done
echo "Wrote resources/icons/glintwell-{16,32,48,64,128,256}.png"
