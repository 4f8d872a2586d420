#!/usr/bin/env bash
# Times `glintwell-cli convert` against libjpeg-turbo's full decode (`djpeg` to /dev/null)
# of the same file with hyperfine, as whole processes, and prints the ratio of the median
# times with the spread of each (target: at most 0.5), then the converter's peak heap use
# apart from the file's bytes and the screen raster (target: under 8 MB), and the page
# faults of each (perf stat, where perf can count them). Last, the start-up of
# `glintwell-cli --help` against `/bin/true` (target: at most 2 times). Where vipsthumbnail
# is installed, `convert --png` is first timed against it fitting the same picture into
# 800 x 480 as a PNG (target: at most 1; PNG pictures get only this). Wall-clock times
# need a quiet machine: say what else was running when quoting them.
#   scripts/bench-convert.sh [PICTURE ...]       default: a generated 24-megapixel photo
#   RUNS=N                                       timed runs of each command (default 30)
#   GLINTWELL_BENCH_BUILD=DIR                    build folder (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${GLINTWELL_BENCH_BUILD:-build/default}
runs=${RUNS:-30}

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

pictures=("$@")
if ((${#pictures[@]} == 0)); then
    pictures=("$build/bench/photo_24mp_420.jpg")
    [[ -f "${pictures[0]}" ]] || "$build/bench/glintwell-make-photo" "${pictures[0]}" 6000 4000
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cli="$build/src/cli/glintwell-cli"

for picture in "${pictures[@]}"; do
    if [[ ! -r "$picture" ]]; then
        echo "bench-convert.sh: cannot read $picture" >&2
        exit 2
    fi
    q_picture=$(printf %q "$picture")
    echo "=== $picture"
    # Both must succeed on the file before their times mean anything.
    "$cli" convert "$picture" -o "$tmp/splash.bin" --png "$tmp/ours.png"
    if command -v vipsthumbnail >/dev/null; then
        # The same job as a whole process: the picture fitted into 800 x 480 and written as
        # a PNG (target: at most vipsthumbnail's median).
        hyperfine -N --warmup 3 --runs "$runs" --export-json "$tmp/png.json" \
            -n "glintwell-cli convert --png" \
            "$(printf %q "$cli") convert $q_picture -o $tmp/splash.bin --png $tmp/ours.png" \
            -n "vipsthumbnail" "vipsthumbnail $q_picture --size 800x480 -o $tmp/theirs.png"
        python3 - "$tmp/png.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print("convert --png: median %.1f ms, vipsthumbnail: median %.1f ms, ratio %.2f (target <= 1)" %
      (r[0]["median"] * 1000, r[1]["median"] * 1000, r[0]["median"] / r[1]["median"]))
PY
    fi
    # The rest compares our JPEG decoder with libjpeg-turbo's.
    [[ $picture == *.png ]] && continue
    djpeg -outfile /dev/null "$picture"

    hyperfine -N --warmup 3 --runs "$runs" --export-json "$tmp/times.json" \
        -n "glintwell-cli convert" "$(printf %q "$cli") convert $q_picture -o $tmp/splash.bin" \
        -n "djpeg" "djpeg -outfile /dev/null $q_picture"

    # hyperfine writes the results in the order of the commands.
    python3 - "$tmp/times.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
def line(x):
    return "median %.1f ms (mean %.1f, sd %.1f, min %.1f, max %.1f)" % tuple(
        v * 1000 for v in (x["median"], x["mean"], x["stddev"], x["min"], x["max"]))
print("convert: " + line(r[0]))
print("djpeg:   " + line(r[1]))
print("ratio of medians %.2f (target <= 0.5)" % (r[0]["median"] / r[1]["median"]))
PY
    "$build/bench/glintwell-convert-heap" "$picture"
    if perf stat -e page-faults -x, true 2>/dev/null; then
        for command in "$cli convert $q_picture -o $tmp/splash.bin" "djpeg -outfile /dev/null $q_picture"; do
            faults=$(eval "perf stat -e page-faults -x, $command" 2>&1 >/dev/null | grep page-faults |
                cut -d, -f1)
            echo "page faults: $faults  ${command%% *}"
        done
    fi
done

echo "=== start-up"
hyperfine -N --warmup 10 --runs $((runs * 3)) --export-json "$tmp/start.json" \
    -n "glintwell-cli --help" "$(printf %q "$cli") --help" -n "/bin/true" "/bin/true"
python3 - "$tmp/start.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print("glintwell-cli --help: median %.2f ms, /bin/true: median %.2f ms" %
      (r[0]["median"] * 1000, r[1]["median"] * 1000))
print("ratio of medians %.2f (target <= 2)" % (r[0]["median"] / r[1]["median"]))
PY
