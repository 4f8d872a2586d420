#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and tries it the way a user meets it:
#  - its contents, version and dependencies, lintian (no errors), the AppStream metadata;
#  - as root: installs it with apt-get, runs the installed programs, finds the manual pages,
#    validates the desktop file, then purges it and checks that nothing of it is left.
# Without root the install part is skipped (and said so). Refuses to run while a glintwell
# package is already installed, so that it never removes one it did not put there.
#   scripts/test-package.sh
#   GLINTWELL_PACKAGE_BUILD=DIR scripts/test-package.sh    another build folder
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "test-package.sh: FAILED: $*" >&2
    exit 1
}
is_installed() {
    [[ $(dpkg-query -W -f='${Status}' glintwell 2>/dev/null || true) == *" installed" ]]
}

echo "=== package: build"
deb=$(scripts/package.sh | tail -n 1)
echo "$deb"

build=$(dirname "$(dirname "$deb")")
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
version=$(cut -d. -f1-3 <<<"$project_version")
[[ $(dpkg-deb -f "$deb" Package) == glintwell ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] ||
    fail "version $(dpkg-deb -f "$deb" Version), project version $project_version"
[[ $(head -n 1 packaging/linux/changelog) == "glintwell ($version) "* ]] ||
    fail "packaging/linux/changelog has no entry for $version at its top"
grep -q "<release version=\"$version\"" packaging/linux/com.quorvale.glintwell.metainfo.xml ||
    fail "the metainfo file has no release $version"

# The dependencies come from the programs' libraries (dpkg-shlibdeps).
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6widgets6 libusb-1.0-0 libpng16-16 libjpeg62-turbo qt6-qpa-plugins; do
    [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] ||
        fail "Depends lacks $lib: $depends"
done

mapfile -t files < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')
expected=(
    /usr/bin/glintwell
    /usr/bin/glintwell-cli
    /usr/lib/glintwell/modules/libglintwell-qt.so
    /usr/share/applications/glintwell.desktop
    /usr/share/icons/hicolor/scalable/apps/glintwell.svg
    /usr/share/metainfo/com.quorvale.glintwell.metainfo.xml
    /usr/share/man/man1/glintwell.1.gz
    /usr/share/man/man1/glintwell-cli.1.gz
    /usr/share/doc/glintwell/copyright
    /usr/share/doc/glintwell/changelog.gz
)
for size in 16 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/glintwell.png")
done
declare -A in_package=()
for f in "${files[@]}"; do in_package[$f]=1; done
for f in "${expected[@]}"; do
    [[ -n ${in_package[$f]:-} ]] || fail "$f is not in the package"
done
((${#files[@]} == ${#expected[@]})) ||
    fail "the package holds ${#files[@]} files, expected ${#expected[@]}: ${files[*]}"

echo "=== package: no library search path in the programs"
# Libraries come from the system's folders only: a RUNPATH entry that is empty or relative
# would let a library in the current folder in.
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
for f in usr/bin/glintwell usr/bin/glintwell-cli usr/lib/glintwell/modules/libglintwell-qt.so; do
    paths=$(readelf -d "$unpacked/$f" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p')
    [[ -z "$paths" ]] || { rm -rf "$unpacked"; fail "/$f has a library search path: $paths"; }
done
rm -rf "$unpacked"

echo "=== package: lintian"
lintian --fail-on error,warning --display-info "$deb" || fail "lintian reports errors or warnings"

echo "=== package: AppStream metadata"
appstreamcli validate --no-net packaging/linux/com.quorvale.glintwell.metainfo.xml ||
    fail "the metainfo file does not validate"

if [[ $(id -u) -ne 0 ]]; then
    echo "test-package.sh: not root, so the package was not installed and removed (skipped)"
    exit 0
fi
if is_installed; then
    fail "a glintwell package is installed already; remove it first (apt-get purge glintwell)"
fi

# Minimal Debian images tell dpkg to leave out manual pages and documentation.
excluded=$(grep -hs '^path-exclude' /etc/dpkg/dpkg.cfg.d/* || true)
if [[ $excluded == *"/usr/share/man"* || $excluded == *"/usr/share/doc"* ]]; then
    fail "dpkg leaves out /usr/share/man or /usr/share/doc here (path-exclude in" \
        "/etc/dpkg/dpkg.cfg.d/), so the installed package cannot be checked"
fi

export DEBIAN_FRONTEND=noninteractive
installed=0
purge() {
    apt-get purge -y -qq glintwell >/dev/null
}
trap '((installed)) && purge' EXIT

echo "=== package: apt-get install"
apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
installed=1
is_installed || fail "the package is not installed after apt-get install"

tmp=$(mktemp -d)
trap '((installed)) && purge; rm -rf "$tmp"' EXIT

[[ $(command -v glintwell-cli) == /usr/bin/glintwell-cli ]] || fail "glintwell-cli is not on the PATH"
[[ $(/usr/bin/glintwell-cli --version) == "glintwell-cli $project_version" ]] ||
    fail "glintwell-cli --version says '$(/usr/bin/glintwell-cli --version)'"
[[ $(/usr/bin/glintwell --version) == "glintwell $project_version" ]] ||
    fail "glintwell --version says '$(/usr/bin/glintwell --version)'"
/usr/bin/glintwell-cli --help >/dev/null || fail "glintwell-cli --help"
/usr/bin/glintwell --help >/dev/null || fail "glintwell --help"

/usr/bin/glintwell-cli convert resources/example.jpg -o "$tmp/splash.bin" --png "$tmp/fitted.png" ||
    fail "glintwell-cli convert"
[[ $(stat -c %s "$tmp/splash.bin") == 768128 ]] || fail "the splash image has the wrong size"
[[ $(head -c 8 "$tmp/fitted.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    fail "the fitted picture is not a PNG"

for page in glintwell glintwell-cli; do
    [[ $(man -w "$page") == /usr/share/man/man1/$page.1.gz ]] ||
        fail "man -w $page finds '$(man -w "$page" 2>&1)'"
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 "$page" 2>&1 >/dev/null)
    [[ -z "$warnings" ]] || fail "man $page: $warnings"
done

desktop-file-validate /usr/share/applications/glintwell.desktop || fail "desktop-file-validate"
# The window opens on a virtual X display with the libraries and plugins the package
# brought: it must still be running after 3 seconds (then it is stopped).
status=0
HOME=$tmp QT_QPA_PLATFORM=xcb xvfb-run -a timeout 3 /usr/bin/glintwell >"$tmp/window.log" 2>&1 ||
    status=$?
((status == 124)) || fail "the installed window did not keep running: $(cat "$tmp/window.log")"
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/glintwell.desktop)
command -v "${exec_line%% *}" >/dev/null || fail "the desktop file starts '$exec_line', not found"
# "Open with": the file goes to the window as its argument, for the picture types it is offered for.
[[ $exec_line == "glintwell %f" ]] || fail "the desktop file's Exec is '$exec_line'"
grep -qx 'MimeType=image/jpeg;image/png;' /usr/share/applications/glintwell.desktop ||
    fail "the desktop file offers Glintwell for no picture type"
appstreamcli validate --no-net /usr/share/metainfo/com.quorvale.glintwell.metainfo.xml >/dev/null ||
    fail "the installed metainfo file does not validate"

echo "=== package: apt-get purge"
purge
installed=0
if is_installed || dpkg-query -W glintwell >/dev/null 2>&1; then
    fail "dpkg still knows the package: $(dpkg-query -W -f='${Status}' glintwell)"
fi
for f in "${files[@]}"; do
    [[ ! -e "$f" ]] || fail "$f is left after the purge"
done
[[ ! -e /usr/share/doc/glintwell ]] || fail "/usr/share/doc/glintwell is left after the purge"
shopt -s nullglob
leftover=(/var/lib/dpkg/info/glintwell.*)
((${#leftover[@]} == 0)) || fail "dpkg's records are left: ${leftover[*]}"
echo "test-package.sh: the package installs, works and purges cleanly"
