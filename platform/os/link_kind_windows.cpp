#include <windows.h>

#include <string>

#include "platform/os/link_kind.h"
#include "platform/os/text_windows.h"

namespace platform {

// The entry's reparse tag tells a link or a junction from the other reparse
// points (cloud placeholders, deduplicated files), which are ordinary files
// and folders to the player.
bool is_link_or_junction(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 3 && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
    std::wstring wide;
    if (!os::utf8_to_wide(trimmed, wide)) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return false;
    WIN32_FIND_DATAW data{};
    const HANDLE found = FindFirstFileW(wide.c_str(), &data);
    if (found == INVALID_HANDLE_VALUE) return false;
    FindClose(found);
    return data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

bool remove_empty_folder(const std::filesystem::path& path) {
    return !path.empty() && RemoveDirectoryW(path.c_str()) != 0;
}

}  // namespace platform
