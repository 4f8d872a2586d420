// What Put Back offers for one writer type: which kept pictures, in which order, which one is
// on the writer, the words beside each, and the thumbnail made of each.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BackupThumbnail.h"
#include "PutBackChoices.h"
#include "SplashImage.h"
#include "SplashImageReader.h"

namespace glintwell {
namespace {

// A splash image of `format` whose pixel bytes are all `mark`.
std::vector<std::uint8_t> Picture(std::uint32_t format, std::uint8_t mark) {
    std::vector<std::uint8_t> image(SplashImageSize(format), mark);
    SplashHeader header;
    header.pixel_format = format;
    header.data_size = static_cast<std::uint32_t>(SplashDataSize(format));
    header.Encode(std::span<std::uint8_t, SplashHeader::kSize>(image.data(), SplashHeader::kSize));
    return image;
}

// What a file in the case's folder holds.
enum class Holds {
    Picture16,    // a 16-bit picture (its mark: the entry's number)
    Picture18,    // an 18-bit picture
    WithSpanRest, // a 16-bit picture and the rest of its erase span (not erased)
    Erased,       // an erased area an earlier version kept
    Truncated,    // a 16-bit picture cut short
    NoSplash,     // the right length, but no splash header
    Unreadable,   // the file cannot be read
};

struct Kept {
    Holds holds;
    bool first = false;
};

struct Case {
    const char* name;
    std::vector<Kept> kept;                 // oldest first, as the folder lists them
    std::uint32_t pixelFormat;              // the writer's (0: either)
    std::optional<std::size_t> onWriter;    // which kept picture the writer shows now
    std::vector<std::string> expectedLines; // newest first: "<n> <PutBackLine>"
    std::size_t expectedOffered;
};

// Entry n is dated 2026-12-0<n+1> and holds pictures marked n + 1.
std::string Date(std::size_t n) {
    return "2026-12-0" + std::to_string(n + 1) + " 10:00:00";
}

class PutBackChoicesTest : public ::testing::TestWithParam<Case> {};

TEST_P(PutBackChoicesTest, ListsWhatCanBePutBackNewestFirstWithTheWritersOwnMarked) {
    const Case& c = GetParam();
    std::vector<BackupEntry> entries;
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (std::size_t n = 0; n < c.kept.size(); ++n) {
        BackupEntry e;
        e.path = "folder/" + std::to_string(n);
        e.name.writerType = 16;
        e.name.localTime = true; // its date is its stamp, whatever the time zone
        e.name.stamp = "2026-12-0" + std::to_string(n + 1) + "_10-00-00";
        e.first = c.kept[n].first;
        const auto mark = static_cast<std::uint8_t>(n + 1);
        std::vector<std::uint8_t> bytes;
        switch (c.kept[n].holds) {
        case Holds::Picture16:
            bytes = Picture(kPixelFormat16Bit, mark);
            break;
        case Holds::Picture18:
            bytes = Picture(kPixelFormat18Bit, mark);
            break;
        case Holds::WithSpanRest:
            bytes = Picture(kPixelFormat16Bit, mark);
            bytes.resize(ErasedSpanLength(bytes.size()), 0x11);
            break;
        case Holds::Erased:
            bytes.assign(SplashImageSize(kPixelFormat16Bit), 0xFF);
            e.erased = true;
            break;
        case Holds::Truncated:
            bytes = Picture(kPixelFormat16Bit, mark);
            bytes.resize(bytes.size() - 1);
            break;
        case Holds::NoSplash:
            bytes.assign(SplashImageSize(kPixelFormat16Bit), mark);
            break;
        case Holds::Unreadable:
            break;
        }
        if (c.kept[n].holds != Holds::Unreadable)
            files[e.path] = bytes;
        entries.push_back(e);
    }
    const ReadBackupFile read = [&](const std::string& path, std::vector<std::uint8_t>& bytes) {
        const auto it = files.find(path);
        if (it == files.end())
            return false;
        bytes = it->second;
        return true;
    };
    std::optional<std::vector<std::uint8_t>> shown;
    if (c.onWriter) {
        const std::vector<std::uint8_t>& held = files.at(entries[*c.onWriter].path);
        const std::size_t image = SplashImageSize(SplashImageFormat(held));
        shown.emplace(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(image));
    }

    const std::vector<BackupChoice> choices = ListPutBackChoices(
        entries, read, c.pixelFormat,
        shown ? std::optional<std::span<const std::uint8_t>>(*shown) : std::nullopt);

    std::vector<std::string> lines;
    for (const BackupChoice& choice : choices) {
        lines.push_back(choice.path.substr(7) + " " + PutBackLine(choice));
        // Each is shown as the writer shows it: its pixels' own grey, a fifth of the screen.
        ASSERT_TRUE(choice.thumbnail.usable) << choice.path;
        EXPECT_EQ(choice.thumbnail.width, kThumbnailWidth);
        EXPECT_EQ(choice.thumbnail.height, kThumbnailHeight);
        ASSERT_EQ(choice.thumbnail.rgb.size(), std::size_t{kThumbnailWidth} * kThumbnailHeight * 3);
        EXPECT_EQ(choice.dateText, Date(std::stoul(choice.path.substr(7))));
    }
    EXPECT_EQ(lines, c.expectedLines);
    EXPECT_EQ(OfferedCount(choices), c.expectedOffered);
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const std::string kFirst = std::string(" (") + kFirstKeptNote + ")";

INSTANTIATE_TEST_SUITE_P(
    Cases, PutBackChoicesTest,
    ::testing::Values(
        Case{"NewestFirstWithTheFirstMarked",
             {{Holds::Picture16, true}, {Holds::Picture16}, {Holds::Picture16}},
             kPixelFormat16Bit,
             std::nullopt,
             {"2 " + Date(2), "1 " + Date(1), "0 " + Date(0) + kFirst},
             3},
        Case{"TheOneOnTheWriterIsMarkedAndNotOffered",
             {{Holds::Picture16, true}, {Holds::Picture16}, {Holds::Picture16}},
             kPixelFormat16Bit,
             2,
             {"2 " + Date(2) + " (now on the writer)", "1 " + Date(1), "0 " + Date(0) + kFirst},
             2},
        Case{"TheFirstCanBeOnTheWriterToo",
             {{Holds::Picture16, true}, {Holds::Picture16}},
             kPixelFormat16Bit,
             0,
             {"1 " + Date(1),
              "0 " + Date(0) + " (first kept, most likely the maker's, now on the writer)"},
             1},
        Case{"OnlyTheImageCountsNotTheRestOfItsSpan",
             {{Holds::WithSpanRest, true}, {Holds::Picture16}},
             kPixelFormat16Bit,
             0,
             {"1 " + Date(1),
              "0 " + Date(0) + " (first kept, most likely the maker's, now on the writer)"},
             1},
        Case{"WhatCannotBePutBackIsNotListed",
             {{Holds::Erased},
              {Holds::Picture16, true},
              {Holds::Truncated},
              {Holds::NoSplash},
              {Holds::Unreadable},
              {Holds::Picture18},
              {Holds::Picture16}},
             kPixelFormat16Bit,
             std::nullopt,
             {"6 " + Date(6), "1 " + Date(1) + kFirst},
             2},
        Case{"EitherFormatWhenTheWriterIsNotKnown",
             {{Holds::Picture18, true}, {Holds::Picture16}},
             0,
             std::nullopt,
             {"1 " + Date(1), "0 " + Date(0) + kFirst},
             2},
        Case{"NothingKept", {}, kPixelFormat16Bit, std::nullopt, {}, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(PutBackChoicesTest, TheThumbnailIsThePictureAsTheWriterShowsIt) {
    // Left half red, right half blue, in 16-bit pixels: the thumbnail keeps the halves.
    std::vector<std::uint8_t> image = Picture(kPixelFormat16Bit, 0);
    for (std::size_t y = 0; y < 480; ++y)
        for (std::size_t x = 0; x < 800; ++x) {
            const std::uint16_t pixel = x < 400 ? 0xF800 : 0x001F;
            const std::size_t at = SplashHeader::kSize + (y * 800 + x) * 2;
            image[at] = static_cast<std::uint8_t>(pixel & 0xFF);
            image[at + 1] = static_cast<std::uint8_t>(pixel >> 8);
        }
    const PreviewPicture thumbnail = SplashThumbnail(image);
    ASSERT_TRUE(thumbnail.usable);
    ASSERT_EQ(thumbnail.rgb.size(), std::size_t{160} * 96 * 3);
    const auto at = [&](std::size_t x, std::size_t y) {
        const std::size_t i = (y * 160 + x) * 3;
        return std::vector<int>{thumbnail.rgb[i], thumbnail.rgb[i + 1], thumbnail.rgb[i + 2]};
    };
    EXPECT_EQ(at(10, 50), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(at(150, 50), (std::vector<int>{0, 0, 255}));

    EXPECT_FALSE(SplashThumbnail(std::vector<std::uint8_t>(100, 0)).usable);
}

TEST(PutBackChoicesTest, ACaptionPutsEachNoteOnALineOfItsOwn) {
    BackupChoice choice;
    choice.dateText = "2026-12-16 16:01:06";
    EXPECT_EQ(PutBackCaption(choice), "2026-12-16 16:01:06");
    choice.first = true;
    choice.onWriter = true;
    EXPECT_EQ(PutBackCaption(choice),
              "2026-12-16 16:01:06\nfirst kept, most likely the maker's\nnow on the writer");
    choice.dateText.clear();
    choice.first = false;
    choice.onWriter = false;
    EXPECT_EQ(PutBackLine(choice), "date unknown");
}

} // namespace
} // namespace glintwell
