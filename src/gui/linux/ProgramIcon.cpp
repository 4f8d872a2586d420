/*
 * Builds the program icon from PNG resources of six sizes and renders it as a square pixmap.
 */
#include "ProgramIcon.h"

namespace glintwell {

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/glintwell/glintwell-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap ProgramIconPixmap(QSize size, qreal devicePixelRatio) {
    const int side = std::min(size.width(), size.height());
    const QIcon icon = ProgramIcon();
    QPixmap pixmap = icon.pixmap(QSize(side, side), devicePixelRatio);
    // QIcon does not enlarge a picture: at ratio 1, a side of 300 yields the 256 pixel one, which
    // is then scaled up here.
    if (pixmap.deviceIndependentSize().toSize() != QSize(side, side)) {
        pixmap = pixmap.scaled(QSize(side, side) * devicePixelRatio, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(devicePixelRatio);
    }
    return pixmap;
}

} // namespace glintwell
