/*
 * Follows a path on a POSIX system by keeping one descriptor open on the current folder and
 * resolving each next name against it. The constructors open that descriptor, enter swaps it for
 * that of the next folder, and the destructor closes it. Look-ups and stamps work on the held
 * descriptor, while a listing opens a second one for reading. A cursor that could not be opened
 * keeps -1, and its look-ups and listings then fail.
 */
#include "platform/os/folder_cursor.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// A folder that may be passed through but not listed opens all the same.
#ifdef O_PATH
constexpr int kHoldFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kHoldFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// A name as the system takes it: one name, no separator, no NUL.
bool plain_name(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Only an open interrupted by a signal is repeated. Any other failure leaves errno as openat set
// it, which read_entries relies on to recognise a refusal.
int open_at(int at, const char* name, int flags) {
    int fd;
    do {
        fd = ::openat(at, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

std::size_t longest_path() {
    return PATH_MAX;
}

FolderCursor::FolderCursor(const std::string& folder) {
    if (folder.size() < longest_path() && folder.find('\0') == std::string::npos)
        handle_ = open_at(AT_FDCWD, folder.empty() ? "." : folder.c_str(), kHoldFlags);
}

FolderCursor::FolderCursor(const FolderCursor& at, std::string_view name) {
    if (at.handle_ >= 0 && plain_name(name)) handle_ = open_at(at.handle_, std::string(name).c_str(), kHoldFlags);
}

FolderCursor::~FolderCursor() {
    if (handle_ >= 0) ::close(handle_);
}

FolderCursor::Kind FolderCursor::kind_of(std::string_view name) const {
    if (handle_ < 0 || !plain_name(name)) return Kind::none;
    struct stat st {};
    if (::fstatat(handle_, std::string(name).c_str(), &st, 0) != 0) return Kind::none;
    return S_ISDIR(st.st_mode) ? Kind::folder : Kind::other;
}

bool FolderCursor::enter(std::string_view name) {
    if (handle_ < 0 || !plain_name(name)) return false;
    // The next folder is opened before the held one is closed: the look-up needs the old
    // descriptor, and a failure must leave the cursor where it was.
    const int next = open_at(handle_, std::string(name).c_str(), kHoldFlags);
    if (next < 0) return false;
    ::close(handle_);
    handle_ = next;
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
    // A descriptor held with O_PATH cannot be read, so the folder is opened again through its own
    // dot entry. The new descriptor starts at the first entry, whatever earlier listings read.
    const int fd = open_at(handle_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        denied = errno == EACCES;
        return false;
    }
    // From here the stream owns fd and closedir closes it; only when fdopendir fails is it closed
    // by hand.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared again after each entry because the string work may set it.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            out.emplace_back(name);
            kinds.push_back(entry->d_type == DT_DIR   ? Entry::folder
                            : entry->d_type == DT_REG ? Entry::file
                                                      : Entry::unknown);
        }
        errno = 0;
    }
    const bool whole = errno == 0;
    ::closedir(dir);
    return whole;
}

FolderCursor::Own FolderCursor::own_kind(std::string_view name, std::uint64_t& size) const {
    if (handle_ < 0 || !plain_name(name)) return Own::none;
    struct stat st {};
    if (::fstatat(handle_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Own::none;
    if (S_ISDIR(st.st_mode)) return Own::folder;
    if (!S_ISREG(st.st_mode)) return Own::other;
    size = static_cast<std::uint64_t>(st.st_size);
    return Own::file;
}

bool FolderCursor::settled_stamp(Stamp& out) const {
    return settled_stamp_of_fd(handle_, out);
}

}  // namespace platform
