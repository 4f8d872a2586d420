#!/usr/bin/env bash
# Fuzzes the picture converter for a bounded time with libFuzzer, AddressSanitizer and
# UBSan, starting from the JPEG fixtures; fails on any crash, overrun, leak, hang (over
# 10 s for one input) or memory blow-up, leaving the input in the build's
# fuzz/artifacts/ folder.
#   scripts/fuzz.sh [SECONDS]          default 60; uses build/asan (the asan preset)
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
cmake --build "$build" --target convert_fuzzer

corpus="$build/fuzz/corpus"
artifacts="$build/fuzz/artifacts"
mkdir -p "$corpus" "$artifacts"
seeds=(tests/picture/fixtures)
[[ -d tests/picture/fixtures/regress ]] && seeds+=(tests/picture/fixtures/regress)

export ASAN_OPTIONS="${ASAN_OPTIONS:-verify_asan_link_order=0:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
"$build/fuzz/convert_fuzzer" \
    -max_total_time="$seconds" -max_len=32768 -timeout=10 -rss_limit_mb=1024 \
    -dict=fuzz/jpeg.dict -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$corpus" "${seeds[@]}" || status=$?

if ((status != 0)); then
    echo "fuzz.sh: the converter failed on an input; see $artifacts/" >&2
    echo "Keep it in tests/picture/fixtures/regress/ once the fault is fixed." >&2
    exit "$status"
fi
echo "fuzz.sh: no faults in ${seconds} s"
