#pragma once
// A folder held open while a path is followed down from it one name at a time.
// Each step looks up one name in the folder held, so following a path of many
// names costs its length once, where asking the system about each longer
// prefix again would cost the square of it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/file_stamp.h"

namespace platform {

// The longest path the system opens, in bytes; longer ones are refused
// before anything is asked of the disk.
std::size_t longest_path();

class FolderCursor {
public:
    enum class Kind { none, folder, other };

    // What tells a folder's list of names apart from its list at another
    // time (its names' time is the folder's content time).
    using Stamp = FileStamp;

    // Holds `folder` ("" holds the current folder); ok() is false when it is
    // no folder that can be opened.
    explicit FolderCursor(const std::string& folder);
    // Holds the folder `name` in the folder `at` holds, looking up that one
    // name there; ok() is false when it is no folder that can be opened.
    FolderCursor(const FolderCursor& at, std::string_view name);
    ~FolderCursor();
    FolderCursor(const FolderCursor&) = delete;
    FolderCursor& operator=(const FolderCursor&) = delete;

    bool ok() const { return handle_ >= 0; }
    // What `name` is in the folder held, links followed ("." and ".." too).
    Kind kind_of(std::string_view name) const;
    // Holds the folder `name` instead; false, holding what it held, when
    // `name` is no folder that can be opened.
    bool enter(std::string_view name);
    // The names in the folder held, "." and ".." left out, in the system's order.
    std::vector<std::string> names() const;
    // The same into `out`; false when the folder could not be read to its end.
    bool read_names(std::vector<std::string>& out) const;
    // What an entry itself is, as the listing tells it without a look at each
    // (a link is `unknown`, whatever it leads to).
    enum class Entry : unsigned char { unknown, folder, file };
    // The names as read_names gives them, and beside each what it is.
    bool read_entries(std::vector<std::string>& names, std::vector<Entry>& kinds) const;
    // The same, and `denied` says whether a false came from the folder being
    // one this user may not list.
    bool read_entries(std::vector<std::string>& names, std::vector<Entry>& kinds, bool& denied) const;
    // What the entry `name` in the folder held is itself, a link not followed
    // (a link of any kind is `other`), and for a file its size in bytes in
    // `size`; `none` when the system cannot tell.
    enum class Own : unsigned char { none, folder, file, other };
    Own own_kind(std::string_view name, std::uint64_t& size) const;
    // The stamp of the folder held; false when the system does not tell it,
    // or when its names changed so lately that another change within the
    // same step of the file system's clock would leave the stamp as it is
    // (a list taken now could then go stale unseen).
    bool settled_stamp(Stamp& out) const;

private:
    int handle_ = -1;
    // Windows holds the folder by its path (UTF-8): the system has no look-up
    // of a name relative to an open folder.
    std::string path_;
};

}  // namespace platform
