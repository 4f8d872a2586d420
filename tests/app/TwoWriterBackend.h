#pragma once

// Two writers on one program's transport, each at a location of its own, for the jobs'
// choice between writers: Open takes the chosen one (the first when none is chosen).

#include <array>
#include <string>
#include <vector>

#include "UsbBackend.h"

namespace glintwell::test {

class TwoWriterBackend final : public UsbBackend {
public:
    static constexpr std::array<const char*, 2> kLocations = {"bus 1, port 1", "bus 1, port 2"};

    TwoWriterBackend(UsbBackend& first, UsbBackend& second) : writers_{&first, &second} {}

    bool Open() override {
        if (open_ != nullptr)
            return false;
        for (std::size_t i = 0; i < writers_.size(); ++i) {
            if ((chosen_.empty() || chosen_ == kLocations[i]) && writers_[i]->Open()) {
                open_ = writers_[i];
                return true;
            }
            if (chosen_.empty())
                return false;
        }
        return false;
    }
    void Close() override {
        if (open_ != nullptr)
            open_->Close();
        open_ = nullptr;
    }
    int Write(std::span<const std::uint8_t> bytes) override {
        return open_ != nullptr ? open_->Write(bytes) : kTransferFailed;
    }
    int Read(std::span<std::uint8_t> buffer) override {
        return open_ != nullptr ? open_->Read(buffer) : kTransferFailed;
    }
    int ReadWithin(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) override {
        return open_ != nullptr ? open_->ReadWithin(buffer, limit) : kTransferFailed;
    }
    std::vector<std::string> WriterLocations() override {
        return {kLocations[0], kLocations[1]};
    }
    void ChooseLocation(const std::string& location) override { chosen_ = location; }

private:
    std::array<UsbBackend*, 2> writers_;
    UsbBackend* open_ = nullptr;
    std::string chosen_;
};

} // namespace glintwell::test
