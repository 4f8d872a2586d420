/*
 * Reaches a real writer through libusb. A scan goes through the connected devices, keeps those
 * with a matching interface and judges each with the help of the udev records; opening takes the
 * first that qualifies, while listing reports them all. Each scan has a libusb context of its own,
 * and only a successful open keeps its context, handle and interface in the object. The transfers
 * work on that connection, and once one of them finds the device gone, further transfers fail
 * without reaching libusb until the next open.
 */
#include "LibusbBackend.h"

#include <algorithm>
#include <limits>
#include <optional>

#include <libusb.h>

#include "UdevRecords.h"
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
    // Zero and negative limits become 1 ms, the shortest bounded wait.
    if (timeout.count() < 1)
        return 1;
    // Without this cap a huge limit would wrap in the cast, possibly to 0, which means no bound.
    if (static_cast<unsigned long long>(timeout.count()) > kMax)
        return kMax;
    return static_cast<unsigned int>(timeout.count());
}

// "bus 1, port 2.3", or "bus 1, device 5" when libusb cannot tell the ports.
std::string LocationOf(libusb_device* device) {
    std::uint8_t ports[8] = {};
    // Ports 2 and 3 give "port 2.3", the path through the hubs. No ports or an error falls back to
    // the device address, which can change when the device is plugged in again.
    const int count = libusb_get_port_numbers(device, ports, static_cast<int>(sizeof ports));
    std::string location = "bus " + std::to_string(libusb_get_bus_number(device));
    if (count <= 0)
        return location + ", device " + std::to_string(libusb_get_device_address(device));
    location += ", port ";
    for (int i = 0; i < count; ++i)
        location += (i == 0 ? "" : ".") + std::to_string(ports[i]);
    return location;
}

// The standing of a device whose interface `match` has the writer's look.
WriterDevice Judge(libusb_device* device, const WriterInterfaceMatch& match,
                   const UdevRecords& records) {
    WriterDevice judged;
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(device, &descriptor);
    judged.bus = libusb_get_bus_number(device);
    judged.address = libusb_get_device_address(device);
    judged.vendorId = descriptor.idVendor;
    judged.productId = descriptor.idProduct;
    judged.interfaceNumber = match.number;
    judged.location = LocationOf(device);
    // The driver check comes first, so an interface bound to a kernel driver is reported as held
    // even when its signature matches exactly.
    const UdevUsbRecord* record = records.Find(judged.bus, judged.address);
    if (record != nullptr) {
        const auto held = record->drivers.find(match.number);
        if (held != record->drivers.end()) {
            judged.standing = DeviceStanding::kHeldByDriver;
            judged.driver = held->second;
            return judged;
        }
    }
    // An exact match is enough by itself; a looser one counts only when the udev record names the
    // device a writer, and is otherwise left alone.
    if (match.exact)
        judged.standing = DeviceStanding::kWriter;
    else if (record != nullptr && record->namedWriter)
        judged.standing = DeviceStanding::kNamedWriter;
    else
        judged.standing = DeviceStanding::kLeftAlone;
    return judged;
}

// Calls `visit(device, judged)` for every device with the writer's look, in libusb's
// enumeration order, until it returns false. The device is only borrowed.
template <typename Visit> bool ForEachLookalike(libusb_context* context, Visit visit) {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    // False means only that the devices could not be listed; a visitor that stops early still
    // leads to true.
    if (count < 0)
        return false;
    const UdevRecords records = UdevRecords::Read();
    for (ssize_t i = 0; i < count; ++i) {
        const std::optional<WriterInterfaceMatch> match = FindWriterInterface(list[i]);
        if (match && !visit(list[i], Judge(list[i], *match, records)))
            break;
    }
    // The 1 also drops the list's reference to each device, so a visitor that wants to keep one
    // must take its own reference.
    libusb_free_device_list(list, 1);
    return true;
}

} // namespace

LibusbBackend::LibusbBackend(LibusbTimeouts timeouts) : timeouts_(timeouts) {}

LibusbBackend::~LibusbBackend() {
    Close();
}

bool LibusbBackend::Open() {
    // A second open leaves the running connection alone and changes only the reported failure.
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
    passed_over_.clear();
    const bool listed =
        ForEachLookalike(context, [&](libusb_device* candidate, const WriterDevice& judged) {
            // Lookalikes that are not taken are noted whatever location was chosen. The scan stops
            // at the writer it takes, so devices listed after it are not among them.
            if (!IsWriterStanding(judged.standing)) {
                passed_over_.push_back(judged);
                return true;
            }
            if (!chosen_.empty() && judged.location != chosen_)
                return true;
            // This reference keeps the device alive after the list is freed, until libusb_open has
            // been tried.
            device = libusb_ref_device(candidate);
            interface = judged.interfaceNumber;
            return false;
        });
    // Tells "no suitable device" from "the devices could not be listed".
    if (device == nullptr) {
        libusb_exit(context);
        return listed ? UsbOpenFailure::kNotFound : UsbOpenFailure::kOther;
    }

    libusb_device_handle* handle = nullptr;
    status = libusb_open(device, &handle);
    // An open handle holds its own reference to the device, so this one is dropped on success and
    // failure alike.
    libusb_unref_device(device);
    if (status != LIBUSB_SUCCESS) {
        last_error_ = status;
        libusb_exit(context);
        return FailureOf(status);
    }

    // A driver bound since the listing (or one udev did not show) keeps its interface: asking
    // which driver is bound sends nothing to the device.
    status = libusb_kernel_driver_active(handle, interface);
    // 1 means a driver is bound and is turned into a busy error. 0, or a platform that cannot
    // tell, goes on to the claim; other errors fall through to the cleanup below.
    if (status == 1)
        status = LIBUSB_ERROR_BUSY;
    else if (status == 0 || status == LIBUSB_ERROR_NOT_SUPPORTED)
        status = libusb_claim_interface(handle, interface);
    if (status != LIBUSB_SUCCESS) {
        last_error_ = status;
        // The handle belongs to the context, so it must be closed before libusb_exit.
        libusb_close(handle);
        libusb_exit(context);
        return FailureOf(status);
    }

    // The members are set only after the last step that can fail, so a failed open leaves no
    // half-open state behind.
    context_ = context;
    handle_ = handle;
    interface_ = interface;
    gone_ = false;
    return UsbOpenFailure::kNone;
}

void LibusbBackend::Close() {
    if (!IsOpen())
        return;
    // A writer that is gone has nothing left to release; its handle is closed all the same.
    if (!gone_)
        libusb_release_interface(handle_, interface_);
    // Same order as in the failed open: handle first, then its context. `chosen_` is kept, so the
    // next open looks at the same location.
    libusb_close(handle_);
    libusb_exit(context_);
    handle_ = nullptr;
    context_ = nullptr;
    interface_ = 0;
}

int LibusbBackend::Write(std::span<const std::uint8_t> bytes) {
    // libusb takes the length as an int, so larger spans are refused rather than narrowed.
    if (!IsOpen() || gone_ || bytes.empty() ||
        bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return kTransferFailed;
    int moved = 0;
    // libusb takes a non-const buffer for both directions; an OUT transfer only reads it.
    const int status =
        libusb_bulk_transfer(handle_, kWriterOutEndpoint, const_cast<unsigned char*>(bytes.data()),
                             static_cast<int>(bytes.size()), &moved, TimeoutMs(timeouts_.write));
    // A timeout can come after part of the data went out; the count in `moved` is then ignored and
    // the transfer fails.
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
    // The caller's limit can only shorten the wait; the configured read timeout remains the upper
    // bound.
    return ReadFor(buffer, std::min(limit, timeouts_.read));
}

int LibusbBackend::ReadFor(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
    // The transfer below asks for kReadRequestSize bytes whatever the span's size, so a smaller
    // buffer would be overrun.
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

// Gives one result for every libusb error, timeouts included. This backend therefore never returns
// kTransferTimeoutAtStart, and the transport's retry makes no second attempt with it.
int LibusbBackend::FailedTransfer(int status, std::uint8_t endpoint) {
    if (status == LIBUSB_ERROR_NO_DEVICE)
        gone_ = true;
    // A stalled endpoint refuses further transfers until the halt is cleared. The failed transfer
    // is not repeated here.
    if (status == LIBUSB_ERROR_PIPE)
        libusb_clear_halt(handle_, endpoint);
    return kTransferFailed;
}

std::vector<std::string> LibusbBackend::WriterLocations() {
    std::vector<std::string> locations;
    for (const WriterDevice& device : ListWriters().devices) {
        if (IsWriterStanding(device.standing))
            locations.push_back(device.location);
    }
    return locations;
}

// Finding no writer, or being open already, leaves LIBUSB_SUCCESS here, so the name explains a
// failure only when libusb itself reported an error.
const char* LibusbBackend::LastOpenErrorName() const {
    return libusb_error_name(last_error_);
}

WriterScan LibusbBackend::ListWriters() {
    WriterScan scan;
    libusb_context* context = nullptr;
    // The scan's own context keeps it apart from a connection that this object may have open.
    if (libusb_init(&context) != LIBUSB_SUCCESS)
        return scan;
    scan.usbAvailable =
        ForEachLookalike(context, [&](libusb_device* device, const WriterDevice& judged) {
            WriterDevice found = judged;
            // Only devices that Open could take are opened to test access; held and left-alone
            // ones are listed without being opened. The test claims no interface, so it does not
            // show whether another program has claimed it.
            if (IsWriterStanding(found.standing)) {
                libusb_device_handle* handle = nullptr;
                found.access = FailureOf(libusb_open(device, &handle));
                if (handle != nullptr)
                    libusb_close(handle);
            }
            scan.devices.push_back(found);
            return true;
        });
    libusb_exit(context);
    return scan;
}

} // namespace glintwell
