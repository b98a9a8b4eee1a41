// The test screens a launcher shot shows (--launcher-screen): each set up as a
// player's steps would leave the launcher, so the picture is of that screen.

#include <cstdio>
#include <memory>
#include <string>

#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_installs/installs.h"
#include "sdlfe/update/test_doors.h"

namespace sdlfe {

namespace {

void message_on(Launcher& l, std::int32_t screen, const char* text) {
    l.screen = screen;
    l.message = text;
    l.message_good = true;
}

// The made-up job of the work screen: its one report kept, its thread ended.
void made_up_job(Launcher& l) {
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
        const char* into = launcher_test_door("KV3_LAUNCHER_FILES_TO");
        if (into && *into) launcher_steps().picked(l, 37, into);
    } else if (id == "updatebox") {
        check_for_updates(l);
    } else if (id == "work") {
        made_up_job(l);
    } else {
        // The screens of the expansion, the copies, the catalog games and the update notes need the
        // lookups those screens are made of.
        std::printf("kv3: launcher: test screen %s: not in this build yet, the main screen instead\n",
                    id.c_str());
    }
}

}  // namespace sdlfe
