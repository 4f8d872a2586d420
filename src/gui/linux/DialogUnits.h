#pragma once

#include <QRect>
#include <QSize>

class QFont;

namespace glintwell {

// Converts dialog units to pixels for one font: a horizontal unit is a quarter of the
// font's average character width, a vertical unit an eighth of its height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    DialogUnits(int baseWidth, int baseHeight) : baseWidth_(baseWidth), baseHeight_(baseHeight) {}

    int BaseWidth() const { return baseWidth_; }
    int BaseHeight() const { return baseHeight_; }

    int X(int units) const; // horizontal units to pixels, rounded to the nearest
    int Y(int units) const; // vertical units to pixels, rounded to the nearest
    QRect ToPixels(const QRect& units) const;
    QSize ToPixels(const QSize& units) const;

private:
    int baseWidth_;
    int baseHeight_;
};

} // namespace glintwell
