// Prefaulting on Windows: not done; pages come on first touch.

#include "PrefaultedBuffers.h"

namespace glintwell::platform {

void PrefaultBuffer(void*, std::size_t) {}

void WarmHeap(std::size_t) {}

} // namespace glintwell::platform
