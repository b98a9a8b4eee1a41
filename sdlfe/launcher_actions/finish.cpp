// A finished job's outcome into the launcher: its state, kv3.cfg, the message
// line, the next screen, a follow-up question or the next step.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os/utf8_path.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_installs/bridge.h"
#include "sdlfe/launcher_installs/installs.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/update/release_homes.h"
#include "sdlfe/update/test_doors.h"
#include "tolvek/download/setup_catalog.h"
#include "tolvek/files/kit_paths.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

void refresh(Launcher& l) {
    launcher_steps().build_screen(l);
}

// Sets the message and the screen and then builds it, in that order, so the new screen shows the
// new message. Most job ends below that need no question finish here.
void show(Launcher& l, const std::string& text, bool good, std::int32_t screen) {
    l.message = text;
    l.message_good = good;
    l.screen = screen;
    refresh(l);
}

// Joins the job's message and its lines with single spaces: "Done." with the lines "a" and "b"
// becomes "Done. a b".
std::string with_lines(const own::Result& r) {
    std::string text = r.message;
    for (const std::string& line : r.lines) text += " " + line;
    return text;
}

std::string file_name_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Carries a path along with a moved folder. One that lies outside the old folder comes back
// unchanged, so finish_move can pass its paths through without testing them first.
std::string rebase(const std::string& path, const std::string& from, const std::string& to) {
    if (!tolvek::path_within(path, from)) return path;
    return tolvek::rebased_path(path, from, to);
}

// Compares the folders themselves and not their spelling, so a link or a relative path to the same
// folder matches. An error, such as a folder that does not exist, counts as different.
bool same_folder(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool same = fs::equivalent(platform::u8path(a), platform::u8path(b), ec);
    return !ec && same;
}

bool readable_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return static_cast<bool>(in);
}

// Takes in a move of the data folder. On failure the paths stay as they were and the data screen
// returns; a cancelled move is shown as good news, not as an error. On success the paths are
// switched to the new folder first, and the question about the old copy comes after.
void finish_move(Launcher& l, const own::Result& r) {
    LauncherSteps& s = launcher_steps();
    if (!r.ok) {
        show(l, r.message, r.cancelled, screen_data);
        return;
    }
    if (l.move_lines != r.lines) l.move_lines = r.lines;
    const std::string old = l.move_from;
    const std::string now = l.move_to;
    if (l.current_game != 1) {
        // With the data moved from /d to /n, an install in /d/install is now looked for under /n,
        // while one in /games/kv stays where it is.
        if (l.korv3_install_known) l.korv3_install_folder = rebase(l.korv3_install_folder, old, now);
        l.opts.korv3_install = rebase(l.opts.korv3_install, old, now);
        l.kv1_data_folder = rebase(l.kv1_data_folder, old, now);
        l.opts.data_folder = now;
        // The game is started with these arguments, so without this step it would go on being
        // given the old folder to write to.
        replace_write_dir(l.opts.game_args, now);
        s.game_statuses(l);
    } else {
        const std::string x = rebase(l.vr_folder, old, now);
        // The setting is written when the expansion's copy lay inside the moved folder and so has
        // a new path. It goes into the settings under opts.data_folder, not into the expansion's
        // own moved folder.
        if (x != l.vr_folder) {
            l.opts.vr_install_value = x;
            l.vr_folder = x;
            write_settings_key(l.opts.data_folder, "vr_install", x);
        }
        l.opts.vr_data_folder = now;
        s.lookup_sound_quality(l);
    }
    // Kind 3 ties the question to its answers: 44 starts the removal, 45 keeps the old copy, and
    // BACK counts as 45.
    l.question = r.message + "\n\nThe old copy is still in " + old + ".\nRemove it? Log files stay there.";
    l.question_kind = 3;
    l.screen = screen_confirm;
    refresh(l);
    // Differs from the old game: the scripted answer exists only in test builds; a player is asked.
    if (const char* answer = launcher_test_door("KV3_LAUNCHER_MOVE_OLD"))
        s.activate(l, std::string(answer) == "remove" ? 44 : 45);
}

// Shared by patch and install jobs. An install of the expansion leaves early, to be settled or to
// return to the find screen; the rest concerns Korvash 3's copy.
void finish_copy(Launcher& l, const own::Result& r, WorkKind kind) {
    ActionSteps& a = action_steps();
    l.message = with_lines(r);
    l.message_good = r.ok;
    if (kind == WorkKind::install && l.current_game == 1) {
        if (!r.ok) {
            l.screen = screen_find;
            refresh(l);
        } else {
            a.settle_expansion_copy(l, r.path, r.message);
        }
        return;
    }
    if (r.ok && !r.path.empty()) {
        // Saved before lookup_installs runs, so that the lookup works with the new copy and not
        // with the setting from before the job.
        save_install_setting(l.opts.data_folder, r.path);
        l.opts.korv3_install = r.path;
    }
    launcher_steps().lookup_installs(l);
    if (kind == WorkKind::install && r.ok && l.korv3_install_known) {
        a.use_korv3_copy(l, l.korv3_install_folder, l.korv3_install_data, l.message);
        return;
    }
    // The main screen needs both a known install and a job that went well. A failed patch over a
    // known install returns to the find screen, as does a job after which no install is known.
    l.screen = !l.korv3_install_known ? screen_find : r.ok ? screen_main : screen_find;
    refresh(l);
}

// Decides what becomes of the files a look found. A quiet or failed look returns to the find
// screen with its message. A copy the launcher already counts as its own is checked and used where
// it is; anything else is offered on the plate, to be installed by button 30.
void finish_look(Launcher& l, const own::Result& r) {
    ActionSteps& a = action_steps();
    const std::shared_ptr<LookResult> look = l.look_result;
    const bool quiet = look && look->quiet;
    if (quiet || !r.ok) {
        show(l, r.message, quiet, screen_find);
        return;
    }
    const bool expansion = l.current_game == 1;
    if (look && look->found == 1 && look->install) {
        const std::string data = expansion ? expansion_data_folder(l) : l.opts.data_folder;
        // The two games are recognised differently: the expansion's copy by being the install
        // folder inside its data folder, Korvash 3's by a readable kv3-install.txt in the folder
        // found.
        const bool own = expansion
                             ? same_folder(look->path, platform::u8text(platform::u8path(data) / "install"))
                             : readable_file(platform::u8path(look->path) / "kv3-install.txt");
        if (own) {
            // Called directly and not through start_work, so the window waits until the check
            // returns.
            const own::Result check = a.check_folder_job(look->path, data, expansion);
            const std::string folder = check.path.empty() ? look->path : check.path;
            if (!check.ok) {
                show(l, check.message, false, screen_find);
            } else if (expansion) {
                // settle_expansion_copy is given a folder. When the check names a file, its parent
                // is used: /x/install/a.pak gives /x/install. The error code keeps a failed file
                // test from throwing, and the path is then taken as a folder.
                std::error_code ec;
                const std::string holder = fs::is_regular_file(platform::u8path(folder), ec)
                                               ? platform::u8text(platform::u8path(folder).parent_path())
                                               : folder;
                a.settle_expansion_copy(l, holder, check.message);
            } else {
                a.use_korv3_copy(l, folder, check.version, check.message);
            }
            return;
        }
    }
    a.show_found_plate(l, look ? look->path : l.install_source,
                       expansion ? r.message
                       : look    ? look->plate_text
                                 : std::string());
}

void finish_served_look(Launcher& l, const own::Result& r) {
    ActionSteps& a = action_steps();
    if (!r.ok) {
        show(l, r.message, r.cancelled, screen_find);
        return;
    }
    // A good result requires served_message to be set, as it is read here without a test.
    const tolvek::SetupMessage& answer = *l.served_message;
    if (!answer.in_place) {
        a.show_found_plate(l, answer.path.empty() ? l.install_source : answer.path, r.message);
        return;
    }
    const std::int32_t g = l.current_game;
    // finish_work has just cleared status_done for the game the job served, so when that is the
    // current game its status is asked anew and the version below is not one from before the job.
    if (!l.status_done[static_cast<std::size_t>(g)]) launcher_steps().ask_status(l, g);
    const std::string files = l.status[static_cast<std::size_t>(g)].data;
    const std::string version = files.empty() ? "unknown" : files;
    if (g == 1) {
        a.settle_expansion_copy(l, answer.where, found_copy_text("", answer.where, true));
    } else {
        a.use_korv3_copy(l, answer.where, version, found_copy_text(version, answer.where, false));
    }
}

// Takes in an added disc. The statuses are refreshed first, since the notes and the missing-music
// flags are read after that. Three things may follow: the notes or find screen, the question about
// missing music, or a conversion of the movies before either.
void finish_disc(Launcher& l, const own::Result& r, bool served) {
    ActionSteps& a = action_steps();
    LauncherSteps& s = launcher_steps();
    l.message = with_lines(r);
    l.message_good = r.ok || r.cancelled;
    s.game_statuses(l);
    if (l.current_game == 1) {
        s.lookup_sound_quality(l);
        if (l.music_state == screen_notes) {
            l.notes_lines.clear();
            expansion_notes(l, l.notes_lines, nullptr);
        }
    }
    // music_state holds a screen id; any value other than the find screen leads to the notes.
    std::int32_t next = l.music_state == screen_find ? screen_find : screen_notes;
    const bool lacking = l.current_game == 1 ? l.vr_music_lacking : l.korv3_music_lacking;
    // A served job is judged by whether music is still lacking after the refresh, the launcher's
    // own job by its track count: 0 tracks where music was expected raises the question. A
    // cancelled job does not raise it.
    const bool ask_music = served ? l.music_expected && !r.cancelled && lacking
                                  : l.music_expected && r.tracks == 0 && !r.cancelled;
    if (ask_music) {
        l.question = l.message + " The game plays fine without its music.";
        std::printf("kv3: launcher: no music added: %s\n", l.message.c_str());
        l.message.clear();
        l.question_kind = 8;
        next = screen_confirm;
    }
    if (served && l.current_game == 0 && r.ok) {
        const std::vector<std::string>& items = l.status[0].pending;
        if (std::find(items.begin(), items.end(), "movies") != items.end() && a.movies_to_convert(l)) {
            // The conversion is a job of its own and shows the work screen, so the message and the
            // next screen are captured by value and put back when finish_work calls this at its
            // end. The parameter back is the launcher itself.
            a.convert_movies(l, [message = l.message, next](Launcher& back) {
                back.message = message;
                back.screen = next;
                launcher_steps().build_screen(back);
            });
            return;
        }
    }
    l.screen = next;
    refresh(l);
    if (next == screen_confirm) a.focus_dialog(l, launcher_test_door("KV3_LAUNCHER_NAV_DIALOG"));
}

void finish_update(Launcher& l, const own::Result& r) {
    std::printf("kv3: launcher: update: %s\n", r.message.c_str());
    show(l, r.message, r.ok || r.cancelled, screen_update);
    // A failed or cancelled update stays on the update screen with its message, and so does a good
    // one when KV3_UPDATE_NO_RESTART is set.
    if (!r.ok || std::getenv("KV3_UPDATE_NO_RESTART")) return;
    // The launcher quits after the new program has been started. If that start fails it stays open
    // and tells the player to start it by hand; if the job named no program, it quits without
    // starting one.
    if (l.restart_program && !l.restart_program->empty() && !start_detached(*l.restart_program)) {
        l.message = "Installed. Start the Vornhold launcher again.";
        refresh(l);
        return;
    }
    l.quit = true;
}

// State 0 installs at once, 2 refuses with the reason, and any other value asks the player. A
// missing check result counts as 1, so it leads to the question and not to an install.
void finish_check(Launcher& l) {
    const std::int32_t state = l.file_check ? l.file_check->state : 1;
    const std::string text = l.file_check ? l.file_check->text : std::string();
    if (state == 2) {
        show(l, text, false, screen_main);
    } else if (state == 0) {
        action_steps().install_file_go(l);
    } else {
        l.question_kind = 6;
        l.screen = screen_confirm;
        l.message.clear();
        l.question = text + " Install it anyway? Only install a file from someone you trust.";
        refresh(l);
        // Differs from the old game: the scripted yes exists only in test builds; a player is asked.
        if (launcher_test_door("KV3_LAUNCHER_INSTALL_ANYWAY")) launcher_steps().activate(l, 131);
    }
}

void finish_uninstall(Launcher& l, const own::Result& r) {
    const std::int32_t g = l.game;
    if (g >= 0 && g < kGameSlots) {
        // Runs when game files were on the job's list and the job succeeded. The expansion's copy
        // is noted in two settings files, Korvash 3's and its own, and both lines are emptied;
        // clearing one would leave a path to removed files in the other.
        if (l.uninstall_clears_install && r.ok) {
            if (g == 1) {
                write_settings_key(l.opts.data_folder, "vr_install", "");
                write_settings_key(expansion_data_folder(l), "install", "");
            } else if (g == 0) {
                write_settings_key(l.opts.data_folder, "install", "");
            }
        }
        if (l.uninstall_unlinks && r.ok)
            write_settings_key(l.opts.data_folder,
                               std::string("link_") + upgrades::update::catalog_game(g).key, "");
        // Looked up after the settings are written, and after a failure too, since a job that
        // stopped halfway may have changed what is there.
        action_steps().lookup_linked_games(l, g, true);
    }
    l.uninstall_asked = false;
    show(l, r.message, r.ok, screen_game);
}

void finish_kit_look(Launcher& l, const own::Result& r) {
    if (!r.ok) {
        // A failure with neither a source nor a message means the search of this computer found
        // nothing. The player is then asked for the files straight away, with the same purpose 11
        // that pick_copy uses.
        if (!l.install_source.empty() || !r.message.empty()) {
            show(l, r.message, r.cancelled, screen_find);
            return;
        }
        show(l, "Not found on this computer. Pick it: " + l.kit_answer.pick_words + ".", true, screen_find);
        ask_file(l, 11, copy_filters().filters, copy_filters().count);
        return;
    }
    const std::shared_ptr<tolvek::SetupMessage> answer = l.kit_look_result;
    if (answer && answer->in_place) {
        action_steps().kit_install_done(l, r.message);
        return;
    }
    const std::string source = answer && !answer->path.empty() ? answer->path : l.install_source;
    const std::string name = file_name_of(source);
    l.plate_name = name.empty() ? source : name;
    l.plate_pick_text = "Click to pick other files";
    std::printf("kv3: launcher: found plate: %s (%s)\n", l.plate_name.c_str(), r.message.c_str());
    l.kit_plate_text = r.message;
    // The folder known for the game is the first proposal for where the files go; it may be empty,
    // and picking a folder with purpose 37 can change it.
    l.kit_target_folder = l.kit_game >= 0 && l.kit_game < kGameSlots
                              ? l.game_folder[static_cast<std::size_t>(l.kit_game)]
                              : std::string();
    game_files_note(l);
    l.question_kind = 1;
    const char* into = launcher_test_door("KV3_LAUNCHER_FILES_TO");
    if (into && *into) launcher_steps().picked(l, 37, into);
    l.screen = screen_confirm;
    // Cleared before button 30 is pressed, so one request answers one plate. The press can start
    // the next job from here because finish_work has already let go of the last one.
    if (l.go) {
        l.go = false;
        launcher_steps().activate(l, 30);
    } else {
        refresh(l);
    }
}

void finish_original(Launcher& l, const own::Result& r) {
    std::printf("kv3: launcher: original: %s\n",
                (r.ok ? "downloaded " + file_name_of(r.path) : r.message).c_str());
    if (r.ok) {
        // The path is remembered so that finish_work can have the download deleted after the
        // install or a failed look. With go set, the plate that follows is accepted without
        // another click, as the player has already asked for these files.
        l.original_download = r.path;
        l.go = true;
        launcher_steps().look_at(l, l.original_download);
        return;
    }
    const std::string text =
        r.cancelled
            ? "The download was canceled. " + launcher_steps().original_offer_text(l)
            : "The original game files could not be downloaded (" + r.message + "). Pick your own copy.";
    show(l, text, r.cancelled, screen_find);
}

}  // namespace

// Puts up the plate for found files of Korvash 3 or the expansion, then may answer it at once:
// pick_other opens the picker, go starts the install. pick_other is tried first, and either flag
// is cleared before its button is pressed, so the next plate waits for the player.
void show_found_plate(Launcher& l, const std::string& path, const std::string& text) {
    const std::string name = file_name_of(path);
    l.plate_name = name.empty() ? path : name;
    l.plate_pick_text = "Click to pick other files";
    std::printf("kv3: launcher: found plate: %s (%s)\n", l.plate_name.c_str(), text.c_str());
    // The plate's words and the folder the files go into ("Into ..." on the plate).
    l.kit_plate_text = text;
    game_files_note(l);
    l.question_kind = 1;
    const char* into = launcher_test_door("KV3_LAUNCHER_FILES_TO");
    if (into && *into) launcher_steps().picked(l, 37, into);
    l.screen = screen_confirm;
    if (l.pick_other) {
        l.pick_other = false;
        refresh(l);
        launcher_steps().activate(l, 33);
    } else if (l.go) {
        l.go = false;
        launcher_steps().activate(l, 30);
    } else {
        refresh(l);
    }
}

// Makes the game's arguments name the new folder: --write-dir /old becomes --write-dir /new, and a
// list without the flag gets the pair added at its end. A repeated flag is replaced each time it
// occurs.
void replace_write_dir(std::vector<std::string>& args, const std::string& folder) {
    bool replaced = false;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--write-dir") {
            args[i + 1] = folder;
            replaced = true;
            // Steps over the value just written, so a folder is not itself read as a flag.
            ++i;
        }
    }
    if (!replaced) {
        args.push_back("--write-dir");
        args.push_back(folder);
    }
}

void finish_work(Launcher& l) {
    if (!l.work) return;
    // take_result joins the job's thread: no job code runs while its end is taken in.
    const own::Result r = l.work->take_result();
    // Read before the reset, which destroys the record. The reset comes before the branches
    // because many of them start a new job or call code that does nothing while l.work is set.
    const WorkKind kind = l.work->kind;
    l.work.reset();
    const bool served = l.served_running;
    if (served) {
        l.served_running = false;
        // A served job may have changed the game's files, so its stored status no longer counts
        // and is to be asked for again.
        if (l.served_game >= 0 && l.served_game < kGameSlots)
            l.status_done[static_cast<std::size_t>(l.served_game)] = false;
    }
    std::printf("%s\n", work_result_line(r).c_str());

    // The downloaded original is deleted once it is no longer needed: after an install, whatever
    // its end, or after a look that failed. A good look keeps it, since the install still has to
    // read it.
    if (kind == WorkKind::install || (kind == WorkKind::look && !r.ok)) {
        if (!l.original_download.empty()) launcher_steps().delete_original_download(l);
    }
    switch (kind) {
        case WorkKind::move_data:
            finish_move(l, r);
            break;
        case WorkKind::remove_old:
            l.files_from_find = false;
            show(l, r.message, r.ok, screen_main);
            break;
        case WorkKind::patch:
        case WorkKind::install:
            finish_copy(l, r, kind);
            break;
        case WorkKind::look:
            if (served)
                finish_served_look(l, r);
            else
                finish_look(l, r);
            break;
        case WorkKind::add_disc:
            finish_disc(l, r, served);
            break;
        case WorkKind::movies:
            if (l.after_convert) {
                // Moved out and cleared before the call, so that the step may store a new one for
                // another conversion without its being wiped afterwards.
                const std::function<void(Launcher&)> after = std::move(l.after_convert);
                l.after_convert = nullptr;
                after(l);
            }
            break;
        case WorkKind::update:
            finish_update(l, r);
            break;
        case WorkKind::install_game:
            l.message = r.message;
            l.message_good = r.ok || r.cancelled;
            l.screen = screen_main;
            if (r.ok) action_steps().after_games_install(l);
            refresh(l);
            if (!r.ok) {
                // Emptied before next_queued_install is called below, so after a failed or
                // cancelled game the rest of the queue is not installed and the launcher's own
                // update does not follow.
                l.install_queue.clear();
                l.update_after_queue = false;
            }
            action_steps().next_queued_install(l);
            break;
        case WorkKind::check_file:
            finish_check(l);
            break;
        case WorkKind::uninstall:
            finish_uninstall(l, r);
            break;
        case WorkKind::kit_look:
            finish_kit_look(l, r);
            break;
        case WorkKind::kit_install:
            if (r.ok)
                action_steps().kit_install_done(l, r.message);
            else
                show(l, r.message, r.cancelled, screen_find);
            break;
        case WorkKind::original:
            finish_original(l, r);
            break;
        case WorkKind::copies:
        // These jobs look things up without a screen of their own here; their results are handed
        // on together with the kind.
        case WorkKind::kit_files:
        case WorkKind::search:
            launcher_steps().finish_lookup(l, kind, r);
            break;
    }
    // Held back from the start, the scripted moves are made once the jobs the start set going
    // have ended (a game looked at and taken into use), on the screen the last one left, from
    // which the main screen and the game pages are reached.
    // The screen they move on is the one the start's lookups have filled in: while the linked copies
    // or the catalog games are still looked up, the window loop makes them once those are taken in.
    if (!l.late_moves_made && !l.work && launcher_test_door("KV3_LAUNCHER_NAV_LATE")) {
        // l.work is tested first because a branch above may have started another job; the moves
        // then wait for that one's end. The flag late_moves_made keeps them from being made twice.
        if (l.linked_lookup || l.games_lookup) {
            l.late_moves_due = true;
        } else {
            l.late_moves_made = true;
            action_steps().focus_dialog(l, launcher_test_door("KV3_LAUNCHER_NAV"));
        }
    }
}

}  // namespace sdlfe
