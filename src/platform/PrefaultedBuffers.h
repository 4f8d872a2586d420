#pragma once

// Large buffers whose memory pages are made present in one go when they are obtained,
// instead of one page fault per page when each is first touched.

#include <cstddef>

#include "BufferAllocator.h"

namespace glintwell::platform {

// Makes the pages of [data, data + size) present and writable now, asking for huge pages
// where the range spans whole ones. Only a hint: where the system cannot, nothing happens
// and the pages come on first touch as usual. The bytes are not changed.
void PrefaultBuffer(void* data, std::size_t size);

// A nothrow allocator (like BufferAllocator::Default) whose buffers of kPrefaultBytes or
// more are prefaulted with PrefaultBuffer.
BufferAllocator& PrefaultingAllocator();

inline constexpr std::size_t kPrefaultBytes = 256 * 1024;

// Readies the process's heap for a run that obtains about `bytes` in large buffers, frees
// them and ends: large blocks are taken from the heap instead of being mapped one by one,
// freed ones are kept for reuse instead of being given back, and `bytes` of heap are made
// present in one go now, so the run's buffers (including those obtained by code that knows
// nothing of this) find their pages already there. Only a hint, like PrefaultBuffer.
void WarmHeap(std::size_t bytes);

} // namespace glintwell::platform
