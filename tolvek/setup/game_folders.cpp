/*
 * Claims folders for a game, records where copied originals came from, and passes the copying of
 * shared originals to a replaceable function. The install step calls game_folder_record before any
 * game file is copied and write_shared_source_mark once the files are in place. Failures come back
 * as text for the caller to build a sentence from. The one state kept in memory between calls is
 * the copier, which a mutex guards.
 */
#include "tolvek/setup/game_folders.h"

#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/setup/shared_original.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

std::mutex& copier_mutex() {
    static std::mutex m;
    return m;
}

// Touch the slot only with copier_mutex held. An empty function in it means the real copy.
SharedCopier& copier_slot() {
    static SharedCopier copier;
    return copier;
}

// Whether the folder holds nothing, or nothing but the games list (a regular
// file) as a failed mark write leaves it; false when it cannot be read.
bool empty_or_games_list_only(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return false;
    // A failing increment turns the iterator into the end one, so the loop just stops; the last
    // return tells that apart from a full pass.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code st_ec;
        // symlink_status does not follow links, so a link with the list's name counts as a foreign
        // file.
        const bool list = it->path().filename().string() == kGamesListFile &&
                          fs::is_regular_file(it->symlink_status(st_ec)) && !st_ec;
        if (!list) return false;
    }
    return !ec;
}

}  // namespace

bool game_folder_record(const std::string& folder, const std::string& short_key, std::string& reason) {
    const fs::path dir = platform::u8path(folder);
    const fs::path mark = dir / kGameFolderMark;
    std::error_code ec;
    if (fs::is_regular_file(fs::status(mark, ec)) && !ec) {
        if (read_game_folder_mark(folder, short_key)) return true;
        reason = folder + " is another game's folder: pick another";
        return false;
    }
    const fs::file_status st = fs::status(dir, ec);
    if (!ec && fs::exists(st)) {
        // Differs from the old game: the games list alone, as a mark that could
        // not be written leaves the folder, is no foreign file, so a retry
        // reaches the mark instead of refusing the folder the kit made.
        if (!fs::is_directory(st) || !empty_or_games_list_only(dir)) {
            reason = folder + " holds files that are not this game's: pick an empty folder";
            return false;
        }
    }
    if (folder.empty()) {
        reason = "there is no folder";
        return false;
    }
    // An error here is not looked at: the directory test below catches a folder that was not made.
    fs::create_directories(dir, ec);
    const fs::path list = dir / kGamesListFile;
    // A retry after a failed mark write finds the list already there and goes straight on to the
    // mark.
    if (!fs::exists(fs::symlink_status(list, ec))) {
        if (!fs::is_directory(fs::status(dir, ec)) || ec) {
            reason = "the folder " + folder + " could not be made";
            return false;
        }
        std::error_code empty_ec;
        // Looks again, since files may have appeared after the first check.
        if (!fs::is_empty(dir, empty_ec) || empty_ec) {
            reason = folder + " holds files that are not the game's: move them and try again";
            return false;
        }
        if (!platform::replace_file(list, kGamesListText, ".new")) {
            reason = "the folder " + folder + " could not be written to";
            return false;
        }
    }
    // The mark comes last because a marked folder is accepted at once on the next call: marked
    // before its list, it would never get one.
    if (!platform::replace_file(mark, game_folder_mark_text(short_key), ".new")) {
        reason = folder + " could not be written to";
        return false;
    }
    return true;
}

std::string install_game_folder(const std::string& install_folder, const sdl::SetupOptions& options) {
    return marked_game_folder(install_folder, options.write_dir);
}

bool write_shared_source_mark(const std::string& folder, const std::string& sha256, const std::string& name,
                              const std::string& copied_from, std::string& error) {
    error.clear();
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char stamp[32] = {};
    // A four-digit year gives 20 characters, which fit; strftime answers 0 when the text does not.
    if (!gmtime_r(&now, &utc) || std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
        error = "the source record could not be written";
        return false;
    }
    std::string text =
        "# The original source these files came from (tolvek/shared_original).\nsha256=" + sha256 +
        "\nname=" + name + "\nat=" + stamp + "\n";
    if (!copied_from.empty()) text += "copied_from=" + copied_from + "\n";
    if (!platform::replace_file(platform::u8path(folder) / kSharedSourceMark, text, ".part")) {
        error = "the source record could not be written";
        return false;
    }
    return true;
}

sdl::InstallResult copy_shared_original(const std::vector<SourceFiles>& sources, const std::string& short_key,
                                        const std::string& install_folder,
                                        const std::vector<std::string>& skip, const CopiedCheck& check,
                                        const CopyingProgress& progress, std::vector<std::string>& notes) {
    // The empty result has ok false and no detail, which reads as no other folder holding the
    // files.
    if (sources.empty() || install_folder.empty()) return {};
    SharedCopier copier;
    {
        // Only the taking of the function is locked. The copy runs unlocked, so a long one does
        // not block set_shared_copier.
        std::lock_guard lock(copier_mutex());
        copier = copier_slot();
    }
    if (!copier) return copy_shared_files(sources, short_key, install_folder, skip, check, progress, {});
    return copier(sources, short_key, install_folder, skip, check, progress, notes);
}

// A copy already under way keeps the copier it took; later calls get the new one.
void set_shared_copier(SharedCopier copier) {
    std::lock_guard lock(copier_mutex());
    copier_slot() = std::move(copier);
}

}  // namespace tolvek
