#pragma once
// Putting a prepared folder in the place of a target folder by renames: the
// target goes aside under its name + ".old", the new folder takes the name,
// and the old copy goes only when that worked (else it comes back).

#include <filesystem>
#include <string>
#include <system_error>

namespace tolvek {

// True when `new_folder` now stands at `target`. A target that exists, is not
// empty and lacks `marker` (a relative name, such as "kv3-install.txt") is
// refused with directory-not-empty and left alone. A ".old" copy left from an
// earlier swap is deleted first only when it holds the marker.
bool swap_in_folder(const std::string& new_folder, const std::string& target, const std::string& marker,
                    std::error_code& error);

// The rename every swap and staging step uses: it replaces a file of the new
// name but never a folder (moving onto an existing folder fails), and never
// follows links.
std::error_code move_path(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes a path with everything in it, links as links; errors ignored.
void remove_tree(const std::filesystem::path& path);

}  // namespace tolvek
