#pragma once
// The game side of the in-game setup menu: the one record of values and
// callbacks through which the kit's menu reaches this game (pausing and
// resuming around the menu, passing input on, the file check, the settings
// reset, the restart onto the find screen, the UPGRADES page, opening
// addresses, the menu's log lines), the record the session shares with those
// callbacks, and the session's hooks that carry the menu: its events, its
// picture after every presented frame and the held frame drawn again while it
// holds the game.

#include <cstdint>
#include <string>
#include <vector>

#include "sdlfe/setup_menu/game_menu.h"

namespace korv3 {
class GameEngine;
class Korv3App;
}  // namespace korv3

namespace platform {
class SoundOutput;
}

namespace sdlfe {

struct Args;
class EditorUi;
class SdlInput;
class SdlPump;
class SdlWindow;

// One scripted step of the menu test: its frame, its keys or picture path,
// and whether it was done.
struct MenuStep {
    std::int32_t frame = 0;
    std::string text;
    bool done = false;
    bool operator==(const MenuStep&) const = default;
};

// What the session shares between the menu's callbacks, the hooks that carry
// the menu and the scripted menu tests (test_hooks.h).
struct MenuPause {
    tolvek::sdl::GameMenu* menu = nullptr;
    // The menu holds the game paused.
    bool paused = false;
    // The application was active when the menu opened.
    bool was_active = false;
    // The application's idle wait, kept while the menu is open.
    std::int32_t idle_wait_ms = 100;
    // SDL's milliseconds at the last presented frame.
    std::uint64_t last_present_ms = 0;
    // Presented frames counted while the game is not held.
    std::int32_t game_frames = 0;
    // 1: go to the pause screen's Upgrades page.
    std::int32_t upgrades_step = 0;
    // KV3_MENU_AT: the frame at which the menu opens (0: none).
    std::int32_t menu_at = 0;
    // Frames counted while the menu holds the game.
    std::int32_t menu_frames = 0;
    // KV3_MENU_AT begins with "notice": its keys wait for the update notice.
    bool notice_keys = false;
    // The menu has logged its update notice.
    bool notice_shown = false;
    // KV3_MENU_IN_MISSION: menu_at counts mission frames.
    bool count_in_mission = false;
    // Presented frames while the mission runs.
    std::int32_t mission_frames = 0;
    // Log the first frame after the menu closed.
    bool first_frame_note = false;
    // The keys pressed when the menu opens at menu_at.
    std::string menu_at_keys;
    std::vector<MenuStep> menu_keys;   // KV3_MENU_KEYS
    std::vector<MenuStep> menu_shots;  // KV3_MENU_SHOT
    // KV3_MENU_CLOSE: the menu closes once every picture is taken.
    bool close_after_shots = false;
    std::int32_t frames_at_open = 0;
    float mission_time_at_open = 0.0f;
    float clock_at_open = 0.0f;
};

// The record the menu is built from; every callback keeps references to the
// objects given, which must outlive the menu.
tolvek::sdl::MenuHooks menu_hooks(const Args& args, korv3::Korv3App& app, korv3::GameEngine& engine,
                                  SdlWindow& window, SdlInput& input, platform::SoundOutput* sound,
                                  SdlPump& pump, EditorUi& editor, MenuPause& pause);

// The session's theme for the menu: the title and, when "badge_kv3.png" lies
// beside the program, its badge; logs which.
tolvek::sdl::Theme session_theme();

// Opens an address or a folder for the menu (see menu_hooks.cpp); whether it
// was opened.
bool open_menu_address(const std::string& address);

// The game does not step: the application is inactive and nothing keeps it running.
bool game_held(const korv3::Korv3App& app);

// After every presented frame: the frame count while the game is not held,
// the note of the first frame after the menu closed, then the menu's own
// frame (which hands its picture to the renderer).
void after_present(MenuPause& pause, const korv3::Korv3App& app, std::uint64_t now_ms);

// The hooks that carry the menu, once it exists: the pump's events go to the
// menu first, the pump keeps the game inactive while the menu holds it, the
// input lets the mouse go while the menu is open, the renderer runs
// after_present after each frame, Alt+Enter switches the window's mode, the
// window's focus becomes the SDL mixer's (not the silent output's), and while
// the menu holds the game its frame is drawn again every 16 ms so that the
// menu shows. Wraps the pump's per-pass hook, so it comes after the other
// per-pass hooks.
void carry_menu(tolvek::sdl::GameMenu& menu, MenuPause& pause, korv3::Korv3App& app, SdlWindow& window,
                SdlInput& input, SdlPump& pump, platform::SoundOutput* sound);
// Takes the renderer's and the pump's hooks of carry_menu away again.
void drop_menu(SdlWindow& window, SdlPump& pump);

}  // namespace sdlfe
