/*
 * Makes file stamps from what stat reports, by descriptor, stream or path. One helper copies the
 * fields and compares the content's time with the clock; the settled forms pass its answer on,
 * while stamp_at ignores it.
 */
#include "platform/os/file_stamp.h"

#include <sys/stat.h>

#include <ctime>

namespace platform {

namespace {

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool settled(const struct stat& st, FileStamp& out) {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    out.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    out.names_changed_ns = nanoseconds(st.st_mtim);
    out.status_changed_ns = nanoseconds(st.st_ctim);
    // A change 1.5 seconds ago is under the 2-second step and not settled. A time ahead of the
    // clock gives a negative age, which is not settled either.
    return nanoseconds(now) - out.names_changed_ns >= kFileClockStepNs;
}

}  // namespace

bool settled_stamp_of_fd(int fd, FileStamp& out) {
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 && settled(st, out);
}

bool settled_stamp_of_file(std::FILE* file, FileStamp& out) {
    return file != nullptr && settled_stamp_of_fd(::fileno(file), out);
}

bool settled_stamp_at(const std::string& path, FileStamp& out) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && settled(st, out);
}

bool stamp_at(const std::string& path, FileStamp& out) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    settled(st, out);
    return true;
}

}  // namespace platform
