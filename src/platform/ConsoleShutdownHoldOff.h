#pragma once

// The command-line tool's hold on shutdown and sleep while it erases and writes the writer's
// picture, as the window holds them: on Linux the login manager's inhibitor lock (through the
// Qt platform module, so only the commands that write map Qt's D-Bus), on Windows the
// thread's execution state (no sleep) and a late place in the shutdown order.

#include <memory>

#include "ShutdownHoldOff.h"

namespace glintwell::platform {

// A new hold, not yet held. Where the platform offers none it holds nothing (Hold gives
// false) and the job goes on without.
std::unique_ptr<ShutdownHoldOff> NewConsoleShutdownHoldOff();

} // namespace glintwell::platform
