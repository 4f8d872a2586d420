// The entropy decoding split between two threads gives the raster that one thread gives,
// byte for byte, and the same answer when the picture cannot be converted: wherever the
// second decoder starts, whether the first one finds the point where they agree early,
// late or never, at restart markers, and with markers, damaged restarts and fill bytes in
// the data.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CPictureConverter.h"
#include "PictureFiles.h"
#include "ScreenRaster.h"
#include "SyntheticJpeg.h"

namespace glintwell {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
    bool ok = false;
    Bytes raster;
    SplitReport report;
};

Outcome OneThread(const Bytes& jpeg) {
    Outcome out{false, Bytes(kRasterBytes, 0xA5), {}};
    CPictureConverter converter;
    converter.SetThreads(1);
    out.ok = converter.Convert(jpeg, out.raster).ok();
    return out;
}

Outcome Split(const Bytes& jpeg, unsigned permille) {
    Outcome out{false, Bytes(kRasterBytes, 0x5A), {}};
    CPictureConverter converter;
    converter.SetThreads(2);
    converter.SetSplitEntropy(true, static_cast<std::uint16_t>(permille));
    out.ok = converter.Convert(jpeg, out.raster).ok();
    out.report = converter.LastSplitReport();
    return out;
}

// Splits at each of `permilles` and compares with one thread; the reports of the splits.
std::vector<SplitReport> ExpectSameAsOneThread(const Bytes& jpeg, const std::string& what,
                                               const std::vector<unsigned>& permilles) {
    const Outcome one = OneThread(jpeg);
    std::vector<SplitReport> reports;
    for (const unsigned permille : permilles) {
        const Outcome split = Split(jpeg, permille);
        EXPECT_EQ(split.ok, one.ok) << what << " split at " << permille;
        if (one.ok && split.ok) {
            EXPECT_TRUE(split.raster == one.raster)
                << what << " split at " << permille << ": rasters differ";
        }
        const SplitReport& r = split.report;
        if (r.joined) {
            EXPECT_LE(r.join_mcu + r.taken, r.mcus) << what << " split at " << permille;
        }
        reports.push_back(r);
    }
    return reports;
}

const std::vector<unsigned> kManyStarts = {1, 100, 250, 499, 500, 501, 750, 900, 999};

class SplitFixtureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SplitFixtureTest, SameRasterAsOneThreadWhereverTheSecondDecoderStarts) {
    const Bytes jpeg = testing::ReadBytes(testing::FixtureDir() / GetParam());
    ASSERT_FALSE(jpeg.empty());
    ExpectSameAsOneThread(jpeg, GetParam(), kManyStarts);
    // Cut short inside the data: both refuse, or both convert the same.
    ExpectSameAsOneThread(Bytes(jpeg.begin(), jpeg.end() - jpeg.size() / 3), GetParam() + " cut",
                          {300, 500});
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SplitFixtureTest,
                         ::testing::ValuesIn(testing::FilesIn(testing::FixtureDir())),
                         [](const auto& info) { return testing::TestNameOf(info.param); });

Bytes Synthetic(int width, int height, int h, int v, bool grey, unsigned restart) {
    testing::SyntheticJpegOptions o;
    o.width = width;
    o.height = height;
    o.h_samp = h;
    o.v_samp = v;
    o.grey = grey;
    o.restart_mcus = restart;
    o.detail = 2;
    return MakeSyntheticJpeg(o);
}

// Where the entropy-coded data begins: after the start-of-scan segment.
std::size_t ScanDataStart(const Bytes& jpeg) {
    for (std::size_t i = 2; i + 3 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            return i + 2 + (std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
        }
    }
    return jpeg.size();
}

TEST(SplitDecodingTest, JoinsOnOrdinaryPicturesOfEveryLayout) {
    struct Case {
        const char* name;
        int width, height, h, v;
        bool grey;
    };
    const Case cases[] = {
        {"420", 1200, 900, 2, 2, false},  {"444", 900, 700, 1, 1, false},
        {"422", 1000, 600, 2, 1, false},  {"411", 1000, 600, 4, 1, false},
        {"grey", 1100, 1000, 1, 1, true},
    };
    for (const Case& c : cases) {
        const Bytes jpeg = Synthetic(c.width, c.height, c.h, c.v, c.grey, 0);
        const auto reports = ExpectSameAsOneThread(jpeg, c.name, {200, 500, 800});
        for (const SplitReport& r : reports) {
            EXPECT_TRUE(r.started) << c.name;
            EXPECT_TRUE(r.joined) << c.name;
            // The second decoder's MCUs are taken up to (nearly) the end of the picture.
            EXPECT_GT(r.taken, 0u) << c.name;
        }
    }
}

TEST(SplitDecodingTest, RestartMarkersAreTheJoinPoints) {
    struct Case {
        const char* name;
        int width, height, h, v;
        bool grey;
        unsigned restart;
    };
    const Case cases[] = {
        {"420 restart 7", 1200, 900, 2, 2, false, 7},
        {"444 restart 250", 2400, 1000, 1, 1, false, 250},
        {"411 restart 1", 1000, 600, 4, 1, false, 1},
        {"grey restart 33", 1100, 1000, 1, 1, true, 33},
    };
    for (const Case& c : cases) {
        const Bytes jpeg = Synthetic(c.width, c.height, c.h, c.v, c.grey, c.restart);
        for (const SplitReport& r : ExpectSameAsOneThread(jpeg, c.name, {100, 500, 900})) {
            EXPECT_TRUE(r.joined) << c.name;
            EXPECT_EQ(r.join_mcu % c.restart, 0u) << c.name;
            EXPECT_EQ(r.unused, 0u) << c.name;
            EXPECT_EQ(r.join_mcu + r.taken, r.mcus) << c.name;
        }
    }
}

TEST(SplitDecodingTest, DamagedRestartMarkers) {
    // A restart marker dropped, one with the wrong number, one turned into data: the
    // count of markers before the second decoder's start no longer gives its MCU, or the
    // first decoder's restarts land elsewhere; the result stays that of one thread.
    const Bytes jpeg = Synthetic(1200, 900, 2, 2, false, 7);
    const std::size_t data = ScanDataStart(jpeg);
    std::vector<std::size_t> markers;
    for (std::size_t i = data; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) {
            markers.push_back(i);
        }
    }
    ASSERT_GT(markers.size(), 10u);
    const std::size_t early = markers[markers.size() / 4];
    const std::size_t middle = markers[markers.size() / 2];
    Bytes dropped = jpeg;
    dropped.erase(dropped.begin() + static_cast<std::ptrdiff_t>(early),
                  dropped.begin() + static_cast<std::ptrdiff_t>(early) + 2);
    ExpectSameAsOneThread(dropped, "marker dropped", {300, 500, 700});
    Bytes renumbered = jpeg;
    renumbered[middle + 1] = static_cast<std::uint8_t>(0xD0 + (renumbered[middle + 1] + 3) % 8);
    ExpectSameAsOneThread(renumbered, "marker renumbered", {300, 500, 700});
    Bytes as_data = jpeg;
    as_data[middle + 1] = 0x00;
    ExpectSameAsOneThread(as_data, "marker as data", {300, 500, 700});
    Bytes filled = jpeg;
    filled.insert(filled.begin() + static_cast<std::ptrdiff_t>(middle), {0xFF, 0xFF});
    for (const SplitReport& r : ExpectSameAsOneThread(filled, "fill bytes", {499, 500, 501})) {
        EXPECT_TRUE(r.joined);
    }
}

TEST(SplitDecodingTest, MarkersInTheDataKeepTheFirstDecoderAlone) {
    // Restart markers the headers do not announce: each one met inside the data drops an
    // MCU, so neither decoder may pass one.
    Bytes jpeg = Synthetic(1200, 900, 2, 2, false, 5);
    for (std::size_t i = 2; i + 5 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDD) {
            jpeg[i + 4] = jpeg[i + 5] = 0;
            break;
        }
    }
    for (const SplitReport& r : ExpectSameAsOneThread(jpeg, "unannounced", kManyStarts)) {
        EXPECT_FALSE(r.joined);
    }
    // One marker just after where the second decoder starts: it records nothing, and the
    // first decoder never finds a point where they agree.
    Bytes one_marker = Synthetic(1200, 900, 2, 2, false, 0);
    const std::size_t data = ScanDataStart(one_marker);
    const std::size_t middle = data + (one_marker.size() - data) / 2;
    std::size_t at = middle + 4;
    while (one_marker[at - 1] == 0xFF || one_marker[at] == 0xFF) {
        ++at;
    }
    one_marker.insert(one_marker.begin() + static_cast<std::ptrdiff_t>(at), {0xFF, 0xD3});
    for (const SplitReport& r : ExpectSameAsOneThread(one_marker, "one marker", {500})) {
        EXPECT_TRUE(r.started);
        EXPECT_FALSE(r.joined);
    }
}

TEST(SplitDecodingTest, FillBytesAtTheStartPoint) {
    // Extra 0xFF fill bytes before a stuffed 0xFF 0x00 near the middle: the start point
    // moves past them, and the bytes before it are counted as the bit reader takes them.
    Bytes jpeg = Synthetic(1200, 900, 2, 2, false, 0);
    const std::size_t data = ScanDataStart(jpeg);
    std::size_t ff = data + (jpeg.size() - data) / 2;
    while (!(jpeg[ff] == 0xFF && jpeg[ff + 1] == 0x00)) {
        ++ff;
    }
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(ff), {0xFF, 0xFF, 0xFF});
    std::vector<unsigned> around;
    for (unsigned permille = 480; permille <= 520; ++permille) {
        around.push_back(permille);
    }
    for (const SplitReport& r : ExpectSameAsOneThread(jpeg, "fill bytes", around)) {
        EXPECT_TRUE(r.joined);
    }
}

TEST(SplitDecodingTest, DamagedSecondHalf) {
    // Bytes of the second half overwritten (no 0xFF, so no markers): one thread decodes
    // them as they are, and the split must give exactly the same.
    Bytes jpeg = Synthetic(1200, 900, 2, 2, false, 0);
    const std::size_t data = ScanDataStart(jpeg);
    std::uint32_t state = 12345;
    for (std::size_t i = data + (jpeg.size() - data) / 2; i + 2 < jpeg.size(); i += 7) {
        state = state * 1664525u + 1013904223u;
        if (jpeg[i] != 0xFF && jpeg[i - 1] != 0xFF && jpeg[i + 1] != 0x00) {
            jpeg[i] = static_cast<std::uint8_t>((state >> 24) % 0xFF);
        }
    }
    ExpectSameAsOneThread(jpeg, "damaged", kManyStarts);
}

TEST(SplitDecodingTest, StorageBoundedByTheDataNotByTheClaimedSize) {
    // A frame header claiming 65,000 x 65,000 pixels over a few kilobytes of data: the
    // second decoder keeps no more MCUs than the data can hold.
    for (const char* name : {"s420_83x61.jpg", "grey_75x50.jpg", "restart_rows_420_120x90.jpg"}) {
        Bytes jpeg = testing::ReadBytes(testing::FixtureDir() / name);
        ASSERT_FALSE(jpeg.empty());
        for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
                jpeg[i + 5] = jpeg[i + 7] = 0xFD;
                jpeg[i + 6] = jpeg[i + 8] = 0xE8;
                break;
            }
        }
        ExpectSameAsOneThread(jpeg, std::string(name) + " claimed huge", {500});
    }
}

} // namespace
} // namespace glintwell
