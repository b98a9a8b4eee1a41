/*
 * Settles at start which folder the game's files are read from, and opens the launcher when they
 * are missing, in doubt or to be chosen anew. decide_game_files_at_start leads: it fills the
 * launcher's request, searches, and turns the answer into a start, a find screen or the end of a
 * setup run. choose_install searches again, writes the folder into args and saves a new one to
 * kv3.cfg. Both reach the outside through GameFilesServices, where an empty slot falls back to a
 * helper here or to doing nothing. The outcome travels in args, so the order in which its fields
 * are read and written matters.
 */
#include "sdlfe/startup/game_folder/game_files.h"
#include "korv3/setup/install_check.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "korv3/config/kv3cfg.h"
#include "korv3/oldgame/old_install.h"
#include "korv3/setup/install_check.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "platform/shown_path.h"
#include "tolvek/updater/usage_counts.h"

namespace sdlfe {
namespace {

namespace fs = std::filesystem;

// Prints twice: the first pass only measures, the second fills a buffer with one byte more for the
// closing NUL, which resize then drops. "kv3: %s\n" with "abc" measures 9, uses 10 bytes and
// returns 9 characters. A format with a single %s leaves b unread, and a failed measurement gives
// an empty string.
std::string format_line(const char* format, const std::string& a, const std::string& b = {}) {
    const int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
    if (n < 0) return {};
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), format, a.c_str(), b.c_str());
    s.resize(static_cast<std::size_t>(n));
    return s;
}

void put_out(const GameFilesServices& s, const std::string& line) {
    if (s.out) {
        s.out(line);
    } else {
        // fputs takes the line as it stands, so a percent sign in a folder name is not read as a
        // format. The flush gets the line out before the launcher or a long search begins.
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
}

void put_err(const GameFilesServices& s, const std::string& line) {
    if (s.err) {
        s.err(line);
    } else {
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool is_folder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(platform::u8path(path), ec);
}

}  // namespace

FilesInUseQuery files_in_use_query(const GameFilesArgs& args) {
    FilesInUseQuery q;
    q.settings_folder = args.write_dir;
    q.cfg_install = args.cfg_install;
    // Without a settings folder there is no kv3.cfg to read and no "install" beside it, so
    // candidates and games_kv3 stay empty and only cfg_install is passed on.
    if (!args.write_dir.empty()) {
        q.candidates.push_back(platform::u8text(platform::u8path(args.write_dir) / "install"));
        // The same reading as kv3.cfg's other folder lines, the code-page rule included.
        q.games_kv3 = korv3::read_games_kv3_line(args.write_dir);
    }
    return q;
}

namespace {

std::string default_gone_note(const FilesInUse&, const std::string& cfg_install, const std::string& write_dir) {
    return game_files_gone_note(cfg_install, write_dir);
}

// kv3.cfg's one line editor: the install line first, every other line kept.
bool default_save_install(const std::string& settings_folder, const std::string& install) {
    if (settings_folder.empty() || install.empty()) return false;
    return korv3::cfg_set_install(settings_folder, install);
}

// The kit's own mark, its one line put in place through a temporary file, so
// that the next start's count finds the whole mark or none.
bool default_mark_first_setup(const std::string& settings_folder) {
    return tolvek::sdl::mark_first_setup(settings_folder);
}


// Looser than !is_fixed_run: a run with a mission named is fixed, so it gets no find screen by
// Shift, yet it still counts as interactive here and choose_install may ask the player.
bool interactive_run(const GameFilesArgs& a) {
    return !a.hidden && a.frames == 0 && a.shot_file.empty() && a.campaign_chain.empty() &&
           a.action_chain.empty();
}

void mark_setup(const GameFilesServices& s, const std::string& settings_folder) {
    if (settings_folder.empty()) return;
    const bool marked =
        s.mark_first_setup ? s.mark_first_setup(settings_folder) : default_mark_first_setup(settings_folder);
    // Nothing else depends on the mark, so the start goes on; but without it the
    // next start cannot count this install, and the log says why.
    if (!marked)
        put_out(s,
                format_line("kv3: first setup: %s could not be written\n",
                            (platform::u8path(settings_folder) / tolvek::sdl::kFirstSetupMarkName).string()));
}

// An empty settings folder gives false before the slot is called, so a caller that logs on true
// does not report a save that had nowhere to go.
bool save(const GameFilesServices& s, const std::string& settings_folder, const std::string& install) {
    if (settings_folder.empty()) return false;
    return s.save_install ? s.save_install(settings_folder, install)
                          : default_save_install(settings_folder, install);
}

}  // namespace

// Collects the folders in order of preference, then walks them once. A folder without the game's
// files is passed over silently, one that fails the check is remembered, and the first that passes
// ends the search. The order of the add calls is therefore the order of preference.
FilesInUse files_in_use(const FilesInUseQuery& q) {
    std::vector<std::string> candidates;
    const auto add = [&](const std::string& c) {
        if (!c.empty()) candidates.push_back(c);
    };
    // Differs from the old game: the games folder's "install" keeps this system's separators; every
    // "/" turned into "\" named no folder where "\" is no separator.
    if (!q.games_kv3.empty()) add(platform::u8text(platform::u8path(q.games_kv3) / "install"));
    add(korv3::marked_install_folder("kv3", ""));
    // The sizes noted here and below mark where each source begins and ends. They are taken after
    // empty entries were dropped, so they stay right whichever sources are missing. With a games
    // folder, no marked folder, both settings entries and two guesses, launcher_count is 1,
    // guess_start 3 and guess_end 5.
    const std::size_t launcher_count = candidates.size();
    add(q.cfg_install);
    if (!q.settings_folder.empty()) add(platform::u8text(platform::u8path(q.settings_folder) / "install"));
    const std::size_t guess_start = candidates.size();
    for (const std::string& g : korv3::guess_old_game_folders(false)) add(g);
    const std::size_t guess_end = candidates.size();
    for (const std::string& c : q.candidates) add(c);

    FilesInUse answer;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string& c = candidates[i];
        if (!korv3::game_files_at(c)) continue;
        const korv3::setup::Result check = korv3::setup::check_game_folder(c, q.settings_folder, false);
        if (!check.ok) {
            // Only the first failure is kept, so the note speaks of the most preferred folder. The
            // result is then found == false with a folder set, which callers tell apart from
            // nothing found at all.
            if (answer.folder.empty()) {
                answer.folder = c;
                answer.note = check.message;
            }
            continue;
        }
        // Clears the folder and note an earlier failing candidate may have left.
        answer = FilesInUse{};
        answer.found = true;
        answer.folder = check.folder.empty() ? c : check.folder;
        answer.data_version = check.version;
        answer.note = check.message;
        answer.launcher_copy = i < launcher_count;
        // Guessed folders count as searched. Once a launcher candidate exists, so do the settings'
        // entries after it: with launcher_count 1 and guess_end 5 that is index 1 to 4, with
        // launcher_count 0 only the guesses.
        const bool searched = (i >= guess_start && i < guess_end) ||
                              (launcher_count >= 1 && i >= launcher_count && i < guess_end);
        answer.found_by_search = searched && !korv3::lacks_install_record(answer.folder);
        // Differs from the old game: a copy that merely lies beside the program (an unpacked download,
        // another game's folder) is said and offered on the launcher's find screen instead of being
        // taken and saved to kv3.cfg unasked.
        if (i >= guess_start && i < guess_end && korv3::beside_program_folder(answer.folder))
            answer.offer = answer.beside_program = true;
        return answer;
    }
    return answer;
}

FilesInUse find_files(const GameFilesArgs& args, const GameFilesServices& s) {
    const FilesInUseQuery q = s.read_games_line ? s.read_games_line(args) : files_in_use_query(args);
    return s.files_in_use ? s.files_in_use(q) : files_in_use(q);
}

std::string files_gone_note(const FilesInUse& answer, const GameFilesArgs& args, const GameFilesServices& s) {
    return s.gone_note ? s.gone_note(answer, args.cfg_install, args.write_dir)
                       : default_gone_note(answer, args.cfg_install, args.write_dir);
}

std::string game_files_gone_note(const std::string& install, const std::string& write_dir) {
    if (install.empty()) return {};
    const std::string shown = platform::shown_path(install);
    // Tested before the install record, because a folder that is not there has no record to look
    // at and needs the other wording.
    if (!is_folder(install)) return "Korvash 3's game files are gone from " + shown + ".";
    // A folder the setup put in place answers for itself; only one without the record is checked.
    if (!korv3::lacks_install_record(install)) return {};
    const korv3::setup::Result check = korv3::setup::check_game_folder(install, write_dir, false);
    if (check.ok) return {};
    return "Korvash 3's game files in " + shown + " are no longer complete" +
           (check.message.empty() ? std::string(".") : ": " + check.message);
}

bool same_folder(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    std::error_code ec;
    // Catches two spellings of one folder, such as a link or a relative path. It needs both on
    // disk: if either is missing, differing texts count as different folders.
    const bool same = fs::equivalent(platform::u8path(a), platform::u8path(b), ec);
    return !ec && same;
}

bool shift_held_at_start(const std::function<bool()>& shift_key_down) {
    // When the variable is set the key is not asked at all, so "0" or an empty value means not
    // held even while Shift is down.
    if (const char* held = std::getenv("KV3_SHIFT_HELD")) return std::string_view(held) == "1";
    return shift_key_down ? shift_key_down() : false;
}

bool is_fixed_run(const GameFilesArgs& a) {
    if (!interactive_run(a)) return true;
    if (!a.mission.empty() || a.fly || !a.dialog_file.empty() || !a.movie.empty() || !a.install.empty() ||
        !a.install_from.empty() || !a.patch.empty())
        return true;
    // The old game's switches, each after one blank.
    std::istringstream words(a.old_switches);
    std::string word;
    // Whole words are compared, so "-nofmv" counts anywhere in the text but "-nofmv2" does not.
    while (words >> word)
        if (word == "-nofmv") return true;
    return false;
}

// Goes by answer.folder alone, found or not; the player is asked only when the search names no
// folder and the run is interactive. Returns false only when install ends up empty.
bool choose_install(GameFilesArgs& args, const GameFilesServices& s) {
    const bool interactive = interactive_run(args);
    const FilesInUse answer = find_files(args, s);
    bool is_new = false;
    if (!answer.folder.empty()) {
        args.install = answer.folder;
        // An empty cfg_install is never the same folder, so the first install found on a fresh
        // setup counts as new and is saved below.
        is_new = !same_folder(args.install, args.cfg_install);
        // The game folder's own files are used without touching kv3.cfg, and install_is_new keeps
        // its earlier value. The default search does not set own_files, so only a filled
        // files_in_use slot leads here.
        if (answer.own_files) {
            if (is_new)
                put_out(s, format_line("kv3: the game folder's own files %s, not kv3.cfg's %s\n",
                                       args.install, args.cfg_install));
            return true;
        }
    } else {
        std::string folder;
        if (interactive && s.ask_for_old_game) s.ask_for_old_game(folder, is_new);
        args.install = folder;
    }
    args.install_is_new = is_new;
    if (!args.install.empty()) {
        // A failed save costs only the log line: the run still goes on with the folder, and
        // kv3.cfg keeps what it had.
        if (is_new && save(s, args.write_dir, args.install))
            put_out(s, format_line("kv3: install %s saved to kv3.cfg\n", args.install));
        return true;
    }
    if (!interactive)
        put_err(s,
                "kv3: No Korvash 3 install found (kv3.cfg's install=, the installer's registry values and "
                "folders). Start kv3 with the folder: kv3 \"DIR\" (README.txt).\n");
    else
        put_out(s, "kv3: no install chosen\n");
    return false;
}

FilesDecision decide_game_files_at_start(GameFilesArgs& args, const GameFilesServices& s) {
    LauncherOptions req;
    req.data_folder = args.write_dir;
    req.korv3_install = args.install.empty() ? args.cfg_install : args.install;
    req.kv1_data_default = args.kv1_game;
    req.sounds = !args.nosound;
    // Both sizes must be positive; otherwise the request keeps the width and height
    // LauncherOptions starts with.
    if (args.window_given && args.window_size[0] > 0 && args.window_size[1] > 0) {
        req.window_width = args.window_size[0];
        req.window_height = args.window_size[1];
    }
    req.shot_path = args.launcher_shot;
    req.shot_screen = args.launcher_screen.empty() ? "main" : args.launcher_screen;
    req.game_mode = true;
    req.program_game_folder = s.game_folder_of_program ? s.game_folder_of_program() : std::string();
    req.write_dir_given = args.write_dir_given;
    req.no_import = args.no_import;

    bool open = args.setup || !args.launcher_shot.empty();
    const bool fixed = is_fixed_run(args);
    // Noted now, since it decides further down whether this was a first setup.
    const bool cfg_named_none = args.cfg_install.empty();

    // --choose-files opens the find screen even in a fixed run, while Shift counts only in a run
    // that is not fixed. Setup mode and --no-launcher skip both this branch and the search below.
    if (!args.no_launcher && !args.setup &&
        (args.choose_files || (!fixed && shift_held_at_start(s.shift_key_down)))) {
        put_out(s, format_line("kv3: %s: the find screen, to choose the game files\n",
                               args.choose_files ? "the setup menu's CHANGE (--choose-files)"
                                                 : "Shift held at the start"));
        req.choose_files = true;
        open = true;
    } else if (!fixed && !args.no_launcher && !args.setup) {
        const FilesInUseQuery q = s.read_games_line ? s.read_games_line(args) : files_in_use_query(args);
        const FilesInUse answer = s.files_in_use ? s.files_in_use(q) : files_in_use(q);
        const std::string note = files_gone_note(answer, args, s);
        // A gone install stops the start only if the search has nothing else to offer. If kv3.cfg
        // names a vanished folder and a different one passes the check, the branches below go on
        // with that one.
        if (!note.empty() && (!answer.found || same_folder(answer.folder, args.cfg_install))) {
            put_out(s, format_line("kv3: %s The find screen.\n", note));
            req.files_problem = note;
            req.no_install = true;
            open = true;
        } else if (answer.found && answer.offer) {
            if (answer.beside_program)
                put_out(s, format_line("kv3: found the game at %s (beside the program)\n", answer.folder));
            put_out(s, format_line("kv3: found %s: the find screen offers to copy it in\n", answer.folder));
            req.look_at_start = answer.folder;
            open = true;
        } else if (!answer.found && !answer.folder.empty()) {
            // The game's files are there but fail the check: the find screen says why, rather than a
            // start that cannot play them.
            const std::string problem = answer.note.empty()
                                            ? "Korvash 3's game files in " + platform::shown_path(answer.folder) +
                                                  " cannot be played."
                                            : answer.note;
            put_out(s, format_line("kv3: %s The find screen.\n", problem));
            req.files_problem = problem;
            req.no_install = true;
            open = true;
        } else if (!answer.folder.empty()) {
            // Searches a second time, now to fill args and save. The mark after it is written only
            // when kv3.cfg named no install before this start.
            choose_install(args, s);
            if (cfg_named_none && !args.install.empty()) mark_setup(s, args.write_dir);
        } else {
            put_out(s, "kv3: no install found: the find screen\n");
            req.no_install = true;
            open = true;
        }
    }

    if (!open) return FilesDecision::prepare_game;

    if (!s.launcher) {
        // No launcher in this build: the choice is made without the find
        // screen, which leaves the player the start with the folder named.
        if (args.setup) {
            put_out(s, "kv3: --setup: cancelled\n");
            return FilesDecision::setup_cancelled;
        }
        // An install already in args is kept; the search runs only to fill an empty one.
        if (args.install.empty()) choose_install(args, s);
        return FilesDecision::prepare_game;
    }

    const LauncherOutcome outcome = s.launcher(req);
    if (args.setup) {
        // Only result 1 together with a folder counts as chosen; anything else ends the setup as
        // cancelled and leaves args.install alone.
        if (outcome.result == 1 && !outcome.install_folder.empty()) {
            args.install = outcome.install_folder;
            save(s, args.write_dir, args.install);
            put_out(s, format_line("kv3: --setup: %s\n", args.install));
            return FilesDecision::setup_done;
        }
        put_out(s, "kv3: --setup: cancelled\n");
        return FilesDecision::setup_cancelled;
    }
    // Looked at before the result, so that a failed picture is not reported as a closed launcher.
    if (outcome.shot_failed) return FilesDecision::shot_failed;
    if (outcome.result != 1) return FilesDecision::launcher_closed;
    args.install = outcome.install_folder;
    args.launcher_window = outcome.window;
    args.install_is_new = true;
    // A choice made through the find screen on request (--choose-files or Shift) is not marked as
    // a first setup, even if kv3.cfg named no install.
    if (!outcome.install_folder.empty() && cfg_named_none && !req.choose_files) mark_setup(s, args.write_dir);
    return FilesDecision::prepare_game;
}

void report_old_installs_at_start(GameFilesArgs& args, const GameFilesServices& s) {
    if (args.write_dir.empty() || args.hidden || !s.old_installs) return;
    const OldInstallsReport report = s.old_installs(args.write_dir);
    // A refusal gives one line with the reason; the report's lines and note are then left out.
    if (report.refused) {
        put_out(s, format_line("kv3: old installs: the known-files table refused (%s): none looked for\n",
                               report.reason));
        return;
    }
    for (const std::string& line : report.lines) put_out(s, format_line("kv3: %s\n", line));
    if (!report.note.empty()) {
        // Notes share one string, so a blank parts this one from what earlier steps put there.
        if (!args.start_notes.empty()) args.start_notes += ' ';
        args.start_notes += report.note;
    }
}

}  // namespace sdlfe
