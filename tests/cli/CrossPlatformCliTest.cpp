// glintwell-cli as a user runs it, on every platform the program is built for: the splash
// images it makes (which must be the same bytes everywhere) and a whole Load against the
// simulated writer with the log and the remembered file name it leaves.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Crc32.h"
#include "PictureFiles.h"
#include "RunProcess.h"
#include "TestFiles.h"

#if defined(_WIN32)
#include <windows.h>
#include <shlobj.h>
#endif

namespace glintwell {
namespace {

constexpr char kCli[] = GLINTWELL_CLI_PATH;
constexpr char kDigests[] = GLINTWELL_SPLASH_DIGESTS;

// What converting one fixture into one pixel format gives: the exit status, and for a
// splash image its length and CRC-32 (JAMCRC).
struct Outcome {
    int status = -1;
    std::size_t size = 0;
    std::uint32_t crc = 0;
    bool operator==(const Outcome&) const = default;
};
using Key = std::tuple<std::string, std::string>; // fixture path below the fixtures, format

// The fixtures that go to the platform's decoders rather than ours.
constexpr char kOtherFormats[] = "formats";

// A JPEG that the platform's decoder reads: a lossy decode, so its bytes may differ a little
// between platforms (PNGs are decoded exactly and must not).
[[maybe_unused]] bool DecodedLossilyByThePlatform(const std::string& fixture) {
    return fixture.starts_with(std::string(kOtherFormats) + "/") && fixture.ends_with(".jpg");
}

std::map<Key, Outcome> ReadDigests() {
    std::map<Key, Outcome> table;
    std::ifstream in(kDigests);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, format;
        Outcome o;
        fields >> name >> format >> o.status >> o.size >> std::hex >> o.crc;
        if (fields)
            table[{name, format}] = o;
    }
    return table;
}

// Every picture fixture of the tests, by its path below the fixtures folder ("/" separated):
// the baseline JPEGs, the inputs the fuzzer once tripped over, and the pictures of other
// formats that the platform's decoders read.
std::vector<std::string> Fixtures() {
    std::vector<std::string> names;
    for (const std::string& sub :
         {std::string(), std::string("regress"), std::string(kOtherFormats)}) {
        for (const std::string& name : testing::FilesIn(testing::FixtureDir() / sub, ""))
            names.push_back(sub.empty() ? name : sub + "/" + name);
    }
    return names;
}

// What a console program printed, with the line ends Windows' text streams write as CR LF
// taken back to LF.
std::string Lines(std::string text) {
#if defined(_WIN32)
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
#endif
    return text;
}

// The splash images are recorded once from the Linux build (GLINTWELL_RECORD_DIGESTS=1
// rewrites the table) and every build must give exactly those bytes.
TEST(CrossPlatformCli, SplashImagesAreTheRecordedBytesForEveryFixture) {
    test::TempDir dir;
    const std::map<Key, Outcome> recorded = ReadDigests();
    std::map<Key, Outcome> made;
    for (const std::string& fixture : Fixtures()) {
        for (const std::string format : {"3", "5"}) {
            const std::string out = dir.File("splash.bin");
            std::filesystem::remove(out);
            const test::ProcessResult r = test::RunProcess(
                kCli, {"convert", (testing::FixtureDir() / fixture).string(), "-o", out,
                       "--format", format});
            Outcome o;
            o.status = r.status;
            if (r.status == 0) {
                const std::vector<std::uint8_t> bytes = test::ReadFileBytes(out);
                o.size = bytes.size();
                o.crc = Jamcrc(bytes);
            }
            made[{fixture, format}] = o;
        }
    }
    if (const char* record = std::getenv("GLINTWELL_RECORD_DIGESTS"); record && *record == '1') {
        std::ofstream out(kDigests, std::ios::binary | std::ios::trunc);
        out << "# fixture format exit-status splash-bytes jamcrc (tests/cli/CrossPlatformCliTest)\n";
        for (const auto& [key, o] : made) {
            char crc[16];
            std::snprintf(crc, sizeof crc, "%08x", o.crc);
            out << std::get<0>(key) << ' ' << std::get<1>(key) << ' ' << o.status << ' ' << o.size
                << ' ' << crc << '\n';
        }
        GTEST_SKIP() << "recorded " << made.size() << " outcomes";
    }
    ASSERT_FALSE(made.empty());
    for (const auto& [key, o] : made) {
        const auto found = recorded.find(key);
        ASSERT_NE(found, recorded.end())
            << std::get<0>(key) << " is not recorded; run the Linux build's test with "
            << "GLINTWELL_RECORD_DIGESTS=1";
        EXPECT_EQ(o.status, found->second.status) << std::get<0>(key) << " " << std::get<1>(key);
        EXPECT_EQ(o.size, found->second.size) << std::get<0>(key) << " " << std::get<1>(key);
#if defined(_WIN32)
        if (DecodedLossilyByThePlatform(std::get<0>(key)))
            continue;
#endif
        EXPECT_EQ(o.crc, found->second.crc) << std::get<0>(key) << " " << std::get<1>(key);
    }
    EXPECT_EQ(made.size(), recorded.size()) << "recorded fixtures are missing";

    // A PNG's 16-bit samples show by their high byte, and an interlaced PNG as the same
    // picture stored plainly.
    const std::pair<const char*, const char*> same[] = {
        {"rgb16_37x23.png", "rgb8_37x23.png"},
        {"rgba16_37x23.png", "rgba8_37x23.png"},
        {"grey16_37x23.png", "grey8_37x23.png"},
        {"greyalpha16_37x23.png", "greyalpha8_37x23.png"},
        {"rgb8_interlaced_37x23.png", "rgb8_37x23.png"},
        {"rgba16_interlaced_37x23.png", "rgba8_37x23.png"},
    };
    for (const auto& [a, b] : same) {
        const std::string fa = std::string(kOtherFormats) + "/" + a;
        const std::string fb = std::string(kOtherFormats) + "/" + b;
        const Key ka{fa, "3"};
        const Key kb{fb, "3"};
        EXPECT_EQ(made[ka].status, 0) << a;
        EXPECT_EQ(made[ka], made[kb]) << a << " and " << b;
    }
}

// The pictures still refused, with the reason on the line after the window's message.
TEST(CrossPlatformCli, RefusedPicturesSayWhy) {
    test::TempDir dir;
    const std::string cutShort =
        "the picture data ends too early: the file is cut short or damaged";
    const std::pair<const char*, std::string> cases[] = {
        {"cut_progressive_420_83x61.jpg", cutShort},
        {"cut_arithmetic_444_83x61.jpg", cutShort},
        {"cut_rgb8_37x23.png", cutShort},
        {"cut_rgb8_interlaced_37x23.png", cutShort},
        {"cmyk_progressive_16x16.jpg",
         "CMYK JPEG: only colour (RGB or YCbCr) and greyscale JPEGs can be loaded; save the "
         "picture again in RGB colour"},
        {"cmyk_baseline_16x16.jpg",
         "unsupported colour components: only greyscale and three-component (YCbCr) JPEGs can "
         "be loaded; save the picture again as an RGB or greyscale JPEG"},
        {"precision12_16x16.jpg",
         "12-bit JPEG: only 8-bit JPEGs can be loaded; save the picture again as an 8-bit JPEG"},
    };
    for (const auto& [name, reason] : cases) {
        const std::string picture = (testing::FixtureDir() / kOtherFormats / name).string();
        const test::ProcessResult r =
            test::RunProcess(kCli, {"convert", picture, "-o", dir.File("splash.bin")});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(Lines(r.err), "Problem converting image " + picture + ".\n" + reason + "\n");
    }
    const std::string text = dir.File("notes.png");
    std::ofstream(text) << "plain text, not a picture";
    const test::ProcessResult r = test::RunProcess(kCli, {"convert", text, "-o", dir.File("s.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), "Problem converting image " + text +
                                ".\nnot a JPEG or PNG file: only JPEG and PNG pictures can be "
                                "loaded\n");
}

// Where the tool keeps its log and setting: the system's own places on Windows (Wine's
// prefix in the tests), a home folder of the test's own on Linux.
class CliLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(_WIN32)
        char documents[MAX_PATH] = {};
        ASSERT_TRUE(SUCCEEDED(
            ::SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)));
        logPath_ = std::string(documents) + "\\QVUpdate.log";
        ::RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
#else
        std::filesystem::create_directory(home_.Path() / "Documents");
        options_.env["HOME"] = home_.Path().string();
        options_.env["XDG_CONFIG_HOME"] = home_.File(".config");
        options_.env["XDG_DATA_HOME"] = home_.File(".local/share");
        logPath_ = home_.File("Documents/QVUpdate.log");
#endif
        options_.workDir = home_.Path().string();
    }

#if defined(_WIN32)
    void TearDown() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, kKey); }
    static constexpr char kKey[] = "Software\\Quorvale L.L.C.\\glintwell-cli";
#endif

    // The remembered file name, read the way any program reads it.
    std::string StoredSourceFile() const {
#if defined(_WIN32)
        char value[1024] = {};
        DWORD size = sizeof value - 1;
        if (::RegGetValueA(HKEY_CURRENT_USER, (std::string(kKey) + "\\Settings").c_str(),
                           "SourceFile", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
            return "<none>";
        return value;
#else
        const std::string conf = test::ReadFileText(home_.File(".config/Quorvale L.L.C./glintwell-cli.conf"));
        const std::string key = "SourceFile=";
        const std::size_t at = conf.find(key);
        if (at == std::string::npos)
            return "<none>";
        return conf.substr(at + key.size(), conf.find('\n', at) - at - key.size());
#endif
    }

    test::TempDir home_;
    test::ProcessOptions options_;
    std::string logPath_;
};

TEST_F(CliLoadTest, LoadsTheSimulatedWriterLogsWithLineFeedsAndRemembersTheFile) {
    const std::string picture = home_.File("picture.jpg");
    ASSERT_TRUE(std::filesystem::copy_file(testing::FixtureDir() / "s420_83x61.jpg", picture));
    const std::string before = test::ReadFileText(logPath_);
    const std::string png = home_.File("written.png");

    const test::ProcessResult r = test::RunProcess(
        kCli,
        {"load", picture, "--verify", "--simulate-fresh", "19", "--show-written", png},
        options_);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // A simulated writer that starts empty holds no picture (its erased flash): nothing is
    // kept. (Without --simulate-fresh it would show what an earlier run in this prefix left.)
    const std::string out = Lines(r.out);
    EXPECT_EQ(out, "Reading Picture...\nConverting Picture...\nErasing Old Splash Screen...\n"
                   "Loading New Splash Screen...\n"
                   "The writer showed no picture (its picture area was empty): nothing to back "
                   "up.\n"
                   "Verified: the writer holds the picture as it was sent.\n"
                   "What the writer now shows: " +
                       png + "\n");
    EXPECT_EQ(Lines(r.err), "Success: Picture " + picture + " has been loaded.\n");
    EXPECT_EQ(test::ReadFileText(png).substr(0, 8), "\x89PNG\r\n\x1a\n");

    const std::string log = test::ReadFileText(logPath_);
    ASSERT_GT(log.size(), before.size());
    ASSERT_EQ(log.compare(0, before.size(), before), 0) << "the log was not appended to";
    const std::string added = log.substr(before.size());
    EXPECT_EQ(added.find('\r'), std::string::npos) << "lines end in a line feed alone";
    EXPECT_NE(added.find(" - simulated writer, type 19: Version: 2.00\n"), std::string::npos) << added;
    EXPECT_NE(added.find(" - Picture " + picture + " has been loaded.\n\n"), std::string::npos)
        << added;
    EXPECT_NE(added.find(" - Exiting\n"), std::string::npos) << added;
    EXPECT_EQ(added.back(), '\n');

    EXPECT_EQ(StoredSourceFile(), picture);
}

TEST_F(CliLoadTest, LoadsAPngPicture) {
    const std::string picture = home_.File("logo.png");
    ASSERT_TRUE(std::filesystem::copy_file(
        testing::FixtureDir() / kOtherFormats / "palette8_trns_37x23.png", picture));
    const test::ProcessResult r =
        test::RunProcess(kCli, {"load", picture, "--verify", "--simulate", "16"}, options_);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Lines(r.err), "Success: Picture " + picture + " has been loaded.\n");
    EXPECT_EQ(StoredSourceFile(), picture);
}

TEST_F(CliLoadTest, AMissingPictureIsReportedAndNothingIsRemembered) {
    const std::string missing = home_.File("missing.jpg");
    const test::ProcessResult r =
        test::RunProcess(kCli, {"load", missing, "--simulate", "16"}, options_);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(Lines(r.err),
              "File Error: Unable to open \"" + missing + "\".\nthere is no file of that name\n");
    EXPECT_EQ(StoredSourceFile(), "<none>");
}

#if defined(_WIN32)
// A picture in a Chinese folder with a Chinese character and an umlaut in its name goes
// through convert and load, into the registry and the log, exactly as named; and the tool
// finds its own version record in such a folder too.
TEST_F(CliLoadTest, NamesInAnyScriptPassThroughConvertLoadTheRegistryAndTheLog) {
    ASSERT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8)); // this test program's names are UTF-8
    test::MadeFolder folder(L"C:\\写真");
    const std::string picture = folder.File(L"猫 über.jpg");
    ASSERT_EQ(picture, "C:\\写真\\猫 über.jpg");
    ASSERT_TRUE(std::filesystem::copy_file(testing::FixtureDir() / "s420_83x61.jpg",
                                           folder.Path() / L"猫 über.jpg"));

    test::ProcessResult r = test::RunProcess(
        kCli, {"convert", picture, "-o", folder.File(L"猫 über.bin"), "--png",
               folder.File(L"猫 über.png")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(test::ReadFileBytes(folder.Path() / L"猫 über.bin").size(), 768128u);
    EXPECT_EQ(test::ReadFileText(folder.Path() / L"猫 über.png").substr(0, 4), "\x89PNG");

    const std::string before = test::ReadFileText(logPath_);
    r = test::RunProcess(kCli, {"load", picture, "--simulate", "19"}, options_);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Lines(r.err), "Success: Picture C:\\写真\\猫 über.jpg has been loaded.\n");
    // Logged in UTF-8.
    const std::string added = test::ReadFileText(logPath_).substr(before.size());
    EXPECT_NE(added.find(" - Picture C:\\写真\\猫 über.jpg has been loaded.\n\n"), std::string::npos)
        << added;
    // Remembered as a string value that reads as the same characters in UTF-16.
    wchar_t stored[256] = {};
    DWORD size = sizeof stored;
    DWORD type = 0;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Quorvale L.L.C.\\glintwell-cli\\Settings",
                             L"SourceFile", RRF_RT_ANY, &type, stored, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::wstring(stored), L"C:\\写真\\猫 über.jpg");

    // A name the file system does not hold is reported with the name as typed.
    r = test::RunProcess(kCli, {"load", folder.File(L"狗.jpg"), "--simulate", "19"}, options_);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(Lines(r.err),
              "File Error: Unable to open \"C:\\写真\\狗.jpg\".\nthere is no file of that name\n");

    // The tool in a folder of such a name still reads its own version record.
    std::filesystem::create_directory(folder.Path() / L"程序 ü");
    ASSERT_TRUE(std::filesystem::copy_file(test::PathFromUtf8(kCli),
                                           folder.Path() / L"程序 ü" / L"glintwell-cli.exe"));
    r = test::RunProcess(folder.File(L"程序 ü\\glintwell-cli.exe"), {"--version"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out), "glintwell-cli 2.0.0.0\n");
}
#endif

TEST(CrossPlatformCli, IdentifyAndUsageErrors) {
    test::ProcessResult r = test::RunProcess(kCli, {"identify", "--simulate", "16"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("16"), std::string::npos) << r.out;

    r = test::RunProcess(kCli, {"convert", "--format", "4", "a.jpg", "-o", "b.bin"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("pixel format must be 3 or 5"), std::string::npos) << r.err;

    r = test::RunProcess(kCli, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: glintwell-cli COMMAND"), std::string::npos);
}

TEST(CrossPlatformCli, TheSummaryNamesEveryCommandAndOnlyThisSystemsWays) {
    const test::ProcessResult r = test::RunProcess(kCli, {"--help"});
    ASSERT_EQ(r.status, 0);
    for (const char* named : {"convert PICTURE -o", "load PICTURE [--verify]",
                              "restore [BACKUP] [--verify]", "backups", "identify", "devices"})
        EXPECT_NE(r.out.find(named), std::string::npos) << named << "\n" << r.out;
#if defined(_WIN32)
    EXPECT_EQ(r.out.find("udev"), std::string::npos) << r.out;
#else
    EXPECT_NE(r.out.find("udev rule"), std::string::npos) << r.out;
#endif
}

} // namespace
} // namespace glintwell
