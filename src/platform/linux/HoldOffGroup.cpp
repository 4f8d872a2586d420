/*
 * Passes taking, releasing and querying on to a list of owned holds, skipping null entries.
 */
#include "HoldOffGroup.h"

#include <algorithm>

namespace glintwell::platform {

HoldOffGroup::HoldOffGroup(std::vector<std::unique_ptr<ShutdownHoldOff>> holds)
    : holds_(std::move(holds)) {}

bool HoldOffGroup::Hold() {
    bool any = false;
    // The call stands left of `||`, so one success does not short-circuit the holds after it.
    for (const auto& hold : holds_)
        any = (hold != nullptr && hold->Hold()) || any;
    return any;
}

void HoldOffGroup::Release() {
    for (const auto& hold : holds_)
        if (hold != nullptr)
            hold->Release();
}

bool HoldOffGroup::IsHeld() const {
    return std::any_of(holds_.begin(), holds_.end(),
                       [](const auto& hold) { return hold != nullptr && hold->IsHeld(); });
}

} // namespace glintwell::platform
