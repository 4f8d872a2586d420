#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own (GLINTWELL_WINEPREFIX, by
# default the "wineprefix" folder at the top of the build tree that holds the current
# folder or, failing that, the program).
# The first run creates the prefix; concurrent first runs wait for each other.
#   wine-run.sh PROGRAM.exe [ARGS...]
#   wine-run.sh --start-server    creates the prefix if need be and starts its Wine server
#                                 for a session of programs: it stays until --end-server
#   wine-run.sh --end-server      ends the session: the server and what still runs in it
#
# Why sessions: Wine ends a prefix's server 3 s after the server's last program ends. It then
# stops taking new programs, tells its own background programs to quit, kills with status 1
# whatever still runs 2 s later, saves the registry and exits. A program that Wine starts
# during that time retries for about 5 s and then gives up with status 1, without any output
# of the program's own. On a busy machine the gap between two programs of a test easily
# reaches those 3 s and the shutting down takes longer than the retries. Within a session
# the server never shuts down between programs; the tests run in one (tests/CMakeLists.txt).
#
# The desktop's process (explorer.exe /desktop) comes and goes within a session: Wine starts it
# for the first program that makes a window (COM makes one too) and it ends some seconds after
# the last such program. It inherits the standard output and error of the program it was
# started for, so a test that runs a program and reads its output must stop reading when the
# program ends, not when the pipe closes (tests/support/RunProcess.cpp).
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

case "${1:-}" in
--start-server)
    (
        flock 9
        # A session that an interrupted run left open ends first.
        wineserver -k 2>/dev/null || true
        # -p: persistent, the server does not end when its last program does. Its output
        # goes nowhere, like that of Wine's background programs (services and the like),
        # which the first program of a server starts and which inherit that program's
        # standard error: started here, they never hold on to a test's output.
        status=0
        wineserver -p </dev/null >/dev/null 2>&1 9>&- || status=$?
        if ((status == 0)); then
            wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || status=$?
        fi
        if ((status != 0)); then
            echo "wine-run.sh: the Wine server of $prefix did not start (status $status)" >&2
            exit 1
        fi
    ) 9>"$prefix.lock"
    exit 0
    ;;
--end-server)
    # Ends what still runs in the prefix and the server, which saves the registry.
    wineserver -k 2>/dev/null || true
    exit 0
    ;;
esac
exec wine "$@"
