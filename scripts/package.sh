#!/usr/bin/env bash
# Builds the Debian package glintwell_<version>_<arch>.deb with CPack from the install
# rules, and prints its path on the last line.
#   scripts/package.sh                uses build/default when it is configured (the tests'
#                                     build), else a build of its own without tests in
#                                     build/package
#   GLINTWELL_PACKAGE_BUILD=DIR ...   another build folder (configured if new)
# The package is written into the build folder's packages/ folder.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${GLINTWELL_PACKAGE_BUILD:-}
if [[ -z "$build" ]]; then
    build=build/package
    [[ -f build/default/CMakeCache.txt ]] && build=build/default
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DGLINTWELL_TESTS=OFF -DGLINTWELL_BENCH=OFF >/dev/null
fi
# CPack installs from the whole build, so everything is built first.
cmake --build "$build" >/dev/null

out=$(cd "$build" && pwd)/packages
rm -f "$out"/glintwell_*.deb
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
debs=("$out"/glintwell_*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f "${debs[0]}" ]]; then
    echo "package.sh: CPack wrote no package into $out" >&2
    exit 1
fi
echo "${debs[0]}"
