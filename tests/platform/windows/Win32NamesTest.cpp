// The platform layer in a program that runs as Glintwell's programs do, with UTF-8 as its
// code page: files, folders, the registry and the program's own path in any script.
#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>

#include "ProcessText.h"
#include "RegistrySettingsStore.h"
#include "SystemFiles.h"
#include "TestFiles.h"

namespace glintwell::platform {
namespace {

// A folder in Chinese and a name with a Chinese character and a German umlaut.
const std::filesystem::path kFolder = L"C:\\写真";
const std::filesystem::path kPicture = L"猫 über.jpg";

TEST(Win32Names, TheManifestMakesUtf8TheProcessCodePage) {
    EXPECT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8));
    EXPECT_EQ(WideFromProcessText("C:\\写真\\猫 über.jpg"), L"C:\\写真\\猫 über.jpg");
    bool exact = false;
    EXPECT_EQ(ProcessTextFromWide(L"C:\\写真\\猫 über.jpg", &exact), "C:\\写真\\猫 über.jpg");
    EXPECT_TRUE(exact);
    // Only an unpaired surrogate has no UTF-8 form.
    const wchar_t lone[] = {L'a', 0xD800, L'b', 0};
    EXPECT_EQ(ProcessTextFromWide(lone, &exact), "a\xEF\xBF\xBD" "b");
    EXPECT_FALSE(exact);
}

TEST(Win32Names, PictureLogAndOutputFilesTakeNamesInAnyScript) {
    test::MadeFolder folder(kFolder);
    const std::string picture = folder.File(kPicture);
    ASSERT_EQ(picture, "C:\\写真\\猫 über.jpg");
    ASSERT_TRUE(test::WriteFileText(folder.Path() / kPicture, "abc"));

    const auto file = NewPictureFile();
    ASSERT_TRUE(file->Open(picture));
    std::uint64_t length = 0;
    ASSERT_TRUE(file->Length(length));
    EXPECT_EQ(length, 3u);
    file->Close();
    // 259 characters are still the most a name can have, however many bytes they take.
    std::string longName = picture.substr(0, picture.size() - 4);
    const std::size_t characters = WideFromProcessText(longName).size();
    for (std::size_t i = characters; i < 259 - 4; ++i)
        longName += "\xE7\x8C\xAB"; // 猫
    longName += ".jpg";
    ASSERT_EQ(WideFromProcessText(longName).size(), 259u);
    ASSERT_GT(longName.size(), 259u);
    if (test::WriteFileText(test::PathFromUtf8(longName), "abc")) {
        EXPECT_TRUE(file->Open(longName));
        file->Close();
    }

    const std::string logPath = folder.File(L"活动 Ünïcode.log");
    const auto log = NewLogFile();
    ASSERT_TRUE(log->Open(logPath));
    EXPECT_TRUE(log->Append("Picture " + picture + " has been loaded.\n"));
    log->Close();
    // The texts go into the log as they are: UTF-8.
    EXPECT_EQ(test::ReadFileText(folder.Path() / L"活动 Ünïcode.log"),
              "Picture C:\\写真\\猫 über.jpg has been loaded.\n");

    const std::uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(SaveFileWhole(folder.File(L"猫 über.bin"), bytes), "");
    EXPECT_EQ(test::ReadFileBytes(folder.Path() / L"猫 über.bin"),
              std::vector<std::uint8_t>({1, 2, 3}));
}

TEST(Win32Names, TheDocumentsFolderIsTheShellsInTheProcessCodePage) {
    PWSTR expected = nullptr;
    ASSERT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &expected)));
    EXPECT_EQ(WideFromProcessText(DocumentsFolder()), expected);
    ::CoTaskMemFree(expected);
}

// The registry keeps string values in UTF-16: a name in any script is stored as the string
// value that every version of the programs reads, and read back as it was.
TEST(Win32Names, TheRememberedNameIsAStringValueInAnyScript) {
    constexpr char kKey[] = "Software\\Quorvale L.L.C.\\glintwell-names-test";
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
    RegistrySettingsStore store(kKey);
    const std::string names[] = {"C:\\写真\\猫 über.jpg", "C:\\Zdjęcia\\łódź.jpg", "C:\\a.jpg"};
    for (const std::string& name : names) {
        store.WriteSourceFile(name);
        EXPECT_EQ(RegistrySettingsStore(kKey).ReadSourceFile(), name);
        wchar_t raw[256] = {};
        DWORD size = sizeof raw;
        DWORD type = 0;
        ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Quorvale L.L.C.\\glintwell-names-test\\Settings",
                                 L"SourceFile", RRF_RT_ANY, &type, raw, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(std::wstring(raw), WideFromProcessText(name));
    }
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
}

} // namespace
} // namespace glintwell::platform
