#pragma once
// Earlier installs of a rebuild made by the maker's setups: what a search for
// them looks for, what it found, and the steps that find, describe and list
// them. The search that clears them file by file by their record belongs to
// the file-set code; until it is here, look_at_old_install finds none, so
// nothing on the disk is touched.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tolvek {

// What is looked for.
struct OldInstallSearch {
    std::string game_key;
    std::vector<std::string> candidates;                           // folders that may be an earlier install
    std::string settings_folder;                                   // where the program link record lies
    std::vector<std::string> uninstall_keys;                       // the setups' GUIDs, "{...}"
    std::vector<std::pair<std::string, std::string>> known_files;  // (sha256, relative name)
    std::vector<std::string> media_names;  // the game folder's media folders, treated apart
    // When set, the install locations in place of the uninstall keys' entries.
    std::function<std::vector<std::string>()> uninstall_locations;
};

// One earlier install met.
struct OldInstall {
    std::string folder;
    bool removed = false;
    bool by_name_and_sum = false;      // no record of its own: recognised by the known files
    bool needs_admin = false;          // could not be cleared without an administrator
    std::vector<std::string> stayed;   // the user's files, left
    std::vector<std::string> skipped;  // record lines passed over
    std::string note;                  // why it could not be cleared; empty: no problem
};

// Finds and clears the earlier installs of the search's game, never the
// program's own folder nor one inside or around it. The clearing comes with
// the file-set code; this finds none.
std::vector<OldInstall> look_at_old_install(const OldInstallSearch& search,
                                            const std::string& program_folder);

// One line for the log: what became of the install.
std::string describe_old_install(const OldInstall& install, const std::string& title);

// The note for the player: one sentence for each install that was not removed
// whole and needs an administrator, has a problem or left the user's files.
std::string old_installs_list(const std::string& settings_folder, const std::vector<OldInstall>& installs,
                              const std::string& title);

}  // namespace tolvek
