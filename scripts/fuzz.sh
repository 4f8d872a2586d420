#!/usr/bin/env bash
# Fuzzes the picture converter for a bounded time with libFuzzer, AddressSanitizer and
# UBSan, starting from the JPEG fixtures: two thirds of the time any bytes through
# Convert (convert_fuzzer), one third Convert against the tests' plain transcription of
# the rules (convert_differential_fuzzer, which must agree byte for byte). Fails on any
# crash, overrun, leak, hang (over 10 s for one input), memory blow-up or disagreement,
# leaving the input in the build's fuzz/artifacts/ folder.
#   scripts/fuzz.sh [SECONDS]          default 60 in all; uses build/asan (the asan preset)
#   GLINTWELL_FUZZ_BUILD=DIR scripts/fuzz.sh ...   another build folder (configured if new)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${GLINTWELL_FUZZ_BUILD:-build/asan}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    if [[ "$build" == build/asan ]]; then
        cmake --preset asan >/dev/null
    else
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
            -DGLINTWELL_SANITIZE=ON -DGLINTWELL_FUZZ=ON >/dev/null
    fi
elif ! grep -q '^GLINTWELL_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
    cmake -S . -B "$build" -DGLINTWELL_FUZZ=ON >/dev/null
fi
targets=(convert_fuzzer)
if grep -q '^build fuzz/convert_differential_fuzzer' "$build/build.ninja" 2>/dev/null; then
    targets+=(convert_differential_fuzzer)
fi
cmake --build "$build" --target "${targets[@]}"

artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"
seeds=(tests/picture/fixtures)
[[ -d tests/picture/fixtures/regress ]] && seeds+=(tests/picture/fixtures/regress)

export ASAN_OPTIONS="${ASAN_OPTIONS:-verify_asan_link_order=0:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# run TARGET SECONDS
run() {
    local target=$1 time=$2 corpus="$build/fuzz/corpus-$1" status=0
    mkdir -p "$corpus"
    echo "=== $target for $time s"
    "$build/fuzz/$target" \
        -max_total_time="$time" -max_len=32768 -timeout=10 -rss_limit_mb=1024 \
        -dict=fuzz/jpeg.dict -artifact_prefix="$artifacts/$target-" -print_final_stats=1 \
        "$corpus" "${seeds[@]}" || status=$?
    if ((status != 0)); then
        echo "fuzz.sh: $target failed on an input; see $artifacts/" >&2
        echo "Keep it in tests/picture/fixtures/regress/ once the fault is fixed." >&2
        exit "$status"
    fi
}

if ((${#targets[@]} > 1)); then
    run convert_fuzzer $((seconds - seconds / 3))
    run convert_differential_fuzzer $((seconds / 3 > 0 ? seconds / 3 : 1))
else
    run convert_fuzzer "$seconds"
fi
echo "fuzz.sh: no faults in ${seconds} s"
