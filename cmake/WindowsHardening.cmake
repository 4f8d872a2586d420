# What Windows expects of a program that is safe to run: for every Windows object and
# program of this build.
#  - The stack protector on every function that keeps an array or takes an address on its
#    stack (-fstack-protector-strong); its run-time support (libssp) is linked in like the
#    rest of the runtime (-static in the toolchain file), so no extra DLL ships.
#  - Address space layout randomisation with the full 64-bit range and no executable data
#    (--dynamicbase, --high-entropy-va, --nxcompat). The linker of binutils 2.40 sets them
#    by default already; they are named here so that an older or differently configured
#    linker cannot quietly drop them.
#  - Control Flow Guard needs the compiler to emit the guard checks and the linker to write
#    the guard tables: GCC 12 has no -mguard=cf and binutils 2.40's ld no --guard-cf (only
#    clang with lld offers them for mingw-w64), so this toolchain cannot build it.
#    (-fcf-protection is Intel CET's ENDBR marking, which Windows does not use for this.)
# tests/hardening checks the built programs for each of these.
add_compile_options(-fstack-protector-strong)
add_link_options(-fstack-protector-strong LINKER:--dynamicbase,--high-entropy-va,--nxcompat)
