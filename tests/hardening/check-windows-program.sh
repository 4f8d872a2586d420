#!/usr/bin/env bash
# Checks Windows programs for the hardening Windows expects of them, on the files themselves:
#  - ASLR over the whole 64-bit range and DEP (DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT),
#    with the base relocations that ASLR needs to move the program;
#  - SetDefaultDllDirectories imported (both programs restrict their DLL search to System32
#    first thing);
#  - only system DLLs imported: no MinGW runtime DLL (lib*.dll) that would be searched for
#    beside the program;
#  - "symbols" (the build tree's programs): the stack protector is compiled in;
#    "stripped" (the programs the installer ships): no debug information or symbol table,
#    and under 6 MB.
#   check-windows-program.sh OBJDUMP symbols|stripped PROGRAM.exe...
set -euo pipefail

objdump=$1 mode=$2
shift 2
(($# > 0)) || { echo "no program to check" >&2; exit 2; }
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

for program in "$@"; do
    name=$(basename "$program")
    echo "--- $name"
    headers=$("$objdump" -p "$program")
    characteristics=$(awk '/^DllCharacteristics/ { on = 1; next } on && /^\t\t/ { print $1; next } on { exit }' \
        <<<"$headers")
    for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
        grep -qx "$flag" <<<"$characteristics" || fail "$name is not marked $flag"
    done
    sections=$("$objdump" -h "$program")
    grep -qE '^ +[0-9]+ \.reloc ' <<<"$sections" || fail "$name has no base relocations"

    imports=$(sed -n '/^The Import Tables/,/^The Export Tables\|^The Function Table\|^PE File Base Relocations/p' \
        <<<"$headers")
    grep -qE '^\s+[0-9a-f]+\s+[0-9]+\s+SetDefaultDllDirectories$' <<<"$imports" ||
        fail "$name does not import SetDefaultDllDirectories"
    dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$imports")
    echo "imports: $(tr '\n' ' ' <<<"$dlls")"
    [[ -n "$dlls" ]] || fail "$name imports nothing (objdump's output not understood)"
    ! grep -qi '^lib' <<<"$dlls" || fail "$name imports a runtime DLL: $(grep -i '^lib' <<<"$dlls" | tr '\n' ' ')"

    case $mode in
    symbols)
        symbols=$("$objdump" -t "$program")
        grep -qE ' __stack_chk_fail$' <<<"$symbols" ||
            fail "$name is built without the stack protector (no __stack_chk_fail)"
        ;;
    stripped)
        ! grep -qE '^ +[0-9]+ \.debug_' <<<"$sections" || fail "$name carries debug information"
        [[ $("$objdump" -t "$program") != *'[  0]'* ]] || fail "$name carries a symbol table"
        size=$(stat -c %s "$program")
        echo "size: $size bytes"
        ((size < 6 * 1024 * 1024)) || fail "$name is $size bytes, 6 MB or more"
        ;;
    *)
        echo "unknown mode $mode" >&2
        exit 2
        ;;
    esac
done

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
