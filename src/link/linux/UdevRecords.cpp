/*
 * Takes a snapshot of the USB devices udev lists, so that later lookups by bus and address need no
 * further udev calls. Read enumerates the devices, and for each one a second enumeration collects
 * the drivers of its interfaces. A device that vanishes in between or lacks a readable number is
 * skipped, not treated as an error. Each udev object obtained here is released by hand, so an
 * early exit added later must release them too.
 */
#include "UdevRecords.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include <libudev.h>

namespace glintwell {
namespace {

// A decimal or hexadecimal sysfs number ("3\n", "01"); false when it is none or too large.
bool ParseNumber(const char* text, int base, std::uint8_t& value) {
    // A sysfs attribute that can't be read comes back as null.
    if (text == nullptr)
        return false;
    std::string_view view(text);
    while (!view.empty() && (view.back() == '\n' || view.back() == ' '))
        view.remove_suffix(1);
    unsigned number = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), number, base);
    // The whole text must be digits of the given base: "12\n" gives 12, while "12a" in base 10 and
    // "256" are refused. `value` is written only on success.
    if (error != std::errc() || end != view.data() + view.size() || view.empty() || number > 255)
        return false;
    value = static_cast<std::uint8_t>(number);
    return true;
}

bool IsType(udev_device* device, const char* type) {
    const char* devtype = udev_device_get_devtype(device);
    return devtype != nullptr && std::strcmp(devtype, type) == 0;
}

// The kernel drivers bound to the interfaces of `device`.
void ReadDrivers(udev* context, udev_device* device, UdevUsbRecord& record) {
    // On failure the record simply keeps an empty driver map.
    udev_enumerate* children = udev_enumerate_new(context);
    if (children == nullptr)
        return;
    // The parent match covers the whole subtree: the device itself and, for a hub, also the
    // devices plugged into it and their interfaces.
    udev_enumerate_add_match_parent(children, device);
    udev_enumerate_add_match_subsystem(children, "usb");
    udev_enumerate_scan_devices(children);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(children)) {
        udev_device* child = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        if (child == nullptr)
            continue;
        std::uint8_t number = 0;
        const char* driver = udev_device_get_driver(child);
        // Comparing the direct parent's path keeps a hub from being given the drivers of devices
        // below it. The parent is borrowed from `child` and must not be unreferenced. Interface
        // numbers are hexadecimal in sysfs, so "0a" is stored as 10.
        if (IsType(child, "usb_interface") && udev_device_get_parent(child) != nullptr &&
            std::strcmp(udev_device_get_syspath(udev_device_get_parent(child)),
                        udev_device_get_syspath(device)) == 0 &&
            ParseNumber(udev_device_get_sysattr_value(child, "bInterfaceNumber"), 16, number) &&
            driver != nullptr && driver[0] != '\0')
            record.drivers[number] = driver;
        // The driver name belongs to `child`; the map already holds its own copy by now.
        udev_device_unref(child);
    }
    udev_enumerate_unref(children);
}

} // namespace

UdevRecords UdevRecords::Read() {
    UdevRecords records;
    udev* context = udev_new();
    if (context == nullptr)
        return records;
    udev_enumerate* devices = udev_enumerate_new(context);
    if (devices != nullptr) {
        udev_enumerate_add_match_subsystem(devices, "usb");
        udev_enumerate_add_match_property(devices, "DEVTYPE", "usb_device");
        udev_enumerate_scan_devices(devices);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(devices)) {
            udev_device* device =
                udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
            if (device == nullptr)
                continue;
            UdevUsbRecord record;
            if (IsType(device, "usb_device") &&
                ParseNumber(udev_device_get_sysattr_value(device, "busnum"), 10, record.bus) &&
                ParseNumber(udev_device_get_sysattr_value(device, "devnum"), 10, record.address)) {
                // Only the exact value "1" counts; an absent property or any other text leaves the
                // device unnamed.
                const char* named = udev_device_get_property_value(device, kWriterProperty);
                record.namedWriter = named != nullptr && std::strcmp(named, "1") == 0;
                ReadDrivers(context, device, record);
                records.records_.push_back(std::move(record));
            }
            udev_device_unref(device);
        }
        udev_enumerate_unref(devices);
    }
    udev_unref(context);
    return records;
}

// The returned pointer refers into this object, so it must not outlive it.
const UdevUsbRecord* UdevRecords::Find(std::uint8_t bus, std::uint8_t address) const {
    for (const UdevUsbRecord& record : records_) {
        if (record.bus == bus && record.address == address)
            return &record;
    }
    return nullptr;
}

} // namespace glintwell
