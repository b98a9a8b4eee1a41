/*
 * Finds, moves, claims and reads the folder where the launcher keeps its games. The path from
 * games_folder can go through settle_games_folder, which may answer with an older folder instead,
 * so later calls should use the settled path. write_games_index marks a folder before use, and
 * read_game_record counts a game as installed only when its record and its program are both
 * present. The functions keep no state; everything is read from the environment or the disk at
 * each call.
 */
#include "sdlfe/launcher/games_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/os/utf8_path.h"
#include "tolvek/datafolder/data_folder.h"
#include "tolvek/datafolder/user_folder.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/gamefolder/game_folder_mark.h"
#include "upgrades/update/run_games.h"

namespace sdlfe::games {

namespace {

namespace fs = std::filesystem;

constexpr const char* kRecordFile = "virirod-game.txt";

// Keeps "unset" apart from "set but empty", which matters for KV3_GAMES_DIR: set and empty, it
// means that there is no games folder.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::string text_of(const fs::path& p) {
    return tolvek::path_text_or(p, platform::u8text(p));
}

bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool is_regular_at(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

std::string local_data_folder() {
    // Here an empty value counts as unset, since joining onto it would give a relative path.
    if (const std::optional<std::string> local = env("LOCALAPPDATA"); local && !local->empty()) return *local;
#ifdef _WIN32
    return {};
#else
    // Differs from the old game: where the system has no LOCALAPPDATA, the per-user data folder holds the
    // games folder, so the launcher installs games there too.
    return tolvek::xdg_data_base(env("XDG_DATA_HOME"), env("HOME"));
#endif
}

std::string games_folder(bool check_run) {
    // Tested before check_run, so a check run can still be given a folder of its own.
    if (const std::optional<std::string> dir = env("KV3_GAMES_DIR")) return *dir;
    if (check_run) return {};
    const std::string local = local_data_folder();
    if (local.empty()) return {};
    return text_of(platform::u8path(local) / "Vornhold" / "games");
}

std::string settle_games_folder(const std::string& folder, const std::string& settings_file) {
    // A folder named by KV3_GAMES_DIR is used as it is, and nothing is moved into it.
    if (folder.empty() || env("KV3_GAMES_DIR")) return folder;
    const fs::path given(platform::u8path(folder));
    // For "/u/Vornhold/games" two steps up is "/u", so the older folder is
    // "/u/Harkmoor/Vornhold/games".
    const fs::path older = given.parent_path().parent_path() / "Harkmoor" / "Vornhold" / "games";
    if (!is_folder(older)) return folder;
    const std::string older_text = text_of(older);
    const tolvek::PlaceResult placed = tolvek::place_into_empty_folder(older_text, folder, {});
    switch (placed.state) {
        case tolvek::PlaceResult::moved:
            // The settings are rewritten only after the move succeeded; done earlier, a failed
            // move would leave them pointing at a folder without the games.
            tolvek::rewrite_moved_paths(settings_file, {{older_text, folder}});
            tolvek::remove_empty_folders_up(text_of(older.parent_path()), 2);
            std::printf("kv3: the games folder: %s moved to %s\n", older_text.c_str(), folder.c_str());
            std::fflush(stdout);
            return folder;
        case tolvek::PlaceResult::failed:
            std::fprintf(stderr, "kv3: the games folder: %s; %s stays in use\n", placed.message.c_str(),
                         older_text.c_str());
            // The games are still in the older folder, so answering with it keeps them found.
            return older_text;
        case tolvek::PlaceResult::untouched:
            // Nothing was moved, so the settings stay as they are and the new folder is used.
            break;
    }
    return folder;
}

// Can be called again on a claimed folder: the index file is found and the answer is true without
// writing. Only a folder that is empty gets the index, so a folder with someone else's files is
// never marked as the launcher's.
bool write_games_index(const std::string& folder, std::string& reason) {
    if (folder.empty()) {
        reason = "there is no games folder";
        return false;
    }
    const fs::path dir(platform::u8path(folder));
    std::error_code ec;
    fs::create_directories(dir, ec);  // a failure shows in the test below
    if (fs::exists(dir / platform::u8path(tolvek::kGamesListFile), ec)) return true;
    if (!is_folder(dir)) {
        reason = "the games folder " + folder + " could not be made";
        return false;
    }
    ec.clear();
    const bool empty = fs::is_empty(dir, ec);
    // A folder that cannot be listed is refused just like one that holds files, because it cannot
    // be shown to be empty.
    if (ec || !empty) {
        reason = folder + " holds files that are not the launcher's: move them and try again";
        return false;
    }
    if (!tolvek::write_file_text(dir / platform::u8path(tolvek::kGamesListFile), kGamesIndexText)) {
        reason = "the games folder " + folder + " could not be written to";
        return false;
    }
    return true;
}

// The fixed places are tried in order before any ".app" entry. For a program "abc" they are
// abc.exe, usr/bin/abc.exe and squashfs-root/usr/bin/abc.exe.
std::string program_folder_kind(const std::string& folder, std::int32_t game) {
    if (folder.empty() || !is_folder(platform::u8path(folder))) return {};
    const std::string name = std::string(upgrades::update::catalog_game(game).program) + ".exe";
    const fs::path dir(platform::u8path(folder));
    for (const fs::path& place : {dir / platform::u8path(name), dir / "usr" / "bin" / platform::u8path(name),
                                  dir / "squashfs-root" / "usr" / "bin" / platform::u8path(name)}) {
        if (is_regular_at(place)) return text_of(place);
    }
    std::error_code ec;
    // Directory order is unspecified, so with several ".app" entries that hold the program, any of
    // them may be the answer.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".app") continue;
        const fs::path place = it->path() / "Contents" / "MacOS" / platform::u8path(name);
        if (is_regular_at(place)) return text_of(place);
    }
    return {};
}

bool read_game_record(const std::string& games_folder, std::int32_t game,
                      upgrades::update::InstallRecord* record, std::string& program) {
    if (games_folder.empty()) return false;
    const std::string key = upgrades::update::catalog_game(game).key;
    const fs::path folder = platform::u8path(games_folder) / platform::u8path(key);
    const fs::path marker = folder / kRecordFile;
    if (!is_regular_at(marker)) return false;
    // Read into a local so that a record that fails a later test does not reach the caller.
    upgrades::update::InstallRecord read;
    // Comparing the key turns down a record that belongs to another game, such as a folder copied
    // under the wrong name.
    if (!upgrades::update::read_install_record(tolvek::read_file_text(marker), read) || read.game != key)
        return false;
    // The record alone is not enough: if the program was deleted, the game counts as not
    // installed.
    std::string found = program_folder_kind(text_of(folder), game);
    if (found.empty()) return false;
    // Both outputs are filled only here, after the last test that can fail. A null `record` is
    // allowed for callers who want just the program.
    if (record) *record = std::move(read);
    program = std::move(found);
    return true;
}

}  // namespace sdlfe::games
