#pragma once

#include <memory>
#include <string>

#include "UsbBackend.h"

namespace glintwell::cli {

// The writer on the USB cable, reached through this platform's USB access (libusb on
// Linux, WinUSB on Windows).
class RealWriter {
public:
    RealWriter();
    ~RealWriter();
    RealWriter(const RealWriter&) = delete;
    RealWriter& operator=(const RealWriter&) = delete;

    UsbBackend& Backend();

    // After a failed open: what the user should know beyond the Load job's own message
    // ("" when there is nothing more to say), and whether it is a matter of permission.
    std::string OpenFailureText() const;
    bool NoPermission() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace glintwell::cli
