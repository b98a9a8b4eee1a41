// The series' other games: the first game's Remake and the other catalog
// games run as child programs while the launcher hides its window and waits,
// then a line about how they ended.

#include <SDL3/SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/launcher_jobs/jobs.h"
#include "sdlfe/launcher_screens/screens.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

std::size_t at(std::int32_t g) {
    return static_cast<std::size_t>(g);
}

// A run without a visible window (a shot) keeps the window hidden.
bool check_run(const Launcher& l) {
    return !l.opts.shot_path.empty();
}

// Runs the program of `args` without pipes until it ends, the window hidden
// meanwhile and the window system's events pumped; the start and the end are
// logged with `label`. False when it did not start.
bool run_and_wait(Launcher& l, const std::vector<std::string>& args, const std::string& label, int& code) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    SDL_Process* process = SDL_CreateProcess(argv.data(), false);
    if (!process) return false;
    std::printf("kv3: launcher: %s started\n", label.c_str());
    std::fflush(stdout);
    if (l.window) SDL_HideWindow(l.window);
    code = 0;
    while (!SDL_WaitProcess(process, false, &code)) {
        SDL_PumpEvents();
        SDL_Delay(50);
    }
    SDL_DestroyProcess(process);
    std::printf("kv3: launcher: %s exited (%d)\n", label.c_str(), code);
    return true;
}

void window_back(Launcher& l) {
    if (l.window && !check_run(l)) {
        SDL_ShowWindow(l.window);
        SDL_RaiseWindow(l.window);
    }
}

std::string ended_text(const std::string& title, int code) {
    return code != 0 ? title + " closed with an error (" + std::to_string(code) + "): see its log."
                     : title + " closed.";
}

}  // namespace

void run_game_program(Launcher& l, std::int32_t game, bool skip_files_check) {
    if (game < 0 || game >= game_slots()) return;
    const std::string program = game_program(l, game);
    const std::string title = upgrades::update::catalog_game(game).name;
    if (program.empty() || l.work) return;
    // A game whose own program manages its files, and whose files are not ready or only found by its
    // search, gets its files screen instead.
    if (!skip_files_check && game > 1 && l.status_ok[at(game)] && l.status[at(game)].setup > 0 &&
        !kit_files_ready(l, game)) {
        action_steps().open_kit_files(l, game, true);
        return;
    }
    int code = 0;
    if (!run_and_wait(l, {program}, title, code)) {
        l.message = title + " did not start: " + SDL_GetError();
        l.message_good = false;
        std::printf("kv3: launcher: %s\n", l.message.c_str());
        launcher_steps().build_screen(l);
        return;
    }
    l.message = ended_text(title, code);
    l.message_good = code == 0;
    window_back(l);
    launcher_steps().start_status_lookup(l, game);
    launcher_steps().build_screen(l);
}

void kit_done(Launcher& l, const std::string& message) {
    const std::int32_t g = l.kit_game;
    // On the way to play, the game is started only on its program's fresh word that its files are
    // ready: that answer is waited for here rather than in the background.
    const bool play = l.kit_play_after && g >= 0 && g < game_slots();
    const bool background = l.status_in_background;
    if (play) l.status_in_background = false;
    launcher_steps().start_status_lookup(l, g);
    l.status_in_background = background;
    l.message = message;
    l.message_good = true;
    l.screen = screen_main;
    launcher_steps().build_screen(l);
    if (!play || !l.status_ok[at(g)] || l.status[at(g)].files_state != tolvek::FilesState::ready) return;
    l.kit_play_after = false;
    if (g == 2) {
        if (needs_note(l).empty()) action_steps().play_kv1(l);
    } else {
        action_steps().play_catalog_game(l, g, true);
    }
}

std::vector<std::string> first_game_args(Launcher& l) {
    std::vector<std::string> args = {l.kv1_program};
    if (l.status_ok[2] && l.status[2].setup > 0) {
        for (std::string& a : with_args(l, 2)) args.push_back(std::move(a));
    } else {
        const std::string korv3 = l.korv3_install_known ? l.korv3_install_folder : l.opts.korv3_install;
        for (const std::string& a : {std::string("--install"), l.vr_folder, std::string("--kv3-install"),
                                     korv3, std::string("--kv1-game"), l.kv1_data_folder})
            args.push_back(a);
    }
    args.push_back("--no-launcher");
    for (const std::string& a : l.other_args) args.push_back(a);
    return args;
}

void start_first_game(Launcher& l) {
    int code = 0;
    if (!run_and_wait(l, first_game_args(l), "Korvash 1", code)) {
        l.message = std::string("Korvash 1 did not start: ") + SDL_GetError();
        l.message_good = false;
        std::printf("kv3: launcher: %s\n", l.message.c_str());
        launcher_steps().build_screen(l);
        return;
    }
    l.message = ended_text("Korvash 1", code);
    l.message_good = code == 0;
    window_back(l);
    launcher_steps().start_status_lookup(l, 2);
    launcher_steps().build_screen(l);
}

void first_game_too_old(Launcher& l) {
    const bool offered = l.update_state[2].state == 3;
    const std::string& version = l.program_version[2];
    std::printf("kv3: launcher: Korvash 1 Remake %s cannot be given its Korvash (1989): %s\n",
                version.empty() ? "(unknown)" : version.c_str(), offered ? "its update offered" : "said");
    if (!l.lookups_on || !offered || l.work) {
        l.message =
            "This Korvash 1 Remake is older than the launcher: update it to set up your Korvash (1989).";
        l.message_good = false;
        launcher_steps().build_screen(l);
        return;
    }
    if (game_slots() <= 2) return;
    if (l.in_games_folder[2])
        action_steps().install_game_now(l, 2);
    else
        action_steps().ask_install_place(l, 2);
}

}  // namespace sdlfe
