#pragma once
// The file-system steps a move of the game files rests on: where a folder
// really is, what it holds (links never entered), and taking copies apart
// again. Failures come back as error codes, never as exceptions; links are
// removed as links, and nothing behind one is touched.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tolvek {

// One regular file of a listed folder.
struct ListedFile {
    std::filesystem::path path;  // relative to the listed folder
    std::uint64_t size = 0;
};

// True when the path itself is a symbolic link, a junction or any other
// reparse point; false for a path that is not there.
bool is_link(const std::filesystem::path& path);

// The weakly canonical form; when the system cannot give it, the path made
// absolute and lexically normal (and `ec` cleared).
std::filesystem::path canonical_or_normal(const std::filesystem::path& path, std::error_code& ec);

// True when `b` is the folder `a` or lies inside it; a sibling whose name
// merely begins with a's name is not inside.
bool folder_holds(const std::filesystem::path& a, const std::filesystem::path& b);

// The text `u` and the path `p` name the same place: one file-system object
// when both can be looked at, else equal normal forms (a trailing separator
// on either side ignored).
bool same_place(std::string_view u, const std::filesystem::path& p);

// Appends the regular files below `folder` (relative names under `prefix`) to
// `out` in the system's order, counting the links met in `links`; empty
// folders leave no trace. True when the whole tree was listed.
bool list_files(const std::filesystem::path& folder, const std::filesystem::path& prefix,
                std::vector<ListedFile>& out, std::int32_t& links, std::error_code& ec);

// Removes the listed regular files under `base`, then each folder they leave
// empty, climbing no further than `base` (which stays). Failures are passed over.
void remove_listed(const std::filesystem::path& base, const std::vector<ListedFile>& files);

// Removes the folder and everything in it, links as links, read-only marks
// cleared first; goes on after each failure. `ec` ends non-zero (the last
// failure) when anything stayed.
void remove_tree(const std::filesystem::path& folder, std::error_code& ec);

// True when a rename that failed with `ec` must become a copy: the two lie on
// different disks.
bool another_disk(const std::error_code& ec, const std::filesystem::path& from,
                  const std::filesystem::path& to);

}  // namespace tolvek
