#pragma once

// The backend of a program part that was given no writer: opening always fails, so every
// job reports that no writer could be reached.

#include "UsbBackend.h"

namespace glintwell {

class NoWriterBackend final : public UsbBackend {
public:
    bool Open() override { return false; }
    void Close() override {}
    int Write(std::span<const std::uint8_t>) override { return kTransferFailed; }
    int Read(std::span<std::uint8_t>) override { return kTransferFailed; }
};

} // namespace glintwell
