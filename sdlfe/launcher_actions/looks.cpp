// Looks at a copy, disc adds, the kit's look, the update check and the update
// screen; the keyboard and pad commands and the screen's redraw.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/utf8_path.h"
#include "sdlfe/launcher/folders.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/update/test_doors.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

void refresh(Launcher& l) {
    launcher_steps().build_screen(l);
}

// Chooses the route in add_disc, look_at and search: when true the work goes through the served
// steps, otherwise it runs as a job or lookup started from here.
bool serves_setup(const Launcher& l) {
    return same_install(l, l.current_game, std::string());
}

// Both conversions go through UTF-8. On Windows, an fs::path built straight from a char string
// would be read in the narrow code page, and other letters in the folder's name could be lost.
std::string with_part(const std::string& folder, const char* part) {
    return platform::u8text(platform::u8path(folder) / platform::u8path(part));
}

}  // namespace

void add_disc(Launcher& l, const std::string& path) {
    ActionSteps& a = action_steps();
    // The confirm screen is not recorded, so a disc add started from there keeps the screen
    // remembered before it.
    if (l.screen != screen_confirm) l.music_state = l.screen;
    // Set ahead of the branch below, so the served add and the local job both leave it filled in.
    l.music_expected = l.current_game == 1 ? l.vr_music_lacking : l.korv3_music_lacking;
    const std::string title = "ADDING FROM YOUR DISC";
    if (serves_setup(l)) {
        a.served_work(l, static_cast<std::int32_t>(WorkKind::add_disc), title, {"--add", path}, -1);
        return;
    }
    Work::Job job;
    if (l.current_game == 1) {
        const std::string data = expansion_data_folder(l);
        // A part that isn't lacking gets an empty target here, and only a lacking one gets a
        // folder. The sounds below and the movies in the other branch follow the same rule.
        const std::string music =
            l.vr_music_lacking ? with_part(game_folder_of(l.vr_folder, data), "music") : "";
        const std::string sounds = l.vr_sounds_lacking ? data : "";
        // Everything is captured by value, because the job outlives this block's strings.
        job = [step = a.add_vr_disc_job, path, music, sounds](const Work::Report& progress) {
            return step(path, music, sounds, progress);
        };
    } else {
        const std::string game = korv3_game_folder(l);
        const std::string video = l.korv3_movies_lacking ? with_part(game, "video") : "";
        const std::string music = l.korv3_music_lacking ? with_part(game, "music") : "";
        job = [step = a.add_disc_job, path, video, music](const Work::Report& progress) {
            return step(path, video, music, progress);
        };
    }
    start_work(l, WorkKind::add_disc, title, std::move(job));
}

void look_at(Launcher& l, const std::string& path) {
    ActionSteps& a = action_steps();
    if (&path != &l.install_source) l.install_source = path;
    // The rest works from this local copy, so it doesn't matter if path refers to a field of the
    // launcher that changes on the way.
    const std::string source = l.install_source;
    if (serves_setup(l)) {
        a.served_work(l, static_cast<std::int32_t>(WorkKind::look), "LOOKING AT YOUR GAME",
                      {"--look", source}, -1);
        return;
    }
    // Each local look gets a new result, shared by the launcher and the job. A job still holding
    // an earlier result can't write into this one.
    l.look_result = std::make_shared<LookResult>();
    // Either slash counts as a separator: "D:\games\disc.iso" gives "disc.iso", a bare "disc.iso"
    // stays whole, and a path ending in a slash gives an empty name.
    const std::size_t cut = source.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? source : source.substr(cut + 1);
    start_work(l, WorkKind::look, "LOOKING AT YOUR GAME",
               [job = a.look_job, source, found = l.look_result, name,
                game = static_cast<std::int32_t>(l.current_game)](const Work::Report& progress) {
                   return job(source, found, name, game, progress);
               });
}

void kit_look(Launcher& l, const std::string& path) {
    if (&path != &l.install_source) l.install_source = path;
    l.kit_look_result = std::make_shared<tolvek::SetupMessage>();
    // The captures are evaluated now, so the job keeps the program and source of this moment even
    // if kit_game or install_source changes while it runs.
    start_work(l, WorkKind::kit_look, "LOOKING AT YOUR GAME",
               [job = action_steps().kit_look_job, program = game_program(l, l.kit_game),
                source = l.install_source, answer = l.kit_look_result](const Work::Report& progress) {
                   return job(program, source, answer, progress);
               });
}

void check_for_updates(Launcher& l) {
    LauncherSteps& s = launcher_steps();
    // A second press during a check does nothing, and neither does one while a job is held in
    // l.work.
    if (l.update_checking || l.work) return;
    l.update_checking = true;
    l.message = "Checking for updates...";
    l.message_good = true;
    // A lookup that already exists is kept, so only the missing ones are started; the summary
    // below is asked for either way.
    if (!l.games_lookup) s.start_games_lookup(l);
    if (!l.update_lookup) s.start_update_lookup(l);
    refresh(l);
    s.update_summary(l);
}

void show_update(Launcher& l) {
    action_steps().update_notes(l);
    l.message.clear();
    l.screen = screen_update;
    refresh(l);
    // Differs from the old game: the scripted UPDATE NOW exists only in test builds.
    if (launcher_test_door("KV3_LAUNCHER_UPDATE_GO")) launcher_steps().activate(l, 80);
}

// Focus wins over hover outright. With focus 2 and hover 5, a button 2 that is off gives -1, not
// 5. An index left over from a longer button list also gives -1.
std::int32_t highlighted_button(const Launcher& l) {
    const std::int32_t h = l.focus >= 0 ? l.focus : l.hover;
    if (h < 0 || h >= static_cast<std::int32_t>(l.buttons.size()) ||
        !l.buttons[static_cast<std::size_t>(h)].on)
        return -1;
    return h;
}

void redraw(Launcher& l, const std::function<bool()>& refresh_view) {
    LauncherSteps& s = launcher_steps();
    if (l.focus < 0 && l.press_outside) l.hover = l.ui.hovered_button();
    const std::int32_t h = highlighted_button(l);
    // Each pass builds the dialog screens afresh but uses the highlight worked out once above. Its
    // result is true when the layout changed; an empty refresh_view means the interface's own
    // refresh.
    const auto pass = [&] {
        l.ui.show(s.build_dialog_screens(l), h);
        return refresh_view ? refresh_view() : l.ui.refresh();
    };
    // A layout that changed gets one more pass, never a third.
    if (pass()) pass();
    // Cleared after the passes, so a request they raise themselves doesn't lead to yet another
    // redraw.
    l.needs_redraw = false;
}

void key_command(Launcher& l, int command) {
    const std::int32_t count = static_cast<std::int32_t>(l.buttons.size());
    std::int32_t a = l.focus >= 0 ? l.focus : l.hover;
    if (command == 1 || command == -1) {
        if (count > 0) {
            // At most one full round, so the loop ends even when no button is on. Focus then rests
            // on a button that is off, and highlighted_button answers -1 for it.
            for (std::int32_t k = 0; k < count; ++k) {
                // With nothing chosen, forward starts before the first button and backward starts
                // on it. With five buttons, 1 leads to index 0, and -1 leads to (-1 % 5 + 5) % 5 =
                // 4.
                if (a < 0) a = command == 1 ? -1 : 0;
                a = ((a + command) % count + count) % count;
                if (l.buttons[static_cast<std::size_t>(a)].on) break;
            }
            l.focus = a;
        }
        if (a < 0) return;
        launcher_steps().redraw(l);
        l.ui.scroll_to_button(a);
        action_steps().play_hover(l);
    } else if (command == 2) {
        // The index may come from hover or an earlier layout, so range and state are checked
        // before the button's action is read.
        if (a >= 0 && a < count && l.buttons[static_cast<std::size_t>(a)].on)
            launcher_steps().activate(l, l.buttons[static_cast<std::size_t>(a)].action);
    } else if (command == 3) {
        launcher_steps().activate(l, l.screen != screen_main ? 12 : l.update_offer_open ? 81 : 3);
    }
}

// FIND THE GAME: the current game's copy looked for again, then the game's own
// program or a disc drive asked, and else a sentence on the find screen with
// the picker (or the original files' offer) as the way on. It never ends
// without a look, a job or a sentence.
void search(Launcher& l) {
    ActionSteps& a = action_steps();
    LauncherSteps& s = launcher_steps();
    const bool expansion = l.current_game == 1;
    std::printf("kv3: launcher: find the game: looking for %s again\n",
                expansion ? "Varrow's Reach" : "Korvash 3");
    if (l.kit_game >= 0) {
        kit_look(l, std::string());
        return;
    }
    // A player who is choosing files isn't given the found copy straight away; it leads to the
    // list of copies instead.
    const bool choosing = l.game_files_shown || l.opts.choose_files;
    std::string copy;
    if (expansion) {
        // The old folder is handed over as the install value before being cleared. After the
        // lookup, a filled vr_folder therefore means this lookup found it, not that it was left
        // over.
        l.opts.vr_install_value = l.vr_folder;
        l.vr_folder.clear();
        s.lookup_expansion(l);
        if (l.vr_folder.empty()) {
            if (!l.vr_offered.empty()) {
                s.look_at(l, l.vr_offered);
                return;
            }
        } else if (!choosing) {
            a.settle_expansion_copy(l, l.vr_folder, "Found Varrow's Reach at " + l.vr_folder + ".");
            return;
        } else {
            copy = l.vr_folder;
        }
    } else {
        s.lookup_installs(l);
        if (l.korv3_install_known) {
            // An offered install is looked at first, even while choosing; only one that isn't an
            // offer can be used directly or listed.
            if (l.korv3_install_offer) {
                s.look_at(l, l.korv3_install_folder);
                return;
            }
            if (!choosing) {
                a.use_korv3_copy(l, l.korv3_install_folder, l.korv3_install_data, l.korv3_install_line);
                return;
            }
            copy = l.korv3_install_folder;
        }
    }
    if (!copy.empty()) {
        // The copies screen follows when the copies' job has ended.
        l.message.clear();
        s.find_copies_served(l);
        return;
    }
    if (serves_setup(l)) {
        // The game's own program searches as a job, so the window keeps drawing while it looks; the
        // job's end looks at what it found, or goes on as below.
        s.served_search(l);
        return;
    }
    search_without_program(l);
}

// The last stage of the search: the first disc drive if there is one, otherwise the find screen
// with a sentence, followed by the file picker when no originals are offered or running.
void search_without_program(Launcher& l) {
    ActionSteps& a = action_steps();
    LauncherSteps& s = launcher_steps();
    const bool expansion = l.current_game == 1;
    const std::vector<std::string> drives = a.disc_drive_roots();
    if (!drives.empty()) {
        // Differs from the old game: the scripted INSTALL press exists only in test builds.
        if (launcher_test_door("KV3_LAUNCHER_GO")) l.go = l.go_now = true;
        s.look_at(l, drives.front());
        return;
    }

    const bool offered = !l.originals.empty();
    const std::string& problem = l.opts.files_problem;
    const std::string name = expansion ? "Varrow's Reach" : "Korvash 3";
    std::string text;
    // Within this branch an offer's text comes first, then a files problem, then the plain
    // sentence. A running originals lookup without an offer still gets one of the last two.
    if (l.originals_running || offered) {
        l.originals_by_user = true;
        text = offered            ? s.original_offer_text(l)
               : !problem.empty() ? problem + " Find it, or pick another copy."
                                  : "No copy of " + name + " was found on this computer.";
    } else {
        text = !problem.empty() ? problem + " Find it, or pick another copy."
                                : std::string(expansion ? "Varrow's Reach was not" : "Not") +
                                      " found on this computer or in a disc drive. Pick it: a disc image, a "
                                      "download, or Korv3.exe.";
    }
    l.message = text;
    // Only a files problem marks the message as bad; simply finding no copy does not.
    l.message_good = problem.empty();
    if (l.originals_running || offered)
        std::printf("kv3: launcher: original: no copy found on this computer\n");
    if (!problem.empty()) std::printf("kv3: launcher: status %s\n", l.message.c_str());
    l.screen = screen_find;
    // The find screen is built before the picker is asked for, so the sentence is already in place
    // if the player closes the picker without choosing.
    refresh(l);
    if (!l.originals_running && !offered) {
        const FilterTable t = copy_filters();
        // Purpose 11 is the one picked() turns into a look, or a kit look when a kit game is set.
        ask_file(l, 11, t.filters, t.count);
        return;
    }
    if (offered && launcher_test_door("KV3_LAUNCHER_DOWNLOAD")) {
        l.go_now = true;
        s.activate(l, 39);
    }
}

}  // namespace sdlfe
