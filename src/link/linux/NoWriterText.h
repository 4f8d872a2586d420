#pragma once

#include <string>
#include <vector>

#include "LibusbBackend.h"

namespace glintwell {

// Why no writer was found, for the user: the plain "no connected USB device has the
// writer's interface" when none has it, else each device that has it and why it is not
// taken for a writer ("held by ftdi_sio: not a writer"). One or more lines without a
// trailing line feed.
std::string DescribeNoWriter(const std::vector<WriterDevice>& lookalikes);

} // namespace glintwell
