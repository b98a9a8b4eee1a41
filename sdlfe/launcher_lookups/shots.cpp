// The test screens a launcher shot shows (--launcher-screen): each set up as a
// player's steps would leave the launcher, so the picture is of that screen.

#include <cstdio>
#include <memory>
#include <string>

#include "sdlfe/launcher/launcher.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_installs/installs.h"
#include "sdlfe/launcher_lookups/lookups.h"
#include "sdlfe/update/release_homes.h"
#include "sdlfe/update/test_doors.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

// The text must not be null, since it is assigned to a string. The message is marked good, unlike
// the one a failed kit-files lookup leaves.
void message_on(Launcher& l, std::int32_t screen, const char* text) {
    l.screen = screen;
    l.message = text;
    l.message_good = true;
}

// The made-up job of the work screen: its one report kept, its thread ended.
void made_up_job(Launcher& l) {
    // The job's single report (fraction 0.62, so 62 per cent) is what the work screen has to draw.
    // The result is taken before the work is handed to the launcher, and the shot_screen branch
    // does not call finish_now, so l.work stays set for the picture.
    std::unique_ptr<Work> work = make_work();
    work->kind = WorkKind::install;
    work->start("INSTALLING KORVASH 3", [](const Work::Report& report) {
        own::Progress p;
        p.stage = "Copying the movies";
        p.fraction = 0.62;
        p.detail = "VIDEO\\C1M3.AVI";
        report(p);
        own::Result r;
        r.ok = true;
        return r;
    });
    work->take_result();
    l.work = std::move(work);
    l.screen = screen_work;
}

// The expansion served: the launcher's screens are of Varrow's Reach from here on.
void serve_expansion(Launcher& l) {
    // Index 1 is what originals_ask and served_search test for "vr", so this has to come before
    // any lookup that should be for the expansion.
    l.current_game = 1;
}

// The expansion's notes in place of the notes lines, each logged.
void expansion_notes_on(Launcher& l) {
    serve_expansion(l);
    std::vector<std::string> notes;
    expansion_notes(l, notes, nullptr);
    for (const std::string& note : notes) std::printf("kv3: launcher: note: %s\n", note.c_str());
    // Moved only after the loop has logged the lines, as the local list is given up here.
    l.notes_lines = std::move(notes);
    l.screen = screen_notes;
}

// The catalog index of the key, or -1.
std::int32_t catalog_index(const std::string& key) {
    // The first slot with an equal key wins. The result is a catalog index, the same numbering
    // open_kit_files takes.
    for (std::int32_t g = 0; g < game_slots(); ++g)
        if (upgrades::update::catalog_game(g).key == key) return g;
    return -1;
}

// "game:" KEY, optionally ":uninstall": that game's page, as its gear opens it.
void game_page(Launcher& l, const std::string& rest) {
    std::string key = rest;
    bool uninstall = false;
    const std::string tail = ":uninstall";
    // The key must be longer than the tail, so ":uninstall" alone is kept whole and looked up as a
    // key. With "kv1:uninstall" (13 characters, tail 10) the compare starts at 3, matches, and the
    // resize leaves "kv1".
    if (key.size() > tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0) {
        key.resize(key.size() - tail.size());
        uninstall = true;
    }
    const std::int32_t g = catalog_index(key);
    // Nothing in the launcher has been changed yet, so returning here leaves the screen as it was.
    // The log shows the text as given, suffix included.
    if (g < 0) {
        std::printf("kv3: launcher: test screen game:%s: no such catalog game, the main screen instead\n",
                    rest.c_str());
        return;
    }
    // The page's leftovers are reset along with the game, so no earlier message, way back or
    // uninstall choice shows in the picture.
    l.game = g;
    l.message.clear();
    l.back_to_game = -1;
    l.uninstall_asked = uninstall;
    l.uninstall_unlinks = false;
    l.screen = screen_game;
}

// A shot draws one frame only: the lookup's job is awaited and finished here.
void finish_now(Launcher& l) {
    // finish_work leads to finish_lookup, which moves the answer into the launcher and sets the
    // final screen. Without a job there is nothing to wait for.
    if (l.work) launcher_steps().finish_work(l);
}

}  // namespace

void shot_screen(Launcher& l) {
    const std::string& id = l.opts.shot_screen;
    if (id.empty() || id == "main") return;
    if (id == "pick") {
        message_on(l, screen_find,
                   "Not found on this computer or in a disc drive. Pick it: a disc image, a download, or "
                   "Korv3.exe.");
    } else if (id == "setup" || id == "files") {
        l.screen = screen_find;
        // The only difference between the two ids: "setup" leaves the flag as it was.
        if (id == "files") l.game_files_shown = true;
    } else if (id == "disc") {
        message_on(
            l, screen_notes,
            "No disc in a drive. Pick its image (.cue .iso), a download (.zip) or any file of the disc.");
    } else if (id == "data") {
        l.screen = screen_data;
    } else if (id == "notes") {
        l.screen = screen_notes;
    } else if (id == "found") {
        l.plate_name = "Korvash 3";
        l.plate_pick_text = "Click to pick other files";
        l.kit_plate_text = "An installed copy of Korvash 3 version 1.2.";
        game_files_note(l);
        l.question_kind = 1;
        l.screen = screen_confirm;
        // Unset and empty both leave the question as it stands; otherwise the folder goes through
        // the same picked step, with the same number, as in the "place" branch.
        const char* into = launcher_test_door("KV3_LAUNCHER_FILES_TO");
        if (into && *into) launcher_steps().picked(l, 37, into);
    } else if (id == "vrnotes" || id == "vrdisc") {
        expansion_notes_on(l);
        if (id == "vrdisc") {
            l.message =
                "No disc in a drive. Pick its image (.cue .iso), a download (.zip) or any file of the disc.";
            l.message_good = true;
        }
    } else if (id == "place") {
        UpdateState& latest = l.update_state[0];
        // A tag already known is kept; the made-up one only fills a gap, and must be there before
        // the install place is asked for.
        if (latest.release.tag.empty()) latest.release.tag = "v1.3.1";
        action_steps().ask_install_place(l, 0);
        const char* into = launcher_test_door("KV3_LAUNCHER_INSTALL_TO");
        if (into && *into) launcher_steps().picked(l, 37, into);
    } else if (id == "nomusic") {
        serve_expansion(l);
        l.question =
            "That disc image has no CD audio tracks, so there is no music in it. The game plays fine without "
            "its music.";
        l.question_kind = 8;
        l.screen = screen_confirm;
    } else if (id == "update") {
        const upgrades::update::Verdict verdict = check_own_update(kLauncherVersion);
        launcher_steps().take_update_verdict(l, verdict);
        // The verdict is taken in whatever its kind, but the update is shown only for a newer
        // release.
        if (verdict.kind == upgrades::update::Verdict::Kind::newer) show_update(l);
    } else if (id == "updatebox") {
        check_for_updates(l);
    } else if (id.rfind("game:", 0) == 0) {
        // Drops the five characters of "game:", so "game:kv1:uninstall" passes on "kv1:uninstall".
        game_page(l, id.substr(5));
    } else if (id == "work") {
        made_up_job(l);
    } else if (id == "copies" || id == "vrcopies") {
        // Switched before the job starts, so that the copies lookup begins with the expansion as
        // the current game.
        if (id == "vrcopies") serve_expansion(l);
        l.game_files_shown = true;
        launcher_steps().find_copies_served(l);
        finish_now(l);
    } else if (id == "glsfiles") {
        // The game is named by its catalog index, so reordering the catalog changes which one is
        // asked. If it gives no good answer, the shot shows the main screen with the reason.
        action_steps().open_kit_files(l, 4, false);
        finish_now(l);
    }
}

// Differs from the old game: every scripted start but the command line's look
// answers for a player, so it exists only in test builds.
void scripted_starts(Launcher& l) {
    LauncherSteps& steps = launcher_steps();
    if (!launcher_test_door("KV3_LAUNCHER_NAV_LATE"))
        action_steps().focus_dialog(l, launcher_test_door("KV3_LAUNCHER_NAV"));
    if (const char* files = launcher_test_door("KV3_LAUNCHER_FILES")) {
        const std::string which = files;
        if (which == "vr" && !game_program(l, 1).empty()) {
            // Read before the screen is changed below. Coming from game 1's own page gives
            // back_to_game 1, anything else -1.
            const bool from_page = l.screen == screen_game && l.game == 1;
            serve_expansion(l);
            steps.lookup_sound_quality(l);
            l.game_files_shown = true;
            l.message.clear();
            l.back_to_game = from_page ? 1 : -1;
            l.screen = screen_find;
            steps.build_screen(l);
        } else if (which == "kv1") {
            // Reached only for "kv1"; "vr" without a program for game 1 does nothing.
            change_files(l, 2);
        }
    }
    if (const char* to = launcher_test_door("KV3_LAUNCHER_MOVE_TO"); to && *to) {
        l.game_files_shown = true;
        steps.picked(l, 41, to);
        // The pick may end elsewhere than at question 2, so the answer is given only when that
        // question is really up.
        if (l.screen == screen_confirm && l.question_kind == 2) steps.activate(l, 43);
    }
    if (const char* add = launcher_test_door("KV3_LAUNCHER_ADD"); add && *add) add_disc(l, add);
    // Last, so it works on the state the earlier starts left.
    scripted_looks(l);
}

}  // namespace sdlfe
