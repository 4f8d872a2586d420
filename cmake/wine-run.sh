#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own (GLINTWELL_WINEPREFIX, by
# default the "wineprefix" folder beside the current working folder's build tree).
# The first run creates the prefix; concurrent first runs wait for each other.
#   wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail

prefix=${GLINTWELL_WINEPREFIX:-}
if [[ -z "$prefix" ]]; then
    # ctest runs each test in its build folder; the prefix lives at the build tree's top.
    dir=$PWD
    while [[ "$dir" != / && ! -f "$dir/CMakeCache.txt" ]]; do dir=$(dirname "$dir"); done
    [[ -f "$dir/CMakeCache.txt" ]] || dir=$PWD
    prefix="$dir/wineprefix"
fi
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No offers to install Mono or Gecko: nothing here needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64

mkdir -p "$(dirname "$prefix")"
if [[ ! -f "$prefix/.glintwell-ready" ]]; then
    (
        flock 9
        if [[ ! -f "$prefix/.glintwell-ready" ]]; then
            wineboot -i >/dev/null 2>&1 || wine wineboot -i >/dev/null 2>&1
            wineserver -w
            touch "$prefix/.glintwell-ready"
        fi
    ) 9>"$prefix.lock"
fi
exec wine "$@"
