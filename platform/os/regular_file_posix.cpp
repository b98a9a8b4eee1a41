#include "platform/os/regular_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/regular_file_steps.h"

namespace platform {

int open_regular_fd(const char* path) {
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    // Non-blocking, so that opening a fifo with no writer returns at once.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st {};
    const bool checked = ::fstat(fd, &st) == 0;
    if (!checked || !S_ISREG(st.st_mode)) {
        const int error = checked ? EINVAL : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::FILE* open_regular_file(const char* path) {
    const int fd = open_regular_fd(path);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return f;
}

ReadWhole read_open_fd(int fd, std::string& out, std::size_t max_bytes) {
    out.clear();
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        const unsigned long long left = static_cast<unsigned long long>(st.st_size) -
                                        (at > 0 && at < st.st_size ? static_cast<unsigned long long>(at) : 0);
        if (left > max_bytes) return ReadWhole::too_large;
        out.reserve(static_cast<std::size_t>(left));
    }
    // The size can change while it is read (and a system file may say 0): read
    // to the end, never asking for more than one byte past the limit.
    char chunk[65536];
    for (;;) {
        const std::size_t room = max_bytes - out.size();
        const std::size_t want = room < sizeof chunk ? room + 1 : sizeof chunk;
        const ssize_t got = ::read(fd, chunk, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return ReadWhole::failed;
        }
        if (got == 0) break;
        if (static_cast<std::size_t>(got) > room) {
            out.clear();
            return ReadWhole::too_large;
        }
        out.append(chunk, static_cast<std::size_t>(got));
    }
    return ReadWhole::ok;
}

ReadWhole read_regular_file(const std::string& path, std::string& out, std::size_t max_bytes) {
    out.clear();
    const int fd = open_regular_fd(path.c_str());
    if (fd < 0) return errno == ENOENT ? ReadWhole::missing : ReadWhole::failed;
    const ReadWhole result = read_open_fd(fd, out, max_bytes);
    ::close(fd);
    return result;
}

bool open_fd_size(int fd, std::uint64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

long long read_fd_at(int fd, std::uint64_t offset, void* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd, static_cast<char*>(out) + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

std::uint64_t next_data_offset(int fd, std::uint64_t offset, std::uint64_t size) {
    if (offset >= size) return size;
#ifdef SEEK_DATA
    const off_t data = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0) return static_cast<std::uint64_t>(data) < size ? static_cast<std::uint64_t>(data) : size;
    // No data after the offset: only a hole is left.
    if (errno == ENXIO) return size;
#else
    (void)fd;
#endif
    return offset;
}

std::FILE* create_new_file(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "w+b");
    if (f == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
    }
    return f;
}

namespace file_steps {

std::FILE* open_temporary(const std::filesystem::path& temp) {
    // Never through a link, and without waiting: whatever holds the name is
    // looked at on the open descriptor before anything in it changes.
    int fd;
    do {
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat st {};
    const bool checked = ::fstat(fd, &st) == 0;
    if (!checked || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        const int error = checked ? EEXIST : errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    std::FILE* f = nullptr;
    if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && ::ftruncate(fd, 0) == 0) {
        f = ::fdopen(fd, "w+b");
    }
    if (!f) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = error;
    }
    return f;
}

bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const std::filesystem::path& path) {
    const int error = errno;
    ::unlink(path.c_str());
    errno = error;
}

}  // namespace file_steps

}  // namespace platform
