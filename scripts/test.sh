#!/usr/bin/env bash
# Builds Glintwell and runs every test: first the normal build, then the whole suite again
# under AddressSanitizer + UndefinedBehaviorSanitizer, then the Windows build (mingw-w64)
# with its tests under Wine, then a short fuzzing run of the decoder.
#   scripts/test.sh            everything (what CI runs)
#   scripts/test.sh --quick    the normal build's tests only
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
[[ "${1:-}" == "--quick" ]] && quick=1

scripts/install-deps.sh

run_preset() {
  local preset=$1
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "=== $preset: tests"
  ctest --preset "$preset"
}

run_preset default
if ((quick)); then exit 0; fi
run_preset asan
run_preset windows
scripts/test-package.sh

if [[ -x scripts/fuzz.sh ]]; then
  echo "=== fuzzing"
  scripts/fuzz.sh "${GLINTWELL_FUZZ_SECONDS:-60}"
fi
