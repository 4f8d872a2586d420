/*
 * Checks what is derived from the numbers a writer reports about itself. RefineIdentify clamps the
 * type, refines it by variant and flag, and sets the largest block size; ModelName turns the
 * stored type into a name. DecideSplashTarget starts from a type too, and either refuses, uses a
 * fixed address or asks a region question, which FakeRegion answers here while counting the calls.
 * Several tests run the types up to 40, so that values above the last known type, 23, are covered
 * as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "SplashCapability.h"
#include "WriterModels.h"

namespace glintwell {
namespace {

TEST(WriterModelsTest, EveryTypeHasItsModelName) {
    // The index is the type, so the order of the rows matters. Names are not unique: types 12 to
    // 15 repeat the names of 7 to 10, so a name cannot be turned back into a type.
    const char* const kNames[] = {
        "Not Real",
        "Varo Corva",
        "Varo Quillo",
        "Varo Corva Duo",
        "Varo Corva Trio",
        "Maravel Flux",
        "Maravel Tutela",
        "Varo Quillo Student",
        "Varo Quillo Professional",
        "Varo Quillo Student Plus",
        "Varo Quillo Professional Plus",
        "Maravel Tutela Full",
        "Varo Quillo Student",
        "Varo Quillo Professional",
        "Varo Quillo Student Plus",
        "Varo Quillo Professional Plus",
        "Ondara",
        "Tidel",
        "Kestova Diag",
        "Kestova Full Machine",
        "Kestova Student",
        "Kestova Sensor Board",
        "Unknown",
        "Unknown", // type 23 has no row of its own
    };
    for (std::uint32_t t = 0; t < std::size(kNames); ++t)
        EXPECT_EQ(ModelName(t), kNames[t]) << "type " << t;
}

TEST(WriterModelsTest, ReportedTypeAbove23IsStoredAs23) {
    const IdentifiedWriter w = RefineIdentify(40, 0, 0, 0);
    EXPECT_EQ(w.type, 23u);
    EXPECT_EQ(w.maxBlockSize, 65536u);
    EXPECT_EQ(ModelName(w.type), "Unknown");
    EXPECT_EQ(RefineIdentify(0xFFFFFFFF, 0, 0, 0).type, 23u);
}

// The first three fields are what the writer reports, the last two what must be stored.
struct RefineCase {
    std::uint32_t type, variant, flag;
    std::uint32_t storedType, storedFlag;
};

TEST(WriterModelsTest, VariantRefinement) {
    // With flag 1, type 3 becomes 4 for variants 80, 81 and 83, and 5 for 96, 97 and 98; 84 and 99
    // leave it at 3, and so does flag 0. For type 1 the variants 256 to 511 clear the flag, with
    // 255 and 512 as the neighbours that keep it. Types 4 and 16 pass through unchanged.
    const RefineCase kCases[] = {
        {3, 81, 1, 4, 1},   {3, 80, 1, 4, 1},  {3, 83, 1, 4, 1},  {3, 84, 1, 3, 1},
        {3, 97, 1, 5, 1},   {3, 96, 1, 5, 1},  {3, 98, 1, 5, 1},  {3, 99, 1, 3, 1},
        {3, 81, 0, 3, 0},   {3, 97, 0, 3, 0},  {1, 300, 1, 1, 0}, {1, 256, 1, 1, 0},
        {1, 511, 1, 1, 0},  {1, 512, 1, 1, 1}, {1, 255, 1, 1, 1}, {4, 81, 1, 4, 1},
        {16, 81, 1, 16, 1},
    };
    for (const RefineCase& c : kCases) {
        const IdentifiedWriter w = RefineIdentify(c.type, c.variant, c.flag, 0);
        EXPECT_EQ(w.type, c.storedType) << c.type << "/" << c.variant << "/" << c.flag;
        EXPECT_EQ(w.variantFlag, c.storedFlag) << c.type << "/" << c.variant << "/" << c.flag;
        // The variant is stored as reported, also where it has changed the type.
        EXPECT_EQ(w.variant, c.variant);
    }
    EXPECT_EQ(ModelName(RefineIdentify(3, 81, 1, 0).type), "Varo Corva Trio");
    EXPECT_EQ(ModelName(RefineIdentify(3, 97, 1, 0).type), "Maravel Flux");
}

TEST(WriterModelsTest, MaximumBlockSizeFollowsTheClampedType) {
    for (std::uint32_t t = 0; t <= 40; ++t) {
        // From 24 up the type is clamped to 23, which takes the large size.
        const bool small = t == 2 || (t >= 6 && t <= 15);
        EXPECT_EQ(RefineIdentify(t, 0, 0, 0).maxBlockSize, small ? 8192u : 65536u) << "type " << t;
    }
    // Decided before the variant refinement: a type-3 writer refined to 4 keeps 65,536.
    EXPECT_EQ(RefineIdentify(3, 81, 1, 0).maxBlockSize, 65536u);
}

TEST(WriterModelsTest, ExtraValueKeptFromType16Up) {
    EXPECT_EQ(RefineIdentify(15, 0, 0, 77).extra, 0u);
    EXPECT_EQ(RefineIdentify(16, 0, 0, 77).extra, 77u);
    // Type 40 is stored as 23, which is still 16 or more, so its extra value is kept.
    EXPECT_EQ(RefineIdentify(40, 0, 0, 77).extra, 77u);
}

// A region question that records whether it was asked.
struct FakeRegion {
    std::uint32_t address = 0x00200000;
    bool success = true;
    int calls = 0;
    std::uint32_t askedRegion = 0;
    // The returned query points back at this object, which must therefore outlive it. The address
    // is returned even when success is false, so a test can pair a usable address with a failed
    // answer.
    RegionQuery Query() {
        return [this](std::uint32_t region, bool& ok) {
            ++calls;
            askedRegion = region;
            ok = success;
            return address;
        };
    }
};

TEST(SplashCapabilityTest, DecisionForEveryType) {
    for (std::uint32_t t = 0; t <= 40; ++t) {
        // A new region for each type, so that the call count starts at 0.
        FakeRegion region;
        const SplashTarget target = DecideSplashTarget(t, region.Query());
        // The types fall into three groups: 16 and 17 have a fixed address and must not ask, five
        // types ask once for region 3, and the rest are refused without asking. Types 24 to 40 are
        // judged as 23 and so refused.
        const bool fixed = t == 16 || t == 17;
        const bool asks = t == 0 || t == 18 || t == 19 || t == 20 || t == 22;
        SCOPED_TRACE(testing::Message() << "type " << t);
        EXPECT_EQ(region.calls, asks ? 1 : 0);
        EXPECT_EQ(target.accepted, fixed || asks);
        EXPECT_EQ(target.judgedType, t > 23 ? 23u : t);
        if (fixed) {
            EXPECT_EQ(target.address, 0x00E80000u);
            EXPECT_EQ(target.pixelFormat, 3u);
        }
        if (asks) {
            EXPECT_EQ(region.askedRegion, 3u);
            EXPECT_EQ(target.address, 0x00200000u);
            EXPECT_EQ(target.pixelFormat, 5u);
        }
    }
}

TEST(SplashCapabilityTest, UnusableAnswersRefuse) {
    struct Case {
        std::uint32_t address;
        bool success;
        bool accepted;
    };
    // The address and the flag must both be good. 0xFFFFFFFF is refused even with success, while
    // its neighbour 0xFFFFFFFE and address 0 are accepted.
    const Case kCases[] = {
        {0xFFFFFFFF, true, false},                   // no such region
        {0x00200000, false, false},                  // flag 0, or a failed question
        {0xFFFFFFFF, false, false}, {0, true, true}, // address 0 is a valid answer
        {0xFFFFFFFE, true, true},
    };
    for (const Case& c : kCases) {
        FakeRegion region;
        region.address = c.address;
        region.success = c.success;
        // Type 22 is one of those that ask, so the answer alone decides the outcome.
        const SplashTarget target = DecideSplashTarget(22, region.Query());
        EXPECT_EQ(target.accepted, c.accepted) << std::hex << c.address << " " << c.success;
    }
    // Type 0 has to ask as well. With an empty query there is nothing to call, and the decision
    // must be a refusal.
    EXPECT_FALSE(DecideSplashTarget(0, RegionQuery{}).accepted);
}

} // namespace
} // namespace glintwell
