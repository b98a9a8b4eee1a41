/*
 * Reads scripted test settings from environment variables and plays them into the running session
 * through the pump's idle hook. `read_test_hooks` fills `TestHooks` and `MenuPause`;
 * `install_test_wraps` then looks at those fields once to decide which wrappers to add, so the
 * reading has to come first. From then on each idle pass counts the scripted focus and editor
 * moments and ends in `menu_steps`, which opens the menu, presses keys and takes pictures by frame
 * number. The wrappers hold references to the two structs and the menu, which must outlive the
 * pump's and the input's hooks. Without KV3_TEST_DOORS no variable is read and the draw list
 * functions do nothing.
 */
#include "sdlfe/session/test_hooks/test_hooks.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "draxel/qtwod/draw_list.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/net_editor/mods_edit.h"
#include "platform/os/regular_file.h"
#include "sdlfe/input/input.h"
#include "sdlfe/render/window_frame.h"
#include "sdlfe/session/menu/menu_hooks.h"
#include "sdlfe/setup_menu/game_menu.h"
#include "sdlfe/twod/twod_host.h"
#include "sdlfe/window/pump.h"
#include "upgrades/editor/editor.h"

namespace sdlfe {

namespace {

// A picture or a key step waits at least this long after the last presented
// frame, so that the menu's picture of the previous step has been shown.
constexpr std::uint64_t kStepGapMs = 16;
constexpr SDL_Scancode kMenuHotKey = SDL_SCANCODE_F1;

// The flush puts the line out at once even when stdout is a file or a pipe, so it is not lost if
// the process ends abnormally.
void say(const std::string& line) {
    std::printf("kv3: %s\n", line.c_str());
    std::fflush(stdout);
}

// Raises 0 and negative numbers to 1, the first frame `menu_steps` can count. `atoi` gives 0 for
// text without a number, so such text means frame 1 as well.
std::int32_t at_least_one(std::int32_t frame) {
    return frame < 2 ? 1 : frame;
}

// Hands the press and then the release straight to the menu, not through SDL's event queue, so
// both have been handled when this returns. The key code is looked up without modifiers; `mod`
// travels on both events.
void send_key(tolvek::sdl::GameMenu& menu, SDL_Scancode scancode, SDL_Keymod mod) {
    for (const bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        event.key.scancode = scancode;
        event.key.key = SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false);
        event.key.mod = mod;
        event.key.down = down;
        event.key.timestamp = SDL_GetTicksNS();
        menu.handle_event(event);
    }
}

#if defined(KV3_TEST_DOORS) && KV3_TEST_DOORS
// An empty variable counts as unset, so callers need a single null test.
const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}
#endif

}  // namespace

bool test_doors_built() {
#if defined(KV3_TEST_DOORS) && KV3_TEST_DOORS
    return true;
#else
    return false;
#endif
}

// Splits at semicolons and skips empty items. With a default of 10, "a.bmp@5;b.bmp" gives a.bmp at
// frame 5 and b.bmp at frame 10. The steps keep the order of the list and are not sorted by frame,
// which matters for pictures in `menu_steps`.
std::vector<MenuStep> parse_menu_steps(std::string_view list, std::int32_t default_frame) {
    std::vector<MenuStep> steps;
    while (!list.empty()) {
        const std::size_t end = list.find(';');
        std::string_view item = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
        if (item.empty()) continue;
        MenuStep step;
        step.frame = default_frame;
        // The last '@' is the separator, so a text may hold an '@' of its own as long as a frame
        // follows: "a@b@7" is "a@b" at frame 7.
        if (const std::size_t at = item.rfind('@'); at != std::string_view::npos) {
            step.frame = std::atoi(std::string(item.substr(at + 1)).c_str());
            item = item.substr(0, at);
        }
        step.frame = at_least_one(step.frame);
        step.text = std::string(item);
        steps.push_back(std::move(step));
    }
    return steps;
}

// "120:ddr" opens the menu at frame 120 and presses d, d, r. "notice:dr" has no leading number, so
// `menu_at` becomes 0, which keeps the opening by frame off, and the keys wait for the update
// notice instead.
void parse_menu_at(std::string_view value, MenuPause& pause) {
    pause.menu_at = std::atoi(std::string(value).c_str());
    pause.notice_keys = value.starts_with("notice");
    if (const std::size_t colon = value.find(':'); colon != std::string_view::npos)
        pause.menu_at_keys = std::string(value.substr(colon + 1));
}

#if defined(KV3_TEST_DOORS) && KV3_TEST_DOORS
namespace {
// Borrowed from the caller of `start_draw_list` and read again by `write_draw_list`, so both
// objects must stay alive until the last list is written. Either one being null means no letterbox
// is reported.
SDL_Window* g_list_window = nullptr;
const WindowFrame* g_list_frame = nullptr;
}  // namespace
#endif

void start_draw_list([[maybe_unused]] const SdlTwodHost& host, [[maybe_unused]] SDL_Window* window,
                     [[maybe_unused]] const WindowFrame* frame) {
#if defined(KV3_TEST_DOORS) && KV3_TEST_DOORS
    const char* path = std::getenv("KV3_TEST_DRAW_LIST");
    if (path == nullptr || *path == '\0') return;
    g_list_window = window;
    g_list_frame = frame;
    // The callback keeps a reference to `host`, which must therefore live as long as the callback
    // can be called.
    qtwod::draw_list::start([&host](std::uint32_t handle, std::string& face, std::int32_t& size) {
        return host.describe_font(handle, face, size);
    });
#endif
}

void write_draw_list([[maybe_unused]] std::int32_t frame) {
#if defined(KV3_TEST_DOORS) && KV3_TEST_DOORS
    const char* path = std::getenv("KV3_TEST_DRAW_LIST");
    if (path == nullptr || *path == '\0' || !qtwod::draw_list::recording()) return;
    const qvid::Surface16& screen = qvid::surface16();
    // The letterbox the scene and the 2D screen are drawn into, in the
    // window's units, which the menu's picture and the editor's windows use.
    qtwod::draw_list::WindowArea shown;
    // Stays 0 by 0 if the size cannot be had; the checks for a positive size then leave the
    // letterbox out.
    int w = 0, h = 0;
    const bool letterboxed = g_list_window != nullptr && g_list_frame != nullptr &&
                             g_list_frame->keep_aspect && SDL_GetWindowSize(g_list_window, &w, &h) && w > 0 &&
                             h > 0;
    if (letterboxed) {
        const SceneArea area = scene_area(g_list_frame, static_cast<float>(w), static_cast<float>(h));
        // The edges are rounded, not the width and height, so each edge is off by half a unit at
        // most. With x 10.4 and width 100.4 the right edge is 110.8, giving 111; rounding the two
        // parts separately would give 110.
        const auto whole = [](float v) { return static_cast<std::int32_t>(std::lround(v)); };
        shown =
            qtwod::draw_list::WindowArea{w, h,
                                         qtwod::Rect{whole(area.x), whole(area.y), whole(area.x + area.width),
                                                     whole(area.y + area.height)}};
    }
    const std::string lines =
        qtwod::draw_list::json_lines(screen.width, screen.height, frame, letterboxed ? &shown : nullptr);
    if (platform::replace_file(path, lines, ".part")) {
        say(std::string("draw list written to ") + path);
    } else {
        say(std::string("draw list not written to ") + path);
    }
#endif
}

void read_test_hooks(TestHooks& hooks, MenuPause& pause, bool debug_camera) {
#if defined(KV3_TEST_DOORS) && KV3_TEST_DOORS
    // A separate flag records that an answer was given, because 0 is a possible answer too.
    if (const char* answer = env("KV3_BOX_ANSWER")) {
        hooks.box_answer_set = true;
        hooks.box_answer = static_cast<std::uint32_t>(std::atoi(answer));
    }
    if (const char* focus = env("KV3_FOCUS_AT")) {
        hooks.focus_at_set = true;
        hooks.focus_at = std::atoi(focus);
    }
    if (const char* lost = env("KV3_FOCUS_LOST_AT")) hooks.focus_lost_at = std::atoi(lost);
    if (const char* editor = env("KV3_EDITOR_AT"); editor != nullptr && debug_camera)
        hooks.editor_at = std::atoi(editor);
    if (const char* at = env("KV3_MENU_AT")) parse_menu_at(at, pause);
    // A value of "1" turns this on and any other non-empty value turns it off; an unset variable
    // leaves the field as it was.
    if (const char* in_mission = env("KV3_MENU_IN_MISSION")) pause.count_in_mission = std::string(in_mission) == "1";
    constexpr std::int32_t kDefaultShotAfter = 10;  // without KV3_MENU_SHOT_AFTER
    std::int32_t shot_after = kDefaultShotAfter;
    // Has to be read before the picture list, whose items without a frame take it. With 20 here,
    // "a.bmp;b.bmp@30" is taken at frames 20 and 30.
    if (const char* after = env("KV3_MENU_SHOT_AFTER")) shot_after = at_least_one(std::atoi(after));
    if (const char* shots = env("KV3_MENU_SHOT")) pause.menu_shots = parse_menu_steps(shots, shot_after);
    if (const char* keys = env("KV3_MENU_KEYS")) pause.menu_keys = parse_menu_steps(keys, 1);
    if (const char* close = env("KV3_MENU_CLOSE")) pause.close_after_shots = std::string(close) == "1";
#else
    // A build without the doors reads none of the test variables.
    (void)hooks;
    (void)pause;
    (void)debug_camera;
#endif
}

// Any character but u, d, l and r becomes Return, capitals and spaces included: "dde" is Down,
// Down, Return.
std::vector<int> menu_key_scancodes(std::string_view keys) {
    std::vector<int> scancodes;
    for (const char key : keys) {
        switch (key) {
            case 'u': scancodes.push_back(SDL_SCANCODE_UP); break;
            case 'd': scancodes.push_back(SDL_SCANCODE_DOWN); break;
            case 'l': scancodes.push_back(SDL_SCANCODE_LEFT); break;
            case 'r': scancodes.push_back(SDL_SCANCODE_RIGHT); break;
            default: scancodes.push_back(SDL_SCANCODE_RETURN); break;
        }
    }
    return scancodes;
}

void press_menu_keys(tolvek::sdl::GameMenu& menu, std::string_view keys) {
    for (const int scancode : menu_key_scancodes(keys))
        send_key(menu, static_cast<SDL_Scancode>(scancode), SDL_KMOD_NONE);
}

// The returned hook ignores its three arguments and reads the box's title and text from `engine`
// at the time of the call, so the engine must outlive it. An empty title leaves out the brackets.
std::function<std::uint32_t(std::int32_t, std::int32_t, std::int32_t)> box_answer_hook(korv3::GameEngine& engine,
                                                                                    std::uint32_t answer) {
    return [&engine, answer](std::int32_t, std::int32_t, std::int32_t) {
        const std::string title =
            engine.last_override_title.empty() ? std::string() : "[" + engine.last_override_title + "] ";
        std::printf("kv3: box answered %u (KV3_BOX_ANSWER): %s%s\n", answer, title.c_str(),
                    engine.last_override_text.c_str());
        std::fflush(stdout);
        return answer;
    };
}

void menu_steps(MenuPause& pause, tolvek::sdl::GameMenu& menu, const MenuStepTools& tools) {
    const std::int32_t counted = pause.count_in_mission ? pause.mission_frames : pause.game_frames;
    // Clearing `menu_at` first makes this happen once. If the menu is already open when the frame
    // comes, the step waits until it has been closed.
    if (pause.menu_at > 0 && counted >= pause.menu_at && !menu.is_open()) {
        pause.menu_at = 0;
        menu.open_game_files();
        say("menu: opened at game frame " + std::to_string(pause.game_frames) + " (KV3_MENU_AT)");
        press_menu_keys(menu, pause.menu_at_keys);
    }
    if (pause.notice_keys && pause.notice_shown && !menu.is_open()) {
        pause.notice_keys = false;
        say("menu: its keys pressed at the update notice (KV3_MENU_AT)");
        send_key(menu, kMenuHotKey, static_cast<SDL_Keymod>(tolvek::sdl::GameMenu::hot_key_mods()));
        press_menu_keys(menu, pause.menu_at_keys);
    }
    // While the menu holds the game its frames are the held frame drawn again.
    if (!tools.can_draw || !tools.can_draw() || !pause.paused) return;
    // Leaving before the count below means that a pass too soon after the last picture does not
    // use up a menu frame.
    if (tools.now_ms() - pause.last_present_ms < kStepGapMs) return;
    ++pause.menu_frames;
    // A step whose frame has already gone by is still due, and `done` keeps it from repeating.
    // Keys come before pictures, so a picture of the same frame is drawn after them.
    for (MenuStep& step : pause.menu_keys) {
        if (step.done || step.frame > pause.menu_frames) continue;
        step.done = true;
        say("menu: keys " + step.text + " at its frame " + std::to_string(step.frame) + " (KV3_MENU_KEYS)");
        press_menu_keys(menu, step.text);
    }
    bool waiting = false;
    bool drawn = false;
    // With "a@10;b@5" the second picture waits behind the first, and both are taken in the pass
    // that reaches frame 10.
    for (MenuStep& step : pause.menu_shots) {
        if (step.done) continue;
        if (step.frame > pause.menu_frames) {
            // A picture not yet due holds back every later one.
            waiting = true;
            break;
        }
        step.done = true;
        // Each picture is its own drawing of the held frame, so that every
        // one is written and its outcome known before the next.
        tools.next_picture(step.text.c_str());
        tools.redraw();
        drawn = true;
        // An empty reason counts as success, and so does having no `picture_failure` to ask.
        const std::string why = tools.picture_failure ? tools.picture_failure(step.text) : std::string();
        if (why.empty()) {
            say("menu: wrote " + step.text);
        } else {
            say("menu: " + step.text + " not written: " + why);
            if (tools.failed) tools.failed();
        }
    }
    // A pass without a picture still draws the held frame once, so that the menu goes on being
    // shown.
    if (!drawn) tools.redraw();
    // Closes once no picture is waiting, whether or not the writing succeeded. An empty picture
    // list never closes the menu.
    if (pause.close_after_shots && !pause.menu_shots.empty() && !waiting) {
        pause.close_after_shots = false;
        menu.close();
    }
}

// Each wrapper moves the present idle hook into itself and runs it first, so the hooks run in the
// order they were added and the menu's steps come last. An idle hook assigned outright afterwards
// would drop the whole chain, and a second call here would count passes twice.
void install_test_wraps(TestHooks& hooks, MenuPause& pause, tolvek::sdl::GameMenu& menu,
                        SdlInput& input, SdlPump& pump, const MenuStepTools& tools, std::uint32_t window_id) {
    if (hooks.focus_at_set) {
        // With `focus_at` 3 the focus is missing until the third pass has been counted. With 0 or
        // less the test holds from the start, so no counting hook is added.
        input.has_focus = [&hooks] { return hooks.focus_pass >= hooks.focus_at; };
        input.focus_report = [&hooks] { return "KV3_FOCUS_AT, pass " + std::to_string(hooks.focus_pass); };
        if (hooks.focus_at > 0) {
            pump.idle = [&hooks, inner = std::move(pump.idle)] {
                if (inner) inner();
                if (++hooks.focus_pass == hooks.focus_at) say("focus given (KV3_FOCUS_AT)");
            };
        }
    }
    if (hooks.focus_lost_at > 0) {
        pump.idle = [&hooks, window_id, inner = std::move(pump.idle)] {
            if (inner) inner();
            // The exact match makes the loss happen on one pass. The event goes through SDL's
            // queue and so reaches the program as a real loss of focus would.
            if (++hooks.focus_lost_pass != hooks.focus_lost_at) return;
            SDL_Event event{};
            event.type = SDL_EVENT_WINDOW_FOCUS_LOST;
            event.window.windowID = window_id;
            event.window.timestamp = SDL_GetTicksNS();
            SDL_PushEvent(&event);
            say("focus lost (KV3_FOCUS_LOST_AT)");
        };
    }
    if (hooks.editor_at > 0) {
        pump.idle = [&hooks, inner = std::move(pump.idle)] {
            if (inner) inner();
            // -1 marks the editor step as done. Until then it waits for both the pass number and
            // the player's mech, so a mech that comes late delays the step instead of cancelling
            // it.
            if (hooks.editor_pass < 0) return;
            ++hooks.editor_pass;
            if (hooks.editor_pass < hooks.editor_at || korv3::mech_player_refs().mech == nullptr) return;
            hooks.editor_pass = -1;
            // The call is a toggle, so without this test it would switch off an editor that is
            // already up.
            if (korv3::editor_state().on == 0) korv3::mods_edit_toggle();
            say("editor up (KV3_EDITOR_AT)");
        };
    }
    pump.idle = [&pause, &menu, tools, inner = std::move(pump.idle)] {
        if (inner) inner();
        menu_steps(pause, menu, tools);
    };
}

}  // namespace sdlfe
