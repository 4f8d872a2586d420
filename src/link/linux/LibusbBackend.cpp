#include "LibusbBackend.h"

#include <algorithm>
#include <limits>
#include <optional>

#include <libusb.h>

#include "WriterSignature.h"

namespace glintwell {

namespace {

UsbOpenFailure FailureOf(int status) {
    switch (status) {
    case LIBUSB_SUCCESS:
        return UsbOpenFailure::kNone;
    case LIBUSB_ERROR_ACCESS:
        return UsbOpenFailure::kNoPermission;
    case LIBUSB_ERROR_BUSY:
        return UsbOpenFailure::kBusy;
    case LIBUSB_ERROR_NO_DEVICE:
        return UsbOpenFailure::kNotFound;
    default:
        return UsbOpenFailure::kOther;
    }
}

// libusb waits forever for a timeout of 0; every wait here has a bound.
unsigned int TimeoutMs(std::chrono::milliseconds timeout) {
    constexpr auto kMax = std::numeric_limits<unsigned int>::max();
    if (timeout.count() < 1)
        return 1;
    if (static_cast<unsigned long long>(timeout.count()) > kMax)
        return kMax;
    return static_cast<unsigned int>(timeout.count());
}

// Calls `visit(device, interfaceNumber)` for every device with the writer's interface, in
// libusb's enumeration order, until it returns false. The device is only borrowed.
template <typename Visit> bool ForEachWriter(libusb_context* context, Visit visit) {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    if (count < 0)
        return false;
    for (ssize_t i = 0; i < count; ++i) {
        const std::optional<std::uint8_t> interface = FindWriterInterface(list[i]);
        if (interface && !visit(list[i], *interface))
            break;
    }
    libusb_free_device_list(list, 1);
    return true;
}

} // namespace

LibusbBackend::LibusbBackend(LibusbTimeouts timeouts) : timeouts_(timeouts) {}

LibusbBackend::~LibusbBackend() {
    Close();
}

bool LibusbBackend::Open() {
    if (IsOpen()) {
        last_failure_ = UsbOpenFailure::kAlreadyOpen;
        last_error_ = LIBUSB_SUCCESS;
        return false;
    }
    last_failure_ = OpenFirstWriter();
    return last_failure_ == UsbOpenFailure::kNone;
}

UsbOpenFailure LibusbBackend::OpenFirstWriter() {
    last_error_ = LIBUSB_SUCCESS;
    libusb_context* context = nullptr;
    int status = libusb_init(&context);
    if (status != LIBUSB_SUCCESS) {
        last_error_ = status;
        return UsbOpenFailure::kOther;
    }

    libusb_device* device = nullptr;
    std::uint8_t interface = 0;
    const bool listed = ForEachWriter(context, [&](libusb_device* candidate, std::uint8_t number) {
        device = libusb_ref_device(candidate);
        interface = number;
        return false;
    });
    if (device == nullptr) {
        libusb_exit(context);
        return listed ? UsbOpenFailure::kNotFound : UsbOpenFailure::kOther;
    }

    libusb_device_handle* handle = nullptr;
    status = libusb_open(device, &handle);
    libusb_unref_device(device);
    if (status != LIBUSB_SUCCESS) {
        last_error_ = status;
        libusb_exit(context);
        return FailureOf(status);
    }

    bool detached = false;
    status = libusb_kernel_driver_active(handle, interface);
    if (status == 1) {
        status = libusb_detach_kernel_driver(handle, interface);
        detached = status == LIBUSB_SUCCESS;
    } else if (status == 0 || status == LIBUSB_ERROR_NOT_SUPPORTED) {
        status = LIBUSB_SUCCESS;
    }
    if (status == LIBUSB_SUCCESS)
        status = libusb_claim_interface(handle, interface);
    if (status != LIBUSB_SUCCESS) {
        last_error_ = status;
        if (detached)
            libusb_attach_kernel_driver(handle, interface);
        libusb_close(handle);
        libusb_exit(context);
        return FailureOf(status);
    }

    context_ = context;
    handle_ = handle;
    interface_ = interface;
    driver_detached_ = detached;
    gone_ = false;
    return UsbOpenFailure::kNone;
}

void LibusbBackend::Close() {
    if (!IsOpen())
        return;
    // A writer that is gone has nothing left to release; its handle is closed all the same.
    if (!gone_) {
        libusb_release_interface(handle_, interface_);
        if (driver_detached_)
            libusb_attach_kernel_driver(handle_, interface_);
    }
    libusb_close(handle_);
    libusb_exit(context_);
    handle_ = nullptr;
    context_ = nullptr;
    interface_ = 0;
    driver_detached_ = false;
}

int LibusbBackend::Write(std::span<const std::uint8_t> bytes) {
    if (!IsOpen() || gone_ || bytes.empty() ||
        bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return kTransferFailed;
    int moved = 0;
    // libusb takes a non-const buffer for both directions; an OUT transfer only reads it.
    const int status =
        libusb_bulk_transfer(handle_, kWriterOutEndpoint, const_cast<unsigned char*>(bytes.data()),
                             static_cast<int>(bytes.size()), &moved, TimeoutMs(timeouts_.write));
    if (status != LIBUSB_SUCCESS)
        return FailedTransfer(status, kWriterOutEndpoint);
    if (moved == 0)
        return 0;
    return static_cast<std::size_t>(moved) == bytes.size() ? moved : kTransferFailed;
}

int LibusbBackend::Read(std::span<std::uint8_t> buffer) {
    return ReadFor(buffer, timeouts_.read);
}

int LibusbBackend::ReadWithin(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) {
    return ReadFor(buffer, std::min(limit, timeouts_.read));
}

int LibusbBackend::ReadFor(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
    if (!IsOpen() || gone_ || buffer.size() < kReadRequestSize)
        return kTransferFailed;
    int moved = 0;
    const int status =
        libusb_bulk_transfer(handle_, kWriterInEndpoint, buffer.data(),
                             static_cast<int>(kReadRequestSize), &moved, TimeoutMs(timeout));
    if (status != LIBUSB_SUCCESS)
        return FailedTransfer(status, kWriterInEndpoint);
    if (moved < 0 || static_cast<std::size_t>(moved) > kReadRequestSize)
        return kTransferFailed;
    return moved;
}

int LibusbBackend::FailedTransfer(int status, std::uint8_t endpoint) {
    if (status == LIBUSB_ERROR_NO_DEVICE)
        gone_ = true;
    if (status == LIBUSB_ERROR_PIPE)
        libusb_clear_halt(handle_, endpoint);
    return kTransferFailed;
}

const char* LibusbBackend::LastOpenErrorName() const {
    return libusb_error_name(last_error_);
}

WriterScan LibusbBackend::ListWriters() {
    WriterScan scan;
    libusb_context* context = nullptr;
    if (libusb_init(&context) != LIBUSB_SUCCESS)
        return scan;
    scan.usbAvailable = ForEachWriter(context, [&](libusb_device* device, std::uint8_t number) {
        libusb_device_descriptor descriptor{};
        libusb_get_device_descriptor(device, &descriptor);
        WriterDevice found;
        found.bus = libusb_get_bus_number(device);
        found.address = libusb_get_device_address(device);
        found.vendorId = descriptor.idVendor;
        found.productId = descriptor.idProduct;
        found.interfaceNumber = number;
        libusb_device_handle* handle = nullptr;
        found.access = FailureOf(libusb_open(device, &handle));
        if (handle != nullptr)
            libusb_close(handle);
        scan.devices.push_back(found);
        return true;
    });
    libusb_exit(context);
    return scan;
}

} // namespace glintwell
