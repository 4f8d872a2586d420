#pragma once

#include <cstddef>

namespace glintwell::bench {

// Counts the bytes the process has obtained from the C heap (malloc and everything built
// on it, operator new included). Linking HeapCounter.cpp into a program replaces the C
// library's allocation functions with counting ones.
std::size_t HeapInUse();
std::size_t HeapPeak();
// Starts a new peak measurement from the bytes in use now.
void ResetHeapPeak();

// Peak bytes obtained while running `f`, above what was in use before.
template <class F> std::size_t PeakHeapDuring(F&& f) {
    const std::size_t before = HeapInUse();
    ResetHeapPeak();
    f();
    return HeapPeak() - before;
}

} // namespace glintwell::bench
