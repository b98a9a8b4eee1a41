#include "platform/os/file_stamp.h"

#include <windows.h>

#include <io.h>

#include "platform/os/text_windows.h"

namespace platform {

namespace {

// A file time (100 ns steps since 1601) in nanoseconds since 1601.
std::int64_t nanoseconds(std::uint64_t ticks) {
    return static_cast<std::int64_t>(ticks) * 100;
}

std::int64_t nanoseconds(const FILETIME& t) {
    return nanoseconds((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// The file itself is its volume's serial number and its number on the volume;
// its content's time is its last write (a folder's, the last change of its
// names); its status's time the last change of anything about it, where the
// file system keeps one (FAT does not: none).
bool stamp_of_handle(HANDLE handle, FileStamp& out, bool& is_settled) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return false;
    FILE_BASIC_INFO basic{};
    const bool changed = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0;
    out.device = info.dwVolumeSerialNumber;
    out.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    out.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    out.names_changed_ns = nanoseconds(info.ftLastWriteTime);
    out.status_changed_ns = changed ? nanoseconds(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart)) : 0;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    is_settled = nanoseconds(now) - out.names_changed_ns >= kFileClockStepNs;
    return true;
}

// The stamp of the file or folder at `path`, links followed; opened for its
// attributes only, sharing every kind of access, so that no other program's
// use of the file is held up.
bool stamp_of_path(const std::string& path, FileStamp& out, bool& is_settled) {
    std::wstring wide;
    if (path.empty() || !os::utf8_to_wide(path, wide)) return false;
    const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool ok = stamp_of_handle(handle, out, is_settled);
    CloseHandle(handle);
    return ok;
}

}  // namespace

bool settled_stamp_of_fd(int fd, FileStamp& out) {
    if (fd < 0) return false;
    const intptr_t handle = _get_osfhandle(fd);
    bool is_settled = false;
    return handle != -1 && stamp_of_handle(reinterpret_cast<HANDLE>(handle), out, is_settled) && is_settled;
}

bool settled_stamp_of_file(std::FILE* file, FileStamp& out) {
    return file != nullptr && settled_stamp_of_fd(_fileno(file), out);
}

bool settled_stamp_at(const std::string& path, FileStamp& out) {
    bool is_settled = false;
    return stamp_of_path(path, out, is_settled) && is_settled;
}

bool stamp_at(const std::string& path, FileStamp& out) {
    bool is_settled = false;
    return stamp_of_path(path, out, is_settled);
}

}  // namespace platform
