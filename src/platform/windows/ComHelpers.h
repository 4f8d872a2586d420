#pragma once

// Small helpers for the Windows Imaging Component's COM interfaces: an interface released at
// the end of its scope, and COM for the calling thread for as long as a piece of work runs.

#include <objbase.h>
#include <windows.h>

namespace glintwell::platform {

// Releases a COM interface at the end of its scope.
template <typename T> struct ComPtr {
    T* p = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p != nullptr)
            p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

// COM for this thread while the work runs, unless the thread has it already.
struct ComScope {
    HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComScope() = default;
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (SUCCEEDED(hr))
            ::CoUninitialize();
    }
};

} // namespace glintwell::platform
