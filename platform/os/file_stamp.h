#pragma once
// What tells a file's or a folder's content apart from its content at another
// time: the file itself (device and inode), its size and when its content and
// its status last changed. Readers that work something out from a whole file
// or a folder's names keep it under the stamp and take it again while the
// stamp stays the same, so a start that asks about the same file many times
// reads it once, and a file changed since (by this program or another) is read
// again.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace platform {

// File times step by the system's clock tick on most file systems, but by up
// to two seconds on some (FAT): a stamp whose content changed this lately is
// not settled, as a change after it may still leave the same time.
constexpr std::int64_t kFileClockStepNs = 2'000'000'000;

struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t names_changed_ns = 0;  // the content's time (a folder's names)
    std::int64_t status_changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the open descriptor `fd`; false when the system does not tell
// it, or when its content changed so lately that another change within the
// same step of the file system's clock would leave the stamp as it is (what is
// read now could then go stale unseen).
bool settled_stamp_of_fd(int fd, FileStamp& out);
// The same of an open stream.
bool settled_stamp_of_file(std::FILE* file, FileStamp& out);
// The same of the file or folder at `path`, links followed, without opening it.
bool settled_stamp_at(const std::string& path, FileStamp& out);
// The stamp of the file at `path`, links followed, however lately it changed:
// for a writer that keeps what it worked out from the bytes it wrote itself
// and only asks later whether the file is still the one it wrote.
bool stamp_at(const std::string& path, FileStamp& out);

// Values kept by the stamp of the file they were worked out from; any thread.
template <class Value>
class KeptByStamp {
public:
    // The value kept for the file of `stamp` (a settled one) while the file
    // still has that stamp; null otherwise.
    std::shared_ptr<const Value> find(const FileStamp& stamp) {
        std::lock_guard guard(lock_);
        const auto found = kept_.find({stamp.device, stamp.inode});
        if (found == kept_.end() || !(found->second.first == stamp)) return nullptr;
        return found->second.second;
    }
    // Keeps `value`, worked out from the file between `before` and `after`,
    // its stamps taken before and after it was read; only when both were
    // settled (`settled`) and are the same: a change while it was read leaves
    // a value that no stamp stands for.
    void keep(bool settled, const FileStamp& before, const FileStamp& after,
              std::shared_ptr<const Value> value) {
        if (!settled || !(before == after) || !value) return;
        std::lock_guard guard(lock_);
        kept_[{before.device, before.inode}] = {before, std::move(value)};
    }

private:
    std::mutex lock_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<FileStamp, std::shared_ptr<const Value>>>
        kept_;
};

}  // namespace platform
