#pragma once
// Shared originals: the source record that names where an install folder's
// original files came from, the search for other games' install folders that
// hold a wanted source, and the checked copy of one into a new install folder.

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tolvek/setup/game.h"
#include "tolvek/setup/game_folders.h"

namespace tolvek {

inline constexpr const char* kSharedCopyMark = "tolvek-shared-copy.txt";

// The SHA-256 the folder's "virirod-source.txt" names (its first "sha256="
// line), in lower case; empty when there is none, it is malformed or a link.
std::string read_source_digest(const std::string& folder);
// The same rule over a record's bytes.
std::string source_digest_of(std::string_view text);

// What one search carries from root to root.
struct SharedSearch {
    std::string game;
    std::vector<std::string> wanted;
    std::vector<std::string> excluded;
    std::vector<std::string> result;
    std::error_code error;  // the last listing failure
};

// The install folders directly below the root's game folders (with the
// game-mark filter: only folders marked for another game) whose record names
// a wanted digest, appended to the search's result.
void shared_originals_under(const std::string& root, bool filter, SharedSearch& search);

// The other games' install folders whose source record names a wanted digest:
// the family root, the default install folders, the family folder, then the
// extra roots; each folder once, none of the excluded.
std::vector<std::string> find_shared_originals(const std::string& game,
                                               const std::vector<std::string>& wanted,
                                               const std::vector<std::string>& excluded,
                                               const std::vector<std::string>& extra_roots);

// Fills the missing or empty target with a checked copy of another game's
// original files (see copy_shared_original).
sdl::InstallResult copy_shared_files(const std::vector<SourceFiles>& sources, const std::string& game,
                                     const std::string& target, const std::vector<std::string>& excluded,
                                     const CopiedCheck& check, const CopyingProgress& progress,
                                     const std::vector<std::string>& extra_roots);

}  // namespace tolvek
