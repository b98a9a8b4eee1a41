/*
 * Gives a menu test its window, a temp folder and a Recorder that the hooks write into. A test
 * takes the struct from hooks(), changes what it needs and passes it to make(), then drives the
 * menu through its public calls or through impl(). The table from menu_steps() is shared by the
 * whole process, so SetUp and TearDown both put the defaults back. The hooks and the settings step
 * point into the fixture, so the menu must be gone before the fixture is.
 */
#pragma once
// A hidden 1280 x 720 window on SDL's offscreen driver and recording hook
// doubles for the setup menu's tests.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sdlfe/setup_menu/game_menu.h"
#include "sdlfe/setup_menu/game_menu_impl.h"

namespace tolvek::sdl::test {

// The hooks reach this through the fixture, so a test may write rec = {} between cases and the
// same hooks go on filling the fresh one. The menu's clock is `now`, which moves just when a test
// moves it.
struct Recorder {
    std::vector<std::string> log;      // the menu's lines and the hooks' calls, in order
    std::vector<SDL_Event> passed;     // what pass_event got
    std::vector<std::uint8_t> pixels;  // the last picture handed over
    std::int32_t width = 0, height = 0, pitch = 0;
    std::uint64_t generation = 0;
    int pictures = 0;
    std::uint64_t now = 1000;
    bool runs_on = false;

    // Rows are pitch bytes apart, not width * 4. With a pitch of 5120, pixel (2, 1) starts at byte
    // 5120 + 8 = 5128. A picture must have been handed over and the point must lie inside it.
    std::array<std::uint8_t, 4> pixel(int x, int y) const {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) + static_cast<std::size_t>(x) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
    bool logged(const std::string& line) const {
        for (const auto& l : log)
            if (l == line) return true;
        return false;
    }
    // Gives the first match, or -1. To prove an order with a < b, a test must also check that a is
    // at least 0.
    std::ptrdiff_t index_of(const std::string& line) const {
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i] == line) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
};

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("TOL_VEK_TEST");
        unsetenv("TOL_LAUNCHER");
        unsetenv("TOLVEK_TEST_KEYS");
        unsetenv("TOL_UPDATE_AVAILABLE");
        // The kit's settings as the test sets them; no SETUP hint unless a
        // test of the corner notes asks for it.
        settings.hint_starts = 0;
        menu_steps() = default_menu_steps();
        // Reads the fixture's settings at the time of the call, so a test can still change them
        // after SetUp.
        menu_steps().settings = [this] { return settings; };
        // The live values are never fetched from the network in a test.
        menu_steps().fetch_live = [](const std::vector<std::string>&, const std::vector<std::string>&,
                                     const std::string&, const std::string&, bool,
                                     const std::function<bool()>&) { return false; };
        // SDL picks its video driver inside SDL_Init, so the hint has to come first.
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        window = SDL_CreateWindow("menu", 1280, 720, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // The process number and the test's name keep tests that run at the same time out of each
        // other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("kv3-menu-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // The menu goes first, while the window and the fixture its hooks refer to still exist.
        menu.reset();
        menu_steps() = default_menu_steps();
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        std::error_code ec;
        // With an error code, a folder that cannot be removed does not throw out of TearDown.
        std::filesystem::remove_all(folder, ec);
    }

    MenuHooks hooks() {
        MenuHooks h;
        h.window = window;
        h.program_folder = folder.string();
        h.data_folder = (folder / "data").string();
        h.game_title = "Korvash 3";
        h.log = [this](const std::string& line) { rec.log.push_back(line); };
        h.pass_event = [this](const SDL_Event& e) { rec.passed.push_back(e); };
        h.pause_game = [this] { rec.log.push_back("hook: pause_game"); };
        h.resume_game = [this] { rec.log.push_back("hook: resume_game"); };
        h.game_runs_on = [this] { return rec.runs_on; };
        h.clock = [this] { return rec.now; };
        h.play_sound = [this](bool hover, float) { rec.log.push_back(hover ? "hook: hover" : "hook: click"); };
        h.show_picture = [this](const MenuImage& image) {
            ++rec.pictures;
            rec.width = image.width;
            rec.height = image.height;
            rec.pitch = image.pitch;
            rec.generation = image.generation;
            // Copies pitch * height bytes, so a test can read the picture after the hook has
            // returned.
            rec.pixels.assign(image.pixels, image.pixels + static_cast<std::size_t>(image.pitch) * image.height);
        };
        return h;
    }

    // The new menu is built before the assignment destroys an old one, so loops call menu.reset()
    // first to keep two from overlapping.
    void make(MenuHooks h, const Theme& theme = {}) { menu = std::make_unique<GameMenu>(std::move(h), theme); }
    void make() { make(hooks()); }
    GameMenu::Impl& impl() { return menu->impl(); }

    static SDL_Event key(bool down, SDL_Keycode k, SDL_Scancode s, SDL_Keymod mod = 0, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        e.key.key = k;
        e.key.scancode = s;
        e.key.mod = mod;
        e.key.down = down;
        e.key.repeat = repeat;
        return e;
    }
    static SDL_Event hot_key(bool down = true, SDL_Keymod mod = GameMenu::hot_key_mods()) {
        return key(down, SDLK_F1, SDL_SCANCODE_F1, mod);
    }
    static SDL_Event pad(bool down, std::uint8_t button, SDL_JoystickID which = 7) {
        SDL_Event e{};
        e.type = down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
        e.gbutton.which = which;
        e.gbutton.button = button;
        e.gbutton.down = down;
        return e;
    }
    // Motion and button events use different members of the SDL_Event union. Types other than
    // motion are filled in as button events.
    static SDL_Event mouse(SDL_EventType type, float x, float y, std::uint8_t button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_EVENT_MOUSE_MOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = button;
            e.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
        }
        return e;
    }

    SDL_Window* window = nullptr;
    std::filesystem::path folder;
    Recorder rec;
    SetupSettings settings;
    std::unique_ptr<GameMenu> menu;
};

}  // namespace tolvek::sdl::test
