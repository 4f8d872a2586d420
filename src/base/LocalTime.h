#pragma once

// A moment as the user's local calendar time, thread-safe on every platform.

#include <ctime>

namespace glintwell {

inline bool ToLocalTime(std::time_t seconds, std::tm& local) {
#if defined(_WIN32)
    return localtime_s(&local, &seconds) == 0;
#else
    return localtime_r(&seconds, &local) != nullptr;
#endif
}

} // namespace glintwell
