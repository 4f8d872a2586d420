#!/usr/bin/env bash
# Fuzzes for a bounded time with libFuzzer, AddressSanitizer and UBSan:
#   convert_fuzzer               any bytes through the picture converter, from the JPEG fixtures
#   convert_differential_fuzzer  the converter against the tests' plain transcription of the
#                                rules (they must agree byte for byte)
#   picture_fuzzer               any bytes through the Load job's picture entry with the
#                                platform's decoders, from the PNG and other JPEG fixtures
#   exif_orientation_fuzzer      the Exif orientation reader alone (only when named: the
#                                converter fuzzers reach it too)
#   reply_fuzzer                 every writer command against transfer results and replies
#                                taken from the input (each request and result checked)
# Fails on any crash, overrun, leak, hang (over 60 s for one input: the largest picture
# taken, decoded under the sanitizers on a busy machine, stays well below it), memory
# blow-up, disagreement or breach, leaving the input in the build's fuzz/artifacts/ folder.
# Each target's corpus is kept in the repository, fuzz/corpus/TARGET/, so every run starts
# where the last campaign stopped; what a run finds goes to the build's
# fuzz/found-TARGET/ folder, and a campaign merges it back (minimised with -merge=1).
#   scripts/fuzz.sh [SECONDS]             CI's mix (default 60): the two converter fuzzers
#                                         share SECONDS (2/3 and 1/3), then picture_fuzzer
#                                         and reply_fuzzer run half of SECONDS each
#   scripts/fuzz.sh SECONDS TARGET...     each TARGET named runs SECONDS
#   scripts/fuzz.sh --campaign MINUTES TARGET   one target for MINUTES, then its corpus in
#                                         fuzz/corpus/TARGET/ is minimised with what it
#                                         found and its executions are added to
#                                         fuzz/corpus/executions.txt
#   GLINTWELL_FUZZ_BUILD=DIR scripts/fuzz.sh ...   another build folder (configured if new)
set -euo pipefail
cd "$(dirname "$0")/.."

campaign=0
if [[ ${1:-} == --campaign ]]; then
    campaign=1
    shift
    if [[ $# -ne 2 ]]; then
        echo "usage: scripts/fuzz.sh --campaign MINUTES TARGET" >&2
        exit 2
    fi
    seconds=$(($1 * 60))
    shift
else
    seconds=${1:-60}
    shift $(($# > 0 ? 1 : 0))
fi
chosen=("$@")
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
targets=(convert_fuzzer picture_fuzzer reply_fuzzer)
if grep -q '^build fuzz/convert_differential_fuzzer' "$build/build.ninja" 2>/dev/null; then
    targets+=(convert_differential_fuzzer)
fi
if ((${#chosen[@]} > 0)); then
    targets=("${chosen[@]}")
fi
cmake --build "$build" --target "${targets[@]}"

artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"
seeds=(tests/picture/fixtures)
[[ -d fuzz/regress/convert ]] && seeds+=(fuzz/regress/convert)

export ASAN_OPTIONS="${ASAN_OPTIONS:-verify_asan_link_order=0:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# run TARGET SECONDS
run() {
    local target=$1 time=$2 corpus="$build/fuzz/found-$1" status=0 keep
    local options=(-max_len=32768 -dict=fuzz/jpeg.dict)
    local inputs=("$corpus" "fuzz/corpus/$target" "${seeds[@]}")
    keep=fuzz/regress/convert/
    if [[ $target == reply_fuzzer ]]; then
        # Each input is a run of commands: longer inputs reach further at once.
        options=(-max_len=4096 -len_control=0)
        inputs=("$corpus" "fuzz/corpus/$target")
        [[ -d fuzz/regress/reply ]] && inputs+=(fuzz/regress/reply)
        keep=fuzz/regress/reply/
    elif [[ $target == recording_fuzzer ]]; then
        # Recordings are lines of JSON; the ones the tests keep start it off.
        options=(-max_len=16384)
        inputs=("$corpus" "fuzz/corpus/$target" tests/recordings)
        [[ -d fuzz/regress/recording ]] && inputs+=(fuzz/regress/recording)
        keep=fuzz/regress/recording/
    elif [[ $target == picture_fuzzer ]]; then
        # The platform's decoders hold a progressive JPEG's coefficients whole, at most
        # 64 MB for a file of up to 128 KB (WorkingBytesAllowed).
        options=(-max_len=65536 -dict=fuzz/picture.dict)
        inputs=("$corpus" "fuzz/corpus/$target" tests/picture/fixtures/formats)
        [[ -d fuzz/regress/picture ]] && inputs+=(fuzz/regress/picture)
        keep=fuzz/regress/picture/
    fi
    mkdir -p "$corpus" "fuzz/corpus/$target"
    echo "=== $target for $time s"
    "$build/fuzz/$target" \
        -max_total_time="$time" -timeout=60 -rss_limit_mb=1024 "${options[@]}" \
        -artifact_prefix="$artifacts/$target-" -print_final_stats=1 \
        "${inputs[@]}" 2>&1 | tee "$build/fuzz/$target.log" || status=${PIPESTATUS[0]}
    if ((status != 0)); then
        echo "fuzz.sh: $target failed on an input; see $artifacts/" >&2
        echo "Keep it in $keep once the fault is fixed." >&2
        exit "$status"
    fi
}

# merge TARGET: the repository's corpus of TARGET minimised together with what was found,
# and the run's executions added to the count kept beside the corpora.
merge() {
    local target=$1 merged="$build/fuzz/merged-$1" runs
    rm -rf "$merged"
    mkdir -p "$merged"
    echo "=== merging $target's corpus"
    "$build/fuzz/$target" -merge=1 -timeout=60 -rss_limit_mb=1024 "$merged" \
        "fuzz/corpus/$target" "$build/fuzz/found-$target"
    rm -rf "fuzz/corpus/$target"
    mv "$merged" "fuzz/corpus/$target"
    rm -rf "$build/fuzz/found-$target"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz/$target.log" | tail -1)
    touch fuzz/corpus/executions.txt
    awk -v t="$target" -v n="${runs:-0}" '
        $1 == t { $2 += n; found = 1 } { print }
        END { if (!found) print t, n }' fuzz/corpus/executions.txt >"$build/fuzz/executions.txt"
    mv "$build/fuzz/executions.txt" fuzz/corpus/executions.txt
    echo "$target: $(find "fuzz/corpus/$target" -type f | wc -l) inputs," \
        "$(du -sk "fuzz/corpus/$target" | cut -f1) KB; executions so far:" \
        "$(awk -v t="$target" '$1 == t { print $2 }' fuzz/corpus/executions.txt)"
}

if ((campaign)); then
    run "${targets[0]}" "$seconds"
    merge "${targets[0]}"
    echo "fuzz.sh: no faults"
    exit 0
fi

if ((${#chosen[@]} > 0)); then
    for target in "${targets[@]}"; do
        run "$target" "$seconds"
    done
else
    if [[ " ${targets[*]} " == *" convert_differential_fuzzer "* ]]; then
        run convert_fuzzer $((seconds - seconds / 3))
        run convert_differential_fuzzer $((seconds / 3 > 0 ? seconds / 3 : 1))
    else
        run convert_fuzzer "$seconds"
    fi
    run picture_fuzzer $((seconds / 2 > 0 ? seconds / 2 : 1))
    run reply_fuzzer $((seconds / 2 > 0 ? seconds / 2 : 1))
fi
echo "fuzz.sh: no faults"
