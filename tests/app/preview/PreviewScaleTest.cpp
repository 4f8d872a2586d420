// The preview scaled for a pane: its size keeps the screen's proportions and each pixel
// averages the box of screen pixels it covers.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "PreviewPicture.h"
#include "PreviewScale.h"

namespace glintwell {
namespace {

// Builds screens of known colours, scales them with ScaleForPane and checks the size and the
// pixels that come back. Screen paints an 800 x 480 picture from a colour function and At reads
// single pixels, so a test can work out what a scaled pixel must be from the same function or from
// the unscaled screen. A table of panes covers the size rules; the other tests cover rounding, the
// edges between boxes and the inputs for which nothing can be drawn. Each test builds its own
// pictures, so none depends on another.
struct Rgb {
    std::uint8_t r, g, b;
};

// A usable 800 x 480 preview with `colour` at each pixel.
PreviewPicture Screen(const std::function<Rgb(std::uint32_t x, std::uint32_t y)>& colour) {
    PreviewPicture p;
    p.usable = true;
    // Width and height are the ones a new PreviewPicture starts with. At three bytes a pixel that
    // makes 800 * 480 * 3 = 1,152,000 bytes.
    p.rgb.resize(std::size_t{p.width} * p.height * 3);
    for (std::uint32_t y = 0; y < p.height; ++y) {
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const Rgb c = colour(x, y);
            // Rows follow one another without padding: pixel (2, 1) starts at byte (1 * 800 + 2) *
            // 3 = 2406.
            std::uint8_t* px = &p.rgb[(std::size_t{y} * p.width + x) * 3];
            px[0] = c.r;
            px[1] = c.g;
            px[2] = c.b;
        }
    }
    return p;
}

Rgb At(const PreviewPicture& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* px = &p.rgb[(std::size_t{y} * p.width + x) * 3];
    return {px[0], px[1], px[2]};
}

bool operator==(const Rgb& a, const Rgb& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// A pane's limits and the size the picture must get in it. The tighter limit sets the scale and
// the other side is cut to whole pixels: for 799 x 479 the height decides, 479 * 800 / 480 =
// 798.3, so the width is 798. No side falls below one pixel: a 1 x 1 pane would give a height of
// 0.6 and gets 1.
struct SizeRow {
    std::uint32_t maxWidth, maxHeight;
    std::uint32_t width, height;
};

class PaneSizeTest : public ::testing::TestWithParam<SizeRow> {};

TEST_P(PaneSizeTest, KeepsTheProportionsWithinThePane) {
    const SizeRow& row = GetParam();
    const PreviewPicture scaled = ScaleForPane(Screen([](std::uint32_t, std::uint32_t) {
                                                   return Rgb{9, 99, 199};
                                               }),
                                               row.maxWidth, row.maxHeight);
    EXPECT_TRUE(scaled.usable);
    EXPECT_EQ(scaled.width, row.width);
    EXPECT_EQ(scaled.height, row.height);
    // Asserted, not just expected: the loop below reads three bytes at a time and relies on this
    // length.
    ASSERT_EQ(scaled.rgb.size(), std::size_t{row.width} * row.height * 3);
    // A screen of one colour stays that colour at every size.
    for (std::size_t i = 0; i < scaled.rgb.size(); i += 3)
        ASSERT_TRUE((Rgb{scaled.rgb[i], scaled.rgb[i + 1], scaled.rgb[i + 2]} == Rgb{9, 99, 199}))
            << "pixel " << i / 3;
}

INSTANTIATE_TEST_SUITE_P(Panes, PaneSizeTest,
                         ::testing::Values(SizeRow{400, 300, 400, 240},   // width decides
                                           SizeRow{100, 30, 50, 30},      // height decides
                                           SizeRow{320, 192, 320, 192},   // two fifths exactly
                                           SizeRow{799, 479, 798, 479},   // just under
                                           SizeRow{800, 480, 800, 480},   // the screen itself
                                           SizeRow{1920, 1200, 800, 480}, // never enlarged
                                           SizeRow{1, 1, 1, 1},           // one pixel
                                           SizeRow{800, 1, 1, 1}),        // a strip
                         [](const auto& info) {
                             // The pane alone names each test, as in 400x300, so two rows must not
                             // share a pane: googletest needs the names to be unique.
                             return std::to_string(info.param.maxWidth) + "x" +
                                    std::to_string(info.param.maxHeight);
                         });

TEST(ScaleForPaneTest, HalvingAveragesEachTwoByTwoSquare) {
    const auto colour = [](std::uint32_t x, std::uint32_t y) {
        // The cast wraps red past 255, so neighbours can differ sharply: x = 36, y = 3 gives 255,
        // and one row down gives 0.
        return Rgb{static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 3),
                   static_cast<std::uint8_t>((x ^ y) & 0xFF)};
    };
    const PreviewPicture screen = Screen(colour);
    const PreviewPicture half = ScaleForPane(screen, 400, 240);
    ASSERT_EQ(half.width, 400u);
    ASSERT_EQ(half.height, 240u);
    for (std::uint32_t y = 0; y < 240; ++y) {
        for (std::uint32_t x = 0; x < 400; ++x) {
            unsigned sum[3] = {0, 0, 0};
            for (std::uint32_t dy = 0; dy < 2; ++dy) {
                for (std::uint32_t dx = 0; dx < 2; ++dx) {
                    const Rgb c = At(screen, 2 * x + dx, 2 * y + dy);
                    sum[0] += c.r;
                    sum[1] += c.g;
                    sum[2] += c.b;
                }
            }
            // Adding 2 before dividing by 4 rounds to the nearest value, halves up. At (0, 0)
            // green sums 0 + 0 + 3 + 3 = 6 and gives 2 for 1.5; blue sums 0 + 1 + 1 + 0 = 2 and
            // gives 1 for 0.5.
            const Rgb expected{static_cast<std::uint8_t>((sum[0] + 2) / 4),
                               static_cast<std::uint8_t>((sum[1] + 2) / 4),
                               static_cast<std::uint8_t>((sum[2] + 2) / 4)};
            ASSERT_TRUE(At(half, x, y) == expected) << x << "," << y;
        }
    }
}

TEST(ScaleForPaneTest, EdgesBetweenBoxesStaySharp) {
    // Red on the left half, blue on the right, black margins of 15 rows top and bottom as a
    // wide picture leaves them. At 3/8 of the size the boxes meet exactly at both edges.
    const PreviewPicture screen = Screen([](std::uint32_t x, std::uint32_t y) {
        // Rows 0 to 15 and 464 to 479 are black. Times 3/8, row 16 becomes 6, row 464 becomes 174
        // and column 400 becomes 150, all whole numbers.
        if (y < 16 || y >= 464)
            return Rgb{0, 0, 0};
        return x < 400 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
    });
    const PreviewPicture small = ScaleForPane(screen, 300, 180);
    ASSERT_EQ(small.width, 300u);
    ASSERT_EQ(small.height, 180u);
    for (std::uint32_t y = 0; y < 180; ++y) {
        for (std::uint32_t x = 0; x < 300; ++x) {
            // A box is 8/3 screen pixels high: scaled row 5 covers screen rows 13.33 to 16 and row
            // 6 starts at 16, so neither mixes black with a colour.
            const Rgb expected = (y < 6 || y >= 174) ? Rgb{0, 0, 0}
                                 : x < 150           ? Rgb{255, 0, 0}
                                                     : Rgb{0, 0, 255};
            ASSERT_TRUE(At(small, x, y) == expected) << x << "," << y;
        }
    }
}

TEST(ScaleForPaneTest, NothingToDrawKeepsTheReason) {
    PreviewPicture refused;
    refused.reason = "not a picture Glintwell can read";
    PreviewPicture torn = Screen([](std::uint32_t, std::uint32_t) { return Rgb{1, 2, 3}; });
    // One byte short while usable stays true, so only the buffer's length can give the picture
    // away.
    torn.rgb.pop_back();
    const PreviewPicture good = Screen([](std::uint32_t, std::uint32_t) { return Rgb{1, 2, 3}; });

    struct Case {
        const char* name;
        // A reference, so the pictures above must outlive the table.
        const PreviewPicture& preview;
        std::uint32_t maxWidth, maxHeight;
        std::string reason;
    } const cases[] = {
        {"refused picture", refused, 400, 240, "not a picture Glintwell can read"},
        {"pixels missing", torn, 400, 240, ""},
        {"no width", good, 0, 240, ""},
        {"no height", good, 400, 0, ""},
    };
    // Only the refused picture has a reason to pass on; the other rows expect an empty one.
    for (const Case& c : cases) {
        const PreviewPicture scaled = ScaleForPane(c.preview, c.maxWidth, c.maxHeight);
        EXPECT_FALSE(scaled.usable) << c.name;
        EXPECT_EQ(scaled.reason, c.reason) << c.name;
        EXPECT_EQ(scaled.width, 0u) << c.name;
        EXPECT_EQ(scaled.height, 0u) << c.name;
        EXPECT_TRUE(scaled.rgb.empty()) << c.name;
    }
}

} // namespace
} // namespace glintwell
