#pragma once
// What the game files in use lack of what the disc carries (the music, the
// movies, the 1.2 patch), and what the launcher is told is missing.

#include <string>
#include <vector>

namespace korv3 {

struct MediaNeeds {
    bool music_missing = false;   // no folder the game looks in holds the music
    bool movies_missing = false;  // the game's movies are not there
    // Where a disc's music and movies go: the game folder holding the files when
    // it is a marked game folder, else the settings folder.
    std::string media_folder;
    // media_folder's "music" ("music" alone when it is empty), "\" separators.
    std::string music_folder;
};

// The needs of the game files in `files` with the settings folder `write_dir`.
MediaNeeds media_needs(const std::string& files, const std::string& write_dir);

// "music", "movies" and "the 1.2 patch", each at most once and in that order,
// for the folder with its version text; the needs' media folder counts for it.
std::vector<std::string> install_lacks(const std::string& folder, const std::string& version, const MediaNeeds& needs,
                                       const std::string& write_dir);

// install_lacks with the folder's own needs.
std::vector<std::string> install_lacks_of(const std::string& folder, const std::string& version,
                                          const std::string& write_dir);

// What the folder is missing: the install check's notes on a usable install,
// then the media sentences. `install_lines`, when given, receives how many of
// the lines are the install check's.
std::vector<std::string> check_install_files(const std::string& folder, const std::string& version,
                                             const std::string& write_dir, int* install_lines = nullptr);

}  // namespace korv3
