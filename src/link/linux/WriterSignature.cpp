/*
 * Decides from USB descriptors alone whether a device has the writer's look, and whether it has
 * more than that. The device overload fetches a configuration and hands it to the descriptor
 * overload, which tests each interface's default setting and counts the vendor-specific
 * interfaces.
 */
#include "WriterSignature.h"

namespace glintwell {

namespace {

bool IsBulk(const libusb_endpoint_descriptor& endpoint) {
    return (endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK;
}

// One vendor-specific alternate setting is enough, even if the default setting has another class.
bool IsVendorSpecific(const libusb_interface& interface) {
    if (interface.altsetting == nullptr)
        return false;
    for (int a = 0; a < interface.num_altsetting; ++a) {
        if (interface.altsetting[a].bInterfaceClass == kWriterInterfaceClass)
            return true;
    }
    return false;
}

} // namespace

bool IsWriterInterface(const libusb_interface_descriptor& setting) {
    if (setting.bInterfaceClass != kWriterInterfaceClass || setting.endpoint == nullptr)
        return false;
    bool has_out = false;
    bool has_in = false;
    // The two endpoints may come in either order, with others between them.
    for (int i = 0; i < setting.bNumEndpoints; ++i) {
        const libusb_endpoint_descriptor& endpoint = setting.endpoint[i];
        if (!IsBulk(endpoint))
            continue;
        has_out = has_out || endpoint.bEndpointAddress == kWriterOutEndpoint;
        has_in = has_in || endpoint.bEndpointAddress == kWriterInEndpoint;
    }
    return has_out && has_in;
}

std::optional<WriterInterfaceMatch> FindWriterInterface(const libusb_config_descriptor& config) {
    if (config.interface == nullptr)
        return std::nullopt;
    std::optional<WriterInterfaceMatch> found;
    int vendorSpecific = 0;
    for (int i = 0; i < config.bNumInterfaces; ++i) {
        const libusb_interface& interface = config.interface[i];
        if (IsVendorSpecific(interface))
            ++vendorSpecific;
        // Later interfaces are still counted above after a match, because the count decides
        // `exact`.
        if (found || interface.altsetting == nullptr)
            continue;
        for (int a = 0; a < interface.num_altsetting; ++a) {
            const libusb_interface_descriptor& setting = interface.altsetting[a];
            if (setting.bAlternateSetting == 0 && IsWriterInterface(setting)) {
                // An interface with a third endpoint or a second alternate setting still matches,
                // but not exactly.
                found = WriterInterfaceMatch{setting.bInterfaceNumber,
                                             setting.bNumEndpoints == 2 &&
                                                 interface.num_altsetting == 1};
                break;
            }
        }
    }
    // With two vendor-specific interfaces the first match is kept but loses `exact`; interfaces of
    // other classes don't affect it.
    if (found && vendorSpecific != 1)
        found->exact = false;
    return found;
}

std::optional<WriterInterfaceMatch> FindWriterInterface(libusb_device* device) {
    libusb_config_descriptor* config = nullptr;
    // The configuration at index 0 is requested only when the active one can't be had.
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS &&
        libusb_get_config_descriptor(device, 0, &config) != LIBUSB_SUCCESS)
        return std::nullopt;
    // The match holds plain values, not pointers into the descriptor, so it stays valid after the
    // free.
    const std::optional<WriterInterfaceMatch> found = FindWriterInterface(*config);
    libusb_free_config_descriptor(config);
    return found;
}

} // namespace glintwell
