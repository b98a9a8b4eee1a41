#pragma once
// Bringing one of the main game's pilots into a campaign that keeps its own:
// the pilot file, its saved games when asked, the chassis configurations the
// campaign lacks, each with its rows companion. All or nothing; never
// overwrites. Also the pilots of a folder by name.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace korv3 {

struct PilotCopyResult {
    bool ok = false;
    std::string message;             // why nothing was copied; empty when ok
    std::vector<std::string> files;  // every file written, in order, when ok
};

// What one copy has made so far, for undoing it.
struct CopyUndo {
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> folders;
};

using CopyPlan = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;

// The names of the folder's plain files (no links), sorted bytewise; empty
// when it cannot be listed.
std::vector<std::string> list_plain_files(const std::filesystem::path& folder);

// The pilots whose files lie in <folder>/pilots, as written on disk, in the
// order of their file names.
std::vector<std::string> list_pilots(const std::string& folder);

// Whether the file name is the pilot's name, four digits and ".kv3" (any case).
bool is_saved_game_of(const std::string& file_name, const std::string& pilot);

// Appends the pair, and the pair of their ".rows" companions when the
// source's is a regular file that is no link.
void plan_copy_with_rows(CopyPlan& plan, const std::filesystem::path& source,
                         const std::filesystem::path& destination);

// Makes the folder and any missing parents, recording each made; true when
// it is a folder afterwards.
bool make_folder_recorded(CopyUndo& undo, const std::filesystem::path& folder);

PilotCopyResult copy_pilot_into_campaign(const std::string& write_folder, const std::string& pilot,
                                         const std::string& campaign_folder, const std::string& configs_folder,
                                         bool with_saved_games);

// Test seam: when set, called before each file is copied with its
// destination; a false answer makes that copy fail.
using PilotCopyProbe = bool (*)(const std::filesystem::path& destination);
void set_pilot_copy_probe(PilotCopyProbe probe);

}  // namespace korv3
