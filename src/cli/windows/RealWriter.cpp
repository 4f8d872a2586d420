/*
 * Puts the WinUSB backend behind RealWriter and explains its last failed open to the user. The
 * kind of failure chooses the sentence, and the system's error code is added for a failed listing
 * or a failed open. The answers come from what the backend remembers, so ask after the open they
 * are to describe and before another one.
 */
#include "RealWriter.h"

#include "SystemErrorText.h"
#include "WinUsbBackend.h"

namespace glintwell::cli {
namespace {

// "Access is denied (error 5)".
std::string ErrorText(unsigned long code) {
    return platform::SystemErrorText(code) + " (error " + std::to_string(code) + ")";
}

} // namespace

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
        return "Windows could not list the connected writers: " +
               ErrorText(impl_->backend.LastOpenError()) +
               ". Check that the writer's driver is installed, then plug the writer in again.";
    case WinUsbOpenFailure::kNotFound:
        return "No writer is connected (no device of the writer's interface class is present).";
    case WinUsbOpenFailure::kPathTooLong:
        return "The writer's device path is too long to open.";
    case WinUsbOpenFailure::kOpenFailed:
        return "The writer is connected but could not be opened: " +
               ErrorText(impl_->backend.LastOpenError()) + ". Another program may be using it.";
    // A kind without a case of its own gives an empty text, so a caller must be ready for no
    // explanation.
    default:
        return {};
    }
}

bool RealWriter::NoPermission() const {
    // Both tests are needed: code 5 counts as missing permission only when opening the device
    // failed, not when listing the devices did.
    return impl_->backend.LastOpenFailure() == WinUsbOpenFailure::kOpenFailed &&
           impl_->backend.LastOpenError() == 5; // ERROR_ACCESS_DENIED
}

} // namespace glintwell::cli
