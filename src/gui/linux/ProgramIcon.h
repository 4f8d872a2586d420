#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace glintwell {

// The program icon, in every size it comes in.
QIcon ProgramIcon();

// The icon drawn to fit `size` (device-independent pixels), its proportions kept.
QPixmap ProgramIconPixmap(QSize size, qreal devicePixelRatio = 1.0);

} // namespace glintwell
