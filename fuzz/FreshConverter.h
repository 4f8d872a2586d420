#pragma once

// A new converter for every fuzz input, built in storage kept from one input to the next:
// the object is constructed and destroyed as the program does it, but the pages under it
// are mapped once instead of for every input (the sanitizer's allocator hands a block of
// this size back to the system on every free).

#include <new>

#include "CPictureConverter.h"

namespace glintwell::fuzz {

class FreshConverter {
public:
    FreshConverter() : converter_(new (storage_) CPictureConverter()) {}
    ~FreshConverter() { converter_->~CPictureConverter(); }
    FreshConverter(const FreshConverter&) = delete;
    FreshConverter& operator=(const FreshConverter&) = delete;

    CPictureConverter* operator->() const { return converter_; }
    CPictureConverter& operator*() const { return *converter_; }

private:
    alignas(CPictureConverter) static inline unsigned char storage_[sizeof(CPictureConverter)];
    CPictureConverter* converter_;
};

} // namespace glintwell::fuzz
