/*
 * Fills the setup kit's game record with texts, rules and callbacks, and translates between the
 * kit's types and the game's own setup functions. Identification hands out the kit's keys, and a
 * found source is turned back to the game's keys before the game judges it, so the two mappings
 * must stay inverse. The steps that list copies or add a disc's files begin by asking which files
 * are in use. A flag set while files are identified later decides whether the note about the
 * expansion is given. The table of shared sources is separate state, read when the record is
 * built.
 */
#include "sdlfe/startup/game_folder/kv3_recipe.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "korv3/config/kv3cfg.h"
#include "korv3/oldgame/ask_old_game.h"
#include "korv3/oldgame/media.h"
#include "korv3/oldgame/old_install.h"
#include "korv3/setup/disc_add.h"
#include "korv3/setup/disc_drives.h"
#include "korv3/setup/disc_setup.h"
#include "korv3/setup/install_check.h"
#include "korv3/setup/install_lacks.h"
#include "korv3/source/look_for_game.h"
#include "korv3/source/source_rules.h"
#include "platform/os/utf8_path.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

constexpr const char* kExpansionNote =
    "This is Korvash 3: Varrow's Reach, a game of its own: in the launcher, click VARROW'S REACH, then GAME "
    "FILES, and give it there.";

// Set when a recognised file belongs to the expansion; cleared before a found source is worded.
std::atomic<bool> expansion_seen{false};

// This game's rules with the game keys the kit and the catalog use.
tolvek::SourceRules contract_rules() {
    tolvek::SourceRules rules = korv3::source::source_rules();
    for (tolvek::SourceRule& rule : rules.rules) {
        // Captures the rule's former function by value before the new one takes its place; a
        // lambda that looked up rule.identify when called would end up calling itself.
        rule.identify = [inner = rule.identify](const std::vector<std::uint8_t>& bytes) {
            tolvek::Identity id = inner(bytes);
            // Two keys are renamed, "kv3" to "korv3" and "vr" to "korv3-vr"; other keys pass
            // through as they are. judge_as_ours undoes this, so a key added here needs its way
            // back there.
            if (id.key == "kv3") {
                id.key = "korv3";
            } else if (id.key == "vr") {
                id.key = "korv3-vr";
                expansion_seen.exchange(true);
            }
            return id;
        };
    }
    return rules;
}

// The kit's found source judged by the game, under the game's own keys.
korv3::source::Found judge_as_ours(const tolvek::Found& found) {
    // The key is changed on a copy, so the caller's found source stays under the kit's key.
    tolvek::Found ours = found;
    if (ours.key == "korv3-vr")
        ours.key = "vr";
    else if (ours.key == "korv3")
        ours.key = "kv3";
    return korv3::source::judge_found(ours);
}

// An empty function stays empty: no progress reports, and the step goes on.
korv3::setup::ProgressFn to_ours(const tolvek::sdl::ProgressFunction& progress) {
    if (!progress) return {};
    return [progress](const korv3::setup::Progress& p) {
        return progress(tolvek::sdl::Progress{p.label, p.fraction, p.detail, {}});
    };
}

tolvek::sdl::InstallResult to_install_result(korv3::setup::Result r) {
    tolvek::sdl::InstallResult out;
    out.ok = r.ok;
    out.stopped = r.cancelled;
    out.message = r.message;
    // Notes join the one message, each after a space: "Done." with the notes "A." and "B." becomes
    // "Done. A. B.".
    for (const std::string& note : r.notes) out.message += " " + note;
    out.path = r.folder;
    out.written = std::move(r.written);
    out.recorded = r.recorded;
    return out;
}

// An empty answer means that no files in use were found; list_copies and add_disc_files both rely
// on that meaning.
std::string files_in_use_folder(const RecipePlaces& places) {
    const FilesInUse in_use = files_in_use(places);
    return in_use.found ? in_use.folder : std::string();
}

// Where a fresh install's music goes; empty when the settings folder has it already.
std::string music_target(const std::string& second_folder, const std::string& write_dir) {
    if (!write_dir.empty() && korv3::music_present({platform::u8text(platform::u8path(write_dir) / "music")}))
        return {};
    // A second folder takes precedence over the settings folder: with "D:/big" the music goes to
    // "D:/big/music".
    return platform::u8text(platform::u8path(second_folder.empty() ? write_dir : second_folder) / "music");
}

bool is_folder(const std::string& path) {
    // The error code form keeps an unreadable path from throwing; it counts as no folder.
    std::error_code ec;
    return !path.empty() && fs::is_directory(platform::u8path(path), ec);
}

std::vector<tolvek::sdl::CopyRow> list_copies(const RecipePlaces& places) {
    const std::string in_use = files_in_use_folder(places);
    std::vector<std::string> candidates;
    const auto add = [&](const std::string& c) {
        if (!c.empty()) candidates.push_back(c);
    };
    // The order decides which spelling of a folder is listed, because later repeats are dropped.
    // With "D:/g/install" in use and "D:/g" as games_kv3, the second candidate names the same
    // folder and adds no row.
    add(in_use);
    if (!places.games_kv3.empty()) add(platform::u8text(platform::u8path(places.games_kv3) / "install"));
    add(places.cfg_install);
    if (!places.settings_folder.empty())
        add(platform::u8text(platform::u8path(places.settings_folder) / "install"));
    for (const std::string& g : korv3::guess_old_game_folders(false)) add(g);
    for (const std::string& s : places.candidates) add(s);

    const korv3::MediaNeeds needs = korv3::media_needs(in_use, places.settings_folder);
    std::vector<tolvek::sdl::CopyRow> rows;
    for (const std::string& c : candidates) {
        if (!is_folder(c) || !korv3::game_files_at(c)) continue;
        bool listed = false;
        for (const tolvek::sdl::CopyRow& row : rows) listed = listed || same_folder(row.folder, c);
        if (listed) continue;
        const korv3::setup::Result check = korv3::setup::check_game_folder(c, places.settings_folder, false);
        // A candidate that fails the check is left out without a message, so the rows hold only
        // copies that passed.
        if (!check.ok) continue;
        tolvek::sdl::CopyRow row;
        row.folder = c;
        row.version = check.version == "unknown" ? std::string() : check.version;
        row.in_use = !in_use.empty() && same_folder(in_use, c);
        row.lacks = korv3::install_lacks(c, check.version, needs, places.settings_folder);
        rows.push_back(std::move(row));
    }
    return rows;
}

tolvek::sdl::InstallResult add_disc_files(const RecipePlaces& places, const std::string& source,
                                          const tolvek::sdl::ProgressFunction& progress) {
    const std::string in_use = files_in_use_folder(places);
    if (in_use.empty()) throw std::runtime_error("Korvash 3 is not set up yet: there is nothing to add to.");
    std::string from = source;
    // Without a named source the first drive reported is used, even when there are several;
    // reaching another one takes a named source.
    if (from.empty()) {
        const std::vector<korv3::setup::DiscDrive> drives = korv3::setup::disc_drives();
        if (drives.empty()) throw std::runtime_error("No disc in a drive.");
        from = drives.front().path;
    }
    const korv3::MediaNeeds needs = korv3::media_needs(in_use, places.settings_folder);
    // Having nothing to add is a success. Returning here also means that at least one of the two
    // targets below is set when the disc is read.
    if (!needs.music_missing && !needs.movies_missing) {
        tolvek::sdl::InstallResult nothing;
        nothing.ok = true;
        nothing.message = "The game files in use lack nothing a disc has.";
        return nothing;
    }
    // An empty path stands for a kind of media that is not missing. If only music is lacking and
    // the media folder is "D:/kv", music is "D:/kv/music" and movies is empty.
    const std::string music =
        needs.music_missing ? platform::u8text(platform::u8path(needs.media_folder) / "music") : "";
    const std::string movies =
        needs.movies_missing ? platform::u8text(platform::u8path(needs.media_folder) / "video") : "";
    // Movies go before music here; both are plain strings, so swapped arguments would still
    // compile.
    return to_install_result(korv3::setup::add_from_disc(from, movies, music, to_ours(progress)));
}

}  // namespace

// The table lives as long as the program and is handed out by reference, so a change made through
// it is seen by the next caller. It has to be filled before kv3_recipe runs, which reads it while
// building the record.
std::vector<tolvek::SourceFiles>& shared_sources() {
    static std::vector<tolvek::SourceFiles> table;
    return table;
}

std::vector<tolvek::SourceFiles> read_shared_sources(const std::string& text, std::vector<std::string>* refused) {
    std::vector<tolvek::SourceFiles> rows;
    // Exactly 64 hex digits in lower case pass; a sum written with capitals is refused, not
    // converted.
    const auto hex64 = [](const std::string& v) {
        if (v.size() != 64) return false;
        for (const char c : v)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        return true;
    };
    std::size_t at = 0;
    int number = 0;
    // The end position is included, so text that ends in a newline gives one last empty line,
    // which is skipped. For "a\n" the position goes 0, 2, 3 and the loop ends.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Blank and comment lines count too, so the number given in `refused` matches the line's
        // place in the text.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string kind, sha, rest;
        words >> kind >> sha;
        bool taken = false;
        if (kind == "source" && hex64(sha)) {
            std::getline(words >> std::ws, rest);
            if (!rest.empty()) {
                rows.push_back({sha, rest, {}});
                taken = true;
            }
        } else if (kind == "file" && hex64(sha) && !rows.empty()) {
            // After the kind and the sum, "120 data one.pak" gives the size 120 and the name "data
            // one.pak". A line with no number here, or no name after it, is refused.
            std::uint64_t size = 0;
            if (words >> size) {
                std::getline(words >> std::ws, rest);
                if (!rest.empty()) {
                    rows.back().files.push_back({rest, sha, size});
                    taken = true;
                }
            }
        }
        // With a null `refused` a bad line is dropped silently; reading goes on either way.
        if (!taken && refused) refused->push_back("line " + std::to_string(number) + ": " + line);
    }
    return rows;
}

tolvek::sdl::Game kv3_recipe(const RecipePlaces& places) {
    tolvek::sdl::Game game;
    game.key = "korv3";
    game.title = "Korvash 3";
    game.mark_key = "kv3";
    game.name = "Korvash 3";
    game.program = "Korv3.exe";
    game.rules = contract_rules();
    game.shared_originals = shared_sources();

    // The places are captured by value, because the function may run after `places` is gone. A
    // folder from ask_for_old_game wins over a disc drive; with neither, the result is empty.
    game.find_sources = [install = places.cfg_install, search = places.candidates] {
        std::string folder = korv3::ask_for_old_game(install, search, false, nullptr);
        if (!folder.empty()) return folder;
        const std::vector<korv3::setup::DiscDrive> drives = korv3::setup::disc_drives();
        return drives.empty() ? std::string() : drives.front().path;
    };
    game.describe_found = [](const tolvek::Found& found) {
        expansion_seen.exchange(false);
        return korv3::source::describe_found(judge_as_ours(found));
    };
    // Reads the flag without clearing it, so asking twice gives the same note as long as nothing
    // is described or identified in between.
    game.other_game_note = [](const std::string&) {
        return expansion_seen.load() ? std::string(kExpansionNote) : std::string();
    };
    // Only the settings folder is fixed when the record is built; the source, the folders and the
    // progress function come with each request.
    game.install_step = [write_dir = places.settings_folder](
                            const tolvek::Found& found, const std::string& install, const std::string& second,
                            const tolvek::sdl::ProgressFunction& progress) {
        const korv3::setup::ProgressFn ours = to_ours(progress);
        const std::string music = music_target(second, write_dir);
        return to_install_result(
            korv3::setup::install_from_source(judge_as_ours(found), install, "", music, write_dir, ours));
    };
    game.play_in_place = [](const tolvek::Found& found) {
        // If one of the tests below fails, the answer is an empty path instead of a folder to play
        // from.
        const korv3::source::Found verdict = judge_as_ours(found);
        // Only a folder of the game's own files that this program's setup did not make.
        if (found.kind == tolvek::Found::installed_copy && found.direct && verdict.kind == 1 &&
            verdict.game == korv3::source::kv3 && korv3::lacks_install_record(verdict.path))
            return verdict.path;
        return std::string();
    };
    // Which files are in use is looked up again at each call; only the places themselves are fixed
    // when the record is built.
    game.list_copies = [places](const tolvek::sdl::SetupOptions&) { return list_copies(places); };
    game.add_disc_files = [places](const std::string& source, const tolvek::sdl::SetupOptions&,
                                   const tolvek::sdl::ProgressFunction& progress) {
        return add_disc_files(places, source, progress);
    };
    game.first_run_step = [](const std::string& step, const tolvek::sdl::SetupOptions&,
                             const tolvek::sdl::ProgressFunction&) {
        // The step "movies" has nothing to do but report success. Another name throws, so a
        // mistyped step cannot pass for done.
        if (step != "movies") throw std::runtime_error("There is no first-run step " + step + ".");
        tolvek::sdl::InstallResult r;
        r.ok = true;
        r.message = "The movies play as they are on Windows.";
        return r;
    };
    return game;
}

}  // namespace sdlfe
