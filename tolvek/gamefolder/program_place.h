#pragma once
// What kind of place the program runs from, and so where the game's files
// live: a game folder that goes with that place when it allows one, else the
// user's own data folder. Only looks; the one thing it writes is a probe file
// that it removes again.

#include <string>
#include <vector>

namespace tolvek {

struct ProgramPlace {
    std::string folder;          // the game folder; empty: the user folder is used
    std::string text;            // what kind of place this is, or why the user folder is used
    bool not_moved_yet = false;  // a loose app whose game folder lies in the family folder
};

// `install_kind` as the install-kind rule numbers it: 0 none, 1 dev,
// 2 setup-user, 3 setup-machine, 4 folder, 5 appimage, 6 mac.
ProgramPlace classify_program_place(const std::string& program_folder, const std::string& key,
                                    const std::string& name, int install_kind, bool for_every_user,
                                    const std::vector<std::string>& own_names);

bool in_applications_folder(const std::string& folder);

ProgramPlace user_folder_place(const std::string& reason);

// The folder with the sentence when this user can make or write it, else the
// user folder with the reason.
ProgramPlace game_folder_place(const std::string& folder, const std::string& sentence);

// The folder holding the program's app holds nothing but that app and the
// game's own names.
bool app_folder_is_own(const std::string& folder, const std::string& program_folder,
                       const std::vector<std::string>& own_names);

}  // namespace tolvek
