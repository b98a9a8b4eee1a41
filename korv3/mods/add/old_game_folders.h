#pragma once
// What the import of a mod installed over a copy of the old game needs of
// that copy: whether a folder is an install of the old game, which release it
// holds, an index of its files by lower-cased relative path, and the removal
// of the staging folder an import made.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korv3 {

// A directly held regular file korv3.exe and folder qbd (any case, links followed).
bool is_old_game_folder(const std::string& folder);

// "1.0", "1.2" or empty, from the known game files the folder holds (read
// only when a size matches one of the row's releases).
std::string old_game_version(const std::string& folder);

// Lower-cased relative path ("/") -> full path of every regular file; links
// are not entered, counted in `skipped` and, when they lead to a folder,
// listed in `skipped_folders`.
std::map<std::string, std::string> index_folder_files(const std::string& folder,
                                                      std::int32_t* skipped = nullptr,
                                                      std::vector<std::string>* skipped_folders = nullptr);

struct ImportComparison {
    std::string staging;  // the import's staging folder (holding its marker); empty when none
    std::string folder;   // the staged copy inside it

    // Removes the marked staging folder, then its parent when left empty;
    // empties both texts.
    void drop_staging();
};

}  // namespace korv3
