// The registry reads against the system's own registry (under Wine, Wine's
// registry): keys and values are written here through the system's registry
// calls, in the view each case names, then read back through the platform's
// reads, which is how the kit finds what an installer left.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/registry.h"

namespace {

using platform::registry_read_text;
using platform::registry_read_text_views;

// A key of this run's own under HKLM\SOFTWARE (or HKCU\Software), removed
// from both views when the test ends.
class TestKey {
public:
    TestKey(HKEY root, const std::wstring& under) : root_(root) {
        path_ = under + L"\\kv3-windows-test-" + std::to_wstring(GetCurrentProcessId());
    }
    ~TestKey() {
        for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            HKEY parent = nullptr;
            const std::wstring::size_type cut = path_.rfind(L'\\');
            if (RegOpenKeyExW(root_, path_.substr(0, cut).c_str(), 0, KEY_ALL_ACCESS | view, &parent) ==
                ERROR_SUCCESS) {
                RegDeleteTreeW(parent, path_.substr(cut + 1).c_str());
                RegCloseKey(parent);
            }
        }
    }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    // Writes a value (REG_SZ unless told) into the key `sub` of this key in one view.
    void write(REGSAM view, const std::wstring& sub, const std::wstring& name, const std::wstring& text,
               DWORD type = REG_SZ) const {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root_, (path_ + L"\\" + sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        ASSERT_EQ(RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, type,
                                 reinterpret_cast<const BYTE*>(text.c_str()), bytes),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void write_dword(REGSAM view, const std::wstring& sub, const std::wstring& name, DWORD value) const {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root_, (path_ + L"\\" + sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof value),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The key's path below its root, in the program's UTF-8.
    std::string path(const std::string& sub) const {
        std::string out;
        for (const wchar_t c : path_) out += static_cast<char>(c);  // ASCII only
        return out + "\\" + sub;
    }

private:
    HKEY root_;
    std::wstring path_;
};

// A 32-bit installer writes into the 32-bit view; a 64-bit one into the
// native view. Each read looks at both; the single read takes the 32-bit
// view's value first, since the old game's installer was a 32-bit program.
TEST(WindowsRegistry, BothViewsOfAMachineKeyAreReadThe32BitInstallersFirst) {
    const TestKey key(HKEY_LOCAL_MACHINE, L"SOFTWARE");
    struct Case {
        const char* sub;
        const wchar_t* native;  // null: the view has no value
        const wchar_t* wow32;
        std::optional<std::string> read;
        std::vector<std::string> views;  // the 64-bit view's first
    };
    const Case cases[] = {
        {"only32", nullptr, L"C:\\Games\\Old32", "C:\\Games\\Old32", {"C:\\Games\\Old32"}},
        {"only64", L"D:\\Games\\New64", nullptr, "D:\\Games\\New64", {"D:\\Games\\New64"}},
        {"both", L"D:\\Games\\A64", L"C:\\Games\\B32", "C:\\Games\\B32", {"D:\\Games\\A64", "C:\\Games\\B32"}},
        {"neither", nullptr, nullptr, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub);
        const std::wstring sub(c.sub, c.sub + std::char_traits<char>::length(c.sub));
        if (c.native) key.write(KEY_WOW64_64KEY, sub, L"InstallPath", c.native);
        if (c.wow32) key.write(KEY_WOW64_32KEY, sub, L"InstallPath", c.wow32);
        if (!c.native && !c.wow32) key.write_dword(KEY_WOW64_64KEY, sub, L"Other", 1);
        const std::string path = "HKEY_LOCAL_MACHINE\\" + key.path(c.sub);
        EXPECT_EQ(registry_read_text(path, "InstallPath"), c.read);
        EXPECT_EQ(registry_read_text_views(path, "InstallPath"), c.views);
        // The short root and any letter case name the same key and value.
        EXPECT_EQ(registry_read_text("hklm\\" + key.path(c.sub), "INSTALLPATH"), c.read);
    }
}

TEST(WindowsRegistry, UserKeysDefaultValuesAndWideTexts) {
    const TestKey user(HKEY_CURRENT_USER, L"Software");
    user.write(KEY_WOW64_64KEY, L"game", L"Folder", L"C:\\Spiele\\K\u00e4mpfer");
    user.write(KEY_WOW64_64KEY, L"game", L"", L"the default");
    const std::string path = "HKCU\\" + user.path("game");
    // UTF-16 in the registry, UTF-8 in the program.
    EXPECT_EQ(registry_read_text(path, "Folder"), "C:\\Spiele\\K\xc3\xa4mpfer");
    EXPECT_EQ(registry_read_text(path, "@"), "the default");
    EXPECT_EQ(registry_read_text(path, ""), "the default");
    EXPECT_EQ(registry_read_text(path, "Missing"), std::nullopt);
    EXPECT_EQ(registry_read_text("HKCU\\" + user.path("missing"), "Folder"), std::nullopt);
    EXPECT_EQ(registry_read_text("HKEY_CLASSES_ROOT\\" + user.path("game"), "Folder"), std::nullopt);
}

TEST(WindowsRegistry, OnlyTextValuesAndTheRulesLimits) {
    const TestKey key(HKEY_LOCAL_MACHINE, L"SOFTWARE");
    key.write(KEY_WOW64_32KEY, L"k", L"Plain", L"abcdef");
    key.write(KEY_WOW64_32KEY, L"k", L"Expand", L"%ProgramFiles%\\Game", REG_EXPAND_SZ);
    key.write_dword(KEY_WOW64_32KEY, L"k", L"Number", 7);
    const std::string path = "HKLM\\" + key.path("k");
    EXPECT_EQ(registry_read_text(path, "Number"), std::nullopt);
    EXPECT_EQ(registry_read_text_views(path, "Number"), std::vector<std::string>{});
    EXPECT_EQ(registry_read_text_views(path, "Expand"), std::vector<std::string>{"%ProgramFiles%\\Game"});
    platform::RegistryTextRule plain;
    plain.plain_only = true;
    EXPECT_EQ(registry_read_text_views(path, "Expand", plain), std::vector<std::string>{});
    EXPECT_EQ(registry_read_text_views(path, "Plain", plain), std::vector<std::string>{"abcdef"});
    // "abcdef" with its terminating zero takes 7 bytes.
    platform::RegistryTextRule seven, six;
    seven.max_bytes = 7;
    six.max_bytes = 6;
    EXPECT_EQ(registry_read_text_views(path, "Plain", seven), std::vector<std::string>{"abcdef"});
    EXPECT_EQ(registry_read_text_views(path, "Plain", six), std::vector<std::string>{});
}

// Windows answers the path of a folder the registry names as it is: the
// drive letters are the system's own.
TEST(WindowsRegistry, ARegistryPathIsThisSystemsPath) {
    EXPECT_EQ(platform::registry_path_to_local("C:\\Games\\Korvash"), "C:\\Games\\Korvash");
}

}  // namespace
