/*
 * Follows a path on Windows by its text: each step joins one name to the stored path and asks the
 * system about the whole result. handle_ holds no system handle here; it is 0 once a folder has
 * been accepted and -1 otherwise, which is what ok() tests. Listings and stamps start from the
 * stored path, so they describe whatever that path leads to at the time of the call.
 */
#include "platform/os/folder_cursor.h"

#include <windows.h>

#include "platform/os/text_windows.h"

namespace platform {

namespace {

// A name as the system takes it: one name, no separator of either kind, no NUL.
bool plain_name(std::string_view name) {
    // The length 3 is given because a view built from the bare literal would stop at its NUL, and
    // names holding one would pass.
    return !name.empty() && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

DWORD attributes_of(const std::string& path) {
    std::wstring wide;
    if (!os::utf8_to_wide(path, wide)) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(wide.c_str());
}

bool is_folder(const std::string& path) {
    const DWORD a = attributes_of(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string joined(const std::string& folder, std::string_view name) {
    std::string out = folder;
    out += '/';
    out += name;
    return out;
}

}  // namespace

// A program that has not declared long paths opens none longer than MAX_PATH.
std::size_t longest_path() {
    return MAX_PATH;
}

FolderCursor::FolderCursor(const std::string& folder) {
    const std::string at = folder.empty() ? std::string(".") : folder;
    // The size is in UTF-8 bytes, never fewer than the UTF-16 units the system counts, and
    // MAX_PATH includes the closing null: with 260, a path of 259 bytes is the longest accepted.
    if (at.size() < longest_path() && at.find('\0') == std::string::npos && is_folder(at)) {
        path_ = at;
        handle_ = 0;
    }
}

FolderCursor::FolderCursor(const FolderCursor& at, std::string_view name) {
    if (at.handle_ < 0 || !plain_name(name)) return;
    std::string next = joined(at.path_, name);
    if (next.size() < longest_path() && is_folder(next)) {
        path_ = std::move(next);
        handle_ = 0;
    }
}

FolderCursor::~FolderCursor() = default;

FolderCursor::Kind FolderCursor::kind_of(std::string_view name) const {
    if (handle_ < 0 || !plain_name(name)) return Kind::none;
    const DWORD a = attributes_of(joined(path_, name));
    if (a == INVALID_FILE_ATTRIBUTES) return Kind::none;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? Kind::folder : Kind::other;
}

bool FolderCursor::enter(std::string_view name) {
    if (handle_ < 0 || !plain_name(name)) return false;
    std::string next = joined(path_, name);
    if (next.size() >= longest_path() || !is_folder(next)) return false;
    // The text only grows: from a, entering b and then .. leaves a/b/.., and the added bytes count
    // toward the limit.
    path_ = std::move(next);
    return true;
}

std::vector<std::string> FolderCursor::names() const {
    std::vector<std::string> out;
    // A folder that fails half-way is taken as far as it was read.
    read_names(out);
    return out;
}

bool FolderCursor::read_names(std::vector<std::string>& out) const {
    std::vector<Entry> kinds;
    return read_entries(out, kinds);
}

bool FolderCursor::read_entries(std::vector<std::string>& out, std::vector<Entry>& kinds) const {
    bool denied = false;
    return read_entries(out, kinds, denied);
}

bool FolderCursor::read_entries(std::vector<std::string>& out, std::vector<Entry>& kinds, bool& denied) const {
    out.clear();
    kinds.clear();
    denied = false;
    if (handle_ < 0) return false;
    std::wstring pattern;
    if (!os::utf8_to_wide(joined(path_, "*"), pattern)) return false;
    WIN32_FIND_DATAW found{};
    const HANDLE find =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        denied = error == ERROR_ACCESS_DENIED;
        // When nothing matches, not even a dot entry, as in an empty drive root, the listing is
        // complete with no names, so this counts as success.
        return error == ERROR_FILE_NOT_FOUND;
    }
    do {
        const std::string name = os::wide_to_utf8(found.cFileName);
        if (name == "." || name == "..") continue;
        out.push_back(name);
        const DWORD a = found.dwFileAttributes;
        // The reparse bit is tested first, since a junction or a link to a folder carries the
        // directory bit as well.
        kinds.push_back((a & FILE_ATTRIBUTE_REPARSE_POINT) ? Entry::unknown
                        : (a & FILE_ATTRIBUTE_DIRECTORY)   ? Entry::folder
                                                           : Entry::file);
    } while (FindNextFileW(find, &found));
    // The loop ends on an error as well as at the end, and the code is read before FindClose can
    // replace it.
    const bool whole = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(find);
    return whole;
}

FolderCursor::Own FolderCursor::own_kind(std::string_view name, std::uint64_t& size) const {
    if (handle_ < 0 || !plain_name(name)) return Own::none;
    std::wstring wide;
    if (!os::utf8_to_wide(joined(path_, name), wide)) return Own::none;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return Own::none;
    const DWORD a = data.dwFileAttributes;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return Own::other;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return Own::folder;
    // The size comes in two 32-bit halves: a high part of 1 and a low part of 5 give 4294967301
    // bytes.
    size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return Own::file;
}

bool FolderCursor::settled_stamp(Stamp& out) const {
    return handle_ >= 0 && settled_stamp_at(path_, out);
}

}  // namespace platform
