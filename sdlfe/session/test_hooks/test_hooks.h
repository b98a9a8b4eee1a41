#pragma once
// The session's scripted test hooks: message boxes answered by themselves,
// the window's focus given or taken at a chosen pass, the editor opened, and
// the in-game setup menu opened at a game frame, keys pressed in it and
// pictures of it taken. They are armed by KV3_ variables that only test
// builds read (KV3_TEST_DOORS); a build without the doors arms none of them
// and `read_test_hooks` leaves the record as it is.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Window;

namespace korv3 {
class GameEngine;
}

namespace tolvek::sdl {
class GameMenu;
}

namespace sdlfe {

struct MenuPause;
struct MenuStep;
class SdlInput;
class SdlPump;
class SdlTwodHost;
struct WindowFrame;

// What the environment armed.
struct TestHooks {
    bool box_answer_set = false;  // KV3_BOX_ANSWER is set
    std::uint32_t box_answer = 0;
    bool focus_at_set = false;  // KV3_FOCUS_AT is set
    std::int32_t focus_at = 0;
    std::int32_t focus_pass = 0;
    std::int32_t focus_lost_at = 0;  // KV3_FOCUS_LOST_AT
    std::int32_t focus_lost_pass = 0;
    std::int32_t editor_at = 0;  // KV3_EDITOR_AT, only with --debug-camera
    std::int32_t editor_pass = 0;  // -1 once done
};

// Whether the doors are compiled into this build.
bool test_doors_built();

// KV3_TEST_DRAW_LIST (test builds only) names the file that the shot's draw
// list is written to: what the 2D objects left on the screen, one JSON line a
// text or picture. `start_draw_list` starts the recording when the variable is
// set (fonts described by `host`; the views laid over the whole `window`, the
// setup menu's and the editor's, placed through the letterbox that `frame`
// keeps); `write_draw_list` writes the list at the shot's frame. A build
// without the doors reads no variable and records nothing.
void start_draw_list(const SdlTwodHost& host, SDL_Window* window = nullptr,
                     const WindowFrame* frame = nullptr);
void write_draw_list(std::int32_t frame);

// Reads the KV3_ variables once, in test builds only: the box answer, the
// focus, the editor (only when `debug_camera`) into `hooks`, the menu steps
// into `pause`. A build without the doors reads nothing.
void read_test_hooks(TestHooks& hooks, MenuPause& pause, bool debug_camera);

// A list of "TEXT[@N]" items separated by ";": N below 2 counts as 1; an item
// without "@" takes `default_frame`. Empty items are left out.
std::vector<MenuStep> parse_menu_steps(std::string_view list, std::int32_t default_frame);
// KV3_MENU_AT's value: the frame, whether it begins with "notice", the keys
// after the first ":".
void parse_menu_at(std::string_view value, MenuPause& pause);

// The scan codes a key text presses, in order: "u" up, "d" down, "l" left,
// "r" right, any other character Return.
std::vector<int> menu_key_scancodes(std::string_view keys);
// Sends each key to the menu as a key-down event, then a key-up event of its
// scan code with the scan code's key code.
void press_menu_keys(tolvek::sdl::GameMenu& menu, std::string_view keys);

// The box answer: logs "kv3: box answered %u (KV3_BOX_ANSWER): %s" with the
// answer and the text the facade holds and returns the answer.
std::function<std::uint32_t(std::int32_t, std::int32_t, std::int32_t)> box_answer_hook(korv3::GameEngine& engine,
                                                                                    std::uint32_t answer);

// What the menu steps reach besides the record, the application and the menu.
struct MenuStepTools {
    std::function<bool()> can_draw;                 // the renderer exists
    std::function<void(const char*)> next_picture;  // the renderer writes its next frame there
    std::function<void()> redraw;                   // the held frame drawn again
    // Empty when the last picture is in place at the path, else why not; and
    // the run's end with a failure (both may be empty).
    std::function<std::string(const std::string&)> picture_failure;
    std::function<void()> failed;
    std::function<std::uint64_t()> now_ms;
};
// One pass of the menu steps after the wrapped hooks: the menu opened at its
// frame and its keys pressed, the keys at the update notice, then, while the
// menu holds the game, its keys and its pictures in list order (a picture not
// yet due holds back the later ones) and its close once every picture is taken.
void menu_steps(MenuPause& pause, tolvek::sdl::GameMenu& menu, const MenuStepTools& tools);

// The per-pass wraps, in the order focus at, focus lost at, editor at, menu
// steps; each calls the hook there before first. Also the input's focus
// query and note for KV3_FOCUS_AT. Every object given must outlive the pump's hooks.
void install_test_wraps(TestHooks& hooks, MenuPause& pause, tolvek::sdl::GameMenu& menu,
                        SdlInput& input, SdlPump& pump, const MenuStepTools& tools, std::uint32_t window_id);

}  // namespace sdlfe
