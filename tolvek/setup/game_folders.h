#pragma once
// The game-folder calls the install steps use: the record that marks a folder
// as one game's folder, the choice of the game's folder for an install, the
// record of where a game's original files came from, and the copy of another
// game's original files. Only what the look, install and shared-copy steps
// need is here; the game file sets fill in the rest.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvek/gamefolder/game_folder_mark.h"
#include "tolvek/setup/game.h"

namespace tolvek {

inline constexpr std::string_view kSharedSourceMark = "virirod-source.txt";

// Claims an install folder the kit is about to fill for the game `short_key`:
// true when it is, or already was, that game's folder. A new or empty folder
// is made and gets the games list and the mark; one marked for this game is
// taken as it is. False with the reason (no full stop) otherwise: marked for
// another game, holding other files, or not made or written.
bool game_folder_record(const std::string& folder, const std::string& short_key, std::string& reason);

// The install folder's parent when it holds a plain file "virirod-game-folder.txt",
// else the options' write_dir (also for an empty install folder).
std::string install_game_folder(const std::string& install_folder, const sdl::SetupOptions& options);

// Writes "virirod-source.txt" in `folder`: a comment line, "sha256=", "name=",
// "at=" with the UTC time, and "copied_from=" when given. False with "the
// source record could not be written".
bool write_shared_source_mark(const std::string& folder, const std::string& sha256, const std::string& name,
                              const std::string& copied_from, std::string& error);

// Checks copied files (their folder), filling the reason when they fail.
using CopiedCheck = std::function<bool(const std::string& path, std::string& reason)>;
// Told the fraction done and the file in hand; false stops.
using CopyingProgress = std::function<bool(double fraction, const std::string& text)>;

// Takes the listed original files from another game's folder into the
// install folder. Ok with `message` the folder they came from; stopped when
// the progress function said no; else not ok with the reason in `detail`,
// empty when no other game's folder holds the files (at once for an empty
// list or install folder).
sdl::InstallResult copy_shared_original(const std::vector<SourceFiles>& sources, const std::string& short_key,
                                        const std::string& install_folder,
                                        const std::vector<std::string>& skip, const CopiedCheck& check,
                                        const CopyingProgress& progress, std::vector<std::string>& notes);

// A test may hand in its own copy here (empty: back to the real copy).
using SharedCopier = std::function<sdl::InstallResult(
    const std::vector<SourceFiles>&, const std::string&, const std::string&, const std::vector<std::string>&,
    const CopiedCheck&, const CopyingProgress&, std::vector<std::string>&)>;
void set_shared_copier(SharedCopier copier);

}  // namespace tolvek
