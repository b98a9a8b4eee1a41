#pragma once
// The old game's movies and music: whether an install (or the player's data
// folder) holds the movies, whether any music track is in a set of folders, how
// many movies still wait for conversion by the importer, and the sentences that
// tell the player what is missing and how to get it. Reads folders only.

#include <string>
#include <vector>

namespace korv3 {

// True when the "video" folder (any letter case) of `a` or of `b` holds a file
// whose extension, in any letter case, is ".avi", ".fmv" or ".webm". An empty
// text is no folder.
bool movies_present(const std::string& a, const std::string& b);

// True when a folder of the list holds "track%02d" (2 to 20) with the
// extension "ogg", "flac", "wav" or "mp3" that is not a folder (links
// followed). Empty texts are skipped.
bool music_present(const std::vector<std::string>& folders);

// The folder's direct subfolders named "video" in any letter case, their full
// paths in ascending byte order.
std::vector<std::string> video_folders(const std::string& folder);

// The number of distinct movie names (lower-cased, without extension) of the
// install's ".avi" and ".webm" movies that have no "video/<name>.fmv" in the
// data folder.
unsigned movies_to_import(const std::string& install, const std::string& data_folder);

// The sentences for the player, in order: the game-data note when the verdict
// is exactly "unknown", then what the two flags say is missing, ending with
// where the player's own music may go.
std::vector<std::string> media_status_text(const std::string& verdict, bool music, bool movies,
                                           const std::string& music_folder);

}  // namespace korv3
