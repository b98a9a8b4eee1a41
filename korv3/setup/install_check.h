#pragma once
// What an install of the old game (or of its expansion) holds: which release
// its data are, whether it can start, what it lacks, and which known files are
// of neither release. Nothing here changes a file or reports progress.

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/setup/setup_steps.h"
#include "platform/os/regular_file.h"
#include "tolvek/manifest/files_record.h"

namespace korv3 {

// "a", "a and b", "a, b and c"; the empty text for none.
std::string list_with_and(const std::vector<std::string>& texts);

// Reads the regular file whole; false, leaving `out` empty, when it cannot be
// opened or read, or holds more than `max_bytes` (then nothing of it is read).
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out,
                     std::size_t max_bytes = platform::kMaxGameFileBytes);

// The size of the first regular file of that relative name (any letter case)
// under the settings folder, then the install; -1 when neither has one.
std::int64_t install_file_size(const std::string& settings, const std::string& folder,
                               const std::string& relative);

// True when either of a mission key's two archives is missing or empty.
bool mission_files_missing(const std::string& settings, const std::string& folder, const std::string& key);

namespace setup {

// "1.2", "1.0", "1.0 with 1.2 files" or "unknown" for the known files in
// `folder`, each looked for first in `overlay` (empty for none). A file of
// the folder whose CRC-32 `written` kept as it was written, and that is still
// that file, is not read again.
std::string recognise_version(const std::string& folder, const std::string& overlay,
                              const tolvek::WrittenSums* written = nullptr);

// The version as the player reads it.
std::string version_text(const std::string& version, bool expansion);

// Whether the folder can be the game's (or the expansion's) install, with its version.
Result check_game_folder(const std::string& folder, const std::string& settings, bool expansion);

// Whether the install can start, and a note for each group of data it lacks.
Result install_problems(const std::string& folder, const std::string& settings, bool expansion);

// The install-problems notes, then a line for each known file missing or of
// neither release; empty for a whole install.
std::vector<std::string> check_original_files(const std::string& folder, const std::string& settings);

}  // namespace setup
}  // namespace korv3
