#pragma once

#include <optional>

#include <QString>

namespace glintwell {

// The window's texts by their string numbers (the About item, 101); nothing for others.
std::optional<QString> LoadGuiString(unsigned id);

} // namespace glintwell
