#!/usr/bin/env bash
# Times `glintwell-cli convert` against libjpeg-turbo's full decode (`djpeg` to /dev/null)
# of the same file with hyperfine, prints the ratio (target: at most 1.0), then the
# converter's peak heap use apart from the file's bytes and the screen raster (target:
# under 8 MB).
#   scripts/bench-convert.sh [PICTURE.jpg]   default: a generated 24-megapixel 4:2:0 photo
#   RUNS=N                                   timed runs of each command (default 10)
#   GLINTWELL_BENCH_BUILD=DIR                build folder (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${GLINTWELL_BENCH_BUILD:-build/default}
runs=${RUNS:-10}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    if [[ "$build" == build/default ]]; then
        cmake --preset default >/dev/null
    else
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLINTWELL_BENCH=ON \
            >/dev/null
    fi
elif ! grep -q '^GLINTWELL_BENCH:BOOL=ON' "$build/CMakeCache.txt"; then
    cmake -S . -B "$build" -DGLINTWELL_BENCH=ON >/dev/null
fi
cmake --build "$build" --target glintwell-cli glintwell-convert-heap glintwell-make-photo >/dev/null

picture=${1:-}
if [[ -z "$picture" ]]; then
    picture="$build/bench/photo_24mp_420.jpg"
    [[ -f "$picture" ]] || "$build/bench/glintwell-make-photo" "$picture" 6000 4000
fi
if [[ ! -r "$picture" ]]; then
    echo "bench-convert.sh: cannot read $picture" >&2
    exit 2
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cli="$build/src/cli/glintwell-cli"
q_picture=$(printf %q "$picture")

# Both must succeed on the file before their times mean anything.
"$cli" convert "$picture" -o "$tmp/splash.bin"
djpeg -outfile /dev/null "$picture"

hyperfine --warmup 2 --runs "$runs" --export-json "$tmp/times.json" \
    -n "glintwell-cli convert" "$(printf %q "$cli") convert $q_picture -o $tmp/splash.bin" \
    -n "djpeg" "djpeg -outfile /dev/null $q_picture"

# hyperfine writes the results in the order of the commands.
mapfile -t means < <(grep -o '"mean": *[0-9.eE+-]*' "$tmp/times.json" | grep -o '[0-9.eE+-]*$')
awk -v c="${means[0]}" -v d="${means[1]}" 'BEGIN {
    printf "convert %.1f ms, djpeg %.1f ms: ratio %.2f (target <= 1.0)\n", c * 1000, d * 1000, c / d
}'

"$build/bench/glintwell-convert-heap" "$picture"
