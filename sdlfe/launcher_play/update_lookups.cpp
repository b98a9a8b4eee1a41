/*
 * Asks for newer releases of the catalog games and of the launcher itself, each on its own thread,
 * and turns the answers into a message, an offer and the notes lines. A start function makes a
 * record, and a worker fills it and raises done last, so the record must outlive its worker. While
 * either record still hangs on the Launcher, update_summary holds back; once both are gone it
 * picks one message and may open the offer. use_launcher_play puts these functions into the step
 * tables.
 */
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/game_release.h"
#include "sdlfe/launcher/launcher.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/launcher_play/play.h"
#include "sdlfe/launcher_screens/screens.h"
#include "sdlfe/update/release_homes.h"
#include "sdlfe/update/test_doors.h"
#include "tolvek/updater/release_texts.h"
#include "upgrades/update/game_check.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

// What the games lookup's thread is given: its record, and per catalog game
// the installed version and whether to ask. Owned and freed by the thread.
struct GamesAsk {
    // Borrowed from the Launcher, unlike the job itself: the worker writes through it and never
    // frees it.
    GamesLookup* lookup = nullptr;
    std::array<std::string, kGameSlots> installed;
    std::array<bool, kGameSlots> ask{};
};

// Takes ownership of the job at once, so it is freed on every way out. The loop stops at the
// smaller of the slot count and the catalog's size, and a game not asked keeps the default answer
// in its slot.
void games_lookup_worker(GamesAsk* raw) {
    const std::unique_ptr<GamesAsk> job(raw);
    for (std::int32_t g = 0;
         g < kGameSlots && static_cast<std::uint32_t>(g) < upgrades::update::run_game_count(); ++g) {
        const std::size_t i = static_cast<std::size_t>(g);
        if (!job->ask[i]) continue;
        upgrades::update::GameCheck check = games::ask_games_api(g, job->installed[i]);
        UpdateState& slot = job->lookup->answers[i];
        slot.state = static_cast<std::int32_t>(check.kind);
        slot.release = std::move(check.release);
        slot.number = check.platform;
        slot.text = std::move(check.text);
    }
    // Must stay the last write. The answers are plain fields, and this atomic store is what lets a
    // thread that has seen done set read them without a race.
    job->lookup->done.store(true);
}

// Follows the same rule as the games worker: the fields are filled first and done is raised last.
void update_lookup_worker(UpdateLookup* lookup) {
    upgrades::update::Verdict verdict = check_own_update(kLauncherVersion);
    lookup->state = static_cast<std::int32_t>(verdict.kind);
    lookup->answer.release = std::move(verdict.release);
    lookup->answer.text = std::move(verdict.text);
    lookup->done.store(true);
}

// A catalog game marked removed is asked only when its program is known.
bool asked(const Launcher& l, std::int32_t g) {
    return upgrades::update::run_game(g).state != upgrades::update::GameState::removed ||
           !game_program(l, g).empty();
}

// Joins names with commas, for example "Korvash 3 1.12.0, Varrow's Reach 1.3.0" with versions,
// where the second tag is vr-v1.3.0. An empty list gives an empty string, which update_summary
// uses to tell that there is nothing to say.
std::string titles(const std::vector<std::int32_t>& games, bool with_version, const Launcher& l) {
    std::string out;
    for (const std::int32_t g : games) {
        if (!out.empty()) out += ", ";
        out += upgrades::update::run_game(g).name;
        if (with_version)
            out += " " + upgrades::update::tag_version_text(
                             l.update_state[static_cast<std::size_t>(g)].release.tag);
    }
    return out;
}

}  // namespace

void start_games_lookup(Launcher& l) {
    LauncherSteps& steps = launcher_steps();
    // Dropped before the new record is made; a plain assignment would build the new one while the
    // old was still alive.
    l.games_lookup.reset();
    l.games_lookup = std::make_unique<GamesLookup>();
    auto job = std::make_unique<GamesAsk>();
    job->lookup = l.games_lookup.get();
    for (std::int32_t g = 0; g < game_slots(); ++g) {
        const std::size_t i = static_cast<std::size_t>(g);
        // Versions and programs are read here, on the caller's thread, so that the worker never
        // needs the Launcher.
        job->installed[i] = steps.installed_version(l, g);
        job->ask[i] = asked(l, g);
    }
    try {
        l.games_lookup->thread = std::thread(games_lookup_worker, job.get());
        // Released only after the thread exists. If its constructor throws, job still owns the
        // memory and frees it.
        job.release();  // the thread frees it
    } catch (const std::system_error& e) {
        // Differs from the old game: a thread that cannot be made ends the lookup with nothing asked, where
        // the error would have ended the program.
        std::printf("kv3: launcher: games: no thread for the lookup (%s)\n", e.what());
        // Raised by hand, as no worker will do it; anything waiting on done would otherwise wait
        // for ever.
        l.games_lookup->done.store(true);
    }
}

void start_update_lookup(Launcher& l) {
    if (!l.opts.shot_path.empty()) {
        if (!launcher_test_door("KV3_UPDATE_API")) {
            std::printf("kv3: launcher: update check at the start: not asked in a check run\n");
            return;
        }
        // A check run with the door set asks right here and blocks until the verdict is in, so no
        // record is made and no thread outlives the call.
        take_update_verdict(l, check_own_update(kLauncherVersion));
        return;
    }
    l.update_lookup.reset();
    l.update_lookup = std::make_unique<UpdateLookup>();
    try {
        l.update_lookup->thread = std::thread(update_lookup_worker, l.update_lookup.get());
    } catch (const std::system_error& e) {
        // Differs from the old game: as with the games lookup, the check ends failed instead of the program.
        l.update_lookup->answer.text = std::string("no thread for the update check (") + e.what() + ")";
        l.update_lookup->done.store(true);
    }
}

// Kind and text are kept for every verdict, as update_summary needs the kind to name the launcher
// as not reached. Only a newer one replaces latest_verdict; the others leave it as it was.
void take_update_verdict(Launcher& l, const upgrades::update::Verdict& verdict) {
    l.launcher_verdict_kind = static_cast<std::int32_t>(verdict.kind);
    l.launcher_verdict_text = verdict.text;
    std::printf("kv3: launcher: update%s: %s\n", l.update_checking ? "" : " check at the start",
                verdict.text.c_str());
    if (verdict.kind != upgrades::update::Verdict::Kind::newer) return;
    l.latest_verdict = std::make_shared<upgrades::update::Verdict>(verdict);
    std::printf("kv3: launcher: header UPDATE AVAILABLE %s\n",
                upgrades::update::strip_v(verdict.release.tag).c_str());
}

void update_summary(Launcher& l) {
    // Safe to call after each lookup is taken in: it does nothing until both records are gone, and
    // clearing the flag next makes the summary appear once per check.
    if (!l.update_checking || l.games_lookup || l.update_lookup) return;
    l.update_checking = false;
    const std::string ready = titles(games_ready_to_update(l), true, l);
    std::vector<std::int32_t> unreached;
    for (std::int32_t g = 0; g < game_slots(); ++g) {
        // Skips games that sit beside the program and those not installed (kind 0), so a failed
        // check on them never reaches the message.
        if (!beside_program(l, g) && l.install_kind[static_cast<std::size_t>(g)] != 0 &&
            release_state(l, g) == 1)
            unreached.push_back(g);
    }
    std::string unreachable = titles(unreached, false, l);
    if (l.launcher_verdict_kind == static_cast<std::int32_t>(upgrades::update::Verdict::Kind::check_failed))
        unreachable = unreachable.empty() ? "the launcher" : "the launcher, " + unreachable;
    // The first match wins: games ready, then the launcher's offer, then what couldn't be reached,
    // then all up to date. With an offer the message is emptied and the offer itself does the
    // telling, so a failed game check goes unmentioned.
    if (!ready.empty()) {
        l.message = "Ready to update: " + ready + ".";
        l.message_good = true;
    } else if (l.latest_verdict) {
        l.message.clear();
    } else if (!unreachable.empty()) {
        l.message = "Couldn't check " + unreachable + ". Check your connection and try again.";
        l.message_good = false;
    } else {
        l.message = "Everything is up to date.";
        l.message_good = true;
    }
    std::printf("kv3: launcher: updates: %s\n", l.message.c_str());
    // The offer and the rebuild wait for the main screen with no work going on; elsewhere only the
    // message changes.
    if (l.screen == screen_main && !l.work) {
        l.update_offer_open = l.latest_verdict != nullptr;
        launcher_steps().build_screen(l);
        // The offer is open and the screen built before a door activates anything, and if both
        // doors are set only the first acts.
        if (l.update_offer_open && launcher_test_door("KV3_LAUNCHER_UPDATE_GO"))
            launcher_steps().activate(l, 78);
        else if (l.update_offer_open && launcher_test_door("KV3_LAUNCHER_UPDATE_ALL"))
            launcher_steps().activate(l, 79);
    }
}

void update_notes(Launcher& l) {
    l.update_lines.clear();
    const std::string notes = l.verdict ? l.verdict->release.notes : std::string();
    for (const std::string& line : tolvek::release_notes_lines(notes)) {
        l.update_lines.push_back(line);
        std::vector<std::string> wrapped;
        l.title_text.wrap(wrapped, line, 13, 500);
        for (const std::string& w : wrapped) std::printf("kv3: launcher: update notes: %s\n", w.c_str());
    }
    if (l.update_lines.empty()) l.update_lines.push_back("(No notes with this release.)");
}

// Must run before these steps are used, and again after a reset of the steps, as the tests do for
// each case.
void use_launcher_play() {
    LauncherSteps& steps = launcher_steps();
    steps.watch_game = watch_game;
    steps.program_version = [](const std::string& program) { return games::read_version_line(program); };
    steps.start_games_lookup = start_games_lookup;
    steps.start_update_lookup = start_update_lookup;
    steps.take_update_verdict = take_update_verdict;
    steps.update_summary = update_summary;
    // The launcher's actions reach PLAY, the movies' conversion and the update
    // notes through their steps.
    ActionSteps& actions = action_steps();
    actions.play = play;
    actions.play_expansion = play_expansion;
    actions.start_game = start_game;
    actions.convert_movies = convert_movies;
    actions.movies_to_convert = movies_needed;
    actions.update_notes = update_notes;
}

}  // namespace sdlfe
