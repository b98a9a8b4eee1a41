#include "platform/os/regular_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/regular_file_steps.h"

namespace platform {

namespace {

// Clears the descriptor's non-blocking flag; false when its flags cannot be
// read or set. With `only_if_set` (for a read that said it would block), a
// descriptor that was blocking already answers false and is left as it is:
// true then means it was non-blocking and is no longer, so the read is worth
// asking again.
bool make_blocking(int fd, bool only_if_set = false) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (only_if_set && (flags & O_NONBLOCK) == 0)) return false;
    return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// The opener's steps, with the status it checked kept for the caller. A
// caller that only reads the file through read_to_end and closes it may keep
// the descriptor non-blocking: a regular file's reads do not heed the flag,
// and read_to_end clears it should a file system answer that it would block.
int open_regular_fd_with(const char* path, struct stat& st, bool keep_nonblocking = false) {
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
    const bool checked = ::fstat(fd, &st) == 0;
    if (!checked || !S_ISREG(st.st_mode)) {
        const int error = checked ? EINVAL : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!keep_nonblocking && !make_blocking(fd)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Reads from the fd's place to its end; `left` is what its size says is
// left (0 when it says nothing). Those bytes go straight into `out`; the size
// can change while it is read (and a system file may say 0), so it reads on
// to the end, never asking for more than one byte past the limit.
ReadWhole read_to_end(int fd, std::string& out, std::size_t max_bytes, unsigned long long left) {
    if (left > max_bytes || left == 0) {
        out.clear();
        if (left > max_bytes) return ReadWhole::too_large;
    } else {
        // Sized without clearing first: a buffer read into again (a run of
        // files of one size) is then not filled with zeros before every read
        // only to have them overwritten.
        out.resize(static_cast<std::size_t>(left));
        std::size_t have = 0;
        while (have < out.size()) {
            const ssize_t got = ::read(fd, out.data() + have, out.size() - have);
            if (got < 0) {
                if (errno == EINTR || (errno == EAGAIN && make_blocking(fd, true))) continue;
                out.clear();
                return ReadWhole::failed;
            }
            if (got == 0) break;
            have += static_cast<std::size_t>(got);
        }
        out.resize(have);
    }
    char chunk[65536];
    for (;;) {
        const std::size_t room = max_bytes - out.size();
        const std::size_t want = room < sizeof chunk ? room + 1 : sizeof chunk;
        const ssize_t got = ::read(fd, chunk, want);
        if (got < 0) {
            if (errno == EINTR || (errno == EAGAIN && make_blocking(fd, true))) continue;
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

}  // namespace

int open_regular_fd(const char* path) {
    struct stat st {};
    return open_regular_fd_with(path, st);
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
    unsigned long long left = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        left = static_cast<unsigned long long>(st.st_size) -
               (at > 0 && at < st.st_size ? static_cast<unsigned long long>(at) : 0);
    }
    return read_to_end(fd, out, max_bytes, left);
}

ReadWhole read_regular_file(const std::string& path, std::string& out, std::size_t max_bytes) {
    // The opener's own look at the file gives its size: it was just opened,
    // so all of it is left. `out` is replaced by read_to_end, which reads
    // into the buffer it already has.
    struct stat st {};
    const int fd = open_regular_fd_with(path.c_str(), st, true);
    if (fd < 0) {
        out.clear();
        return errno == ENOENT ? ReadWhole::missing : ReadWhole::failed;
    }
    const ReadWhole result =
        read_to_end(fd, out, max_bytes, st.st_size > 0 ? static_cast<unsigned long long>(st.st_size) : 0);
    ::close(fd);
    return result;
}

bool open_fd_size(int fd, std::uint64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool open_file_size(std::FILE* file, std::uint64_t& size) {
    return file != nullptr && open_fd_size(::fileno(file), size);
}

bool seek_file(std::FILE* file, std::uint64_t offset) {
    static_assert(sizeof(off_t) >= 8, "file positions of 64 bits");
    if (file == nullptr || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::int64_t seek_fd(int fd, std::int64_t offset, int whence) {
    return static_cast<std::int64_t>(::lseek(fd, static_cast<off_t>(offset), whence));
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
    std::FILE* f = nullptr;
    if (make_blocking(fd) && ::ftruncate(fd, 0) == 0) {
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
