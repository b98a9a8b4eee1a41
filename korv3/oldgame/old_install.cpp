/*
 * Decides whether a folder is an install of the old game, turns chosen paths into install folders,
 * and builds the list of places where an install may be. Candidates come out untested:
 * old_game_search describes the places, find_old_game_install hands them to the kit's search, and
 * the caller is expected to run game_files_at on each result. The facts the source does not carry
 * sit in one process-wide slot behind a mutex, so set_old_game_data has to run before a search or
 * digest request that should use them. While a fact is missing, the code goes on with less and
 * logs that once.
 */
#include "korv3/oldgame/old_install.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "platform/os/utf8_path.h"
#include "tolvek/datafolder/old_install.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/windows_name.h"
#include "tolvek/gamefolder/game_folder_mark.h"

namespace korv3 {
namespace {

namespace fs = std::filesystem;

// The installed data, and for each of its facts whether its absence was said.
struct DataSlot {
    // Guards the data and both flags together, so a flag belongs to the data it was set for.
    std::mutex lock;
    OldGameData data;
    bool publisher_said = false;
    bool codec_said = false;
};

DataSlot& slot() {
    // Built on first use, which the language makes safe between threads, so callers need no set-up
    // order.
    static DataSlot s;
    return s;
}

// The fact, or empty with `line` in the log the first time it is found so.
std::string fact_or_say(std::string OldGameData::*fact, bool DataSlot::*said, const char* line) {
    // The two member pointers must name a matching pair, a fact and its own flag; otherwise one
    // missing fact would silence the line of another.
    DataSlot& s = slot();
    const std::lock_guard<std::mutex> hold(s.lock);
    // Copied while the lock is held, so the returned text stays valid when set_old_game_data
    // replaces the data later.
    std::string value = s.data.*fact;
    if (value.empty() && !(s.*said)) {
        s.*said = true;
        std::fputs(line, stdout);
        std::fflush(stdout);
    }
    return value;
}

bool is_dir(const std::string& path) {
    std::error_code ec;
    // The empty test comes first, and the error code overload answers false for a path that cannot
    // be examined.
    return !path.empty() && fs::is_directory(platform::u8path(path), ec);
}

bool is_regular(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::string trim_trailing(std::string text) {
    // Blanks and separators are taken off in any mixture: "D:/Old/ /" becomes "D:/Old". A text
    // made of nothing else becomes empty.
    while (!text.empty() && (text.back() == ' ' || text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    return text;
}

std::string last_component(std::string_view path) {
    const std::size_t sep = path.find_last_of("/\\");
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

// The old game's publisher, or empty with one line in the log.
std::string publisher() {
    return fact_or_say(
        &OldGameData::publisher, &DataSlot::publisher_said,
        "kv3: a copy the old game's own setup installed is found only in the usual game folders (this "
        "build does not carry its publisher's name, under which that setup recorded it)\n");
}

}  // namespace

const OldGameData& old_game_data() {
    DataSlot& s = slot();
    const std::lock_guard<std::mutex> hold(s.lock);
    return s.data;
}

void set_old_game_data(OldGameData data) {
    DataSlot& s = slot();
    const std::lock_guard<std::mutex> hold(s.lock);
    s.data = std::move(data);
    // Cleared under the same lock as the assignment, so a fact missing from the new data is logged
    // again.
    s.publisher_said = false;
    s.codec_said = false;
}

std::string shipped_codec_sha256() {
    return fact_or_say(
        &OldGameData::codec_sha256, &DataSlot::codec_said,
        "kv3: movies: the digest of the Indeo codec the old game shipped is not in this build: "
        "every codec counts as another\n");
}

bool game_files_at(const std::string& folder, std::string* missing) {
    if (folder.empty()) {
        if (missing) *missing = "qbd\\ and video\\";
        return false;
    }
    const std::string archive = find_ignoring_case(folder, "qbd/reader.qbd");
    // A missing video folder does not matter here; it is only mentioned when the archive is
    // missing too. A folder that happens to be named reader.qbd does not pass.
    if (!archive.empty() && is_regular(platform::u8path(archive))) return true;
    if (missing) {
        *missing = is_dir(find_ignoring_case(folder, "qbd")) ? "qbd\\reader.qbd" : "qbd\\";
        if (!is_dir(find_ignoring_case(folder, "video"))) *missing += " and video\\";
    }
    return false;
}

std::string install_folder_of(const std::string& chosen) {
    std::string folder = trim_trailing(chosen);
    // Goes up at most twice, in this order: "Old/qbd/reader.qbd" is no folder and gives "Old/qbd",
    // whose last part then gives "Old". The result is not tested as a whole, so the caller still
    // needs game_files_at.
    if (!is_dir(folder)) folder = tolvek::parent_text(folder);
    const std::string last = tolvek::lowercase(last_component(folder));
    // The game_files_at test keeps an install whose own folder is called "video" or "qbd" from
    // being left for its parent.
    if ((last == "video" || last == "qbd") && !game_files_at(folder)) folder = tolvek::parent_text(folder);
    return folder;
}

std::string picked_source(const std::string& picked, const std::vector<std::string>& extensions) {
    // Comes before the look at the extension, so a folder named "disc.bin" stands for itself.
    if (is_dir(picked)) return picked;
    std::string extension = tolvek::lowercase(platform::u8text(platform::u8path(picked).extension()));
    if (!extension.empty()) extension.erase(0, 1);
    if (extension == "bin") {
        // Both spellings are tried because file names can be case-sensitive. With no sheet beside
        // it, the ".bin" goes on to the list of accepted extensions like other files.
        for (const char* cue : {".cue", ".CUE"}) {
            const fs::path sheet = platform::u8path(picked).replace_extension(platform::u8path(cue));
            if (is_regular(sheet)) return platform::u8text(sheet);
        }
    }
    for (const std::string& accepted : extensions)
        if (extension == accepted) return picked;
    return install_folder_of(picked);
}

std::vector<std::string> find_old_game_install(const OldGameSearch& search,
                                               const std::string& program_folder) {
    tolvek::OldInstallHints hints;
    hints.registry_values = search.registry_values;
    hints.programs = search.program_names;
    hints.folders = search.publisher_folders;
    // These guesses are tried below the system drive, while publisher_folders go into the kit's
    // general folder hints.
    hints.drive_folders = search.folder_guesses;
    hints.list_subfolders = search.look_in_subfolders;
    return tolvek::find_old_game_install(hints, program_folder);
}

OldGameSearch old_game_search(bool expansion) {
    OldGameSearch s;
    const std::string name = publisher();
    // Without a name the registry key and folders would begin with a bare separator, so both are
    // left out and the guesses below remain. With a name P, the plain game's key is "P\Korvash
    // 3\1.0".
    if (!name.empty()) {
        s.registry_values = {{name + (expansion ? "\\Korvash 3 EP1\\1.0" : "\\Korvash 3\\1.0"), "Program"}};
        if (expansion)
            s.publisher_folders = {name + "/Korvash 3 Varrow's Reach", name + "/Varrow's Reach"};
        else
            s.publisher_folders = {name + "/Korvash 3", name + "/Korvash3"};
    }
    s.program_names = {"korv3.exe"};
    if (expansion)
        s.folder_guesses = {"Games/Korvash 3 Varrow's Reach", "Games/Varrow's Reach", "Games/VarrowsReach",
                            "Korvash 3 Varrow's Reach",       "Varrow's Reach",       "VarrowsReach"};
    else
        s.folder_guesses = {"Games/Korvash 3", "Games/Korvash3", "Games/KV3", "Korvash 3", "Korvash3", "KV3"};
    s.look_in_subfolders = true;
    return s;
}

std::string search_program_folder() {
    const char* given = std::getenv("KV3_SEARCH_PROGRAM_DIR");
    // Unset and empty differ: unset falls back to the running program's folder, empty is passed on
    // as no folder.
    return given ? std::string(given) : tolvek::base_folder();
}

bool beside_program_folder(const std::string& folder) {
    std::string program = search_program_folder();
    // A trailing separator would make parent_path answer the same folder again: "/kit/" gives
    // "/kit", not "/". The size test leaves a lone "/" standing.
    while (program.size() > 1 && (program.back() == '/' || program.back() == '\\' || program.back() == ' '))
        program.pop_back();
    if (program.empty() || folder.empty()) return false;
    const std::string parent = platform::u8text(platform::u8path(program).parent_path());
    // A relative program folder of one part has an empty parent, which must not be used as a place
    // to compare with.
    return tolvek::path_within(folder, program) || (!parent.empty() && tolvek::path_within(folder, parent));
}

std::vector<std::string> guess_old_game_folders(bool expansion) {
    return find_old_game_install(old_game_search(expansion), search_program_folder());
}

bool lacks_install_record(const std::string& folder) {
    // A path that is no folder also answers false, so false alone does not prove that a record is
    // there.
    if (!is_dir(folder)) return false;
    std::error_code ec;
    return !fs::exists(platform::u8path(folder) / "kv3-install.txt", ec);
}

std::string marked_install_folder(std::string_view game_key, const std::string& start) {
    const std::string from = start.empty() ? tolvek::base_folder() : start;
    if (from.empty()) return {};
    fs::path folder = platform::u8path(from).lexically_normal();
    // Normalising keeps a trailing separator. Without this step "/a/b/" and then "/a/b" would be
    // looked at as two levels, using up one of the six. A bare root is left as it is.
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    // Six rounds are the start folder and five above it.
    for (int looked = 0; looked < 6; ++looked) {
        const fs::path marker = folder / "virirod-game-folder.txt";
        if (is_regular(marker)) {
            const fs::path install = folder / "install";
            // Differs from the old game: the mark is read by the kit's one
            // reading rule, so a mark saved with CR LF line ends names no game.
            if (!tolvek::read_game_folder_mark(platform::u8text(folder), game_key) ||
                !is_dir(platform::u8text(install)))
                return {};
            // Differs from the old game: the folder keeps this system's own
            // separators, so the path it gives is one this system can open.
            return platform::u8text(fs::path(install).make_preferred());
        }
        const fs::path parent = folder.parent_path();
        // The parent of a root is the root itself, and a relative path runs out into an empty one;
        // both end the climb.
        if (parent == folder || parent.empty()) return {};
        folder = parent;
    }
    return {};
}

}  // namespace korv3
