#pragma once

#include <string>

namespace glintwell {

// Why the last attempt to open the writer failed, in the terms a user can act on.
enum class UsbOpenFailure {
    kNone,         // the last open succeeded (or none was tried)
    kNotFound,     // no USB device with the writer's interface is connected
    kNoPermission, // the writer is there, but this user may not open it
    kBusy,         // another program holds the writer's interface
    kAlreadyOpen,  // this program has the writer open already
    kOther,        // anything else USB access reported
};

// A plain explanation of `failure` for the command-line tool, one or more lines without a
// trailing line feed. For kNoPermission it says how to grant access.
std::string DescribeOpenFailure(UsbOpenFailure failure);

} // namespace glintwell
