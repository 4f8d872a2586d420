#!/usr/bin/env bash
# Regenerates the small JPEG fixtures in tests/picture/fixtures/ from pictures drawn by
# scripts/make-scene.awk, with libjpeg-turbo's cjpeg (package libjpeg-turbo-progs).
# The files are committed; run this only to change or add one.
#   scripts/make-fixtures.sh
set -euo pipefail
cd "$(dirname "$0")/.."

out=tests/picture/fixtures
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

# scene NAME WIDTH HEIGHT [grey] -> $tmp/NAME.ppm (or .pgm)
scene() {
    local name=$1 w=$2 h=$3 grey=${4:-0} ext=ppm
    ((grey)) && ext=pgm
    awk -v w="$w" -v h="$h" -v grey="$grey" -v seed="$w" -f scripts/make-scene.awk \
        >"$tmp/$name.$ext"
    echo "$tmp/$name.$ext"
}

# jpeg NAME WIDTH HEIGHT GREY CJPEG-OPTIONS...
jpeg() {
    local name=$1 w=$2 h=$3 grey=$4
    shift 4
    cjpeg -baseline -dct int "$@" -outfile "$out/$name.jpg" "$(scene "$name" "$w" "$h" "$grey")"
}

# Chroma layouts (horizontal x vertical factors of luma, chroma 1x1), odd sizes on purpose.
jpeg s444_61x47 61 47 0 -quality 85 -sample 1x1,1x1,1x1
jpeg s422_70x45 70 45 0 -quality 85 -sample 2x1,1x1,1x1
jpeg s420_83x61 83 61 0 -quality 85 -sample 2x2,1x1,1x1
jpeg s440_52x77 52 77 0 -quality 85 -sample 1x2,1x1,1x1
jpeg s411_97x33 97 33 0 -quality 85 -sample 4x1,1x1,1x1
jpeg grey_75x50 75 50 1 -quality 85
# Optimised (non-default) Huffman tables.
jpeg s420_optimized_64x64 64 64 0 -quality 75 -optimize -sample 2x2,1x1,1x1

# Restart intervals: every MCU row, and every 5 MCUs (not a whole row).
jpeg restart_rows_420_120x90 120 90 0 -quality 70 -sample 2x2,1x1,1x1 -restart 1
jpeg restart_5mcu_444_90x50 90 50 0 -quality 70 -sample 1x1,1x1,1x1 -restart 5B
jpeg restart_3mcu_grey_100x40 100 40 1 -quality 70 -restart 3B

# Fill bytes (extra 0xFF) in front of every restart marker.
perl -0777 -pe 's/\xFF([\xD0-\xD7])/\xFF\xFF\xFF$1/g' "$out/restart_5mcu_444_90x50.jpg" \
    >"$out/restart_fill_bytes_444_90x50.jpg"

# Odd sizes, tiny pictures (enlarged) and one just above the screen's size.
jpeg odd_420_37x23 37 23 0 -quality 80 -sample 2x2,1x1,1x1
jpeg tiny_444_1x1 1 1 0 -quality 90 -sample 1x1,1x1,1x1
jpeg tiny_420_2x1 2 1 0 -quality 90 -sample 2x2,1x1,1x1
jpeg tiny_grey_5x3 5 3 1 -quality 90
jpeg odd_grey_801x481 801 481 1 -quality 40 -optimize

# Exif-like application segment carrying a whole JPEG thumbnail (markers of its own), and
# a comment segment: both must be skipped by their length.
thumb="$out/odd_420_37x23.jpg"
body="$out/s444_61x47.jpg"
app1_len=$(($(stat -c %s "$thumb") + 8))
{
    printf '\xFF\xD8\xFF\xE1'
    printf "\\x$(printf %02x $((app1_len >> 8)))\\x$(printf %02x $((app1_len & 255)))"
    printf 'Exif\0\0'
    cat "$thumb"
    tail -c +3 "$body"
} >"$tmp/exif.jpg"
wrjpgcom -comment "Glintwell test picture" "$tmp/exif.jpg" >"$out/exif_thumbnail_444_61x47.jpg"


# Phone photos stored turned: an Exif segment whose first directory holds only the
# orientation, in front of a 4:2:0 picture of odd size. 6 (turned 90 degrees clockwise to
# be upright) in big-endian order on a picture that is enlarged; 8 (turned 90 degrees
# anticlockwise) in little-endian order on one that is reduced both ways once upright.
# exif_orientation NAME PICTURE-NAME WIDTH HEIGHT QUALITY ORDER(MM or II) VALUE
exif_orientation() {
    local name=$1 picture=$2 w=$3 h=$4 quality=$5 order=$6 value=$7
    jpeg "$picture" "$w" "$h" 0 -quality "$quality" -sample 2x2,1x1,1x1
    {
        printf '\xFF\xD8\xFF\xE1\x00\x22Exif\0\0'
        if [[ $order == MM ]]; then
            printf 'MM\x00\x2A\x00\x00\x00\x08\x00\x01'
            printf "\\x01\\x12\\x00\\x03\\x00\\x00\\x00\\x01\\x00\\x0$value\\x00\\x00"
        else
            printf 'II\x2A\x00\x08\x00\x00\x00\x01\x00'
            printf "\\x12\\x01\\x03\\x00\\x01\\x00\\x00\\x00\\x0$value\\x00\\x00\\x00"
        fi
        printf '\0\0\0\0'
        tail -c +3 "$out/$picture.jpg"
    } >"$out/$name.jpg"
    rm "$out/$picture.jpg"
}
exif_orientation exif_turned90_be_420_45x31 plain_420_45x31 45 31 80 MM 6
exif_orientation exif_turned270_le_420_33x851 plain_420_33x851 33 851 60 II 8

ls -l "$out"/*.jpg | awk '{ n += $5 } END { print NR " fixtures, " n " bytes" }'
