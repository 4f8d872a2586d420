// The command-line tool's hold on shutdown and sleep on Linux: the login manager's inhibitor
// lock, made by the Qt platform module (see QtPlatformModule.h).
#include "ConsoleShutdownHoldOff.h"

#include "QtModuleLoader.h"
#include "QtPlatformModule.h"

namespace glintwell::platform {
namespace {

// What is left without the Qt platform module: nothing is held.
class NoShutdownHoldOff final : public ShutdownHoldOff {
public:
    bool Hold() override { return false; }
    void Release() override {}
    bool IsHeld() const override { return false; }
};

} // namespace

std::unique_ptr<ShutdownHoldOff> NewConsoleShutdownHoldOff() {
    const auto newHoldOff = reinterpret_cast<QtNewShutdownHoldOffFunction>(
        QtModuleSymbol(kQtNewShutdownHoldOffSymbol));
    if (newHoldOff == nullptr)
        return std::make_unique<NoShutdownHoldOff>();
    return std::unique_ptr<ShutdownHoldOff>(newHoldOff());
}

} // namespace glintwell::platform
