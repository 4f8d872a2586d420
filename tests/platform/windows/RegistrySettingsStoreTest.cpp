/*
 * Writes the remembered picture's name to the current user's registry and reads it back both
 * through the store and directly through the Windows API. The fixture's tests share one key, which
 * is deleted around each of them, so none sees another's values. The last test compares names only
 * and needs no fixture.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "RegistrySettingsStore.h"
#include "UserSettings.h"

namespace glintwell::platform {
namespace {

// The test's own key, removed before and after.
class RegistrySettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { Remove(); }
    void TearDown() override { Remove(); }
    // The result is not looked at: before a test the key is normally missing already.
    static void Remove() { ::RegDeleteTreeA(HKEY_CURRENT_USER, kKey); }

    // The value as the registry API gives it to any program.
    static std::string RawValue(const char* entry) {
        char bytes[512] = {};
        DWORD size = sizeof bytes - 1;
        DWORD type = 0;
        if (::RegGetValueA(HKEY_CURRENT_USER, (std::string(kKey) + "\\Settings").c_str(), entry,
                           RRF_RT_ANY, &type, bytes, &size) != ERROR_SUCCESS ||
            type != REG_SZ)
            return "<none>";
        return bytes;
    }

    static constexpr char kKey[] = "Software\\Quorvale L.L.C.\\glintwell-registry-test";
};

TEST_F(RegistrySettingsStoreTest, SourceFileIsAStringValueUnderTheProgramsKey) {
    RegistrySettingsStore store(kKey);
    EXPECT_EQ(store.ReadSourceFile(), ""); // first start: nothing stored
    const std::string names[] = {"C:\\Users\\ann\\Pictures\\caf\xE9.jpg",
                                 "\\\\server\\share\\a b, c = d;.jpg", ""};
    for (const std::string& name : names) {
        store.WriteSourceFile(name);
        // A second store reads while the first still exists, so each write must reach the registry
        // at once.
        EXPECT_EQ(RegistrySettingsStore(kKey).ReadSourceFile(), name);
        EXPECT_EQ(RawValue("SourceFile"), name);
    }
    EXPECT_EQ(store.ReadText("Settings", "Other"), "");
}

TEST_F(RegistrySettingsStoreTest, ValuesOfAnotherKindOrWithoutTheirZeroAreHandledSafely) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kKey) + "\\Settings").c_str(), 0,
                                nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A number under the name of a text must read as if nothing were stored.
    const DWORD number = 7;
    ::RegSetValueExA(key, "SourceFile", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                     sizeof number);
    EXPECT_EQ(RegistrySettingsStore(kKey).ReadSourceFile(), "");
    // A string stored without its terminating zero.
    const char unterminated[] = {'a', '.', 'j', 'p', 'g'};
    ::RegSetValueExA(key, "SourceFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated),
                     sizeof unterminated);
    EXPECT_EQ(RegistrySettingsStore(kKey).ReadSourceFile(), "a.jpg");
    ::RegCloseKey(key);
}

TEST(UserSettings, TheProgramsKeyIsNamedAfterItsFile) {
    EXPECT_EQ(ProgramName(), "platform_tests");
    EXPECT_EQ(RegistrySettingsStore::UserKeyOf(ProgramName()),
              "Software\\Quorvale L.L.C.\\platform_tests");
}

} // namespace
} // namespace glintwell::platform
