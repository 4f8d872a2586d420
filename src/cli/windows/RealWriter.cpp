#include "RealWriter.h"

#include "WinUsbBackend.h"

namespace glintwell::cli {

struct RealWriter::Impl {
    WinUsbBackend backend;
};

RealWriter::RealWriter() : impl_(std::make_unique<Impl>()) {}
RealWriter::~RealWriter() = default;

UsbBackend& RealWriter::Backend() {
    return impl_->backend;
}

std::string RealWriter::OpenFailureText() const {
    switch (impl_->backend.LastOpenFailure()) {
    case WinUsbOpenFailure::kUnavailable:
        return "WinUSB is not available on this computer.";
    case WinUsbOpenFailure::kListFailed:
        return "The list of connected writers could not be had (Windows error " +
               std::to_string(impl_->backend.LastOpenError()) + ").";
    case WinUsbOpenFailure::kNotFound:
        return "No writer is connected (no device of the writer's interface class is present).";
    case WinUsbOpenFailure::kPathTooLong:
        return "The writer's device path is too long to open.";
    case WinUsbOpenFailure::kOpenFailed:
        return "The writer is connected but could not be opened (Windows error " +
               std::to_string(impl_->backend.LastOpenError()) +
               "); another program may be using it.";
    default:
        return {};
    }
}

bool RealWriter::NoPermission() const {
    return impl_->backend.LastOpenFailure() == WinUsbOpenFailure::kOpenFailed &&
           impl_->backend.LastOpenError() == 5; // ERROR_ACCESS_DENIED
}

} // namespace glintwell::cli
