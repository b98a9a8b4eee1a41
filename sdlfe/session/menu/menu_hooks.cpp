/*
 * Joins the menu that lies over the game to the running session. menu_hooks builds the callbacks
 * through which the menu holds, resumes and queries the game; carry_menu then puts the finished
 * menu into the pump, the input and the renderer, and drop_menu takes its event, idle and frame
 * hooks out again. Events pass from the pump to the menu, then to the editor, then to the input.
 * MenuPause is the state they share: pausing and resuming write it, and the frame and idle hooks
 * read it to tell a held game from a running one.
 */
#include "sdlfe/session/menu/menu_hooks.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/switches/switches.h"
#include "korv3/app/game_states.h"
#include "korv3/app/korv3_app.h"
#include "korv3/app/menu_screens.h"
#include "korv3/config/kv3cfg.h"
#include "korv3/engine/base/engine_options.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mission/mission.h"
#include "korv3/net/remote_entities.h"
#include "korv3/setup/install_check.h"
#include "platform/os/utf8_path.h"
#include "platform/sound_output.h"
#include "sdlfe/desktop/desktop.h"
#include "sdlfe/editor/editor_ui.h"
#include "sdlfe/input/input.h"
#include "sdlfe/sound/sound_output.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/restart.h"
#include "sdlfe/startup/update_source.h"
#include "sdlfe/update/game_update.h"
#include "sdlfe/update/install_kind.h"
#include "sdlfe/window/pump.h"
#include "sdlfe/window/window.h"
#include "tolvek/files/kit_paths.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

constexpr const char* kGameName = "Korvash 3";
// How long the held frame waits before it is drawn again while the menu holds the game.
constexpr std::uint64_t kHeldRedrawMs = 16;
// Stands in for the application's own idle wait while the menu is up. It is as long as
// kHeldRedrawMs, so the idle hook comes round often enough to redraw the held frame.
constexpr std::int32_t kMenuIdleWaitMs = 16;
constexpr std::int32_t kPauseState = 3;
constexpr std::int32_t kLastNumberedState = 10;
// The length of kNoticePrefix, 24 characters. Change the two together: a larger number here would
// make the log hook pass over short notice lines.
constexpr std::size_t kNoticeLength = 24;
constexpr std::string_view kNoticePrefix = "menu: the update notice:";

// An empty folder gives an empty path, not the bare name, so a run without a write folder names no
// file in the current directory.
std::string joined(const std::string& folder, const char* name) {
    if (folder.empty()) return {};
    return platform::u8text(platform::u8path(folder) / platform::u8path(name));
}

// Normalises by text alone: "/games/./kv3/../kv3" becomes "/games/kv3" without a look at links on
// the disk. If the absolute path can't be had, the path as given is normalised instead; nothing is
// thrown for it.
std::string absolute_normal(const std::string& path) {
    if (path.empty()) return {};
    std::error_code error;
    const fs::path absolute = fs::absolute(platform::u8path(path), error);
    return platform::u8text((error ? platform::u8path(path) : absolute).lexically_normal());
}

float mission_seconds() {
    return korv3::mission_state().clock;
}

bool in_mission(const korv3::Korv3App& app) {
    return app.current_state() == &korv3::GameStates::instance().core;
}

// The current state's number among the application's states 0 to 10; the
// highest when several match, -1 when none does.
std::int32_t state_number(const korv3::Korv3App& app) {
    const qgame::State* current = app.current_state();
    std::int32_t number = -1;
    // Without this test a null current state would match a number for which state_by_id gives
    // null.
    if (current == nullptr) return number;
    for (std::int32_t id = 0; id <= kLastNumberedState; ++id)
        if (app.state_by_id(id) == current) number = id;
    return number;
}

// Asks the same questions as choose_upgrades, so keep the two in step. Outside a mission the
// Upgrades page needs a state handle other than 0 and no command still pending.
bool upgrades_available(const korv3::Korv3App& app) {
    if (in_mission(app)) return true;
    return korv3::upgrades_state_handle != 0 && app.pending_commands() == 0;
}

// Tests the conditions again when the entry is chosen, since the state may have moved on after
// upgrades_available was asked; if neither case holds, it only logs the state and the pending
// count.
void choose_upgrades(korv3::Korv3App& app, korv3::GameEngine& engine, MenuPause& pause) {
    if (in_mission(app)) {
        // Set before the pause state is pushed, so the step already stands when that state begins.
        pause.upgrades_step = 1;
        app.push_state(app.state_by_id(kPauseState), 0);
        std::printf("kv3: menu: UPGRADES: the pause screen, then its Upgrades page\n");
    } else if (korv3::upgrades_state_handle != 0 && app.pending_commands() == 0) {
        engine.push_menu_state(korv3::upgrades_state_handle, 0);
        std::printf("kv3: menu: UPGRADES: the Upgrades page\n");
    } else {
        std::printf(
            "kv3: menu: UPGRADES: not here (state %d, %zu pending; the main menu's options or a mission's "
            "pause have "
            "it)\n",
            state_number(app), app.pending_commands());
    }
    std::fflush(stdout);
}

// The three resets run whatever the first one returns. The result and the message speak for
// reset_options alone; what cfg_remove returns is dropped.
bool reset_game_settings(const std::string& write_dir) {
    std::string message;
    const bool reset = korv3::reset_options(message);
    for (const std::string& key : korv3::reset_keys()) (void)korv3::cfg_remove(write_dir, key);
    korv3::reset_switches();
    std::printf("kv3: menu: settings reset to their defaults%s%s\n", reset ? "" : ": ",
                reset ? "" : message.c_str());
    std::fflush(stdout);
    return reset;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool open_menu_address(const std::string& address) {
    // The variable's presence is enough, whatever its value. The caller is told true though
    // nothing was opened.
    if (std::getenv("TOL_VEK_TEST") != nullptr) {
        std::printf("kv3: menu: (a check) not opened: %s\n", address.c_str());
        std::fflush(stdout);
        return true;
    }
    // Differs from the old game: it handed any text to the system's opener, so
    // a menu address could start a program or open any scheme; only web pages
    // over https and folders that exist are opened.
    if (starts_with(address, "https://")) return SDL_OpenURL(address.c_str());
    std::error_code error;
    // The bytes are taken as UTF-8 by way of u8string, whatever the system's code page. With the
    // error code a folder that can't be examined counts as no folder and doesn't throw.
    if (!address.empty() && fs::is_directory(fs::path(std::u8string(address.begin(), address.end())), error))
        return open_folder(address);
    std::printf("kv3: menu: not opened (only https addresses and folders are): %s\n", address.c_str());
    std::fflush(stdout);
    return false;
}

// Being inactive isn't enough: an application whose keep_running hook says yes still runs its
// frames under the menu and isn't held.
bool game_held(const korv3::Korv3App& app) {
    return app.active() == 0 && !app.hooks().keep_running();
}

void after_present(MenuPause& pause, const korv3::Korv3App& app, std::uint64_t now_ms) {
    // Noted for redrawn held frames too, since the idle hook spaces its redraws by it.
    pause.last_present_ms = now_ms;
    // Counts frames the game itself made. With the menu up over a game that isn't held, frames
    // still count; a redraw of a held game's last frame doesn't.
    if (!(pause.paused && game_held(app))) {
        ++pause.game_frames;
        // Resuming sets the note, and the first counted frame with the menu closed prints it once.
        // A frame that comes while the menu is still open leaves it standing for a later one.
        if (pause.first_frame_note && (pause.menu == nullptr || !pause.menu->is_open())) {
            pause.first_frame_note = false;
            std::printf("kv3: menu: the first frame after it: a step of %.3f s\n",
                        static_cast<double>(korv3::game_clock.step));
            std::fflush(stdout);
        }
        if (in_mission(app)) ++pause.mission_frames;
    }
    // Comes last, after the frame hook has cleared the overlay, so a picture the menu hands over
    // here stays.
    if (pause.menu != nullptr) pause.menu->frame();
}

// The callbacks keep references to the application, engine, window, input, pump, editor and pause
// state, so these must outlive the hooks. Strings from the arguments are copied. With a sound
// output other than SdlSoundOutput the mixer pointer is null and the focus steps are left out.
tolvek::sdl::MenuHooks menu_hooks(const Args& args, korv3::Korv3App& app, korv3::GameEngine& engine,
                                  SdlWindow& window, SdlInput& input, platform::SoundOutput* sound,
                                  SdlPump& pump, EditorUi& editor, MenuPause& pause) {
    tolvek::sdl::MenuHooks hooks;
    // The sound falls silent under the menu only through the mixer's focus flag.
    SdlSoundOutput* const mixer = dynamic_cast<SdlSoundOutput*>(sound);

    hooks.window = window.window;
    hooks.show_picture = [&window](const tolvek::sdl::MenuImage& image) {
        if (window.renderer)
            window.renderer->set_overlay(image.pixels, image.width, image.height, image.pitch,
                                         image.generation);
    };
    hooks.picture_unwanted = [&engine] { return engine.picture_unwanted(); };
    // The last stop for an event the menu passes on: the editor is offered it first, and the input
    // sees only what the editor declines.
    hooks.pass_event = [&editor, &input](const SDL_Event& event) {
        if (!editor.event(event)) input.handle_event(event);
    };
    // Must be paired with resume_game. A second pause in between would save the inactive state and
    // the 16 ms wait as the values to go back to.
    hooks.pause_game = [&app, &input, &pause, mixer] {
        pause.paused = true;
        // Read before set_active(false) below, so that a game already inactive when the menu
        // opened isn't woken on resuming.
        pause.was_active = app.active() != 0;
        if (pause.was_active) app.set_active(false);
        if (mixer != nullptr) mixer->set_focus(false);
        pause.idle_wait_ms = app.idle_wait_ms;
        app.idle_wait_ms = kMenuIdleWaitMs;
        // These three are the starting marks that resume_game subtracts in its report.
        pause.frames_at_open = pause.game_frames;
        pause.mission_time_at_open = mission_seconds();
        pause.clock_at_open = korv3::game_clock.game_time;
        input.update_capture();
    };
    hooks.resume_game = [&app, &input, &pump, &pause, mixer] {
        pause.paused = false;
        app.idle_wait_ms = pause.idle_wait_ms;
        pause.first_frame_note = true;
        // The game wakes only if it was active at the opening and the window has the focus now. If
        // the menu closes while another window is in front, the game stays inactive and the mixer
        // is told it has no focus.
        const bool focused = input.has_focus_flag() || pump.focused();
        if (pause.was_active && focused) app.set_active(true);
        if (mixer != nullptr) mixer->set_focus(focused);
        const float now = mission_seconds();
        // With the mission clock at 12.0 s on opening and 12.5 s now, this reports 0.500 s. A held
        // game reports 0 game frames, since after_present doesn't count its redraws.
        std::printf(
            "kv3: menu: the game resumed: %d game frames and %.3f s of mission time while it was up (mission "
            "time "
            "%.3f s; the timer's total %.3f s on)\n",
            pause.game_frames - pause.frames_at_open, static_cast<double>(now - pause.mission_time_at_open),
            static_cast<double>(now), static_cast<double>(korv3::game_clock.game_time - pause.clock_at_open));
        std::fflush(stdout);
        input.update_capture();
    };
    hooks.game_runs_on = [] { return korv3::network_game_running(); };

    hooks.game_title = kGameName;
    hooks.game_version = program_version();
    hooks.data_folder = args.write_dir;
    hooks.log_file = joined(args.write_dir, "kv3.log");
    hooks.game_folder = absolute_normal(args.install);
    hooks.report_address = update_trust().report_address;
    hooks.install_kind = static_cast<std::int32_t>(install_kind());
    hooks.program_folder = tolvek::base_folder();

    // Both folders are captured by value because the local hooks object is returned: a reference
    // into it could outlive it.
    hooks.check_original_files = [folder = hooks.game_folder, settings = args.write_dir] {
        return korv3::setup::check_original_files(folder, settings);
    };
    hooks.restart_for_setup = [&pump] {
        RestartRequest request;
        request.choose_files = true;
        // Asked for before the pump is told to quit, so the request already stands when the run
        // ends.
        request_restart(request);
        pump.quit();
    };
    // Without a write folder the list of settings files and the reset callback are left unset, as
    // there are no stored settings to name or remove.
    if (!args.write_dir.empty()) {
        hooks.settings_files = {joined(args.write_dir, "settings.reg"), joined(args.write_dir, "kv3.cfg"),
                                joined(args.write_dir, "keys")};
        hooks.reset_game_settings = [write_dir = args.write_dir] { return reset_game_settings(write_dir); };
    }

    // The update source the start-up built for this run (identity, trust or
    // the test world, backups, restart arguments, the counts switch).
    hooks.update_source = args.update_source ? *args.update_source : *run_update_source(args);

    hooks.quit_for_update = [&pump] { pump.quit(); };
    hooks.start_note = args.start_notes;
    hooks.open_address = &open_menu_address;

    tolvek::sdl::GameAction upgrades;
    upgrades.name = "UPGRADES";
    upgrades.perform = [&app, &engine, &pause] { choose_upgrades(app, engine, pause); };
    upgrades.available = [&app] { return upgrades_available(app); };
    upgrades.unavailable_text = "In the main menu or a mission";
    hooks.game_actions.push_back(std::move(upgrades));

    hooks.log = [&pause](const std::string& line) {
        std::printf("kv3: %s\n", line.c_str());
        std::fflush(stdout);
        // The menu's log text doubles as a signal: a line that begins with the notice prefix also
        // marks the notice as shown. Rewording that line on the menu's side means changing the
        // prefix here.
        if (line.size() >= kNoticeLength && starts_with(line, kNoticePrefix)) pause.notice_shown = true;
    };
    return hooks;
}

tolvek::sdl::Theme session_theme() {
    tolvek::sdl::Theme theme;
    theme.title = "KORVASH 3";
    // The game's colours are the kit's own, which a new theme already has.
    const std::string badge = platform::u8text(platform::u8path(tolvek::base_folder()) / "badge_kv3.png");
    std::error_code error;
    // The path is given to the theme only when the file is there, and the log line below tells the
    // two cases apart by whether it is empty.
    if (fs::is_regular_file(platform::u8path(badge), error)) theme.badge = badge;
    std::printf("kv3: menu: badge %s\n",
                theme.badge.empty() ? "missing (badge_kv3.png not beside the program)" : "badge_kv3.png");
    std::fflush(stdout);
    return theme;
}

// The hooks set here refer to the menu and the pause state, so drop_menu must run before either
// goes away.
void carry_menu(tolvek::sdl::GameMenu& menu, MenuPause& pause, korv3::Korv3App& app, SdlWindow& window,
                SdlInput& input, SdlPump& pump, platform::SoundOutput* sound) {
    pause.menu = &menu;
    // Every event goes to the menu, which hands what it does not take to the
    // editor and then to the input: the pump never gives one to the input itself.
    pump.event_filter = [&menu](const SDL_Event& event) {
        menu.handle_event(event);
        return true;
    };
    pump.activation_veto = [&pause] { return pause.paused; };
    input.menu_open = [&menu] { return menu.is_open(); };
    if (window.renderer) {
        // The menu hands its picture over in every frame in which it shows;
        // a frame it does not hand one over in has none.
        window.renderer->frame_hook = [&pause, &app, &window] {
            // Clear first, then let after_present run the menu's frame: the other way round would
            // wipe the picture the menu has just handed over.
            window.renderer->set_overlay(nullptr, 0, 0, 0, 0);
            after_present(pause, app, SDL_GetTicks());
        };
    }
    pump.alt_enter_handler = [&window](const SDL_Event&) { window.set_fullscreen(!window.fullscreen); };
    // Without the focus the mixer plays only the buffers made for the global focus.
    if (auto* mixer = dynamic_cast<SdlSoundOutput*>(sound))
        pump.focus_listener = [mixer](bool focus) { mixer->set_focus(focus); };
    // While the menu holds the game no frame comes: the last one is shown
    // again, with the menu's picture over it.
    pump.idle = [&pause, &window, inner = std::move(pump.idle)] {
        if (inner) inner();
        if (!pause.paused || !window.renderer) return;
        // With the last present at 1000 ms, a call at 1010 returns and one at 1016 draws.
        if (SDL_GetTicks() - pause.last_present_ms < kHeldRedrawMs) return;
        window.renderer->end_frame();
    };
}

// The frame hook goes before the overlay is cleared, so no later frame can bring the menu's
// picture back. Setting idle to null also ends the earlier idle hook that carry_menu wrapped; it
// isn't put back.
void drop_menu(SdlWindow& window, SdlPump& pump) {
    if (window.renderer) {
        window.renderer->frame_hook = nullptr;
        window.renderer->set_overlay(nullptr, 0, 0, 0, 0);
    }
    pump.event_filter = nullptr;
    pump.activation_veto = nullptr;
    pump.idle = nullptr;
}

}  // namespace sdlfe
