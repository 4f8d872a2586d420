#include "CDDXFileModifyButton.h"

namespace glintwell {

CDDXFileModifyButton::CDDXFileModifyButton(const QString& caption, const QString& tooltip,
                                           QWidget* parent)
    : QPushButton(caption, parent) {
    setToolTip(tooltip);
    setAutoDefault(false);
    // As narrow as its caption allows, not a full push button's width.
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("    ") + caption);
    setMinimumWidth(width);
    setMaximumWidth(width + fontMetrics().horizontalAdvance(QStringLiteral("    ")));
}

CDDXFileModifyButton::~CDDXFileModifyButton() = default;

} // namespace glintwell
