#!/usr/bin/env bash
# Installs Glintwell with its installer silently under Wine, checks the installed files, the
# entry in the installed-programs list, the Start-menu shortcut, the "Open with" entries
# for pictures (beside another program's, which stays), the icon and version record of the
# installer and of the uninstaller it wrote, runs the installed command-line
# tool, then uninstalls silently and checks that all of it is gone.
# With the window, it also starts the window (the copy the installer packs) and checks that
# setup and the uninstaller, run silently, refuse with status 3 and touch nothing while it
# runs, and do their work once it has ended.
#   test-installer.sh SETUP.exe SHORT_VERSION VERSION WITH_WINDOW(0|1) RUNNING_MARK_PROBE.exe
# The Wine prefix is GLINTWELL_WINEPREFIX (see cmake/wine-run.sh); its server may run for a
# whole session, so nothing here waits for it to end: every program is waited for itself,
# and the registry is read from the server, not from the prefix's files (which the server
# writes some time later).
set -euo pipefail

setup=$1
short_version=$2
version=$3
with_window=$4
probe=${5:-}

here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../cmake/wine-run.sh

# The window needs an X display, and so does the desktop process that the prefix's Wine
# server starts for the first program that makes a window (the window then draws through
# it): a server whose session began without a display ends the window at once. Without a
# display, the test runs on a virtual one of its own, in a session of the server begun on
# it; afterwards the session is begun again without it, as the other tests had it.
if ((with_window)) && [[ -z "${DISPLAY:-}" ]]; then
    if [[ -z "${GLINTWELL_INSTALLER_XVFB:-}" ]]; then
        export GLINTWELL_INSTALLER_XVFB=1
        status=0
        xvfb-run -a "$0" "$@" || status=$?
        DISPLAY= "$wine_run" --start-server || true
        exit $status
    fi
fi
if [[ -n "${GLINTWELL_INSTALLER_XVFB:-}" ]]; then
    "$wine_run" --start-server || exit 1
fi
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

installdir='C:\Program Files\Glintwell'
# Uninstalls silently. The uninstaller hands its work over to a copy of itself in a folder
# of its own, which it starts with "_?=" and the installation's folder last on the command
# line (unquoted), and ends at once; here the copy is made and started the same way, so that
# the one process that does the work is waited for.
uninstall() {
    local copy="$WINEPREFIX/drive_c/glintwell-uninstaller" status=0
    rm -rf "$copy"
    mkdir -p "$copy"
    cp "$dir/Uninstall.exe" "$copy/"
    # Separate words, so that Wine joins them with spaces and quotes none of them.
    "$wine_run" cmd /c 'C:\glintwell-uninstaller\Uninstall.exe' /S "_?=${installdir%% *}" \
        "${installdir#* }" || status=$?
    rm -rf "$copy"
    return $status
}

# An earlier run that stopped half-way may have left an installation behind.
if [[ -f "$dir/Uninstall.exe" ]]; then
    uninstall || true
fi

picture_types=(.jpg .jpeg .jpe .jfif .png)
classes='HKLM\Software\Classes'
if ((with_window)); then
    # Another program already offered for JPEGs, and a default program for them: both stay.
    "$wine_run" reg add "$classes\.jpg\OpenWithProgids" /v Other.Viewer /d "" /f >/dev/null
    "$wine_run" reg add "$classes\.jpg" /ve /d Other.Viewer.Default /f >/dev/null
fi

[[ "$(basename "$setup")" == "GlintwellSetup-$short_version.exe" ]] ||
    fail "the installer is called $(basename "$setup")"

# The window as the installer packs it, running until end_window; start_window returns once
# it has left its running mark (the probe is asked a program start at a time, no waiting).
running_window="$(dirname "$setup")/installer/glintwell.exe"
window_pid=
start_window() {
    "$wine_run" "$running_window" --simulate 16 &
    window_pid=$!
    local attempt
    for ((attempt = 0; attempt < 1000; attempt++)); do
        "$wine_run" "$probe" && { echo "(the window left its mark after $((attempt + 1)) probes)"; return 0; }
        # A window that ended without leaving its mark never will.
        kill -0 "$window_pid" 2>/dev/null || return 1
    done
    return 1
}
end_window() {
    "$wine_run" taskkill /F /IM glintwell.exe >/dev/null 2>&1 || true
    wait "$window_pid" || true
    # Gone when the probe no longer finds its mark.
    ! "$wine_run" "$probe" || fail "the window's mark outlived it"
}

if ((with_window)); then
    echo "--- setup waits while Glintwell runs"
    if start_window; then
        status=0
        "$wine_run" "$setup" /S || status=$?
        [[ $status == 3 ]] || fail "setup with Glintwell running ended with status $status, expected 3"
        [[ ! -e "$dir" ]] || fail "setup with Glintwell running installed: $(ls -A "$dir")"
    else
        fail "the started window left no running mark"
    fi
    end_window
fi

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

if ((with_window)); then
    echo "--- \"Open with\" for pictures"
    open_command="\"$installdir\\glintwell.exe\" \"%1\""
    query() { "$wine_run" reg query "$@" 2>&1 | tr -d '\r'; }
    app=$(query "$classes\Applications\glintwell.exe" /s) || fail "no Applications\glintwell.exe key"
    grep -qF "$open_command" <<<"$app" || fail "Applications\glintwell.exe opens with: $app"
    grep -q 'FriendlyAppName.*Glintwell' <<<"$app" || fail "Applications\glintwell.exe has no name"
    progid=$(query "$classes\Glintwell.Picture\shell\open\command" /ve) ||
        fail "no Glintwell.Picture file type"
    grep -qF "$open_command" <<<"$progid" || fail "Glintwell.Picture opens with: $progid"
    for type in "${picture_types[@]}"; do
        grep -qE "^ +\\${type} +REG_SZ" <<<"$app" || fail "$type is not among the supported types"
        list=$(query "$classes\\$type\\OpenWithProgids") || fail "$type has no OpenWithProgids"
        grep -q 'Glintwell.Picture' <<<"$list" || fail "Glintwell is not offered for $type: $list"
    done
    jpg=$(query "$classes\.jpg" /ve)
    grep -q 'Other.Viewer.Default' <<<"$jpg" || fail "the default program of .jpg changed: $jpg"
    grep -q 'Other.Viewer' <<<"$(query "$classes\.jpg\OpenWithProgids")" ||
        fail "the other program's offer for .jpg went"
fi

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
# The command-line tool carries the program's icon too.
if [[ -f "$dir/glintwell-cli.exe" ]]; then
    check_resources "$dir/glintwell-cli.exe"
fi

echo "--- the installed programs: stripped, hardened, under 6 MB each"
installed=("$dir/glintwell-cli.exe")
if ((with_window)); then installed+=("$dir/glintwell.exe"); fi
"$here/../../tests/hardening/check-windows-program.sh" \
    "${GLINTWELL_OBJDUMP:-x86_64-w64-mingw32-objdump}" stripped "${installed[@]}" ||
    fail "the installed programs are not stripped and hardened"
# NSIS's own stub restricts its DLL search to System32 before it loads anything, in the
# installer and in the uninstaller it wrote.
for f in "$setup" "$dir/Uninstall.exe"; do
    grep -qa SetDefaultDllDirectories "$f" || fail "$(basename "$f") does not restrict its DLL search"
done

echo "--- the installed command-line tool"
help=$("$wine_run" "$dir/glintwell-cli.exe" --help | tr -d '\r') || fail "glintwell-cli.exe --help failed"
grep -q '^Usage: glintwell-cli COMMAND' <<<"$help" || fail "glintwell-cli.exe --help printed: $help"

if ((with_window)); then
    echo "--- the uninstaller waits while Glintwell runs"
    before=$(ls -A "$dir")
    if start_window; then
        status=0
        uninstall || status=$?
        [[ $status == 3 ]] || fail "the uninstaller with Glintwell running ended with status $status, expected 3"
        [[ "$(ls -A "$dir" 2>/dev/null)" == "$before" ]] ||
            fail "the uninstaller with Glintwell running removed files"
        "$wine_run" reg query "$key" >/dev/null 2>&1 ||
            fail "the uninstaller with Glintwell running removed the entry $key"
    else
        fail "the started window left no running mark"
    fi
    end_window
fi

echo "--- uninstalling silently"
uninstall || fail "the uninstaller ended with status $?"

[[ ! -e "$dir" ]] || fail "the program folder is still there: $(ls -A "$dir")"
[[ ! -e "$shortcut" ]] || fail "the Start-menu shortcut is still there"
# The registry is read from the server (its files on disk are written some time later).
programs=$("$wine_run" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' 2>&1 |
    tr -d '\r') || fail "the list of installed programs could not be read: $programs"
! grep -qiF '\Uninstall\Glintwell' <<<"$programs" || fail "the entry $key is still there"

if ((with_window)); then
    # The file types, exported in one go (a .reg file, UTF-16, a key written
    # [HKEY_LOCAL_MACHINE\Software\Classes\...]).
    export_file="$WINEPREFIX/drive_c/glintwell-classes.reg"
    rm -f "$export_file"
    "$wine_run" reg export "$classes" 'C:\glintwell-classes.reg' /y >/dev/null 2>&1 ||
        fail "the file types could not be exported"
    software=$(iconv -f UTF-16 -t UTF-8 "$export_file" 2>/dev/null | tr -d '\r') || true
    rm -f "$export_file"
    grep -qiF '[HKEY_LOCAL_MACHINE\Software\Classes\Applications]' <<<"$software" ||
        fail "the exported file types lack the key every Windows has (export not understood)"
    for section in 'Applications\glintwell.exe' 'Glintwell.Picture'; do
        ! grep -qiF "[HKEY_LOCAL_MACHINE\\Software\\Classes\\$section]" <<<"$software" ||
            fail "the key Software\\Classes\\$section is still there"
    done
    ! grep -qF '"Glintwell.Picture"=' <<<"$software" ||
        fail "Glintwell is still offered for a picture type"
    # The other program's offer and default stay as they were.
    awk '/^\[/ { in_list = (tolower($0) == "[hkey_local_machine\\software\\classes\\.jpg\\openwithprogids]") }
         in_list && /^"Other.Viewer"=/ { found = 1 } END { exit !found }' <<<"$software" ||
        fail "uninstalling took the other program's offer for .jpg"
    "$wine_run" reg delete "$classes\.jpg\OpenWithProgids" /v Other.Viewer /f >/dev/null 2>&1 || true
    "$wine_run" reg delete "$classes\.jpg" /ve /f >/dev/null 2>&1 || true
fi

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installer: all checks passed"
