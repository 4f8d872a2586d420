#!/usr/bin/env bash
# Installs Glintwell with its installer silently under Wine, checks the installed files, the
# entry in the installed-programs list and the Start-menu shortcut, the icon and version
# record of the installer and of the uninstaller it wrote, runs the installed command-line
# tool, then uninstalls silently and checks that all of it is gone.
#   test-installer.sh SETUP.exe SHORT_VERSION VERSION WITH_WINDOW(0|1)
# The Wine prefix is GLINTWELL_WINEPREFIX (see cmake/wine-run.sh).
set -euo pipefail

setup=$1
short_version=$2
version=$3
with_window=$4

here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../cmake/wine-run.sh
: "${GLINTWELL_WINEPREFIX:?GLINTWELL_WINEPREFIX must name the Wine prefix}"
export WINEPREFIX=$GLINTWELL_WINEPREFIX
# No menu entries on this machine's desktop for the shortcut the installer makes.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="

dir="$WINEPREFIX/drive_c/Program Files/Glintwell"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Glintwell.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Glintwell'

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# Runs a Windows program and waits until every process it started has ended too, and Wine
# with them (the uninstaller hands over to a copy of itself in the temporary folder and
# ends at once).
run_and_wait() {
    local status=0
    "$wine_run" "$@" || status=$?
    wineserver -w
    return $status
}

# An earlier run that stopped half-way may have left an installation behind.
if [[ -f "$dir/Uninstall.exe" ]]; then
    run_and_wait "$dir/Uninstall.exe" /S || true
fi

[[ "$(basename "$setup")" == "GlintwellSetup-$short_version.exe" ]] ||
    fail "the installer is called $(basename "$setup")"

echo "--- installing silently"
# The installer does all its work in its own process: when it ends, it is done.
"$wine_run" "$setup" /S || fail "the installer ended with status $?"

for f in glintwell-cli.exe Uninstall.exe; do
    [[ -f "$dir/$f" ]] || fail "$f is not installed"
done
if ((with_window)); then
    [[ -f "$dir/glintwell.exe" ]] || fail "glintwell.exe is not installed"
    if [[ -f "$shortcut" ]]; then
        # The link holds its target's path.
        grep -aqi 'Glintwell\\glintwell\.exe' "$shortcut" ||
            fail "the Start-menu shortcut does not lead to glintwell.exe"
    else
        fail "no Start-menu shortcut"
    fi
else
    [[ ! -e "$dir/glintwell.exe" ]] || fail "glintwell.exe installed though not built"
    [[ ! -e "$shortcut" ]] || fail "a Start-menu shortcut though the window was not built"
fi

echo "--- the entry in the installed-programs list"
entry=$("$wine_run" reg query "$key" 2>&1 | tr -d '\r') || fail "no entry $key"
echo "$entry"
value() { # NAME -> the value's data as reg prints it
    awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }' <<<"$entry"
}
expect() { # NAME DATA
    local got
    got=$(value "$1")
    [[ "$got" == "$2" ]] || fail "$1 is '$got', expected '$2'"
}
installdir='C:\Program Files\Glintwell'
expect DisplayName Glintwell
expect DisplayVersion "$version"
expect Publisher 'Quorvale L.L.C.'
expect InstallLocation "$installdir"
expect UninstallString "\"$installdir\\Uninstall.exe\""
expect QuietUninstallString "\"$installdir\\Uninstall.exe\" /S"
if ((with_window)); then
    expect DisplayIcon "\"$installdir\\glintwell.exe\",0"
fi
expect NoModify 0x1
expect NoRepair 0x1

echo "--- the installer's and the uninstaller's icon and version record"
check_resources() { # PROGRAM
    python3 "$here/check-program-resources.py" "$1" "$here/../../resources/windows/glintwell.ico" \
        "$version" ProductName=Glintwell "ProductVersion=$version" "CompanyName=Quorvale L.L.C." \
        "FileVersion=$version" || fail "$(basename "$1") does not show Glintwell's icon and version"
}
check_resources "$setup"
if [[ -f "$dir/Uninstall.exe" ]]; then
    check_resources "$dir/Uninstall.exe"
fi

echo "--- the installed command-line tool"
help=$("$wine_run" "$dir/glintwell-cli.exe" --help | tr -d '\r') || fail "glintwell-cli.exe --help failed"
grep -q '^Usage: glintwell-cli COMMAND' <<<"$help" || fail "glintwell-cli.exe --help printed: $help"

echo "--- uninstalling silently"
run_and_wait "$dir/Uninstall.exe" /S || fail "the uninstaller ended with status $?"

[[ ! -e "$dir" ]] || fail "the program folder is still there: $(ls -A "$dir")"
[[ ! -e "$shortcut" ]] || fail "the Start-menu shortcut is still there"
# Wine has saved its registry now that its server has ended (after the wait above); reading
# the saved machine hive, where a key is written [Software\\Microsoft\\...] with every
# backslash doubled, spares starting Wine once more.
if grep -qiF '[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Glintwell]' \
    "$WINEPREFIX/system.reg"; then
    fail "the entry $key is still there"
fi

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installer: all checks passed"
