/*
 * Lets tests drive the input module without hardware or a window. A test fills the public queues
 * and settings, calls into the module, then reads back what was recorded. Both doubles are members
 * of the fixture, which installs their addresses in start() and removes them in clean(). Opening
 * the devices already consults them, so settings that affect opening have to be in place before
 * start().
 */
#pragma once
// Test doubles of the input module's two machine interfaces: a scripted
// device that hands out prepared key batches, mouse and joystick readings and
// failures, and a host with a fixed screen, a recorded pointer warp, a
// keyboard state and its own settings bytes. The fixture puts the module's
// one state back to its start values around every test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/host.h"
#include "draxel/qin/input_state.h"
#include "draxel/qin/keyboard.h"
#include "draxel/qloc/text_table.h"
#include "draxel/switches/switches.h"
#include "platform/input.h"

namespace qin_test {

// The engine modules' error reports, as the module made them.
struct Report {
    std::uint32_t kind;
    // Held as a copy, so a report stays readable whatever becomes of the caller's text.
    std::string source;
    std::int32_t line;
    std::string message;
};
// The error handler is a plain function without a context argument, so reports collect in a
// global; inline gives all test sources of one program the same list.
inline std::vector<Report> g_reports;
inline void record_report(std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
    // A std::string must not be built from a null pointer, hence the empty text in its place.
    g_reports.push_back({kind, source ? source : "", line, message ? message : ""});
}

// Key event data: down or up.
inline platform::InputEvent down(std::uint32_t scan) {
    return {scan, 0x80, 0, 0};
}
inline platform::InputEvent up(std::uint32_t scan) {
    return {scan, 0, 0, 0};
}

class ScriptedInput final : public platform::Input {
public:
    struct KeyBatch {
        std::int32_t result = 0;
        std::vector<platform::InputEvent> events;
    };
    struct MouseReading {
        std::int32_t result = 0;
        platform::MouseState state{};
    };
    struct JoyReading {
        std::int32_t result = 0;
        platform::JoystickState state{};
    };

    // Scripts.
    std::deque<KeyBatch> keys;
    std::deque<MouseReading> mice;
    std::deque<JoyReading> joys;
    // The arrays of three are indexed by device kind: 0 keyboard, 1 mouse, 2 joystick.
    bool can_create[3] = {true, true, true};
    std::int32_t acquire_result[3] = {0, 0, 0};
    std::int32_t unacquire_result = 0;
    bool raw_ok = false;
    float raw_x = 0.0f;
    float raw_y = 0.0f;
    bool peek_ok = false;
    float peek_x = 0.0f;
    float peek_y = 0.0f;
    std::int32_t peek_whole_x = 0;
    std::int32_t peek_whole_y = 0;
    std::uint32_t caps_flags = 0;
    std::uint32_t caps_axes = 0;
    bool gamepad = false;
    bool plugged = false;
    std::map<std::uint32_t, std::string> axis_names;  // by object number
    std::int32_t set_range_result = 0;
    std::pair<std::int32_t, std::int32_t> read_back_range{-500, 700};

    // What was asked.
    std::vector<std::string> calls;
    // The start value tells a call that set flags 0 from no call at all.
    std::uint32_t gamepad_flags = 0xFFFFFFFFu;
    std::map<std::int32_t, std::uint32_t> modes;
    std::map<std::uint32_t, std::uint32_t> dead_zones;

    bool create_device(std::int32_t kind) override {
        calls.push_back("create " + std::to_string(kind));
        return can_create[kind];
    }
    void release_device(std::int32_t kind) override { calls.push_back("release " + std::to_string(kind)); }
    std::int32_t acquire(std::int32_t kind) override {
        calls.push_back("acquire " + std::to_string(kind));
        return acquire_result[kind];
    }
    bool peek_mouse_motion(float& x, float& y, std::int32_t& wx, std::int32_t& wy) override {
        x = peek_x;
        y = peek_y;
        wx = peek_whole_x;
        wy = peek_whole_y;
        return peek_ok;
    }
    std::int32_t unacquire(std::int32_t kind) override {
        calls.push_back("unacquire " + std::to_string(kind));
        return unacquire_result;
    }
    // count goes in as the room in records and comes out as the number written. A batch larger
    // than the room is handed out in pieces: five events with room for two take three calls,
    // giving 2, 2 and 1, and each of them returns the batch's result.
    std::int32_t read_key_events(platform::InputEvent* records, std::uint32_t& count) override {
        if (keys.empty()) {
            count = 0;
            return 0;
        }
        KeyBatch& b = keys.front();
        const std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(b.events.size()));
        for (std::uint32_t i = 0; i < n; ++i) records[i] = b.events[i];
        count = n;
        // Copied now because b no longer refers to a live batch once pop_front has run.
        const std::int32_t r = b.result;
        b.events.erase(b.events.begin(), b.events.begin() + n);
        // A batch without events is removed here too, so it uses up one read and yields 0 events.
        if (b.events.empty()) keys.pop_front();
        return r;
    }
    std::int32_t mouse_state(platform::MouseState& state) override {
        // With nothing queued the mouse succeeds and is at rest, whereas the joystick below fails
        // with an error. A test that needs a good joystick reading has to queue one.
        if (mice.empty()) {
            state = {};
            return 0;
        }
        const MouseReading r = mice.front();
        mice.pop_front();
        // A failed reading leaves the caller's state as it was; joystick_state, in contrast, hands
        // over the scripted state even with an error.
        if (r.result == 0) state = r.state;
        return r.result;
    }
    bool last_mouse_motion(float& x, float& y) override {
        x = raw_x;
        y = raw_y;
        return raw_ok;
    }
    std::int32_t joystick_state(platform::JoystickState& state) override {
        if (joys.empty()) return static_cast<std::int32_t>(0x80004005u);
        const JoyReading r = joys.front();
        joys.pop_front();
        state = r.state;
        return r.result;
    }
    void set_cooperative_level(std::int32_t kind, std::uint32_t flags) override { modes[kind] = flags; }
    std::int32_t joystick_caps(std::uint32_t& flags, std::uint32_t& axes) override {
        flags = caps_flags;
        axes = caps_axes;
        return 0;
    }
    bool is_gamepad() override { return gamepad; }
    void set_gamepad_flags(std::uint32_t flags) override { gamepad_flags = flags; }
    bool joystick_plugged_in() override {
        // Answers true once for each time a test sets plugged, then clears it, so later polls do
        // not see the same arrival again.
        const bool p = plugged;
        plugged = false;
        return p;
    }
    std::int32_t axis_name(std::uint32_t object, char* buffer, std::uint32_t size) override {
        auto it = axis_names.find(object);
        if (it == axis_names.end()) return platform::kInputObjectNotFound;
        std::snprintf(buffer, size, "%s", it->second.c_str());
        return 0;
    }
    std::int32_t set_axis_range(std::uint32_t object, std::int32_t, std::int32_t) override {
        calls.push_back("range " + std::to_string(object));
        return set_range_result;
    }
    // The object number is ignored, so all axes read back the same pair.
    std::int32_t get_axis_range(std::uint32_t, std::int32_t& min, std::int32_t& max) override {
        min = read_back_range.first;
        max = read_back_range.second;
        return 0;
    }
    std::int32_t set_dead_zone(std::uint32_t object, std::uint32_t dz) override {
        dead_zones[object] = dz;
        return 0;
    }
};

class FakeHost final : public qin::Host {
public:
    std::int32_t width = 640;
    std::int32_t height = 480;
    std::vector<std::pair<std::int32_t, std::int32_t>> warps;
    bool num_lock = false;
    std::map<std::int32_t, std::uint16_t> chars;  // scan code to character
    // The settings bytes the host keeps: its length is what op 8 answers.
    std::vector<std::uint8_t> setting;
    bool has_setting = false;
    std::string setting_name;

    // The window is twice the size of the game screen, so mixing up the two kinds of coordinates
    // changes the numbers: game 640 is window 1280. The way back drops an odd pixel, 401 becoming
    // 200.
    void game_to_window(std::int32_t& x, std::int32_t& y) override {
        x *= 2;
        y *= 2;
    }
    void window_to_game(std::int32_t& x, std::int32_t& y) override {
        x /= 2;
        y /= 2;
    }
    void warp_pointer(std::int32_t x, std::int32_t y) override { warps.emplace_back(x, y); }
    void screen_size(std::int32_t& w, std::int32_t& h) override {
        w = width;
        h = height;
    }
    std::int32_t map_key(std::int32_t key) override { return chars.count(key) != 0 ? key : 0; }
    bool keyboard_state(std::uint8_t (&state)[256]) override {
        // Writes this one entry and leaves the other 255 as the caller had them.
        state[144] = num_lock ? 1 : 0;
        return true;
    }
    std::int32_t to_ascii(std::int32_t, std::int32_t key, const std::uint8_t (&)[256],
                          std::uint16_t& c) override {
        auto it = chars.find(key);
        if (it == chars.end()) return 0;
        c = it->second;
        return 1;
    }
    qin::SettingBytes setting_blob(const char* name, std::int32_t size) override {
        setting_name = name != nullptr ? name : "";
        if (size <= 0) return {};
        // The first request with a positive size fixes the length. Later ones get the same bytes
        // whatever size they name: after 668, a request for 4 still answers 668. A test can fill
        // setting and set has_setting beforehand to play settings that were stored earlier.
        if (!has_setting) {
            setting.assign(static_cast<std::size_t>(size), 0);
            has_setting = true;
        }
        return {setting.data(), static_cast<std::uint32_t>(setting.size())};
    }
};

// Puts the module back to its start values around each test, with the fixes
// switch on and the precise mouse off.
class QinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleaning first removes what other tests of the program may have left. The reports are
        // emptied after it, so none made during the cleaning are counted.
        clean();
        g_reports.clear();
        qerr::set_handler(record_report);
    }
    void TearDown() override {
        clean();
        qerr::set_handler(nullptr);
    }

    // Tests also call this in mid-body to begin afresh. It sets the switches back, so a test has
    // to change them after clean() and before start(). The scripts in device and host and the
    // collected reports stay as they are.
    static void clean() {
        qin::command_map_release();
        delete qin::input_state().base_map;  // left when a test's own map was current
        // Shutting down comes before the device and host are taken away, and the state is
        // overwritten after that, since the assignment discards the pointers the earlier steps
        // work with.
        qin::shutdown();
        qin::set_input_device(nullptr);
        qin::set_current_host(nullptr);
        qloc::install_table(nullptr);
        qin::input_state() = qin::InputState{};
        korv3::switches().fixes = 1;
        korv3::switches().precise_mouse = 0;
    }

    // Starts the module on the scripted device and the fake host.
    void start() {
        qin::set_input_device(&device);
        qin::set_current_host(&host);
        // On failure ASSERT_EQ leaves start() alone, not the test that called it.
        ASSERT_EQ(qin::init(1), 0);
        // Drops the calls made while opening, so a test sees just those it causes itself.
        device.calls.clear();
    }

    ScriptedInput device;
    FakeHost host;
};

}  // namespace qin_test
