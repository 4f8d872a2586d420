#pragma once

// Several holds on the session's end taken and let go together: the window on Linux holds
// off shutdown and sleep with the login manager and logout with the desktop, each where
// the system offers it.

#include <memory>
#include <vector>

#include "ShutdownHoldOff.h"

namespace glintwell::platform {

class HoldOffGroup final : public ShutdownHoldOff {
public:
    explicit HoldOffGroup(std::vector<std::unique_ptr<ShutdownHoldOff>> holds);

    // Holds each; true when any of them holds.
    bool Hold() override;
    void Release() override;
    bool IsHeld() const override;

private:
    std::vector<std::unique_ptr<ShutdownHoldOff>> holds_;
};

} // namespace glintwell::platform
