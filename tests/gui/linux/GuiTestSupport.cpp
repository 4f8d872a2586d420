/*
 * Holds one path, shared by the whole test process.
 */
#include "GuiTestSupport.h"

namespace glintwell::test {
namespace {

QString& Home() {
    // Built at the first call; empty until set.
    static QString home;
    return home;
}

} // namespace

void SetTemporaryHome(const QString& path) {
    Home() = path;
}
QString TemporaryHome() {
    return Home();
}

} // namespace glintwell::test
