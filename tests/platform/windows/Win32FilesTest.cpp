#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <filesystem>

#include "ProcessText.h"
#include "ProgramVersion.h"
#include "SystemFiles.h"
#include "TestFiles.h"

namespace glintwell::platform {
namespace {

TEST(Win32Files, DocumentsFolderIsTheShellsPersonalFolder) {
    char expected[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(
        ::SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, expected)));
    EXPECT_EQ(DocumentsFolder(), expected);
    EXPECT_FALSE(DocumentsFolder().empty());
}

TEST(Win32Files, APictureHeldByAnotherProgramOrWithALongPathIsNotOpened) {
    test::TempDir dir;
    const std::string name = dir.File("held.jpg");
    ASSERT_TRUE(test::WriteFileText(name, "abc"));
    const auto file = NewPictureFile();
    {
        test::ExclusiveHolder other(name);
        ASSERT_TRUE(other.Held());
        EXPECT_FALSE(file->Open(name));
    }
    ASSERT_TRUE(file->Open(name));
    // While it is open here, no one else may open it.
    EXPECT_EQ(::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    file->Close();

    // 259 characters are the most a name can have; 260 and more cannot be opened.
    std::string longName = dir.Path().string() + "\\";
    longName += std::string(259 - longName.size() - 4, 'x') + ".jpg";
    ASSERT_EQ(longName.size(), 259u);
    if (test::WriteFileText(longName, "abc")) {
        EXPECT_TRUE(file->Open(longName));
        file->Close();
    }
    const std::string tooLong = longName.substr(0, longName.size() - 4) + "y.jpg";
    ASSERT_EQ(tooLong.size(), 260u);
    EXPECT_FALSE(file->Open(tooLong));
    EXPECT_FALSE(file->Open(dir.Path().string())); // a folder
}

TEST(Win32Files, TheLogIsHeldExclusivelyAndWrittenWithoutTranslation) {
    test::TempDir dir;
    const std::string path = dir.File("QVUpdate.log");
    ASSERT_TRUE(test::WriteFileText(path, "old\n"));
    {
        test::ExclusiveHolder other(path);
        const auto log = NewLogFile();
        EXPECT_FALSE(log->Open(path));
    }
    const auto log = NewLogFile();
    ASSERT_TRUE(log->Open(path));
    EXPECT_FALSE(NewLogFile()->Open(path)); // a second holder is refused
    EXPECT_TRUE(log->Append("one\ntwo\n"));
    log->Close();
    EXPECT_FALSE(log->IsOpen());
    EXPECT_EQ(test::ReadFileText(path), "old\none\ntwo\n");
}

TEST(Win32Files, SaveFileWholeReplacesTheFileOrLeavesItAsItWas) {
    test::TempDir dir;
    const std::string target = dir.File("out.bin");
    ASSERT_TRUE(test::WriteFileText(target, "old"));
    const std::uint8_t bytes[] = {1, 2, 3, 0, 4};
    EXPECT_EQ(SaveFileWhole(target, bytes), "");
    EXPECT_EQ(test::ReadFileBytes(target),
              std::vector<std::uint8_t>(std::begin(bytes), std::end(bytes)));
    EXPECT_NE(SaveFileWhole(dir.File("missing\\out.bin"), bytes), "");
    {
        // A target another program holds stays as it is, and no temporary file is left.
        test::ExclusiveHolder other(target);
        EXPECT_NE(SaveFileWhole(target, std::span<const std::uint8_t>(bytes, 2)), "");
    }
    EXPECT_EQ(test::ReadFileBytes(target),
              std::vector<std::uint8_t>(std::begin(bytes), std::end(bytes)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// This program keeps the system's code page, as every program does on Windows before 1903.
// A character that code page lacks is never swapped for a look-alike, which could name a
// different file: it becomes '?', which no file name can hold.
TEST(Win32Files, NamesOutsideAWesternCodePageGetNoLookAlikes) {
    if (::GetACP() != 1252)
        GTEST_SKIP() << "the system's code page is " << ::GetACP() << ", not 1252";
    bool exact = true;
    EXPECT_EQ(ProcessTextFromWide(L"C:\\Zdjęcia\\łódź.jpg", &exact),
              "C:\\Zdj?cia\\?\xF3" "d?.jpg");
    EXPECT_FALSE(exact);
    EXPECT_EQ(ProcessTextFromWide(L"C:\\写真\\猫.jpg", &exact), "C:\\??\\?.jpg");
    EXPECT_FALSE(exact);
    EXPECT_EQ(ProcessTextFromWide(L"C:\\Pictures\\café.jpg", &exact), "C:\\Pictures\\caf\xE9.jpg");
    EXPECT_TRUE(exact);
    EXPECT_EQ(WideFromProcessText("caf\xE9"), L"café");
}

TEST(Win32Files, TheVersionIsReadFromTheProgramsVersionRecord) {
    std::uint32_t most = 0xDEADBEEF, least = 0xDEADBEEF;
    ASSERT_TRUE(GetProductVersion(&most, &least));
    EXPECT_EQ(most, 0x00020000u);
    EXPECT_EQ(least, 0u);
    EXPECT_EQ(GetProductVersionText(), "2.000");
    // The record also names the product.
    char path[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    DWORD ignored = 0;
    std::vector<char> record(::GetFileVersionInfoSizeA(path, &ignored));
    ASSERT_FALSE(record.empty());
    ASSERT_TRUE(::GetFileVersionInfoA(path, 0, static_cast<DWORD>(record.size()), record.data()));
    void* text = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueA(record.data(), "\\StringFileInfo\\040904b0\\ProductName", &text,
                                 &length));
    EXPECT_STREQ(static_cast<const char*>(text), "Glintwell");
}

} // namespace
} // namespace glintwell::platform
