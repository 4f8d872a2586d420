#pragma once

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include <QString>

#include "Clock.h"
#include "ThreadSafeFakeClock.h"

namespace glintwell::test {

// The temporary home folder the tests run in (set once by main).
void SetTemporaryHome(const QString& path);
QString TemporaryHome();

inline void UseUtc() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

using FakeClock = ThreadSafeFakeClock;

} // namespace glintwell::test
