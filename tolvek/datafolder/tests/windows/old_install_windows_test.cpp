// The search for an earlier install against the system's registry (under
// Wine in CI): values an installer left, written here in the view a 32-bit or
// a 64-bit installer writes to, are found through the kit's own reader.

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tolvek/datafolder/old_install.h"

namespace {

const std::wstring kKey = L"SOFTWARE\\kv3-windows-kit-test-" + std::to_wstring(GetCurrentProcessId());

std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());  // ASCII only
}

void write_value(REGSAM view, const std::wstring& sub, const std::wstring& name, const std::wstring& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kKey + L"\\" + sub).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class KitRegistry : public testing::Test {
protected:
    void TearDown() override {
        for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            HKEY software = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | view, &software) ==
                ERROR_SUCCESS) {
                RegDeleteTreeW(software, kKey.substr(9).c_str());
                RegCloseKey(software);
            }
        }
    }
};

TEST_F(KitRegistry, EachHiveReadsItsViewOfTheMachinesValues) {
    write_value(KEY_WOW64_32KEY, L"Old", L"InstallPath", L"C:\\Games\\Old32");
    write_value(KEY_WOW64_64KEY, L"New", L"InstallPath", L"D:\\Games\\New64");
    const tolvek::RegistryReader& read = tolvek::registry_reader();
    const std::string old_key = narrow(kKey) + "\\Old";
    const std::string new_key = narrow(kKey) + "\\New";
    EXPECT_EQ(read(tolvek::RegistryHive::machine_32, old_key, "InstallPath"), "C:\\Games\\Old32");
    EXPECT_EQ(read(tolvek::RegistryHive::machine_64, new_key, "InstallPath"), "D:\\Games\\New64");
    EXPECT_EQ(read(tolvek::RegistryHive::user, new_key, "InstallPath"), std::nullopt);
}

TEST_F(KitRegistry, TheInstallersFoldersComeFirstAmongTheCandidates) {
    // A program file named by the value stands for its folder; quotes go.
    write_value(KEY_WOW64_32KEY, L"Old", L"InstallPath", L"\"C:\\Games\\Old32\\kv3.exe\"");
    write_value(KEY_WOW64_64KEY, L"New", L"InstallPath", L"D:\\Games\\New64\\");
    tolvek::OldInstallHints hints;
    hints.registry_values = {{narrow(kKey.substr(9)) + "\\Old", "InstallPath"},
                             {narrow(kKey.substr(9)) + "\\New", "InstallPath"}};
    const std::vector<std::string> found = tolvek::find_old_game_install(hints, "");
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found[0], "C:\\Games\\Old32");
    EXPECT_EQ(found[1], "D:\\Games\\New64");
}

}  // namespace
