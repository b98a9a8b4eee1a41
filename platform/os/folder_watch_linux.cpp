/*
 * Collects changes to folders from one inotify queue. watch adds a folder and remembers its id,
 * take empties the queue into a list of changes, and stop_watching removes the remembered watches
 * but leaves the queue open, so that watch can be called again.
 */
#include "platform/os/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// What changes a folder's list of names, or what its path leads to.
constexpr std::uint32_t kChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

// Non-blocking, because take reads until the queue is empty and would otherwise wait in its last
// read.
FolderWatch::FolderWatch() : handle_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
    if (handle_ >= 0) ::close(handle_);
}

int FolderWatch::watch(const std::string& folder) {
    if (handle_ < 0 || folder.empty() || folder.find('\0') != std::string::npos) return -1;
    const int id = ::inotify_add_watch(handle_, folder.c_str(), kChanges);
    if (id < 0) return -1;
    if (std::find(ids_.begin(), ids_.end(), id) == ids_.end()) ids_.push_back(id);
    return id;
}

void FolderWatch::stop_watching() {
    // A watch the system already ended (its folder removed) is refused here, which is no matter.
    for (const int id : ids_) ::inotify_rm_watch(handle_, id);
    ids_.clear();
}

bool FolderWatch::take(std::vector<Change>& out) {
    out.clear();
    if (handle_ < 0) return true;
    bool whole = true;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(handle_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // EAGAIN: nothing more
        // Records vary in length: with a header of 16 bytes and a len of 16, the next one starts
        // 32 bytes on.
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += sizeof event + event.len;
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                // An overflow record belongs to no folder, so it only marks the result incomplete;
                // the records after it are still taken.
                whole = false;
                continue;
            }
            Change change;
            change.id = event.wd;
            const bool self = (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0;
            if (!self && event.len > 0) {
                // len counts the NULs that pad the name, so the name is cut at the first of them.
                change.name.assign(name, strnlen(name, event.len));
                change.made = (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
                change.folder = change.made && (event.mask & IN_ISDIR) != 0;
            }
            out.push_back(std::move(change));
        }
    }
    return whole;
}

}  // namespace platform
