/*
 * Works out which of the music, the movies and the 1.2 patch a folder of game files is without, as
 * short names for the launcher or as sentences for the user. The needs are computed first, from
 * the files folder and the settings folder, and the lists are then built from them. The folder a
 * disc's media would go to is therefore also a place where media counts as present.
 */
#include "korv3/setup/install_lacks.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "draxel/qpaths/mounts.h"
#include "korv3/oldgame/media.h"
#include "korv3/setup/install_check.h"
#include "platform/os/utf8_path.h"
#include "platform/shown_path.h"
#include "tolvek/gamefolder/game_folder_mark.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

std::string joined(const std::string& folder, const char* name) {
    return folder.empty() ? std::string(name)
                          : platform::u8text(platform::u8path(folder) / platform::u8path(name));
}

// The folder's own "music" entry as the disk spells it, else the plain join.
std::string own_music(const std::string& folder) {
    const std::string found = folder.empty() ? std::string() : find_ignoring_case(folder, "music");
    return found.empty() ? joined(folder, "music") : found;
}

std::string with_backslashes(std::string path) {
    return platform::shown_path(std::move(path));
}

}  // namespace

MediaNeeds media_needs(const std::string& files, const std::string& write_dir) {
    MediaNeeds needs;
    needs.media_folder = tolvek::marked_game_folder(files, write_dir);
    const std::string first = joined(needs.media_folder, "music");
    // Without a settings folder the path stays empty. joined would turn the empty folder into the
    // bare "music", which names a place in the working directory.
    const std::string in_settings = write_dir.empty() ? std::string() : joined(write_dir, "music");
    needs.music_missing = !music_present({first, own_music(files), in_settings});
    needs.movies_missing = !movies_present(files, needs.media_folder);
    needs.music_folder = with_backslashes(first);
    return needs;
}

std::vector<std::string> install_lacks(const std::string& folder, const std::string& version, const MediaNeeds& needs,
                                       const std::string& write_dir) {
    std::vector<std::string> lacks;
    const std::string in_settings = write_dir.empty() ? std::string() : joined(write_dir, "music");
    if (!music_present({own_music(folder), needs.music_folder, in_settings})) lacks.emplace_back("music");
    if (!movies_present(folder, needs.media_folder)) lacks.emplace_back("movies");
    // The texts are compared exactly. "1.0 with 1.2 files" still counts as lacking the patch,
    // while an unknown or empty version adds nothing.
    if (version == "1.0" || version == "1.0 with 1.2 files") lacks.emplace_back("the 1.2 patch");
    return lacks;
}

std::vector<std::string> install_lacks_of(const std::string& folder, const std::string& version,
                                          const std::string& write_dir) {
    return install_lacks(folder, version, media_needs(folder, write_dir), write_dir);
}

std::vector<std::string> check_install_files(const std::string& folder, const std::string& version,
                                             const std::string& write_dir, int* install_lines) {
    const MediaNeeds needs = media_needs(folder, write_dir);
    std::vector<std::string> lines;
    const setup::Result check = setup::install_problems(folder, write_dir, false);
    // The notes of a failed check are left out, so the count below is then 0 and the media
    // sentences stand alone.
    if (check.ok) lines = check.notes;
    if (install_lines) *install_lines = static_cast<int>(lines.size());
    for (std::string& text : media_status_text(version, !needs.music_missing, !needs.movies_missing, needs.music_folder))
        lines.push_back(std::move(text));
    return lines;
}

}  // namespace korv3
