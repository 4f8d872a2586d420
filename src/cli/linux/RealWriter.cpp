/*
 * Puts the libusb backend behind RealWriter and turns the reason its last open failed into text
 * for the user. The queries read what the backend remembers, so they tell of the most recent
 * attempt to open the writer.
 */
#include "RealWriter.h"

#include "LibusbBackend.h"
#include "NoWriterText.h"
#include "OpenFailure.h"

namespace glintwell::cli {

struct RealWriter::Impl {
    LibusbBackend backend;
};

RealWriter::RealWriter() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because deleting the backend through its owning pointer
// needs the full type.
RealWriter::~RealWriter() = default;

UsbBackend& RealWriter::Backend() {
    return impl_->backend;
}

std::string RealWriter::OpenFailureText() const {
    const UsbOpenFailure failure = impl_->backend.LastOpenFailure();
    if (failure == UsbOpenFailure::kNotFound)
        return DescribeNoWriter(impl_->backend.LastPassedOver());
    return failure == UsbOpenFailure::kNone ? std::string() : DescribeOpenFailure(failure);
}

bool RealWriter::NoPermission() const {
    return impl_->backend.LastOpenFailure() == UsbOpenFailure::kNoPermission;
}

} // namespace glintwell::cli
