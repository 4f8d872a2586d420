// Counting replacements for the C library's allocation functions (glibc): each one hands
// the work to glibc's own implementation and keeps a running total of the usable size of
// the blocks in use, and its peak.
//
// No C library header is included here: their declarations of malloc and friends would
// clash with these definitions.

#include "HeapCounter.h"

#include <atomic>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
std::size_t malloc_usable_size(void*) noexcept;
}

namespace {

std::atomic<std::size_t> g_in_use{0};
std::atomic<std::size_t> g_peak{0};

void Added(void* p) {
    if (!p)
        return;
    const std::size_t now = g_in_use.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void Removed(void* p) {
    if (p)
        g_in_use.fetch_sub(malloc_usable_size(p));
}

} // namespace

extern "C" {

void* malloc(std::size_t n) noexcept {
    void* p = __libc_malloc(n);
    Added(p);
    return p;
}

void* calloc(std::size_t count, std::size_t n) noexcept {
    void* p = __libc_calloc(count, n);
    Added(p);
    return p;
}

void* realloc(void* old, std::size_t n) noexcept {
    Removed(old);
    void* p = __libc_realloc(old, n);
    if (p)
        Added(p);
    else if (old && n != 0)
        Added(old); // the old block stays when growing fails
    return p;
}

void free(void* p) noexcept {
    Removed(p);
    __libc_free(p);
}

void* memalign(std::size_t align, std::size_t n) noexcept {
    void* p = __libc_memalign(align, n);
    Added(p);
    return p;
}

void* aligned_alloc(std::size_t align, std::size_t n) noexcept {
    return memalign(align, n);
}

int posix_memalign(void** out, std::size_t align, std::size_t n) noexcept {
    void* p = memalign(align, n);
    if (!p)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

} // extern "C"

namespace glintwell::bench {

std::size_t HeapInUse() {
    return g_in_use.load();
}
std::size_t HeapPeak() {
    return g_peak.load();
}
void ResetHeapPeak() {
    g_peak.store(g_in_use.load());
}

} // namespace glintwell::bench
