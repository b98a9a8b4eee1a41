// The launcher's installs into the games folder as jobs: a catalog game's
// release (DOWNLOAD, UPDATE TO, the queue of UPDATE ALL) and a picked
// download; the finished install taken into the launcher's state; and the
// scripted keyboard moves of unattended runs.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/os/utf8_path.h"
#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/games_folder.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_games/found_copies.h"
#include "sdlfe/launcher_games/game_installs.h"
#include "sdlfe/launcher_games/jobs.h"
#include "sdlfe/launcher_games/uninstall.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/launcher_screens/screens.h"
#include "sdlfe/update/test_doors.h"
#include "upgrades/update/game_check.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

// A negative number would turn into a huge index, so callers check the range before they use this.
std::size_t at(std::int32_t g) {
    return static_cast<std::size_t>(g);
}

// The game and the program path have no place in own::Result. They stay in the Done that
// l.install_done shares, where took_game_install reads the game.
own::Result result_of(const games::Done& done) {
    own::Result r;
    r.ok = done.ok;
    r.cancelled = done.cancelled;
    r.message = done.message;
    return r;
}

// The returned function keeps a reference to the job's report, so it must not outlive it. Both
// users pass it straight into an install that ends within the job. The report's answer goes back
// unchanged, so a cancel reaches the install.
games::InstallProgress step_of(const Work::Report& progress) {
    return [&progress](double fraction, const std::string& text) {
        own::Progress p;
        p.stage = text;
        p.fraction = fraction;
        return progress(p);
    };
}

// Compares what the paths lead to, not their spelling, so two ways of writing one folder match. If
// the comparison fails, for example because a path is missing, the answer is false and
// take_install removes nothing.
bool same_object(const std::string& a, const fs::path& b) {
    std::error_code ec;
    const bool same = fs::equivalent(platform::u8path(a), b, ec);
    return !ec && same;
}

}  // namespace

// The order counts: the earlier folder is remembered, the new one saved, the earlier copy cleared
// away, and only then are the statuses looked up and the screen built, so both show the new state.
void take_install(Launcher& l, const std::string& folder, const std::string& version,
                  const std::string& message) {
    // Read before the lines below overwrite it; the clean-up needs to know which copy was in use
    // until now.
    const std::string earlier = l.korv3_install_known ? l.korv3_install_folder : std::string();
    save_install_setting(l.opts.data_folder, folder);
    l.korv3_install_known = true;
    l.korv3_install_folder = folder;
    l.korv3_install_data = version;
    l.message = message;
    l.message_good = true;
    for (const std::string& base : {l.opts.data_folder, l.game_folder[0]}) {
        if (base.empty() || earlier.empty()) continue;
        const fs::path candidate = platform::u8path(base) / "install";
        // A folder goes only if it is the copy used until now and is not the one just taken. With
        // the earlier copy in "install" under the data folder and the new one elsewhere, the
        // earlier is removed; if both are that same folder, it stays.
        if (!same_object(earlier, candidate) || same_object(folder, candidate)) continue;
        std::error_code ec;
        // Differs from the old game: the install record counts only as a regular file of its own.
        if (fs::symlink_status(candidate / "kv3-install.txt", ec).type() != fs::file_type::regular) continue;
        // A folder that is itself a link is left alone, as its files live somewhere else.
        if (games::is_link_or_junction(platform::u8text(candidate))) {
            std::printf("kv3: launcher: the earlier copy in %s is no longer used: left: it is a link\n",
                        platform::u8text(candidate).c_str());
            continue;
        }
        std::printf("kv3: launcher: the earlier copy in %s is no longer used: removed\n",
                    platform::u8text(candidate).c_str());
        fs::remove_all(candidate, ec);  // best effort; links inside are removed, never followed
    }
    launcher_steps().game_statuses(l);
    l.screen = screen_main;
    launcher_steps().build_screen(l);
    // Cleared before play is called, so one request starts the game once even if play leads back
    // here.
    if (l.go_now) {
        l.go_now = false;
        action_steps().play(l);
    }
}

// Returns without a word when the number is out of range, a job object is still in the slot, or
// the lookup state is not 3. run_queued relies on that: an empty l.work after the call tells it
// that nothing was started.
void install_game_now(Launcher& l, std::int32_t g) {
    if (g < 0 || g >= game_slots() || l.work || l.update_state[at(g)].state != 3) return;
    const std::string title = upper((game_program(l, g).empty() ? "DOWNLOADING " : "UPDATING ") +
                                    std::string(upgrades::update::catalog_game(g).name));
    // The job and the launcher share this object. The job fills it, and after_games_install reads
    // it once the job has ended. A fresh one for each install keeps an earlier result from being
    // read again.
    l.install_done = std::make_shared<games::Done>();
    const std::string& chosen = l.game_folder[at(g)];
    // The folder just answered for this game comes first, then the game's own chosen folder. If
    // the one that applies is empty, the common games folder is used.
    std::string root = g == l.place_game ? l.place_folder : chosen;
    if (root.empty()) root = l.games_folder;
    // took_game_install compares this with the place question to decide whether the answered
    // folder is to be remembered.
    l.installing_game = g;
    // Everything the job needs is copied into it, so it does not read the launcher's state while
    // the window goes on changing it.
    start_job(l, WorkKind::install_game, title,
              [done = l.install_done, g, release = l.update_state[at(g)].release,
               root](const Work::Report& progress) {
                  *done = games::install_release(root, g, release, step_of(progress));
                  return result_of(*done);
              });
}

void confirm_game_install(Launcher& l, std::int32_t g) {
    l.place_game = g;
    // The question starts from the folder the game already has. An empty text stands for the
    // common games folder, and so does a number out of range.
    l.place_folder = g >= 0 && g < kGameSlots ? l.game_folder[at(g)] : std::string();
    l.question_kind = 7;
    l.screen = screen_confirm;
    l.message.clear();
    launcher_steps().build_screen(l);
    // Differs from the old game: the scripted answers exist only in test builds; a player answers himself.
    if (!launcher_test_door("KV3_LAUNCHER_GAME_INSTALL")) return;
    // The folder is handed over before the answer is given, so the answer already finds it in
    // place. Without a scripted folder the one set above stays.
    const char* into = launcher_test_door("KV3_LAUNCHER_INSTALL_TO");
    if (into && *into) launcher_steps().picked(l, 37, into);
    launcher_steps().activate(l, 38);
}

// Needs a picked file and an empty job slot. The install goes into the common games folder,
// whatever folder the game had before, since the game is not known until the file is unpacked.
void install_file_go(Launcher& l) {
    if (l.work || l.file_check_path.empty()) return;
    l.question_kind = 0;
    // Marks an install whose game is not known yet; took_game_install then lets go of the game's
    // own folder.
    l.installing_game = -1;
    l.install_done = std::make_shared<games::Done>();
    // If the file check has left no result, the checksum is an empty text and goes into the record
    // like that.
    start_job(l, WorkKind::install_game, "INSTALLING FROM A FILE",
              [done = l.install_done, folder = l.games_folder, file = l.file_check_path,
               sha = l.file_check ? l.file_check->sha256 : std::string()](const Work::Report& progress) {
                  *done = games::install_file(folder, file, sha, step_of(progress));
                  return result_of(*done);
              });
}

void run_queued(Launcher& l) {
    // Differs from the old game: a call while a job runs keeps the queue whole, never dropping a game.
    if (l.work) return;
    // Tries games until one starts. With 0 and 2 waiting and 0 refused, 2 is started in the same
    // call; the rest of the queue waits for the next call.
    while (!l.install_queue.empty()) {
        const std::int32_t g = l.install_queue.front();
        // Taken out before the attempt, so a game that cannot start is skipped, not tried again
        // without end.
        l.install_queue.erase(l.install_queue.begin());
        action_steps().install_game_now(l, g);
        if (l.work) return;
    }
    // Reached only with an empty queue, so the launcher's own update screen comes after the last
    // queued game. The flag is cleared first, so the screen is opened once.
    if (!l.update_after_queue) return;
    l.update_after_queue = false;
    if (!l.latest_verdict) return;
    l.verdict = l.latest_verdict;
    action_steps().update_notes(l);
    launcher_steps().activate(l, 80);
}

// First settles which folder the game belongs to, then reads the record back from that folder and
// fills the launcher's fields from what is really there, not from what the job reported.
void took_game_install(Launcher& l, const games::Done& done) {
    const std::int32_t c = done.game;
    if (c < 0 || c >= game_slots()) return;
    const std::string key = upgrades::update::catalog_game(c).key;
    const std::string setting = "games_" + key;
    std::string& chosen = l.game_folder[at(c)];
    // The place question was asked for this very game, so its answer becomes the game's saved
    // folder. An empty answer is saved too and means the common games folder.
    if (l.installing_game == c && l.place_game == c) {
        chosen = l.place_folder;
        write_settings_key(l.opts.data_folder, setting, chosen);
    } else if (l.installing_game == -1 && !chosen.empty()) {
        // A picked file was installed into the common games folder. If the old folder were kept,
        // the record would be read from there and the new copy would not be found.
        chosen.clear();
        write_settings_key(l.opts.data_folder, setting, "");
    }
    // The answer is used up. Left standing, it would decide the folder of a later install in
    // install_game_now, too.
    l.place_game = -1;

    upgrades::update::InstallRecord record;
    std::string program;
    const bool here = games::read_game_record(chosen.empty() ? l.games_folder : chosen, c, &record, program);
    l.in_games_folder[at(c)] = here;
    if (here)
        l.game_record[at(c)] = GameRecord{record.game, record.tag, record.file, record.sha256, record.from};

    // A copy beside the launcher keeps its precedence, so the program, kind and version fields are
    // left alone and only the message says why.
    if (beside_program(l, c)) {
        l.message += " This package's own copy beside the launcher is still the one PLAY starts.";
    } else if (here) {
        game_program_slot(l, c) = program;
        l.install_kind[at(c)] = 2;
        LauncherSteps& steps = launcher_steps();
        // Each game has its own follow-up: game 2 also fills the kv1 fields, and game 1 looks up
        // its expansion and sound quality again.
        if (c == 2) {
            l.kv1_known = !program.empty();
            l.kv1_program = program;
            if (!program.empty()) {
                std::printf("kv3: launcher: Korvash 1 at %s\n", program.c_str());
                steps.start_status_lookup(l, c);
            }
            l.program_version[2] = games::read_version_line(program);
        } else if (c == 1) {
            l.program_version[1] = games::read_version_line(program);
            steps.lookup_expansion(l);
            steps.lookup_sound_quality(l);
        } else if (c == 0) {
            l.program_version[0] = games::read_version_line(program);
        } else {
            steps.start_status_lookup(l, c);
        }
    }
    // An offered release that is no newer than the installed record is settled. If both are the
    // same version, compare_tags gives 0 and the state goes from 3 to 4, after which
    // install_game_now refuses it. A newer release stays on offer.
    UpdateState& lookup = l.update_state[at(c)];
    if (lookup.state == 3 && here && upgrades::update::compare_tags(lookup.release.tag, record.tag) <= 0)
        lookup.state = 4;
    std::printf("kv3: launcher: games: %s now %s at %s\n", key.c_str(), record.tag.c_str(), program.c_str());
}

// Each word becomes one key command in turn: "next,press" sends 1 and then 2. An unknown or empty
// word is sent as 0, so a comma at the end adds one more command.
void navigate(Launcher& l, const char* script) {
    if (!script) return;
    const std::string text = script;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string word =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const int move = word == "next"    ? 1
                         : word == "prev"  ? -1
                         : word == "press" ? 2
                         : word == "back"  ? 3
                                           : 0;
        launcher_steps().key_command(l, move);
        // The focus is checked against the buttons after each command, because the command may
        // have left none in focus. Press and back print no focus line.
        if (move != 2 && move != 3 && l.focus >= 0 && l.focus < static_cast<std::int32_t>(l.buttons.size())) {
            const LauncherButton& b = l.buttons[at(l.focus)];
            std::printf("kv3: launcher: focus %s\n", (b.log_name.empty() ? b.label : b.log_name).c_str());
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

// Other modules reach these functions only through the table, so it must be filled before one of
// the steps is called.
void use_game_installs() {
    ActionSteps& a = action_steps();
    a.install_game_now = install_game_now;
    a.ask_install_place = confirm_game_install;
    a.install_file_go = install_file_go;
    a.next_queued_install = run_queued;
    // Without an install to take in there is nothing to do, so an unset result is passed over.
    a.after_games_install = [](Launcher& l) {
        if (l.install_done) took_game_install(l, *l.install_done);
    };
    a.focus_dialog = navigate;
    a.game_folder_for_pick = games::folder_for_game;
    a.check_place_folder = [](Launcher&, const std::string& folder, std::int32_t game, std::string& reason) {
        return games::mark_game_folder(folder, game, reason);
    };
    a.uninstall_job = games::uninstall_job;
    a.use_korv3_copy = take_install;
    a.lookup_linked_games = games::lookup_linked_games;
    a.start_linked_lookup = games::start_linked_lookup;
    a.take_linked_lookup = games::take_linked_lookup;
    a.confirm_found_link = games::confirm_found_link;
    a.program_version_of = games::program_version;
    a.game_program_in = games::find_program_in;
    a.uninstall_plan_of = games::uninstall_plan;
    // A game without files gives an empty list, not a list with one empty path in it.
    a.game_files_to_remove = [](Launcher& l, std::int32_t game) {
        const std::string files = launcher_game_files(l, game);
        return files.empty() ? std::vector<std::string>() : std::vector<std::string>{files};
    };
}

}  // namespace sdlfe
