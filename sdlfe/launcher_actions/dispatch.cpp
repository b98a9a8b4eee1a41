// The one place that turns a button's action id, the screen and the launcher's
// state into an effect: a screen, a sentence, a picker request, a kv3.cfg
// line or a job.

#include <SDL3/SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/utf8_path.h"
#include "sdlfe/launcher/folders.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_installs/installs.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/update/test_doors.h"
#include "tolvek/download/setup_catalog.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

// These tables live as long as the program. SDL reads a dialog's filters until its callback has
// run, which can be long after the call that opened it, so a table on the stack would be gone by
// then. A pattern is a list of extensions without dots, parted by semicolons, or a lone * for
// everything.
const SDL_DialogFileFilter kPatch[] = {
    {"The 1.2 patch (.zip, .exe)", "zip;exe"},
    {"All files", "*"},
};
const SDL_DialogFileFilter kCopy[] = {
    {"All files", "*"},
    {"Downloads (.zip .7z .rar)", "zip;7z;rar;tar;gz;tgz;xz"},
    {"Disc and disk images (.iso .cue .adf)", "iso;cue;bin;img;adf;ima;dsk"},
    {"Programs (.exe)", "exe"},
};
const SDL_DialogFileFilter kDisc[] = {
    {"All files", "*"},
    {"Downloads (.zip .7z .rar)", "zip;7z;rar;tar;gz;tgz;xz"},
    {"Disc images (.cue .iso)", "cue;iso;bin;img"},
};
// The label names three kinds but the pattern admits every file, so the picker filters nothing out
// here and what comes back may be of another kind.
const SDL_DialogFileFilter kDownload[] = {
    {"A game's download (.zip, .dmg, .AppImage)", "*"},
};

// N is deduced from the array, so the count follows the table when a row is added: kCopy gives 4,
// kPatch 2. A plain pointer would not compile here, which keeps a wrong count from slipping in.
template <std::size_t N>
FilterTable table(const SDL_DialogFileFilter (&filters)[N]) {
    return FilterTable{filters, static_cast<std::int32_t>(N)};
}

void ask(Launcher& l, std::int32_t purpose, FilterTable t) {
    ask_file(l, purpose, t.filters, t.count);
}

void refresh(Launcher& l) {
    launcher_steps().build_screen(l);
}

// Sets the message line and nothing else. The screen on view is not rebuilt, so a caller follows
// with refresh, or with a picker as ask_download does.
void show(Launcher& l, std::string text, bool good) {
    l.message = std::move(text);
    l.message_good = good;
}

// Differs from the old game: the scripted drivers exist only in test builds; a player's build never reads them.
bool go_driver() {
    return launcher_test_door("KV3_LAUNCHER_GO") != nullptr;
}

// A bare cast without a range check: -1 would turn into a huge index. That is why unlink_game,
// uninstall_go and change_files test g against kGameSlots before they come here.
std::size_t at(std::int32_t g) {
    return static_cast<std::size_t>(g);
}

bool serves_setup(const Launcher& l) {
    return same_install(l, l.current_game, std::string());
}

std::string game_data_folder(Launcher& l) {
    return l.current_game == 1 ? expansion_data_folder(l) : l.opts.data_folder;
}

std::string usual_folder(const Launcher& l) {
    return l.current_game == 1 ? expansion_usual_folder() : usual_data_folder("Korvash 3");
}

// The current game's copy is known: the expansion's in use, or Korvash 3's install.
bool copy_known(const Launcher& l) {
    return l.current_game == 1 ? !l.vr_folder.empty() : l.korv3_install_known;
}

// Goes on with the known copy: the expansion settled, Korvash 3 played.
void go_on_with_copy(Launcher& l) {
    ActionSteps& a = action_steps();
    if (l.current_game == 1)
        a.settle_expansion_copy(l, l.vr_folder, a.expansion_quality_words(l));
    else
        a.play(l);
}

// DOWNLOAD and UPDATE TO of a game card: no click, nothing during a job or
// without a release to install.
void download_game(Launcher& l, std::int32_t g) {
    if (l.work || l.update_state[at(g)].state != 3) return;
    // A game whose program is known is installed straight away; one without a program has its
    // place asked for first. Button 38 in general is the other way to install_game_now, for the
    // game held in place_game.
    if (!game_program(l, g).empty())
        action_steps().install_game_now(l, g);
    else
        action_steps().ask_install_place(l, g);
}

// notes_pending says that a game start is waiting behind the notes. Without it, closing the notes
// leads to the main screen. With it, the flag is dropped before the start, so a later visit to the
// notes does not start a game a second time. notes_for_vr chooses start_game for the expansion
// over play for Korvash 3.
void go_on_after_notes(Launcher& l) {
    l.message.clear();
    if (!l.notes_pending) {
        l.screen = screen_main;
        refresh(l);
    } else if (l.notes_for_vr) {
        l.notes_pending = false;
        l.notes_for_vr = false;
        launcher_steps().game_statuses(l);
        l.screen = screen_main;
        refresh(l);
        action_steps().start_game(l, true);
    } else {
        l.notes_pending = false;
        action_steps().play(l);
    }
}

void pick_copy(Launcher& l) {
    // A negative kit_game means no catalog game is being set up, so the words for Korvash 3's own
    // files are used. Otherwise the game's words go in: with pick_words "a disc image" the line
    // reads "Pick the copy to use: a disc image."
    show(l,
         "Pick the copy to use: " +
             (l.kit_game < 0 ? std::string("a disc image, a download, or Korv3.exe")
                             : l.kit_answer.pick_words) +
             ".",
         true);
    l.screen = screen_find;
    refresh(l);
    ask(l, 11, copy_filters());
}

// Leaves the screen on view for the one it belongs under. On the confirm screen question_kind
// decides, so a new kind of question needs a case of its own here, or BACK takes it to the find
// screen.
void back(Launcher& l) {
    switch (l.screen) {
        case screen_notes:
            go_on_after_notes(l);
            return;
        case screen_confirm:
            switch (l.question_kind) {
                case 2:
                    l.screen = screen_data;
                    break;
                case 3:
                    // Backing out of the question about removing the old copy counts as keeping
                    // it: 45 says where the copy stays and goes to the main screen, so nothing is
                    // left to refresh here.
                    activate(l, 45);
                    return;
                case 4:
                    l.screen = screen_main;
                    break;
                case 6:
                    l.question_kind = 0;
                    l.screen = screen_main;
                    l.message.clear();
                    break;
                case 7:
                    // With place_game at -1, button 38 returns at its range check, so a place
                    // question that was backed out of cannot start an install later.
                    l.place_game = -1;
                    l.screen = screen_main;
                    break;
                case 8:
                    // The same choice finish_disc makes for its next screen before it puts this
                    // question up, so BACK lands where the player would have been without the
                    // question.
                    l.screen = l.music_state == screen_find ? screen_find : screen_notes;
                    break;
                case kLinkQuestion:
                    // Kind, pick and program are dropped together, so nothing of the declined link
                    // stays behind in the state.
                    l.question_kind = 0;
                    l.link_pick.clear();
                    l.link_program.clear();
                    l.screen = screen_game;
                    break;
                default:
                    l.screen = screen_find;
                    break;
            }
            refresh(l);
            return;
        case screen_find:
            // The find screen has no screen above it. BACK therefore ends the launcher, unless
            // choose_files is set and the current game's copy is already known: then that copy is
            // settled or played.
            if (l.opts.choose_files && copy_known(l))
                go_on_with_copy(l);
            else
                l.quit = true;  // BACK closes the launcher
            return;
        case screen_data:
        case screen_copies:
            l.screen = screen_find;
            l.message.clear();
            refresh(l);
            return;
        default:
            l.screen = screen_main;
            l.game_files_shown = false;
            l.press_expansion_again = false;
            l.message.clear();
            refresh(l);
            return;
    }
}

void ask_download(Launcher& l) {
    show(l, "Pick a game's download: a .zip on Windows, a .dmg on the Mac, an .AppImage on Linux.", true);
    ask(l, 130, download_filters());
}

// Forgets a linked program without touching its files. For a game with key abc linked to /g/abc,
// link_abc becomes empty and unlinked_abc becomes /g/abc. Both lines are written before the lookup
// runs, so a lookup that reads the settings meets the new state. An invalid game or one without a
// link is left alone.
void unlink_game(Launcher& l) {
    const std::int32_t g = l.game;
    if (g < 0 || g >= kGameSlots || l.linked_program[at(g)].empty()) return;
    const std::string key = upgrades::update::catalog_game(g).key;
    const std::string old = l.linked_program[at(g)];
    write_settings_key(l.opts.data_folder, "link_" + key, "");
    write_settings_key(l.opts.data_folder, "unlinked_" + key, old);
    std::printf("kv3: launcher: games: %s: unlinked %s\n", key.c_str(), old.c_str());
    action_steps().lookup_linked_games(l, g, true);
    show(l, "Unlinked. Nothing was deleted.", true);
    refresh(l);
}

// Starts the uninstall the player has confirmed on the game page. A linked copy needs both its
// link and an uninstaller of a kind other than 0; any other copy has to be in the games folder.
// When the condition does not hold, or a job is running, nothing happens and no message is set.
void uninstall_go(Launcher& l, bool remove_files) {
    ActionSteps& a = action_steps();
    const std::int32_t g = l.game;
    if (g < 0 || g >= kGameSlots || l.work) return;
    if (l.uninstall_unlinks) {
        if (l.linked_program[at(g)].empty() || l.game_uninstaller[at(g)].kind == 0) return;
        // A check run touches no copy it did not install unless it was given a trash folder.
        if (!l.opts.shot_path.empty() && !std::getenv("KV3_LAUNCHER_TRASH")) return;
    } else if (!l.in_games_folder[at(g)]) {
        return;
    }
    const std::string folder = l.game_folder[at(g)].empty() ? l.games_folder : l.game_folder[at(g)];
    std::vector<std::string> files = remove_files ? a.game_files_to_remove(l, g) : std::vector<std::string>();
    // Has to be read before files is moved into the job below, which leaves the vector without
    // dependable contents. finish_uninstall uses the flag after a successful end to clear the
    // install settings of games 0 and 1.
    l.uninstall_clears_install = !files.empty();
    const std::string name = upgrades::update::catalog_game(g).name;
    const std::string link = l.uninstall_unlinks ? l.linked_program[at(g)] : std::string();
    const GameUninstaller uninstaller = l.game_uninstaller[at(g)];
    // The job holds copies of the folder, link and uninstaller rather than a reference to l,
    // because it runs on its own thread while the launcher's state goes on changing.
    start_work(l, WorkKind::uninstall, uninstall_title(name),
               [job = a.uninstall_job, folder, g, files = std::move(files), name, link,
                uninstaller](const Work::Report& progress) {
                   return job(folder, g, files, name, link, uninstaller, progress);
               });
}

// While the game page is on view, activate sends ids here once its game ranges have been tried,
// and general is not reached. An id without a case does nothing, and one that general also knows,
// such as 12, needs its own case here.
void game_page(Launcher& l, std::int32_t id) {
    switch (id) {
        case 12:
            // BACK works in two steps: the first closes the uninstall question and stays on the
            // page, the next leaves for the main screen.
            if (l.uninstall_asked) {
                l.uninstall_asked = false;
            } else {
                l.screen = screen_main;
                l.press_expansion_again = false;
                l.message.clear();
            }
            refresh(l);
            return;
        case 130:
            ask_download(l);
            return;
        case 180:
            ask_file(l, 180, nullptr, 0);
            return;
        case 181:
            unlink_game(l);
            return;
        case 182:
        case 185:
            l.uninstall_asked = true;
            // 185 asks about a linked copy, 182 about one that is not treated as linked. The
            // answer stays in the state because uninstall_go reads it when 186 or 187 confirms,
            // and finish_uninstall reads it again once the job has ended.
            l.uninstall_unlinks = id == 185;
            l.message.clear();
            refresh(l);
            return;
        case 183:
            change_files(l, l.game);
            return;
        case 186:
        case 187:
            // 186 passes false, which leaves the list of game files empty; 187 has that list drawn
            // up and handed to the job.
            uninstall_go(l, id == 187);
            return;
        case 188:
            l.uninstall_asked = false;
            refresh(l);
            return;
        default:
            return;
    }
}

// Starts the copying that the found plate offered, by one of three ways: a catalog game goes to
// kit_install, a game for which serves_setup holds is set up through served_work with command
// arguments, and the rest runs install_job in a job started here.
void install_found(Launcher& l) {
    ActionSteps& a = action_steps();
    if (l.kit_game >= 0) {
        a.kit_install(l);
        return;
    }
    std::string reason;
    // An empty kit_target_folder means no place was chosen, so there is none to check. A chosen
    // one is tested before any job starts, and a refusal leaves the player on the same screen with
    // the reason.
    if (!l.kit_target_folder.empty() &&
        !a.check_place_folder(l, l.kit_target_folder, l.current_game, reason)) {
        show(l, "Nothing was copied: " + reason + ".", false);
        std::printf("kv3: launcher: %s\n", l.message.c_str());
        refresh(l);
        return;
    }
    const std::string title = l.current_game == 1 ? "INSTALLING VARROW'S REACH" : "INSTALLING KORVASH 3";
    if (serves_setup(l)) {
        std::vector<std::string> args = {"--install", l.install_source};
        if (!l.kit_target_folder.empty()) {
            args.push_back("--folder");
            args.push_back(l.kit_target_folder);
        }
        a.served_work(l, static_cast<std::int32_t>(WorkKind::install), title, args, -1);
        return;
    }
    const std::string data = game_data_folder(l);
    // The music goes beside the chosen place, or into the data folder when none was chosen: with
    // data /d and no target it is /d/music, with target /t it is /t/music.
    const std::string music = platform::u8text(
        platform::u8path(l.kit_target_folder.empty() ? data : l.kit_target_folder) / "music");
    // look_result is a shared pointer, so the copy in the job keeps the found files' record alive
    // even if the launcher puts another result in its place meanwhile.
    start_work(l, WorkKind::install, title,
               [job = a.install_job, found = l.look_result, folder = a.install_target_folder(l), music,
                data](const Work::Report& progress) { return job(found, folder, music, data, progress); });
}

void download_update(Launcher& l) {
    if (!l.verdict) return;
    // A fresh string shared by the job and the launcher. The job gets it as the place for the
    // program to restart, and finish_update reads it once the job's thread has been joined, so the
    // two do not touch it at the same time.
    l.restart_program = std::make_shared<std::string>();
    std::string error;
    const std::string folder = update_download_folder(error);
    if (folder.empty()) {
        // Differs from the old game: the update's download folder is this user's own and never a link;
        // when it cannot be had the update is not downloaded into a folder someone else may own.
        show(l, error, false);
        std::printf("kv3: launcher: update: %s\n", error.c_str());
        refresh(l);
        return;
    }
    start_work(
        l, WorkKind::update, "DOWNLOADING THE UPDATE",
        [job = action_steps().update_job, release = l.verdict->release, folder, restart = l.restart_program](
            const Work::Report& progress) { return job(release, folder, restart, progress); });
}

// Zero means Vulkan was found; any other value is kept in vulkan_check and leads to the problem
// screen again, so the button can be pressed as often as needed.
void check_vulkan(Launcher& l) {
    l.vulkan_check = action_steps().vulkan_check_mode();
    std::printf("kv3: launcher: Vulkan checked again: %s\n", l.vulkan_check != 0 ? "still missing" : "found");
    if (l.vulkan_check != 0) {
        show_vulkan_problem(l);
        return;
    }
    show(l, "Vulkan found: Korvash 3 can start.", true);
    l.screen = screen_main;
    refresh(l);
}

// Handles the ids that belong to no game range, no found copy and not to the game page. Conditions
// are tested again in the cases, since a button may be pressed after the state it was drawn for
// has changed; an id without a case is ignored.
void general(Launcher& l, std::int32_t id) {
    ActionSteps& a = action_steps();
    LauncherSteps& s = launcher_steps();
    const std::int32_t n = game_slots();
    switch (id) {
        case 1:
            l.current_game = 0;
            if (!l.korv3_install_known) {
                l.game_files_shown = false;
                l.screen = screen_find;
                l.message.clear();
                refresh(l);
            } else if (l.korv3_install_offer) {
                // With go set, show_found_plate presses button 30 itself instead of waiting for
                // the player. Without the test door the flag is left as it was.
                if (go_driver()) l.go = l.go_now = true;
                l.game_files_shown = false;
                l.message.clear();
                s.look_at(l, l.korv3_install_folder);
            } else {
                a.play(l);
            }
            return;
        case 2:
            if (game_program(l, 1).empty()) return;
            if (!l.vr_folder.empty()) {
                a.play_expansion(l);
                return;
            }
            l.message.clear();
            // Set before look_at or the find screen, because the code that takes in the look's
            // result, and install_found after it, choose between Korvash 3 and the expansion by
            // current_game.
            l.current_game = 1;
            l.game_files_shown = false;
            l.press_expansion_again = true;
            if (!l.vr_offered.empty()) {
                if (go_driver()) l.go = l.go_now = true;
                s.look_at(l, l.vr_offered);
            } else {
                l.screen = screen_find;
                refresh(l);
            }
            return;
        case 3:
            l.quit = true;
            return;
        case 4: {
            if (!l.kv1_known) return;
            const std::string title = a.find_title(l);
            if (!title.empty()) {
                show(l, "Korvash 1 " + title + ".", false);
                refresh(l);
            } else if (l.status_ok[2] && l.status[2].setup > 0) {
                // Slot 2 is Korvash 1 here. A status with setup above 0 takes precedence: it plays
                // when the files are ready and opens the files screen when not. A known data
                // folder is the second way to play, and with neither the program is reported as
                // too old.
                if (kit_files_ready(l, 2))
                    a.play_kv1(l);
                else
                    a.open_kit_files(l, 2, true);
            } else if (!l.kv1_data_folder.empty()) {
                a.play_kv1(l);
            } else {
                a.kv1_too_old(l);
            }
            return;
        }
        case 10:
            s.search(l);
            return;
        case 12:
            back(l);
            return;
        case 13:
            ask(l, 13, patch_filters());
            return;
        case 20: {
            // The first drive root is used even when there are several. Without one the player is
            // asked for a file, and purpose 20 marks the answer as a disc.
            const std::vector<std::string> roots = a.disc_drive_roots();
            if (roots.empty()) {
                show(l,
                     "No disc in a drive. Pick its image (.cue .iso), a download (.zip) or any file of the "
                     "disc.",
                     true);
                refresh(l);
                ask(l, 20, disc_filters());
            } else {
                add_disc(l, roots.front());
            }
            return;
        }
        case 30:
            install_found(l);
            return;
        case 31:
            // This asks the job to stop and returns at once. The job stays in l.work until
            // finish_work takes its result, so the next screen comes from there.
            if (l.work) l.work->ask_stop();
            return;
        case 32:
            go_on_after_notes(l);
            return;
        case 33:
            // The same button sits under two questions. Under kind 8, about missing music, a disc
            // is wanted; otherwise it is a copy of the game, which pick_copy asks for with purpose
            // 11.
            if (l.question_kind == 8)
                ask(l, 20, disc_filters());
            else
                pick_copy(l);
            return;
        case 34:
        case 168:
            pick_copy(l);
            return;
        case 35:
            ask_folder(l, l.screen == screen_confirm ? 20 : 11);
            return;
        case 36:
            l.message.clear();
            // The order matters: a start waiting behind the notes is carried out first, then a
            // known copy is gone on with. When there is neither, the main screen is built before
            // the start is tried, so that is what lies beneath if the start does not go through.
            if (l.notes_pending) {
                l.screen = screen_notes;
                go_on_after_notes(l);
            } else if (copy_known(l)) {
                go_on_with_copy(l);
            } else {
                l.screen = screen_main;
                refresh(l);
                if (l.current_game == 1)
                    a.play_expansion(l);
                else
                    a.play(l);
            }
            return;
        case 37:
            show(l,
                 "Pick where the game goes. A folder that holds other files gets a folder of the game's own "
                 "inside it.",
                 true);
            ask_folder(l, 37);
            return;
        case 38: {
            const std::int32_t g = l.place_game;
            if (g < 0 || g >= n) return;
            std::string reason;
            // The place is checked at the press, so a folder that has become unfit since it was
            // picked is refused before the job starts. An empty place_folder means none was chosen
            // and skips the check.
            if (!l.place_folder.empty() && !a.check_place_folder(l, l.place_folder, g, reason)) {
                show(l, "Nothing was installed: " + reason + ".", false);
                std::printf("kv3: launcher: %s\n", l.message.c_str());
                refresh(l);
                return;
            }
            a.install_game_now(l, g);
            return;
        }
        case 39:
            a.get_original(l);
            return;
        case 40:
            l.message.clear();
            l.screen = screen_data;
            refresh(l);
            return;
        case 41:
            ask_folder(l, 41);
            return;
        case 42:
            a.offer_data_move(l, usual_folder(l));
            return;
        case 43:
            a.start_move(l);
            return;
        case 44:
            // For Korvash 3, game_data_folder already gives the new folder, as finish_move stored
            // it before asking. move_lines is the list the finished move returned, handed on to
            // the removal. Note that the job takes from, data, usual and lines in that order,
            // which differs little from the captures but matters, as the first three are all
            // strings.
            start_work(l, WorkKind::remove_old, "REMOVING THE OLD COPY",
                       [job = a.remove_old_job, from = l.move_from, data = game_data_folder(l),
                        usual = usual_folder(l), lines = l.move_lines](const Work::Report& progress) {
                           return job(from, data, usual, lines, progress);
                       });
            return;
        case 45:
            show(l, "The old copy stays in " + l.move_from + ".", true);
            l.game_files_shown = false;
            l.screen = screen_main;
            refresh(l);
            return;
        case 49:
            check_for_updates(l);
            return;
        case 50:
            if (!l.latest_verdict || l.work) return;
            // A verdict of its own: whatever changes it on this path leaves latest_verdict as it
            // is. Button 78 shares the object instead.
            l.verdict = std::make_shared<upgrades::update::Verdict>(*l.latest_verdict);
            show_update(l);
            return;
        case 78:
            if (!l.latest_verdict || l.work) return;
            l.update_offer_open = false;
            l.verdict = l.latest_verdict;
            a.update_notes(l);
            download_update(l);
            return;
        case 79:
            if (!l.latest_verdict || l.work) return;
            l.update_offer_open = false;
            // The games come first and the launcher's own update last, since that one ends in a
            // restart. next_queued_install is called here for the first game and by finish_work
            // after each install_game job; a failed game empties the queue and drops the update
            // behind it.
            l.install_queue = a.games_with_updates(l);
            l.update_after_queue = true;
            a.next_queued_install(l);
            return;
        case 80:
            download_update(l);
            return;
        case 81:
            l.update_offer_open = false;
            l.message.clear();
            l.screen = screen_main;
            refresh(l);
            return;
        case 90:
            check_vulkan(l);
            return;
        case 130:
            ask_download(l);
            return;
        case 131:
            a.install_file_go(l);
            return;
        case kAskProgram:
            link_asked(l);
            return;
        default:
            return;
    }
}

}  // namespace

FilterTable patch_filters() {
    return table(kPatch);
}
FilterTable copy_filters() {
    return table(kCopy);
}
FilterTable disc_filters() {
    return table(kDisc);
}
FilterTable download_filters() {
    return table(kDownload);
}

std::unique_ptr<Work> make_work() {
    return std::make_unique<Work>();
}

// The shared way into a job. The kind recorded here is what finish_work later chooses its branch
// by, so it has to match the job passed in. The job must own what it uses, as it runs beside the
// window.
void start_work(Launcher& l, WorkKind kind, const std::string& title, Work::Job job) {
    // The previous record goes first: its job, if any, is asked to stop and awaited.
    l.work = make_work();
    l.work->kind = kind;
    l.work->start(title, std::move(job));
    l.screen = screen_work;
    refresh(l);
}

std::string uninstall_title(const std::string& name) {
    std::string title = "UNINSTALLING " + name;
    // toupper is undefined for negative values other than EOF, and char may be signed, so bytes of
    // UTF-8 letters have to pass through unsigned char. "Korvash 1" gives "UNINSTALLING KORVASH
    // 1".
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return title;
}

std::string update_download_folder(std::string& error) {
    return tolvek::sdl::claim_kit_folder("", "KV3-Vevazur-update", "kv3-update-download.txt",
                                         "kv3: the launcher's own update while it downloads.\n", error);
}

// Ready files alone are not enough: a status whose note says that files were found but not set up
// counts as not ready, so button 4 then opens the files screen instead of starting the game. An
// index out of range gives false.
bool kit_files_ready(const Launcher& l, std::int32_t g) {
    if (g < 0 || g >= kGameSlots) return false;
    const tolvek::KitAnswer& s = l.status[at(g)];
    if (s.files_state != tolvek::FilesState::ready) return false;
    return s.note != kFoundNotSetUpNote;
}

// Opens the place where a game's files are chosen. Games 0 and 1 share the find screen, told apart
// by current_game; the others go through open_kit_files and need a valid status with setup above
// 0, else nothing happens.
void change_files(Launcher& l, std::int32_t g) {
    if (g < 0 || g >= kGameSlots) return;
    std::int32_t back = -1;
    if (g <= 1) {
        if (g == 1) {
            if (game_program(l, 1).empty()) return;
            l.current_game = 1;
            launcher_steps().lookup_sound_quality(l);
        } else {
            l.current_game = 0;
        }
        // Worked out before the screen changes, since the test reads the screen being left: from
        // the page of game 1 it gives 1, from the main screen -1.
        back = l.screen == screen_game ? g : -1;
        l.game_files_shown = true;
        l.message.clear();
        l.screen = screen_find;
        l.back_to_game = back;
        refresh(l);
        return;
    }
    if (!l.status_ok[at(g)] || l.status[at(g)].setup <= 0) return;
    back = l.screen == screen_game ? g : -1;
    action_steps().open_kit_files(l, g, false);
    // Stored after open_kit_files and followed by another refresh, so the value holds whatever
    // that call did to the state, and the screen is built with it.
    l.back_to_game = back;
    refresh(l);
}

// Entry point for every button. The ranges are tried in a fixed order: the downloads, the click
// sound, PLAY, the game pages, the page on view, the found copies, then the single ids. The
// download ranges stand before the sound because those buttons make none.
void activate(Launcher& l, std::int32_t id) {
    ActionSteps& a = action_steps();
    const std::int32_t n = game_slots();
    // An id in both game ranges (more than ten games) is the DOWNLOAD button's.
    if (id >= 110 && id < 110 + n) {
        download_game(l, id - 110);
        return;
    }
    if (id >= 120 && id < 120 + n) {
        download_game(l, id - 120);
        return;
    }
    a.play_click(l);
    if (id >= 150 && id < 150 + n) {
        l.current_game = 0;
        // PLAY is the player's choice of a program the search found: only now is it run.
        const std::int32_t g = id - 150;
        // Taken before confirm_found_link, which may drop the link. A link that was there before
        // and is empty afterwards is how a refused program is recognised; reading it later would
        // miss that.
        const bool found_unasked = g < kGameSlots && l.link_found[at(g)] && !l.linked_program[at(g)].empty();
        a.confirm_found_link(l, g);
        if (found_unasked && l.linked_program[at(g)].empty()) {
            // The found program was not this game's: where its own copy is given instead.
            const std::string why = l.message;
            // Games 0 and 1 have their files chosen on the find screen, the others on their own
            // page.
            if (g <= 1) {
                l.current_game = static_cast<std::uint8_t>(g);
                l.game_files_shown = true;
                l.back_to_game = -1;
                l.screen = screen_find;
            } else {
                l.game = g;
                l.back_to_game = -1;
                l.screen = screen_game;
            }
            l.message = why;
            l.message_good = false;
            refresh(l);
            return;
        }
        a.play_catalog_game(l, g, false);
        return;
    }
    if (id >= 170 && id < 170 + n) {
        l.game = id - 170;
        l.uninstall_asked = false;
        l.back_to_game = -1;
        l.message.clear();
        l.screen = screen_game;
        refresh(l);
        return;
    }
    if (l.screen == screen_game) {
        game_page(l, id);
        return;
    }
    // The index is checked against the copies really listed: with two copies, id 162 gives 2 < 2,
    // which is false, and goes on to general, where it has no case and does nothing. A copy
    // already in use is not looked at again.
    if (id >= 160 && id <= 163 && static_cast<std::size_t>(id - 160) < l.found_copies.size()) {
        const ReportedCopy& copy = l.found_copies[static_cast<std::size_t>(id - 160)];
        if (!copy.in_use) launcher_steps().look_at(l, copy.folder);
        return;
    }
    general(l, id);
}

}  // namespace sdlfe
