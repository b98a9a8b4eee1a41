// The copies screen's list: the copies of the old game's files that the
// serving game's own program reports, or that the launcher finds itself in its
// candidate folders. Either way the work runs as the launcher's job, so the
// window goes on drawing (and answers Quit) while a program takes its time.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "korv3/oldgame/media.h"
#include "korv3/oldgame/old_install.h"
#include "korv3/source/look_for_game.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/launcher/folders.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_games/games_ops.h"
#include "sdlfe/launcher_installs/bridge.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/launcher_lookups/lookups.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

// An empty path is never a folder. The error_code form makes an unreadable path count as no folder
// instead of throwing.
bool is_folder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(platform::u8path(path), ec);
}

// Compares what the paths lead to, not their spelling, so a link and its target are the same
// folder. A path that cannot be looked up gives an error and counts as different.
bool same_folder(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool same = fs::equivalent(platform::u8path(a), platform::u8path(b), ec);
    return !ec && same;
}

std::string joined(const std::string& folder, const char* part) {
    return platform::u8text(platform::u8path(folder) / platform::u8path(part));
}

void add_missing(ReportedCopy& copy, const char* what) {
    copy.missing.emplace_back(what);
}

// The served way: the program's copy lines, kept and logged as they come.
void served_copies(const CopySearch& search, LookupAsk& ask, const Work::Report& progress) {
    own::Progress p;
    p.stage = "Asking the game for its copies";
    const bool answered = games::run_setup_of(
        search.program, search.args, kCopiesAskSeconds,
        [&](const tolvek::SetupMessage&) { return progress(p); }, ask.answer,
        [&](const tolvek::SetupMessage& m) {
            // Messages that carry no copy are passed over. A copy is logged before it is moved
            // into the list and kept at once, so those already reported remain even if the program
            // then fails or is stopped.
            ReportedCopy copy;
            if (!reported_copy(m, copy)) return;
            std::printf("%s\n", copy_line(copy).c_str());
            ask.copies.push_back(std::move(copy));
        },
        kLookupCancelGraceMs);
    ask.answered = answered;
    if (!answered || !ask.answer.ok)
        std::printf("kv3: launcher: games: %s: --copies: %s\n", search.expansion ? "vr" : "kv3",
                    ask.answer.summary.c_str());
}

}  // namespace

// Returns false, with copy untouched, for the closing message and for those without a folder. An
// empty version becomes "unknown", so the log line and the list have something to show.
bool reported_copy(const tolvek::SetupMessage& m, ReportedCopy& copy) {
    if (m.done || m.copy.empty()) return false;
    copy.folder = m.copy;
    copy.data = m.data.empty() ? "unknown" : m.data;
    copy.in_use = m.in_use;
    copy.missing = m.missing;
    return true;
}

// A copy in use at /g with version 1.0 and two things missing ends as "copy /g: 1.0, in use,
// missing music and movies".
std::string copy_line(const ReportedCopy& copy) {
    std::string line = "kv3: launcher: copy " + copy.folder + ": " + copy.data;
    if (copy.in_use) line += ", in use";
    if (copy.missing.empty()) return line + ", nothing missing";
    line += ", missing ";
    for (std::size_t k = 0; k < copy.missing.size(); ++k) line += (k ? " and " : "") + copy.missing[k];
    return line;
}

// Gives one of two kinds of search. With program set, the game is asked and the candidates stay
// empty; with program empty, the launcher looks through the candidates itself. find_copies_served
// chooses by that field alone.
CopySearch copy_search(Launcher& l) {
    CopySearch s;
    s.expansion = l.current_game == 1;
    const std::int32_t n = s.expansion ? 1 : 0;
    if (same_install(l, n, std::string())) {
        s.program = game_program(l, n);
        s.args = {"--copies"};
        for (const std::string& a : status_args(l, n)) s.args.push_back(a);
        return s;
    }
    s.in_use = s.expansion ? l.vr_folder : l.korv3_install_known ? l.korv3_install_folder : std::string();
    const std::string& data_folder = l.opts.data_folder;
    const std::string key = upgrades::update::catalog_game(n).key;
    // The folder held in the launcher wins; the saved "games_" key is read only when that is empty
    // and there is a data folder to read from.
    std::string games = l.game_folder[static_cast<std::size_t>(n)];
    if (games.empty() && !data_folder.empty()) games = read_settings_key(data_folder, "games_" + key);
    // Differs from the old game: the folder keeps this system's own separators instead of having each
    // "/" turned into "\", which named no folder outside Windows.
    const std::string games_candidate = games.empty() ? std::string() : joined(games, "install");

    // The copy in use goes first. look_for_copies keeps the first path to a folder, so a later
    // candidate leading to the same place is dropped and not this one.
    if (!s.in_use.empty()) s.candidates.push_back(s.in_use);
    // May be empty, which does no harm: look_for_copies skips whatever is not a folder.
    s.candidates.push_back(games_candidate);
    if (s.expansion) {
        s.data = expansion_data_folder(l);
        if (!l.opts.vr_install_value.empty()) s.candidates.push_back(l.opts.vr_install_value);
        if (!s.data.empty()) s.candidates.push_back(joined(s.data, "install"));
        for (const std::string& f : korv3::guess_old_game_folders(true)) s.candidates.push_back(f);
        s.game = game_folder_of(l.vr_folder, s.data);
    } else {
        s.data = data_folder;
        if (!l.opts.korv3_install.empty()) s.candidates.push_back(l.opts.korv3_install);
        if (!data_folder.empty()) s.candidates.push_back(joined(data_folder, "install"));
        for (const std::string& f : korv3::guess_old_game_folders(false)) s.candidates.push_back(f);
        for (const std::string& f : l.opts.more_folders) s.candidates.push_back(f);
        s.game = korv3_game_folder(l);
    }
    return s;
}

std::vector<ReportedCopy> look_for_copies(const CopySearch& s, const Work::Report& progress) {
    std::vector<ReportedCopy> found;
    const std::string game_music = s.game.empty() ? std::string() : joined(s.game, "music");
    const std::string data_music = s.data.empty() ? std::string() : joined(s.data, "music");
    own::Progress p;
    p.stage = "Looking for copies on this computer";
    for (std::size_t k = 0; k < s.candidates.size(); ++k) {
        const std::string& c = s.candidates[k];
        // The share of candidates already done: the third of eight shows 0.25. It never reaches 1
        // here, and the division is safe because the loop does not run on an empty list.
        p.fraction = static_cast<double>(k) / static_cast<double>(s.candidates.size());
        p.detail = c;
        // A refused report means the job is to stop; the copies found so far are still returned.
        if (!progress(p)) break;
        if (!is_folder(c)) continue;
        bool seen = false;
        for (const ReportedCopy& f : found) seen = seen || same_folder(f.folder, c);
        if (seen) continue;
        if (s.expansion) {
            const korv3::source::Found v = korv3::source::look_for_game(c, {});
            if (v.kind != 1 || v.game != korv3::source::vr) continue;
        } else if (!korv3::game_files_at(c)) {
            continue;
        }
        const own::Result r = kv3setup::check_game_folder(c, s.data, s.expansion);
        // A copy of the main game must pass the whole check. The expansion has already been
        // recognised above, so it stays listed even when the check finds something wrong.
        if (!s.expansion && !r.ok) continue;
        ReportedCopy copy;
        copy.folder = c;
        copy.data = r.version.empty() ? "unknown" : r.version;
        copy.in_use = !s.in_use.empty() && same_folder(s.in_use, c);
        // The folder may be spelled "Music" or "MUSIC", which matters where file names keep their
        // case. The plain name is only the fallback.
        std::string music = find_ignoring_case(c, "music");
        if (music.empty()) music = joined(c, "music");
        if (!korv3::music_present({music, game_music, data_music})) add_missing(copy, "music");
        if (s.expansion) {
            for (const std::string& note : r.lines)
                if (note.size() >= 11 && note.find("soundsH.qbd") != std::string::npos)
                    add_missing(copy, "full-quality sounds");
        } else {
            if (!korv3::movies_present(c, s.game)) add_missing(copy, "movies");
            if (copy.data == "1.0 with 1.2 files" || copy.data == "1.0") add_missing(copy, "1.2 patch");
        }
        std::printf("%s\n", copy_line(copy).c_str());
        found.push_back(std::move(copy));
    }
    return found;
}

void find_copies_served(Launcher& l) {
    l.found_copies.clear();
    // The search is worked out here, before the job starts, and captured by value, so the job does
    // not read the launcher while the window goes on using it.
    const CopySearch search = copy_search(l);
    // Shared between the launcher and the job, so the results stay alive for whichever of the two
    // holds them longer.
    auto ask = std::make_shared<LookupAsk>();
    ask->game = search.expansion ? 1 : 0;
    l.lookup_ask = ask;
    // Differs from the old game: the ask runs as a job instead of holding the window for up to a minute,
    // and closing the launcher stops the program (one "cancel", then a second) instead of waiting.
    start_work(l, WorkKind::copies, "LOOKING FOR COPIES", [search, ask](const Work::Report& progress) {
        if (!search.program.empty())
            served_copies(search, *ask, progress);
        else
            ask->copies = look_for_copies(search, progress);
        // The job counts as ended well even with no copy found or no answer from the program; how
        // the asking went is kept in ask.
        own::Result r;
        r.ok = true;
        r.message = std::to_string(ask->copies.size()) + (ask->copies.size() == 1 ? " copy" : " copies") +
                    " found on this computer";
        return r;
    });
}

}  // namespace sdlfe
