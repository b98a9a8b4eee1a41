#pragma once
// Windows test programs only: the user's roaming application data folder moved
// for as long as the object lives, as a user whose profile folder has another
// name sees it. Windows names that folder from the user's shell folders in the
// registry, which is where this writes (Wine reads it there too); the value it
// replaced is put back, with its type, when the object goes. The programs that
// use it hold the CTest lock windows_roaming_folder, so that none of them puts
// back another's value.

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kv3test {

class RoamingFolderMoved {
public:
    explicit RoamingFolderMoved(const std::wstring& folder) {
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_) !=
            ERROR_SUCCESS) {
            ADD_FAILURE() << "the user's shell folders cannot be opened";
            key_ = nullptr;
            return;
        }
        DWORD size = 0;
        if (RegQueryValueExW(key_, L"AppData", nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
            old_.resize(size);
            had_ = RegQueryValueExW(key_, L"AppData", nullptr, &type_, old_.data(), &size) == ERROR_SUCCESS;
            old_.resize(size);
        }
        const LONG set =
            RegSetValueExW(key_, L"AppData", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
        EXPECT_EQ(set, ERROR_SUCCESS) << "the roaming folder could not be moved";
    }
    ~RoamingFolderMoved() {
        if (key_ == nullptr) return;
        if (had_)
            RegSetValueExW(key_, L"AppData", 0, type_, old_.data(), static_cast<DWORD>(old_.size()));
        else
            RegDeleteValueW(key_, L"AppData");
        RegCloseKey(key_);
    }
    RoamingFolderMoved(const RoamingFolderMoved&) = delete;
    RoamingFolderMoved& operator=(const RoamingFolderMoved&) = delete;

private:
    static constexpr const wchar_t* kShellFolders =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY key_ = nullptr;
    DWORD type_ = REG_EXPAND_SZ;
    std::vector<BYTE> old_;
    bool had_ = false;
};

}  // namespace kv3test
