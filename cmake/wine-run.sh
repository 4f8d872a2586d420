#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own (GLINTWELL_WINEPREFIX, by
# default the "wineprefix" folder at the top of the build tree that holds the current
# folder or, failing that, the program).
# The first run creates the prefix; concurrent first runs wait for each other.
#   wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail

prefix=${GLINTWELL_WINEPREFIX:-}
if [[ -z "$prefix" ]]; then
    # ctest runs each test in its build folder; the prefix lives at the build tree's top.
    build_top() {
        local dir=$1
        while [[ "$dir" != / && ! -f "$dir/CMakeCache.txt" ]]; do dir=$(dirname "$dir"); done
        [[ -f "$dir/CMakeCache.txt" ]] && echo "$dir"
    }
    top=$(build_top "$PWD" || true)
    [[ -n "$top" || $# -eq 0 ]] || top=$(build_top "$(cd "$(dirname "$1")" 2>/dev/null && pwd)" || true)
    if [[ -z "$top" ]]; then
        echo "wine-run.sh: not inside a build tree; set GLINTWELL_WINEPREFIX" >&2
        exit 2
    fi
    prefix="$top/wineprefix"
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
