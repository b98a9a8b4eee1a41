#pragma once
// A game's data folder: the pointer "data-folder.txt" that the usual data folder
// keeps when the data lives elsewhere, the marker "kv3-data-folder.txt" that
// every real data folder carries, and the settling of the family folder, which
// moves an earlier version's data folder (under the old publisher's folder)
// into the family folder once, leaves a pointer behind for earlier versions and
// rewrites the settings files' paths into the moved folders.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvek {

namespace data_folder {

// One game's data-folder facts.
struct Game {
    std::string title;                        // "Korvash 3"
    std::vector<std::string> settings_files;  // "kv3.cfg"
    bool plain_names_only = false;            // folder names must be plain ASCII
    // Turns a pointer's text into the folder's UTF-8 text; absent: as read.
    std::function<std::string(const std::string&)> folder_text;
    std::string log_prefix;  // "kv3: "
};

}  // namespace data_folder

inline constexpr std::string_view kPointerFile = "data-folder.txt";
inline constexpr std::string_view kMarkerFile = "kv3-data-folder.txt";
// The per-user organisation folder of earlier versions.
inline constexpr std::string_view kOldPublisherFolder = "Virirod";

struct DataFolderPointer {
    std::string folder;    // where the data is
    bool pointed = false;  // data-folder.txt named a folder
    std::string problem;   // empty when that folder passed check_data_folder
};

// A pointer's first line without its trailing line ends and spaces.
std::string pointer_line(std::string_view first_line);

// Reads the folder's data-folder.txt and checks the folder it names.
DataFolderPointer read_data_folder_pointer(const std::string& folder, const data_folder::Game& game);

// The sentence for the player when the folder is no usable data folder; empty
// when it is.
std::string check_data_folder(const std::string& folder, const data_folder::Game& game);

// "The <title> data folder. Leave this file here.\n"
std::string data_folder_marker_text(const data_folder::Game& game);

// Where data moved into a folder the player picked goes: the folder itself when
// it is missing, the usual folder, empty or a data folder already; else the
// folder joined with `sub_name`.
std::string data_folder_target(const std::string& picked, const std::string& usual,
                               const std::string& sub_name);

// ---- Settling the family folder ----

struct PlaceResult {
    enum State { untouched = 0, moved = 1, failed = 2 };
    State state = untouched;
    std::string message;  // why, when failed
};

// (old folder, new folder) pairs, applied in order.
using MovedPairs = std::vector<std::pair<std::string, std::string>>;

// The earlier place of a usual data folder whose parent is "Vornhold":
// <grandparent>/<old publisher>/<name>; empty for any other folder.
std::string earlier_family_folder(const std::string& folder);

// Moves `from` to `to` in one rename when `from` holds something besides
// ".DS_Store" and the skipped names and `to` is missing or an empty folder.
PlaceResult place_into_empty_folder(const std::string& from, const std::string& to,
                                    const std::vector<std::string>& skip_names);

// The settings text with every key=value line's value rebased through the
// pairs; `changed` tells whether a line changed. Every line ends with "\n".
std::string rewrite_settings_text(std::string_view text, const MovedPairs& pairs, bool& changed);

// Rewrites the settings file in place when a value lies in a moved folder.
void rewrite_moved_paths(const std::string& file, const MovedPairs& pairs);

// Settles the game's usual data folder (in the family folder): answers the
// folder to use, the earlier place when the move failed.
std::string settle_family_folder(const std::string& folder, const data_folder::Game& game,
                                 std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace tolvek
