/*
 * Maps a string number to its menu text, whose '&' marks the shortcut letter; unknown numbers give
 * nullopt.
 */
#include "GuiStrings.h"

#include "DialogIds.h"

namespace glintwell {

std::optional<QString> LoadGuiString(unsigned id) {
    if (id == IDS_ABOUTBOX)
        return QStringLiteral("&About Glintwell...");
    if (id == IDS_PUTBACK)
        return QStringLiteral("&Put Back Previous Picture...");
    return std::nullopt;
}

} // namespace glintwell
