/*
 * Holds the layouts of the two dialogs as plain data. Each function builds its table on the first
 * call and returns a reference to that same table from then on, so the reference stays good while
 * the program runs. Positions and sizes are in dialog units, and the order of the items is the tab
 * order, not their order on the screen.
 */
#include "DialogIds.h"
#include "DialogTemplate.h"

namespace glintwell {

const DialogTemplate& AboutDialogTemplate() {
    static const DialogTemplate about{
        IDD_ABOUTBOX,
        QStringLiteral("About Glintwell"),
        QSize(235, 55),
        QStringLiteral("MS Sans Serif"),
        8,
        {
            {IDC_STATIC, DialogItemKind::Icon, QString(), QRect(11, 17, 20, 20), 0},
            {IDC_STATIC, DialogItemKind::Static, QStringLiteral("Glintwell: \nVersion 2.0"),
             QRect(40, 10, 119, 18), kNoPrefix},
            {IDOK, DialogItemKind::DefPushButton, QStringLiteral("OK"), QRect(178, 7, 50, 14),
             kGroup | kTabStop},
        },
    };
    return about;
}

// Quit is the first item and so comes before Load in the tab order, although it lies to Load's
// right (x 167 against 102).
const DialogTemplate& MainDialogTemplate() {
    static const DialogTemplate main{
        IDD_QVGLINTWELL_DIALOG,
        QStringLiteral("Glintwell"),
        QSize(320, 200),
        QStringLiteral("MS Sans Serif"),
        8,
        {
            {IDCANCEL, DialogItemKind::PushButton, QStringLiteral("Quit"), QRect(167, 179, 50, 14),
             kTabStop},
            {IDC_INSTRUCTIONS, DialogItemKind::Static, QString(), QRect(10, 7, 299, 55),
             kCentre | kGroup},
            {IDC_STATIC, DialogItemKind::Static, QStringLiteral("Selected JPEG File"),
             QRect(7, 74, 306, 8), kCentre | kGroup},
            {IDC_LOAD, DialogItemKind::PushButton, QStringLiteral("Load"), QRect(102, 179, 50, 14),
             kTabStop},
            {IDC_STATUS, DialogItemKind::Static, QString(), QRect(7, 122, 306, 19),
             kCentre | kCentreImage | kGroup},
            {IDC_FILENAME, DialogItemKind::Edit, QString(), QRect(45, 89, 228, 12),
             kBorder | kTabStop | kAutoHScroll},
        },
    };
    return main;
}

} // namespace glintwell
