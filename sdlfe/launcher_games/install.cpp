// A catalog game's release or a picked download installed into the games
// folder, and the folders a player picks for a game.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/os/utf8_path.h"
#include "sdlfe/launcher/games_folder.h"
#include "sdlfe/launcher_games/game_installs.h"
#include "sdlfe/launcher_games/games_ops.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/update/download_checked.h"
#include "sdlfe/update/test_doors.h"
#include "tolvek/files/kit_paths.h"
#include "upgrades/update/game_check.h"
#include "upgrades/update/run_games.h"

namespace sdlfe::games {

namespace {

namespace fs = std::filesystem;

// Since C++20 u8string() gives char8_t text, which does not turn into a std::string by itself. The
// bytes are copied over one by one and stay UTF-8.
std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Both parts go through u8path, so letters outside ASCII keep their meaning. An absolute name
// would replace the folder instead of being added to it, which is one reason install_release takes
// only a plain asset name.
std::string joined(const std::string& folder, const std::string& name) {
    return utf8(platform::u8path(folder) / platform::u8path(name));
}

// Both kinds of slash cut, so "C:\dl/kv3.zip" gives "kv3.zip". A path without a slash comes back
// whole, and one that ends in a slash gives an empty name.
std::string last_part(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The clean-up after a failed step. That step has already filled the reason for the player, so a
// second failure here goes into a string of its own and does not overwrite it.
void clear_staging(const std::string& staging) {
    std::string ignored;
    (void)clear_in_the_way(staging, kStagingMark, ignored);
}

// The error_code form does not throw, and a file that is already gone is no error. A file that
// cannot be removed does not change the outcome of the install.
void remove_quietly(const std::string& path) {
    std::error_code ec;
    fs::remove(platform::u8path(path), ec);
}

// Adds the closing period itself, so a reason must come without one: "the disk is full" becomes
// "Nothing was installed: the disk is full."
std::string nothing_installed(const std::string& reason) {
    return "Nothing was installed: " + reason + ".";
}

// The record goes into the staged copy; a failure names the file, since the
// writer gives no reason of its own.
bool write_record(const std::string& staging, const upgrades::update::InstallRecord& record,
                  std::string& reason) {
    // Written while the copy is still in staging, so swap_in brings the program and its record
    // into place together.
    const fs::path path = platform::u8path(staging) / kGameMark;
    if (tolvek::write_file_text(path, upgrades::update::install_record_text(record))) return true;
    // Differs from the old game: an unwritable record names its file, never "Nothing was installed: .".
    reason = "could not write " + utf8(path);
    return false;
}

// The download folder: the system's temporary folder's, else one relative to
// the current folder.
std::string download_folder() {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    return utf8((ec ? fs::path() : temp) / kGamesDownloadFolder);
}

std::string download_sentence(const FetchResult& fetched, const std::string& name, const std::string& asset) {
    switch (fetched.kind) {
        case FetchResult::downloaded:
            return {};
        case FetchResult::cancelled:
            return "The download was cancelled. Nothing was installed.";
        case FetchResult::no_sums:
            return "This release of " + name +
                   " has no SHA256SUMS to check the download against, so nothing was downloaded.";
        case FetchResult::sums_unreadable:
            return "Could not download the release's SHA256SUMS: " + fetched.error + ".";
        case FetchResult::no_sums_line:
            return "The release's SHA256SUMS has no line for " + asset + ", so nothing was downloaded.";
        case FetchResult::download_failed:
            return "The download stopped: " + fetched.error + ". Nothing was installed.";
        case FetchResult::mismatch:
            return "The download did not match its checksum, so nothing was installed. Try again; if it "
                   "happens "
                   "again, tell us.";
        case FetchResult::sums_unsigned:
            return "SHA256SUMS not signed by the game: nothing downloaded.";
    }
    // The switch has no default, so a value outside the listed kinds ends here with an empty
    // sentence.
    return {};
}

// fs::status follows links, so a link to a regular file counts. A missing or unreadable path gives
// false without throwing.
bool is_regular(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(platform::u8path(path), ec));
}

}  // namespace

// The steps run from the cheapest to undo to the one that touches the installed copy: index,
// asset, checked download, staging, unpacking, program check, record, swap. Until swap_in runs,
// the new files exist only in the download folder and in staging, and each failure on the way
// returns with a message and removes what its step left behind. ok is set only after the swap.
Done install_release(const std::string& games_folder, std::int32_t game,
                     const upgrades::update::Release& release, const InstallProgress& progress) {
    Done done;
    // Set before anything can fail, so a failed install also says which game it was for.
    done.game = static_cast<upgrades::update::Game>(game);
    const upgrades::update::GameTexts& texts = upgrades::update::catalog_game(game);
    const std::string name = texts.name;
    const std::string key = texts.key;
    const std::string version = upgrades::update::tag_version_text(release.tag);

    std::string reason;
    // Comes before the download, so a games folder that cannot take its index costs the player no
    // waiting.
    if (!write_games_index(games_folder, reason)) {
        done.message = nothing_installed(reason);
        return done;
    }
    const std::optional<upgrades::update::Asset> asset =
        upgrades::update::find_game_asset(game, release, upgrades::update::windows);
    // Differs from the old game: the asset's name becomes a file name here, so only a plain name counts.
    if (!asset || asset->url.empty() || asset->name.find_first_of("/\\:") != std::string::npos ||
        asset->name == "." || asset->name == "..") {
        done.message = "This release of " + name + " has no file for this computer.";
        return done;
    }

    const std::string folder = download_folder();
    std::error_code ec;
    // Folders that already exist are no error here.
    fs::create_directories(platform::u8path(folder), ec);
    const std::string download = joined(folder, asset->name);
    const std::string downloading = "Downloading " + name + " " + version;
    // The download has the first 0.8 of the bar, so half of the file shows as 0.4. Without a
    // progress function the answer is to go on; with one, its answer goes back to
    // download_checked, which is how a cancel reaches the transfer. The digest that comes back is
    // kept for the install record.
    const FetchResult fetched = download_checked(
        release, asset->name, download,
        [&](double fraction) { return !progress || progress(fraction * 0.8, downloading); },
        launcher_test_door("KV3_GAMES_API") != nullptr, "games download");
    if (fetched.kind != FetchResult::downloaded) {
        // A cancel is told apart from a failure here, and result_of carries the flag on to the
        // job's result.
        done.cancelled = fetched.kind == FetchResult::cancelled;
        done.message = download_sentence(fetched, name, asset->name);
        return done;
    }

    const std::string staging = joined(games_folder, kStagingName);
    // Runs before unpacking so that files of an earlier, broken-off install do not mix with the
    // new ones. If it fails, staging is left as it is and only the download is removed.
    if (!clear_in_the_way(staging, kStagingMark, reason)) {
        remove_quietly(download);
        done.message = nothing_installed(reason);
        return done;
    }
    // Past the download nothing is cancelled: the bar's last step cannot stop.
    if (progress) (void)progress(0.85, "Installing " + name + " " + version);
    // The empty progress function leaves the bar at 0.85 while the files are unpacked;
    // install_file passes a real one here.
    if (!unpack_zip(download, staging, {}, reason)) {
        remove_quietly(download);
        clear_staging(staging);
        done.message = nothing_installed(reason);
        return done;
    }
    // The later steps work from the staged files, so the archive can go now, whatever becomes of
    // the install.
    remove_quietly(download);
    // An archive can match its checksum and still hold something else. Looking in staging keeps
    // such an archive away from the copy that is already installed.
    if (program_folder_kind(staging, game).empty()) {
        clear_staging(staging);
        done.message = asset->name + " does not hold " + name + "'s program, so nothing was installed.";
        return done;
    }
    // The fields are filled by position: game, tag, file, checksum, source. They are all texts, so
    // two in the wrong order would still compile.
    const upgrades::update::InstallRecord record{key, release.tag, asset->name, fetched.digest, "github"};
    // The order matters: if the record cannot be written, swap_in is not called and the installed
    // copy stays. The reason comes from whichever of the two failed.
    if (!write_record(staging, record, reason) || !swap_in(games_folder, done.game, staging, reason)) {
        clear_staging(staging);
        done.message = nothing_installed(reason);
        return done;
    }
    done.ok = true;
    // Looked up again under the game's key in the games folder, since the path in staging no
    // longer holds after the swap.
    done.program_path = program_folder_kind(joined(games_folder, key), game);
    done.message = name + " " + version + " is installed.";
    return done;
}

// Takes the same way as install_release, except that the game is not known beforehand: it is found
// by looking at the unpacked files, and done.game is set only then. The picked file belongs to the
// player and is not removed, whether the install succeeds or fails. sha256 comes from the caller
// and goes into the record as given.
Done install_file(const std::string& games_folder, const std::string& file, const std::string& sha256,
                  const InstallProgress& progress) {
    Done done;
    const std::string name = last_part(file);
    // Checked first, so a file that has gone since it was picked leaves the games folder
    // untouched.
    if (!is_regular(file)) {
        done.message = name + " is not there.";
        return done;
    }
    std::string why;
    if (!write_games_index(games_folder, why)) {
        done.message = nothing_installed(why);
        return done;
    }
    const std::string staging = joined(games_folder, kStagingName);
    if (!clear_in_the_way(staging, kStagingMark, why)) {
        done.message = nothing_installed(why);
        return done;
    }
    if (progress) (void)progress(0.1, "Unpacking " + name);
    // Maps the unpacking onto 0.1 to 0.9 of the bar: a fraction of 0.5 shows as 0.5, and 1 shows
    // as 0.9. A false answer from progress is handed on to unpack_zip.
    const UnpackProgress unpacking = [&](double fraction, const std::string& text) {
        return !progress || progress(0.1 + 0.8 * fraction, text);
    };
    if (!unpack_zip(file, staging, unpacking, why)) {
        clear_staging(staging);
        done.message = nothing_installed(why);
        return done;
    }
    // The search does not stop at the first match, because a second one has to be noticed: an
    // archive with several games is refused, not installed as whichever comes first.
    std::vector<std::int32_t> found;
    const std::int32_t count = static_cast<std::int32_t>(upgrades::update::run_game_count());
    for (std::int32_t g = 0; g < count; ++g)
        if (!program_folder_kind(staging, g).empty()) found.push_back(g);
    if (found.empty()) {
        clear_staging(staging);
        done.message = name + " holds none of the games (kv3, kv3vr or kv1), so nothing was installed.";
        return done;
    }
    if (found.size() > 1) {
        clear_staging(staging);
        done.message = name + " holds more than one game (the full package): pick one game's own download.";
        return done;
    }
    const std::int32_t g = found.front();
    done.game = static_cast<upgrades::update::Game>(g);
    const upgrades::update::GameTexts& texts = upgrades::update::catalog_game(g);
    // A picked file has no release tag, so the version is read from the program itself. "unknown"
    // stands in for an empty one, so that the record's tag is not blank; the message below leaves
    // it out.
    std::string version = read_version_line(program_folder_kind(staging, g));
    if (version.empty()) version = "unknown";
    // The version takes the tag's place here, and the file is recorded by its bare name without
    // the player's folder.
    const upgrades::update::InstallRecord record{texts.key, version, name, sha256, "file"};
    if (!write_record(staging, record, why) || !swap_in(games_folder, done.game, staging, why)) {
        clear_staging(staging);
        done.message = nothing_installed(why);
        return done;
    }
    done.ok = true;
    done.program_path = program_folder_kind(joined(games_folder, texts.key), g);
    done.message =
        std::string(texts.name) +
        (version == "unknown" ? std::string() : " " + upgrades::update::tag_version_text(version)) +
        " is installed from " + name + ".";
    return done;
}

// The line end after the key is what tells similar keys apart: with key "kv3" the text
// "game=kv3vr\n" is found at "game=kv3", but "vr" follows, so the search goes on. A record that
// stops right after the key, without a line end, does not count.
bool folder_record_names(std::string_view text, std::string_view key) {
    const std::string line = "game=" + std::string(key);
    for (std::size_t at = text.find(line); at != std::string_view::npos; at = text.find(line, at + 1)) {
        const std::string_view rest = text.substr(at + line.size());
        if (rest.starts_with('\n')) return true;
        // Differs from the old game: a record saved with CR LF line ends is still this game's record.
        if (rest.starts_with("\r\n")) return true;
    }
    return false;
}

// The position in the table is the game number, so the order must stay as it is. A number outside
// the table gets its catalog name.
std::string game_folder_name(std::int32_t game) {
    static const char* const kNames[] = {"Korvash 3",         "Varrow's Reach",    "Korvash 1 Remake",
                                         "Korvash 1 Vevazur", "Glasswing Vevazur", "Glasswing Remake"};
    if (game >= 0 && game < static_cast<std::int32_t>(std::size(kNames))) return kNames[game];
    return upgrades::update::catalog_game(game).name;
}

namespace {

// The folder record's text when it is a regular file; nothing otherwise.
std::optional<std::string> folder_record(const fs::path& folder) {
    const fs::path record = folder / kGameFolderRecord;
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(record, ec))) return std::nullopt;
    return tolvek::read_file_text(record);
}

}  // namespace

// Decides where a pick leads without creating anything. A missing folder, an empty one, or one
// already marked for this game is used as it is. Any other gets a folder of its own inside: game 0
// picked into a full "D:\Games" goes to "D:\Games\Korvash 3".
std::string folder_for_game(const std::string& picked, std::int32_t game) {
    const fs::path dir = platform::u8path(picked);
    std::error_code ec;
    const fs::file_status st = fs::status(dir, ec);
    if (ec || !fs::exists(st)) return picked;
    ec.clear();
    // A folder whose contents cannot be listed does not count as empty.
    if (fs::is_empty(dir, ec) && !ec) return picked;
    const std::optional<std::string> record = folder_record(dir);
    // Without this, picking the game's own folder again would nest a second one inside it, since
    // by then it is no longer empty.
    if (record && folder_record_names(*record, upgrades::update::catalog_game(game).key)) return picked;
    return joined(picked, game_folder_name(game));
}

// Claims a folder for one game. The record is looked at before the contents, because a folder the
// game already owns is usually full and would otherwise be refused below. Marking a folder twice
// for the same game writes nothing and succeeds.
bool mark_game_folder(const std::string& folder, std::int32_t game, std::string& error) {
    const fs::path dir = platform::u8path(folder);
    const std::string key = upgrades::update::catalog_game(game).key;
    if (const std::optional<std::string> record = folder_record(dir)) {
        if (folder_record_names(*record, key)) return true;
        error = folder + " is another game's folder: pick another";
        return false;
    }
    std::error_code ec;
    const fs::file_status st = fs::status(dir, ec);
    // A folder that is missing or cannot be looked at passes as free; the writes below then report
    // what goes wrong. A plain file under that name exists but is no directory, so it is refused.
    bool free = ec || !fs::exists(st);
    if (!free && fs::is_directory(st)) {
        ec.clear();
        free = fs::is_empty(dir, ec) && !ec;
    }
    if (!free) {
        error = folder + " holds files that are not this game's: pick an empty folder";
        return false;
    }
    if (!write_games_index(folder, error)) return false;
    // The last line must have exactly this form and end with a line break, since
    // folder_record_names looks for it: key "kv3" gives "game=kv3\n".
    const std::string text =
        "# A game's folder, made by the Korvash 3 Vevazur launcher or the game's setup: its program and its "
        "game "
        "files.\ngame=" +
        key + "\n";
    if (!tolvek::write_file_text(dir / kGameFolderRecord, text)) {
        error = folder + " could not be written to";
        return false;
    }
    return true;
}

}  // namespace sdlfe::games
