#include "platform/os/regular_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "platform/os/regular_file_steps.h"

namespace platform {

namespace {

// The UTF-8 text as the system's wide path; empty when the bytes are no UTF-8.
std::wstring wide_path(const char* utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 1) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, out.data(), n);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

// True when the open handle is a plain file on a disk: no console, pipe or
// device, no folder, no link, and (when `one_name`) no other names.
bool plain_disk_file(HANDLE h, bool one_name) {
    if (GetFileType(h) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    return !one_name || info.nNumberOfLinks == 1;
}

// A C descriptor, then a C stream, over the handle; the handle is closed on
// failure.
int descriptor_of(HANDLE h, int flags) {
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), flags | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) CloseHandle(h);
    return fd;
}

std::FILE* stream_of(int fd, const char* mode) {
    if (fd < 0) return nullptr;
    std::FILE* f = _fdopen(fd, mode);
    if (!f) _close(fd);
    return f;
}

}  // namespace

int open_regular_fd(const char* path) {
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    const std::wstring w = wide_path(path);
    if (w.empty()) {
        errno = ENOENT;
        return -1;
    }
    // A folder cannot be opened as a file at all; say what it is.
    const DWORD attributes = GetFileAttributesW(w.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EINVAL;
        return -1;
    }
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return -1;
    }
    // A link is followed here, as on POSIX; what it leads to must be a file.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        errno = EINVAL;
        return -1;
    }
    const int fd = descriptor_of(h, _O_RDONLY);
    if (fd < 0) errno = EIO;
    return fd;
}

std::FILE* open_regular_file(const char* path) {
    const int fd = open_regular_fd(path);
    if (fd < 0) return nullptr;
    std::FILE* f = stream_of(fd, "rb");
    if (!f) errno = EIO;
    return f;
}

namespace {

// Reads from the descriptor's place to its end, never more than one byte past
// the limit; `left` is what its size says is left (0 when it says nothing).
ReadWhole read_to_end(int fd, std::string& out, std::size_t max_bytes, unsigned long long left) {
    out.clear();
    if (left > max_bytes) return ReadWhole::too_large;
    out.reserve(static_cast<std::size_t>(left));
    char chunk[65536];
    for (;;) {
        const int got = _read(fd, chunk, sizeof chunk);
        if (got < 0) {
            out.clear();
            return ReadWhole::failed;
        }
        if (got == 0) break;
        if (static_cast<std::size_t>(got) > max_bytes - out.size()) {
            out.clear();
            return ReadWhole::too_large;
        }
        out.append(chunk, static_cast<std::size_t>(got));
    }
    return ReadWhole::ok;
}

}  // namespace

ReadWhole read_open_fd(int fd, std::string& out, std::size_t max_bytes) {
    struct _stati64 st {};
    unsigned long long left = 0;
    if (_fstati64(fd, &st) == 0 && (st.st_mode & _S_IFREG) && st.st_size > 0) {
        const __int64 at = _telli64(fd);
        left = static_cast<unsigned long long>(st.st_size) -
               (at > 0 && at < st.st_size ? static_cast<unsigned long long>(at) : 0);
    }
    return read_to_end(fd, out, max_bytes, left);
}

ReadWhole read_regular_file(const std::string& path, std::string& out, std::size_t max_bytes) {
    out.clear();
    const int fd = open_regular_fd(path.c_str());
    if (fd < 0) return errno == ENOENT ? ReadWhole::missing : ReadWhole::failed;
    struct _stati64 st {};
    const unsigned long long size =
        _fstati64(fd, &st) == 0 && st.st_size > 0 ? static_cast<unsigned long long>(st.st_size) : 0;
    const ReadWhole result = read_to_end(fd, out, max_bytes, size);
    _close(fd);
    return result;
}

bool open_fd_size(int fd, std::uint64_t& size) {
    struct _stati64 st {};
    if (_fstati64(fd, &st) != 0 || st.st_size < 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool open_file_size(std::FILE* file, std::uint64_t& size) {
    return file != nullptr && open_fd_size(_fileno(file), size);
}

bool seek_file(std::FILE* file, std::uint64_t offset) {
    if (file == nullptr || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

std::int64_t seek_fd(int fd, std::int64_t offset, int whence) {
    return static_cast<std::int64_t>(_lseeki64(fd, static_cast<__int64>(offset), whence));
}

long long read_fd_at(int fd, std::uint64_t offset, void* out, std::size_t count) {
    if (_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return -1;
    std::size_t done = 0;
    while (done < count) {
        const std::size_t left = count - done;
        const unsigned want = left < 0x40000000u ? static_cast<unsigned>(left) : 0x40000000u;
        const int got = _read(fd, static_cast<char*>(out) + done, want);
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

// The holes of a sparse file are not looked for here: the reader reads them.
std::uint64_t next_data_offset(int, std::uint64_t offset, std::uint64_t size) {
    return offset < size ? offset : size;
}

std::FILE* create_new_file(const std::string& path) {
    const std::wstring w = wide_path(path.c_str());
    if (w.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    // CREATE_NEW fails on anything already there, a link included. The file
    // takes its folder's access rules, which on a player's own folders keep it
    // to the player. Other opens of it are let in, as on POSIX: a mod's entry
    // put in a temporary file is read again through its path while this
    // stream holds it.
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return nullptr;
    }
    std::FILE* f = stream_of(descriptor_of(h, _O_RDWR), "w+b");
    if (!f) {
        DeleteFileW(w.c_str());
        errno = EIO;
    }
    return f;
}

namespace file_steps {

std::FILE* open_temporary(const std::filesystem::path& temp) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, never what it leads
    // to; it is then refused as no plain file.
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return nullptr;
    }
    if (!plain_disk_file(h, true)) {
        CloseHandle(h);
        errno = EEXIST;
        return nullptr;
    }
    // A file of ours left by an earlier run is emptied and reused.
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
        errno = errno_of(GetLastError());
        CloseHandle(h);
        DeleteFileW(temp.c_str());
        return nullptr;
    }
    std::FILE* f = stream_of(descriptor_of(h, _O_RDWR), "w+b");
    if (!f) {
        DeleteFileW(temp.c_str());
        errno = EIO;
    }
    return f;
}

bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = errno_of(GetLastError());
    return false;
}

void remove_file(const std::filesystem::path& path) {
    const int error = errno;
    DeleteFileW(path.c_str());
    errno = error;
}

}  // namespace file_steps

}  // namespace platform
