#pragma once

#include <string_view>

namespace glintwell {

// How a link command that has something to tell the user reaches them: the window shows a
// message box with an OK button under the application's title, the command-line tool prints
// a line. The link itself has no window code.
class UserNotifier {
public:
    virtual ~UserNotifier() = default;
    // Returns when the user has seen the message.
    virtual void Notify(std::string_view text) = 0;
};

} // namespace glintwell
