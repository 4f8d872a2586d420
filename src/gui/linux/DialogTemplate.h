#pragma once

#include <vector>

#include <QRect>
#include <QSize>
#include <QString>

namespace glintwell {

// Item identifier of the items that the code never looks up.
inline constexpr int IDC_STATIC = -1;

enum class DialogItemKind {
    PushButton,
    DefPushButton, // the button that Enter presses when the focus is on no button
    Static,
    Edit,
    Icon, // the program icon, fitted into the item's rectangle
};

// Style bits of an item.
enum DialogItemStyle : unsigned {
    kTabStop = 1u << 0,
    kGroup = 1u << 1,
    kCentre = 1u << 2,      // static text centred horizontally
    kCentreImage = 1u << 3, // static text centred vertically on one line
    kNoPrefix = 1u << 4,    // '&' is shown as it is
    kBorder = 1u << 5,
    kAutoHScroll = 1u << 6,
};

struct DialogItemTemplate {
    int id;
    DialogItemKind kind;
    QString text;
    QRect units; // position and size in dialog units
    unsigned style;
};

// A dialog's layout: caption, client size in dialog units, font, and the items in their
// tab order.
struct DialogTemplate {
    int id;
    QString caption;
    QSize units;
    QString fontFamily;
    int fontPointSize;
    std::vector<DialogItemTemplate> items;
};

// Template 100, the About box, and template 102, the main dialog.
const DialogTemplate& AboutDialogTemplate();
const DialogTemplate& MainDialogTemplate();

} // namespace glintwell
