#pragma once
// The player's install of the old game: a folder holding the old game's qbd
// folder with its reader archive. The test whether a folder is one (with a
// short text of what is missing when it is not), what a chosen or picked path
// stands for, where the old game or its expansion may be installed, whether an
// install lacks the record of our own disc install, and the install folder kept
// beside a game folder's marker. Nothing here changes anything on disk.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korv3 {

// Facts of the old game that only its own files or installer hold, which this
// source tree does not carry: the build or a test installs them.
struct OldGameData {
    // The publisher's name as the old installer wrote it, both its registry
    // key's name and its folder's. Empty: those places are not searched.
    std::string publisher;
    // The SHA-256 of the Indeo codec library the old game shipped (64
    // lower-case hexadecimal digits). Empty: every codec counts as another.
    std::string codec_sha256;
};

// The data in use (empty in this tree until one is installed).
const OldGameData& old_game_data();
// Installs the data; the "missing" lines are said again for the new data.
void set_old_game_data(OldGameData data);

// The shipped codec's digest; while it is missing, one line in the log says
// so (once for the data installed).
std::string shipped_codec_sha256();

// True when "qbd/reader.qbd" below the folder (any letter case) is a regular
// file. Otherwise, when `missing` is given, it says what is missing:
// "qbd\reader.qbd" or "qbd\", followed by " and video\" when there is no video
// folder either; an empty folder text gives "qbd\ and video\". A passing
// folder leaves `missing` untouched.
bool game_files_at(const std::string& folder, std::string* missing = nullptr);

// The install folder a chosen path stands for: trailing blanks and separators
// trimmed; a path that is not a folder (the old game's program, or nothing)
// gives its parent; a "qbd" or "video" folder that is not an install itself
// gives the folder above it.
std::string install_folder_of(const std::string& chosen);

// What a path picked in the launcher stands for as an install source: a folder
// itself; a ".bin" the ".cue" (then ".CUE") beside it; a path whose extension,
// lower-cased, is one of `extensions` (lower case, no dot) itself; otherwise
// install_folder_of the path.
std::string picked_source(const std::string& picked, const std::vector<std::string>& extensions);

// The search request for the old game's install, mapped onto the kit's
// search hints.
struct OldGameSearch {
    std::vector<std::pair<std::string, std::string>> registry_values;  // (key below SOFTWARE, value)
    std::vector<std::string> program_names;
    std::vector<std::string> publisher_folders;  // "/" separators
    std::vector<std::string> folder_guesses;     // "/" separators, below the system drive only
    bool look_in_subfolders = false;
};

// The candidate folders of the request around `program_folder`, in the
// search's order, each once; none tested.
std::vector<std::string> find_old_game_install(const OldGameSearch& search,
                                               const std::string& program_folder);

// The request for the old game (or its expansion).
OldGameSearch old_game_search(bool expansion);

// The candidate folders where the old game (or its expansion) may be installed,
// in the order to try them; not tested. The program's folder is
// KV3_SEARCH_PROGRAM_DIR when set (empty drops those candidates), else the
// running program's folder.
std::vector<std::string> guess_old_game_folders(bool expansion);

// The program's folder the search looks around: KV3_SEARCH_PROGRAM_DIR when
// set (empty: none), else the running program's folder.
std::string search_program_folder();

// Whether the folder is the search's program folder or its parent, or lies
// inside one of them: a copy found there was found beside the program.
bool beside_program_folder(const std::string& folder);

// True when the folder exists and holds no "kv3-install.txt", the record our
// own disc install writes.
bool lacks_install_record(const std::string& folder);

// The "install" folder beside the nearest game folder marker
// ("virirod-game-folder.txt") at or at most five folders above `start` (empty:
// the running program's folder) when that marker names the game (a line
// "game=" + key) and the folder is there; empty otherwise. The nearest marker
// decides, whatever game it names.
std::string marked_install_folder(std::string_view game_key, const std::string& start);

}  // namespace korv3
