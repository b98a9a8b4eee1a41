#pragma once
// Synthetic SDL events and a scripted environment (clock, focus, modes) for the
// input object's tests.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sdlfe/input/input.h"

namespace sdlfe::test {

inline constexpr std::uint64_t kMs = 1000000u;
inline constexpr std::uint64_t kSecond = 1000000000u;

inline SDL_Event key(bool down, SDL_Scancode scancode, std::uint64_t timestamp_ns = 0, bool repeat = false) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.timestamp = timestamp_ns;
    e.key.scancode = scancode;
    e.key.down = down;
    e.key.repeat = repeat;
    return e;
}

inline SDL_Event motion(float dx, float dy, float x = 100.0f, float y = 100.0f,
                        std::uint64_t timestamp_ns = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.timestamp = timestamp_ns;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

inline SDL_Event button(bool down, std::uint8_t which, std::uint64_t timestamp_ns = 0, float x = 10.0f,
                        float y = 20.0f) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    e.button.timestamp = timestamp_ns;
    e.button.button = which;
    e.button.down = down;
    e.button.x = x;
    e.button.y = y;
    return e;
}

inline SDL_Event wheel(float amount) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_EVENT_MOUSE_WHEEL;
    e.wheel.y = amount;
    return e;
}

inline SDL_Event focus(bool gained, std::uint64_t timestamp_ns = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = gained ? SDL_EVENT_WINDOW_FOCUS_GAINED : SDL_EVENT_WINDOW_FOCUS_LOST;
    e.window.timestamp = timestamp_ns;
    return e;
}

// What the session around the input answers, changed by the tests at will.
struct Scene {
    std::uint64_t now = 5 * kSecond;
    bool windowed = false;
    bool mission = false;
    bool editor = false;
    bool menu = false;
    bool focus = true;
    std::int32_t width = 640;
    std::int32_t height = 480;
    int nudges = 0;
    bool nudge_answer = false;
    std::vector<std::pair<float, float>> pointer_sets;
    bool raw_on = false;
    float raw_x = 0.0f;
    float raw_y = 0.0f;
    bool raw_answer = true;
    int raw_calls = 0;

    // Wires every callback but `has_focus`, `nudge_focus` and the raw ones
    // (the tests that need those add them).
    void wire(SdlInput& in) {
        in.clock_ns = [this] { return now; };
        in.is_windowed = [this] { return windowed; };
        in.in_mission = [this] { return mission; };
        in.editor_open = [this] { return editor; };
        in.menu_open = [this] { return menu; };
        in.window_size = [this](std::int32_t& w, std::int32_t& h) {
            w = width;
            h = height;
        };
        in.set_pointer = [this](float x, float y) { pointer_sets.emplace_back(x, y); };
    }
    void wire_focus(SdlInput& in) {
        in.has_focus = [this] { return focus; };
        in.focus_report = [] { return std::string("report"); };
    }
    void wire_nudge(SdlInput& in) {
        in.nudge_focus = [this] {
            ++nudges;
            return nudge_answer;
        };
    }
    void wire_raw(SdlInput& in) {
        in.raw_mouse_on = [this] { return raw_on; };
        in.raw_counts = [this](float& x, float& y) {
            ++raw_calls;
            x = raw_x;
            y = raw_y;
            raw_x = raw_y = 0.0f;
            return raw_answer;
        };
    }
};

// Creates and acquires the mouse at the old game's level (exclusive and
// foreground) and the keyboard at the input module's (non-exclusive, background).
inline void open_devices(SdlInput& in) {
    in.create_device(platform::kMouse);
    in.set_cooperative_level(platform::kMouse, platform::kCoopExclusive | platform::kCoopForeground);
    in.create_device(platform::kKeyboard);
    in.set_cooperative_level(platform::kKeyboard, platform::kCoopNonExclusive | platform::kCoopBackground);
    ASSERT_EQ(in.acquire(platform::kKeyboard), platform::kInputOk);
    ASSERT_EQ(in.acquire(platform::kMouse), platform::kInputOk);
}

// Standard output written between construction and `take`.
class StdoutCapture {
public:
    StdoutCapture() {
        std::fflush(stdout);
        testing::internal::CaptureStdout();
    }
    ~StdoutCapture() {
        if (!taken_) take();
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    // The log lines only ("kv3: ..."). Everything is echoed to standard error:
    // the test's own failure messages land in standard output too and must
    // neither vanish with the capture nor spoil a later comparison.
    std::string take() {
        std::fflush(stdout);
        taken_ = true;
        const std::string text = testing::internal::GetCapturedStdout();
        std::fputs(text.c_str(), stderr);
        std::string lines;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            if (text.compare(at, 5, "kv3: ") == 0) lines.append(text, at, end - at);
            at = end;
        }
        return lines;
    }

private:
    bool taken_ = false;
};

}  // namespace sdlfe::test
