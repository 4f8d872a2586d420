#!/usr/bin/env bash
# Checks the library search paths written into the programs: no ELF file of the build tree
# may carry an empty or relative entry in its RUNPATH or RPATH (the dynamic loader takes an
# empty entry for the current folder and a relative one from the current folder, so a
# library put there would run inside the program), and the programs and the module as
# installed (cmake --install into a scratch folder, what the package holds) carry none at
# all: they take every library from the system's folders.
#   check-runpath.sh BUILD_DIR INSTALLED_FILE...
#     INSTALLED_FILE: a path below the install prefix that must be an ELF file
#     (bin/glintwell-cli), so that the check cannot pass on an empty install.
set -euo pipefail

build=$1
shift
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

is_elf() { [[ $(head -c 4 "$1" 2>/dev/null | od -An -c | tr -d ' ') == '177ELF' ]]; }
# Prints the RUNPATH and RPATH entries of an ELF file, one a line (an empty line for an
# empty entry).
search_paths() {
    readelf -d "$1" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p' | tr ':' '\n'
}

echo "--- the build tree"
checked=0
while IFS= read -r -d '' file; do
    is_elf "$file" || continue
    checked=$((checked + 1))
    while IFS= read -r entry; do
        [[ "$entry" == /* ]] || fail "$file: RUNPATH entry '$entry' is empty or relative"
    done < <(search_paths "$file")
done < <(find "$build" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -print0)
echo "$checked ELF files checked"
((checked > 0)) || fail "no ELF file found in $build"

echo "--- as installed"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
for file in "$@"; do
    is_elf "$root/usr/$file" || fail "$file is not installed as an ELF file"
done
installed=0
while IFS= read -r -d '' file; do
    is_elf "$file" || continue
    installed=$((installed + 1))
    paths=$(search_paths "$file")
    [[ -z "$paths" ]] || fail "${file#"$root"} has a library search path: $(paste -sd: <<<"$paths")"
done < <(find "$root" -type f -print0)
echo "$installed installed ELF files checked"

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "runpath: no empty or relative entry; nothing installed carries one"
