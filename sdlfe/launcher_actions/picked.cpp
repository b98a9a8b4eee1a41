// A picked or dropped file or folder becomes the next step: a look, a disc
// add, the 1.2 patch, a folder for a game, a new data folder, a check of a
// game's download, or a link to another game's program.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "korv3/oldgame/old_install.h"
#include "sdlfe/launcher/folders.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_installs/installs.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/startup/code_page.h"
#include "tolvek/datafolder/data_folder.h"
#include "tolvek/files/launcher_records.h"
#include "upgrades/update/game_check.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

void refresh(Launcher& l) {
    launcher_steps().build_screen(l);
}

std::string file_name_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The patch: its job holds copies of the file and the data folder.
void start_patch(Launcher& l, const std::string& path) {
    start_work(l, WorkKind::patch, "APPLYING THE 1.2 PATCH",
               [job = action_steps().patch_job, path, data = l.opts.data_folder](
                   const Work::Report& progress) { return job(path, data, progress); });
}

void start_check(Launcher& l, const std::string& path) {
    l.file_check_path = path;
    l.file_check = std::make_shared<games::FileCheck>();
    start_work(l, WorkKind::check_file, "CHECKING THE FILE",
               [check = action_steps().check_beside_sums, path,
                record = l.file_check](const Work::Report& progress) {
                   own::Progress p;
                   p.stage = "Checking " + file_name_of(path);
                   p.fraction = 0.5;
                   progress(p);
                   *record = check(path);
                   own::Result r;
                   r.ok = record->state != 2;
                   r.message = record->text;
                   r.path = path;
                   return r;
               });
}

void place(Launcher& l, const std::string& path) {
    std::int32_t g = l.question_kind == 7 ? l.place_game : l.kit_game >= 0 ? l.kit_game : l.current_game;
    if (g < 0) {
        refresh(l);
        return;
    }
    // Differs from the old game: the folder keeps this system's separators on disk; only the sentences
    // that name it show backslashes.
    // Differs from the old game: the place question keeps the folder the install will use, not the pick.
    const std::string folder = action_steps().game_folder_for_pick(path, g);
    std::printf("kv3: launcher: %s goes into %s\n", upgrades::update::catalog_game(g).name, folder.c_str());
    if (l.question_kind == 7) {
        l.place_folder = folder;
    } else {
        l.kit_target_folder = folder;
        game_files_note(l);
    }
    l.message.clear();
    refresh(l);
}

void new_data_folder(Launcher& l, const std::string& path) {
    const bool expansion = l.current_game == 1;
    const std::string usual = expansion ? expansion_usual_folder() : usual_data_folder("Korvash 3");
    const std::string name = expansion ? "Varrow's Reach Data" : "Korvash 3 Data";
    action_steps().offer_data_move(l, tolvek::data_folder_target(path, usual, name));
}

// The link's end once the program's version is known (empty: not this game).
void link_with(Launcher& l, std::int32_t g, const std::string& path, const std::string& program,
               const std::string& version) {
    ActionSteps& a = action_steps();
    const std::size_t i = static_cast<std::size_t>(g);
    const std::string key = upgrades::update::catalog_game(g).key;
    const std::string name = upgrades::update::catalog_game(g).name;
    std::printf("kv3: launcher: games: %s: link %s: %s\n", key.c_str(), path.c_str(),
                version.empty() ? "not this game" : (program + " " + version).c_str());
    if (!version.empty()) {
        if (tolvek::launcher_installed(program)) {
            l.message = "That is a copy the launcher installed: there is nothing to link.";
            l.message_good = true;
            refresh(l);
            return;
        }
        write_settings_key(l.opts.data_folder, "link_" + key, program);
        write_settings_key(l.opts.data_folder, "unlinked_" + key, "");
        a.lookup_linked_games(l, g, true);
        const std::string v = upgrades::update::tag_version_text(version);
        l.message = l.install_kind[i] == 3
                        ? "Linked " + v + ": PLAY starts it."
                        : "Linked " + v + ". The launcher's own copy is newer, so PLAY starts that one.";
        l.message_good = true;
        refresh(l);
        return;
    }
    if (g >= 2 && l.status_ok[i] && l.status[i].setup > 0 && !game_program(l, g).empty()) {
        a.open_kit_files(l, g, false);
        // The program describes its files as a job; the look at the pick follows at its end.
        if (l.work && l.work->kind == WorkKind::kit_files && l.lookup_ask)
            l.lookup_ask->look_after = path;
        else if (l.screen == screen_find)
            kit_look(l, path);
        return;
    }
    l.message =
        "That isn't the rebuilt " + name + ". For your own copy of the original game, use GAME FILES.";
    l.message_good = false;
    refresh(l);
}

void link_program(Launcher& l, const std::string& path) {
    ActionSteps& a = action_steps();
    const std::int32_t g = l.game;
    if (g < 0 || g >= kGameSlots) {
        refresh(l);
        return;
    }
    const std::string program = a.game_program_in(path, g);
    const std::string version = program.empty() ? std::string() : a.program_version_of(program, g, false);
    if (!program.empty() && version.empty()) {
        // Differs from the old game: a picked program without a version line is never run unasked; the
        // confirm screen names it and only a yes runs it with "--status".
        l.link_pick = path;
        l.link_program = program;
        l.question = "Ask " + program + " which game it is? That runs it with --status.";
        l.question_kind = kLinkQuestion;
        l.message.clear();
        l.screen = screen_confirm;
        refresh(l);
        return;
    }
    link_with(l, g, path, program, version);
}

}  // namespace

void link_asked(Launcher& l) {
    if (l.question_kind != kLinkQuestion || l.link_program.empty() || l.game < 0 || l.game >= kGameSlots)
        return;
    const std::string path = l.link_pick;
    const std::string program = l.link_program;
    l.link_pick.clear();
    l.link_program.clear();
    l.question_kind = 0;
    l.screen = screen_game;
    link_with(l, l.game, path, program, action_steps().program_version_of(program, l.game, true));
}

bool plain_letters_ok(const std::string& path, bool utf8) {
    if (utf8) return true;
    for (const char c : path)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string pick_target(const std::string& path) {
    static const std::vector<std::string> kKinds = {"iso", "cue", "img", "zip", "7z",
                                                    "rar", "tar", "gz",  "tgz", "xz"};
    return korv3::picked_source(path, kKinds);
}

void picked(Launcher& l, std::int32_t purpose, const std::string& path) {
    if (!plain_letters_ok(path, utf8_code_page_in_use())) {
        l.message = "This version of Windows needs a folder with plain English letters in its name.";
        l.message_good = false;
        refresh(l);
        return;
    }
    switch (purpose) {
        case 11:
            if (l.kit_game >= 0)
                kit_look(l, path);
            else
                launcher_steps().look_at(l, pick_target(path));
            return;
        case 20:
            add_disc(l, pick_target(path));
            return;
        case 13:
            start_patch(l, path);
            return;
        case 130:
            start_check(l, path);
            return;
        case 37:
            place(l, path);
            return;
        case 41:
            new_data_folder(l, path);
            return;
        case 180:
            link_program(l, path);
            return;
        default:
            refresh(l);
            return;
    }
}

}  // namespace sdlfe
