// The capture as the system sees it: the window's relative mouse mode and the
// system cursor, on a real window. Needs a display (run under a virtual one);
// without one these tests skip, or fail when KV3_REQUIRE_DISPLAY is set.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "sdlfe/input/input.h"
#include "sdlfe/input/tests/input_fixture.h"
#include "sdlfe/render/tests/gpu_session.h"
#include "sdlfe/render/window_frame.h"

namespace {

using namespace sdlfe::test;

// Runs the input object against a real SDL window, while the fixture's Scene supplies the clock
// and the windowed, mission, menu and editor answers. A test changes the scene, then sends an
// event, evaluates the capture or reads the mouse, and checks SDL's own relative mode and cursor,
// not just the object's flags. SetUp shows the window before the input is wired to it, and
// TearDown drops the input before destroying the window it points to.
class Captured : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_present()) {
            if (display_required()) FAIL() << "no display, and KV3_REQUIRE_DISPLAY is set";
            GTEST_SKIP() << "no display; run under xvfb-run";
        }
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        // Set as soon as SDL is up, because TearDown also runs after a skip or a failed assertion
        // in SetUp and must quit only what was started.
        inited_ = true;
        window = SDL_CreateWindow("kv3 input test", 1280, 960, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_ShowWindow(window);
        SDL_SyncWindow(window);
        pump();
        input = std::make_unique<sdlfe::SdlInput>();
        scene.wire(*input);
        // Comes after wire so that this value stands; counts_a_pixel then asks SDL for the size.
        input->window_size = nullptr;  // SDL's own size of the window
        input->window = window;
        input->window_frame = &frame;
        out = std::make_unique<StdoutCapture>();
    }
    void TearDown() override {
        out.reset();
        input.reset();
        if (window != nullptr) {
            SDL_SetWindowRelativeMouseMode(window, false);
            SDL_ShowCursor();
            SDL_DestroyWindow(window);
        }
        if (inited_) SDL_Quit();
    }
    // Lets SDL take in what the display server said; the events go nowhere.
    void pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }
    bool relative() const { return SDL_GetWindowRelativeMouseMode(window); }
    bool cursor_shown() const { return SDL_CursorVisible(); }
    // The release of Alt already fires the chord; the later release of Ctrl finds it disarmed and
    // changes nothing.
    void chord() {
        for (const auto& [s, down] :
             std::initializer_list<std::pair<SDL_Scancode, bool>>{{SDL_SCANCODE_LCTRL, true},
                                                                  {SDL_SCANCODE_LALT, true},
                                                                  {SDL_SCANCODE_LALT, false},
                                                                  {SDL_SCANCODE_LCTRL, false}}) {
            input->handle_event(key(down, s));
        }
    }

    SDL_Window* window = nullptr;
    sdlfe::WindowFrame frame{640, 480, true, 0, 0};
    Scene scene;
    std::unique_ptr<sdlfe::SdlInput> input;
    std::unique_ptr<StdoutCapture> out;

private:
    bool inited_ = false;
};

TEST_F(Captured, FullScreenPlayTakesTheMouseTheMenuGivesItBack) {
    open_devices(*input);
    EXPECT_TRUE(input->mouse_taken());
    EXPECT_TRUE(relative());
    EXPECT_FALSE(cursor_shown());
    scene.menu = true;
    input->update_capture();
    EXPECT_FALSE(relative());
    EXPECT_TRUE(cursor_shown());
    scene.menu = false;
    input->update_capture();
    EXPECT_TRUE(relative());
    EXPECT_FALSE(cursor_shown());
    // No update_capture follows: giving up the device must release the mouse by itself.
    input->unacquire(platform::kMouse);
    EXPECT_FALSE(relative());
    EXPECT_TRUE(cursor_shown());
}

TEST_F(Captured, AWindowedMissionTheChordAndTheClick) {
    scene.windowed = true;
    open_devices(*input);
    // Outside a mission the game draws its own pointer over the system's.
    EXPECT_FALSE(relative());
    EXPECT_FALSE(cursor_shown());
    scene.mission = true;
    input->update_capture();
    EXPECT_TRUE(relative());
    EXPECT_FALSE(cursor_shown());
    chord();
    EXPECT_FALSE(relative());
    EXPECT_TRUE(cursor_shown());
    // The mouse is frozen after the chord, so this press is used to take it back and is not passed
    // on as a shot.
    input->handle_event(button(true, SDL_BUTTON_LEFT));
    EXPECT_TRUE(relative());
    EXPECT_FALSE(cursor_shown());
    // The focus goes: the mouse waits, shown.
    input->handle_event(focus(false));
    EXPECT_FALSE(relative());
    EXPECT_TRUE(cursor_shown());
    input->handle_event(focus(true));
    // The focus loss marked the exclusive foreground mouse as lost, so the focus alone does not
    // bring the capture back; the device has to be acquired again.
    ASSERT_EQ(input->acquire(platform::kMouse), platform::kInputOk);
    EXPECT_TRUE(relative());
    EXPECT_FALSE(cursor_shown());
}

TEST_F(Captured, TheEditorShowsTheCursorAndPlacesThePointer) {
    scene.windowed = true;
    scene.mission = true;
    open_devices(*input);
    ASSERT_TRUE(relative());
    SDL_WarpMouseInWindow(window, 123.0f, 77.0f);
    pump();
    // The warp may not give this window the mouse focus on each display, so the expectation
    // further down depends on what SDL says here.
    const bool mouse_ours = SDL_GetMouseFocus() == window;
    scene.editor = true;
    platform::MouseState s{};
    // A single read notices the editor, lets the mouse go, asks SDL for the pointer and places it,
    // which is why exactly one placement is expected.
    EXPECT_EQ(input->mouse_state(s), platform::kInputOk);
    EXPECT_FALSE(relative());
    EXPECT_TRUE(cursor_shown());
    if (mouse_ours) {
        float x = 0;
        float y = 0;
        SDL_GetMouseState(&x, &y);
        ASSERT_EQ(scene.pointer_sets.size(), 1u);
        EXPECT_EQ(scene.pointer_sets[0], std::make_pair(x, y));
    } else {
        EXPECT_TRUE(scene.pointer_sets.empty()) << "the pointer is read only over the window";
    }
    // No click is needed: closing the editor clears let_go_ and takes the mouse back in the same
    // evaluation.
    scene.editor = false;
    input->update_capture();
    EXPECT_TRUE(relative());
    EXPECT_FALSE(cursor_shown());
}

TEST_F(Captured, WhatOthersChangeIsPutRight) {
    open_devices(*input);
    ASSERT_TRUE(relative());
    // Changed behind the input's back, so taken_ and cursor_hidden_ still look right. Only the
    // comparison with SDL's own state can notice it.
    SDL_ShowCursor();
    SDL_SetWindowRelativeMouseMode(window, false);
    input->update_capture();
    EXPECT_TRUE(relative());
    EXPECT_FALSE(cursor_shown());
}

TEST_F(Captured, ARetakeLeavesTheMouseTaken) {
    open_devices(*input);
    scene.now += 100 * kMs;
    // No motion has been handed to the input and this is a button, so 100 ms is enough; a key
    // press would have to wait for 3 s.
    input->handle_event(button(true, SDL_BUTTON_LEFT));
    EXPECT_NE(out->take().find("at a button press (1)"), std::string::npos);
    EXPECT_TRUE(relative());
    EXPECT_FALSE(cursor_shown());
}

TEST_F(Captured, CountsAPixelFromSdlsWindowSize) {
    int w = 0;
    int h = 0;
    ASSERT_TRUE(SDL_GetWindowSize(window, &w, &h));
    ASSERT_GT(w, 0);
    // At 1280 by 960 both ratios are 2 and the result is 0.5, with or without the frame. Should
    // the window come out as 1000 by 600, the frame gives 640 / 800 = 0.8 and the plain width
    // 0.64.
    const float want = static_cast<float>(640.0 / std::round(std::min(w / 640.0, h / 480.0) * 640.0));
    EXPECT_FLOAT_EQ(input->counts_a_pixel(), want);
    input->window_frame = nullptr;
    EXPECT_FLOAT_EQ(input->counts_a_pixel(), 640.0f / static_cast<float>(w));
}

TEST_F(Captured, TheStatisticsNameTheVideoDriver) {
    open_devices(*input);
    scene.mission = true;
    input->update_capture();
    // Leaving the mission prints the line, and full-screen play keeps the mouse, hence the 1 after
    // captured. The system speed is 1 because raw mouse is off.
    scene.mission = false;
    input->update_capture();
    const std::string text = out->take();
    const std::string driver = SDL_GetCurrentVideoDriver();
    EXPECT_NE(text.find("counts a pixel; " + driver +
                        ", system speed 1, raw mouse off (0 raw counts), captured 1\n"),
              std::string::npos)
        << text;
}

}  // namespace
