/*
 * Drives the joystick object through SDL's virtual devices and compares its answers and its
 * printed log lines with fixed expectations. A test attaches described devices, moves their axes,
 * buttons and hats through handles of its own, passes SDL's queued events to the object, and reads
 * back an old-style joystick record. The fixture owns the devices and handles and shuts SDL down
 * at the end of a test. The groups run from choosing a device, through mapping its axes and
 * reading sticks and gamepads, to what the record holds while a device is taken out and after it
 * returns.
 */
#include "sdlfe/input/joystick.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdlfe/input/joystick_map.h"

namespace {

using sdlfe::JoystickAxisMap;
using sdlfe::kHatCentred;
using sdlfe::kNoAxes;
using sdlfe::SdlJoystick;

// The top bit is set, so as a signed 32-bit result this is negative, while the successful calls in
// these tests return 0.
constexpr std::int32_t kNotFound = static_cast<std::int32_t>(0x80070002u);

// A virtual gamepad has every gamepad axis and button, in SDL's order.
constexpr int kPadAxes = SDL_GAMEPAD_AXIS_COUNT;
constexpr int kPadButtons = SDL_GAMEPAD_BUTTON_COUNT;

// The tests fill this by position, so the order of the fields matters: {"Stick", 0x1234, 0x0010,
// 3, 8, 0, false, true} is a stick with 3 axes, 8 buttons, no hats, not a gamepad, with rumble.
// Fields left off the end keep their defaults.
struct StickDesc {
    const char* name = "";
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    int axes = 0;
    int buttons = 0;
    int hats = 0;
    bool gamepad = false;
    bool rumble = false;
};

// Its presence is what counts: SDL reports a virtual joystick as able to rumble when this callback
// is installed. The strengths passed in are ignored.
bool SDLCALL rumble(void*, Uint16, Uint16) {
    return true;
}

// The joystick subsystem alone with SDL's virtual joysticks; the test's own
// handle on each device sets its axes, buttons and hats.
class JoystickTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs,
    // so it has to cope with empty device lists.
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD)) << SDL_GetError();
        int count = 0;
        SDL_JoystickID* ids = SDL_GetJoysticks(&count);
        // SDL hands the caller an allocated array; only the count is needed, and SDL_free accepts
        // null as well.
        SDL_free(ids);
        if (count != 0) GTEST_SKIP() << "a real joystick is attached; these tests count the devices";
    }

    void TearDown() override {
        // The order matters: handles are closed while their devices and SDL still exist, then the
        // devices go, then SDL. A joystick object under test must have let go of its device by
        // then, which holds for one local to a test body because it is destroyed before TearDown.
        for (SDL_Joystick* handle : handles_) SDL_CloseJoystick(handle);
        for (SDL_JoystickID id : attached_) SDL_DetachVirtualJoystick(id);
        SDL_Quit();
    }

    // Only creates the device and remembers its id; no handle is opened until handle() is first
    // asked for one. SDL also queues arrival events, which stay queued until pump() or drain()
    // polls them. The id identifies this attachment only: the same description attached again gets
    // a new one.
    SDL_JoystickID attach(const StickDesc& stick) {
        SDL_VirtualJoystickDesc desc;
        // Zeroes the structure and fills in its version, which SDL checks; fields not set below
        // therefore stay zero or null.
        SDL_INIT_INTERFACE(&desc);
        desc.type = stick.gamepad ? SDL_JOYSTICK_TYPE_GAMEPAD : SDL_JOYSTICK_TYPE_FLIGHT_STICK;
        desc.vendor_id = stick.vendor;
        desc.product_id = stick.product;
        desc.naxes = static_cast<Uint16>(stick.axes);
        desc.nbuttons = static_cast<Uint16>(stick.buttons);
        desc.nhats = static_cast<Uint16>(stick.hats);
        desc.name = stick.name;
        if (stick.rumble) desc.Rumble = rumble;
        const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
        EXPECT_NE(id, 0u) << SDL_GetError();
        attached_.push_back(id);
        return id;
    }

    // Takes the device out; its handle goes with it.
    void detach(SDL_JoystickID id) {
        for (std::size_t i = 0; i < handles_.size(); ++i) {
            if (SDL_GetJoystickID(handles_[i]) == id) {
                // The test's handle is closed before the device is detached, and the list entry
                // goes with it so that TearDown does not close it a second time. The joystick
                // object may still hold the device open; it learns of the removal when the event
                // reaches it through pump().
                SDL_CloseJoystick(handles_[i]);
                handles_.erase(handles_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        ASSERT_TRUE(SDL_DetachVirtualJoystick(id)) << SDL_GetError();
        // Dropping the id keeps TearDown from detaching a device that is already gone.
        std::erase(attached_, id);
    }

    // Returns the cached handle, or opens the device on first use. Caching gives one open per
    // device to match the one close in detach() or TearDown; SDL counts opens, so this handle and
    // the one held by the joystick object do not disturb each other.
    SDL_Joystick* handle(SDL_JoystickID id) {
        for (SDL_Joystick* h : handles_) {
            if (SDL_GetJoystickID(h) == id) return h;
        }
        SDL_Joystick* h = SDL_OpenJoystick(id);
        EXPECT_NE(h, nullptr) << SDL_GetError();
        handles_.push_back(h);
        return h;
    }

    // SDL applies a virtual value at its next joystick update, not at once. The tests set values
    // and then call read() directly, so they also require fill_state() to bring the device up to
    // date. The button and hat setters work the same way.
    void set_axis(SDL_JoystickID id, int axis, Sint16 value) {
        ASSERT_TRUE(SDL_SetJoystickVirtualAxis(handle(id), axis, value)) << SDL_GetError();
    }
    void set_button(SDL_JoystickID id, int button, bool down) {
        ASSERT_TRUE(SDL_SetJoystickVirtualButton(handle(id), button, down)) << SDL_GetError();
    }
    void set_hat(SDL_JoystickID id, int hat, Uint8 bits) {
        ASSERT_TRUE(SDL_SetJoystickVirtualHat(handle(id), hat, bits)) << SDL_GetError();
    }

    // Hands the queued device events to the joystick, as the pump does.
    static void pump(SdlJoystick& joystick) {
        // Polling until the queue is empty passes on whatever is there, including axis and button
        // events, so the joystick object has to pick out the ones that concern it. Polling also
        // lets SDL notice device changes.
        SDL_Event event;
        while (SDL_PollEvent(&event)) joystick.handle_device_event(event);
    }

    // Drops the queued events.
    static void drain() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }

    static std::string guid_text(SDL_JoystickID id) {
        // A GUID prints as 32 hexadecimal digits, and one more byte holds the terminator.
        char text[33] = {};
        SDL_GUIDToString(SDL_GetJoystickGUIDForID(id), text, sizeof text);
        return text;
    }

    static platform::JoystickState read(SdlJoystick& joystick) {
        platform::JoystickState state;
        // The record starts as a recognisable pattern instead of zeros, so a field that
        // fill_state() forgets shows up as 0x5A bytes and cannot pass a check for 0.
        std::memset(&state, 0x5A, sizeof state);
        joystick.fill_state(state);
        return state;
    }

    // Devices still attached, in the order they were attached; TearDown detaches what is left
    // here.
    std::vector<SDL_JoystickID> attached_;
    // Handles opened by the test itself, at most one per device; they are separate from the
    // joystick object's own.
    std::vector<SDL_Joystick*> handles_;
};

// Flushing first keeps text that is still buffered from earlier out of the captured output. Only
// one capture may be active at a time, so end_log() must come before the next start_log().
void start_log() {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
}
std::string end_log() {
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// No callback would find a descriptor; tests that are not about the
// descriptor leave the HID layer alone.
std::vector<std::uint16_t> no_usages(SDL_Joystick*) {
    // An empty list counts as "no descriptor read", so the axis map then comes from the setting,
    // the known sticks' table or SDL's order.
    return {};
}

// ---------------------------------------------------------------------------
// Choosing a device

TEST_F(JoystickTest, NoDeviceFailsAndAPluggedInStickIsAnnounced) {
    SdlJoystick joystick;
    joystick.hid_axis_usages = no_usages;
    start_log();
    // Besides failing, this call records that a joystick is wanted. Without it the stick attached
    // below would not be announced, as the next test shows.
    EXPECT_FALSE(joystick.open());
    EXPECT_EQ(end_log(), "");
    EXPECT_FALSE(joystick.is_open());
    EXPECT_FALSE(joystick.unplugged());
    EXPECT_FALSE(joystick.is_gamepad());
    EXPECT_EQ(joystick.sdl_joystick(), nullptr);
    // Starting from 7 proves that caps() writes 0 to both outputs and still reports success when
    // nothing is open.
    std::uint32_t flags = 7, count = 7;
    EXPECT_EQ(joystick.caps(flags, count), 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(count, 0u);
    platform::JoystickState state;
    std::memset(&state, 0x5A, sizeof state);
    joystick.fill_state(state);
    EXPECT_EQ(state.x, 0x5A5A5A5A) << "nothing open and nothing unplugged: the record is left alone";

    attach({"Stick", 0, 0, 2, 4, 0});
    start_log();
    pump(joystick);
    EXPECT_EQ(end_log(), "kv3: a joystick was plugged in\n");
    EXPECT_TRUE(joystick.take_plugged_in());
    EXPECT_FALSE(joystick.take_plugged_in()) << "the flag is cleared by the call";

    // The engine then creates the joystick again.
    EXPECT_TRUE(joystick.open());
    EXPECT_TRUE(joystick.is_open());
}

TEST_F(JoystickTest, PluggingInIsNotAnnouncedBeforeAJoystickIsWanted) {
    // open() is never called here, so no one has asked for a joystick and the arrival is passed
    // over silently.
    SdlJoystick joystick;
    attach({"Stick", 0, 0, 2, 4, 0});
    start_log();
    pump(joystick);
    EXPECT_EQ(end_log(), "");
    EXPECT_FALSE(joystick.take_plugged_in());
}

// A gamepad comes and goes as a joystick and as a gamepad: one line each.
TEST_F(JoystickTest, GamepadEventsDoNotCountTwice) {
    SdlJoystick joystick;
    joystick.hid_axis_usages = no_usages;
    EXPECT_FALSE(joystick.open());
    const SDL_JoystickID id = attach({"Pad", 0x1234, 0x0002, kPadAxes, kPadButtons, 0, true});
    start_log();
    pump(joystick);
    // Comparing the whole log, not searching in it, is what catches a second line caused by the
    // gamepad event that SDL sends next to the joystick event.
    EXPECT_EQ(end_log(), "kv3: a joystick was plugged in\n");
    ASSERT_TRUE(joystick.take_plugged_in());
    ASSERT_TRUE(joystick.open());
    ASSERT_TRUE(joystick.is_gamepad());
    // The joystick object still has the pad open at this point; only the pump below tells it that
    // the pad is gone.
    detach(id);
    start_log();
    pump(joystick);
    EXPECT_EQ(end_log(), "kv3: joystick taken out: it reads centred until it is back\n");
    EXPECT_TRUE(joystick.unplugged());
}

// One set of attached devices with the expected pick. The setting is the text looked for in device
// names, chosen is an index into sticks, reason is the text in brackets on the "opened" line, and
// no_match_line says whether a warning about the setting comes before it.
struct ChoiceCase {
    const char* title;
    std::vector<StickDesc> sticks;
    const char* setting;
    int chosen;
    const char* reason;
    bool no_match_line;
};

TEST_F(JoystickTest, ChoosesTheMatchElseTheBestRanked) {
    // The setting matches part of a name without regard to case: "flight" finds "Big FLIGHT Stick"
    // and "tic" finds "Stick", but "sticks" does not. A match beats rank, and the reason then
    // names the setting even for a lone device. Without a match, a gamepad ranks above a stick,
    // and a stick above the rest. "Few" with 2 axes and 3 buttons and "Less" with 1 axis and 4
    // buttons both fall short of a stick, so they tie and the first is taken.
    const ChoiceCase cases[] = {
        {"only one", {{"Plain Stick", 0x1234, 0x0001, 2, 4, 1}}, "", 0, "the only one", false},
        {"a lone device of score 0 is still taken", {{"Knob", 0, 0, 1, 1, 0}}, "", 0, "the only one", false},
        {"a gamepad outranks a stick",
         {{"Knob", 0, 0, 1, 1, 0},
          {"Flight", 0x044F, 0xB10A, 4, 12, 1},
          {"Pad", 0x1234, 0x0002, kPadAxes, kPadButtons, 0, true}},
         "",
         2,
         "the best ranked",
         false},
        {"a stick outranks a knob",
         {{"Knob", 0, 0, 1, 8, 0}, {"Stick", 0, 0, 2, 4, 0}},
         "",
         1,
         "the best ranked",
         false},
        {"a stick needs two axes and four buttons",
         {{"Few", 0, 0, 2, 3, 0}, {"Less", 0, 0, 1, 4, 0}},
         "",
         0,
         "the best ranked",
         false},
        {"the first of equals",
         {{"Stick A", 0, 0, 3, 8, 0}, {"Stick B", 0, 0, 3, 8, 0}},
         "",
         0,
         "the best ranked",
         false},
        {"the setting names a lower ranked device",
         {{"Pad", 0x1234, 0x0002, kPadAxes, kPadButtons, 0, true}, {"Big FLIGHT Stick", 0, 0, 3, 8, 0}},
         "flight",
         1,
         "kv3.cfg's joystick=",
         false},
        {"the first match wins",
         {{"Knob", 0, 0, 1, 1, 0}, {"Stick one", 0, 0, 3, 8, 0}, {"Stick two", 0, 0, 3, 8, 0}},
         "STICK",
         1,
         "kv3.cfg's joystick=",
         false},
        {"a match of the only device", {{"Stick", 0, 0, 3, 8, 0}}, "tic", 0, "kv3.cfg's joystick=", false},
        {"nothing matches",
         {{"Knob", 0, 0, 1, 1, 0}, {"Stick", 0, 0, 3, 8, 0}},
         "wheel",
         1,
         "the best ranked",
         true},
        {"nothing matches the only one", {{"Stick", 0, 0, 3, 8, 0}}, "sticks", 0, "the only one", true},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<SDL_JoystickID> ids;
        for (const StickDesc& stick : c.sticks) ids.push_back(attach(stick));
        // The arrival events are thrown away before the joystick object exists, so open() has to
        // find the devices from SDL's own list and not from events.
        drain();

        // Builds the expected log in the order it is printed: one line per attached device, then
        // the warning if the setting matched nothing, then the line naming the opened device.
        std::string expected;
        for (std::size_t i = 0; i < c.sticks.size(); ++i) {
            const StickDesc& s = c.sticks[i];
            char line[512];
            std::snprintf(line, sizeof line,
                          "kv3: joystick %zu: \"%s\" %04x:%04x guid %s, %s, %d axes, %d buttons, %d hats\n",
                          i, s.name, s.vendor, s.product, guid_text(ids[i]).c_str(),
                          s.gamepad ? "a gamepad" : "not a gamepad", s.axes, s.buttons, s.hats);
            expected += line;
        }
        if (c.no_match_line) {
            expected +=
                std::string("kv3: joystick=") + c.setting + " matches no device: the best one taken\n";
        }
        expected += "kv3: joystick " + std::to_string(c.chosen) + " opened (" + c.reason + ")\n";

        SdlJoystick joystick;
        joystick.joystick_setting = c.setting;
        joystick.hid_axis_usages = no_usages;
        start_log();
        ASSERT_TRUE(joystick.open());
        const std::string log = end_log();
        // Only the beginning is compared, because for a device that is not a gamepad further lines
        // about its axis map follow. A log shorter than expected gives a shorter piece and fails
        // the comparison.
        EXPECT_EQ(log.substr(0, expected.size()), expected);
        // The id ties the pick to the actual device, which the log alone could not do for two
        // devices of equal rank.
        EXPECT_EQ(SDL_GetJoystickID(joystick.sdl_joystick()), ids[c.chosen]);
        EXPECT_EQ(joystick.is_gamepad(), c.sticks[c.chosen].gamepad);

        // A second create while open changes nothing.
        start_log();
        // Comparing with an empty log shows that the second call neither lists the devices nor
        // chooses again.
        EXPECT_TRUE(joystick.open());
        EXPECT_EQ(end_log(), "");

        // Closing before detaching makes this a plain release; otherwise the object would go into
        // its waiting state for a stick taken out. The final pump empties the queue so that the
        // next case starts without these devices' events.
        joystick.close();
        EXPECT_FALSE(joystick.is_open());
        for (SDL_JoystickID id : ids) detach(id);
        pump(joystick);
    }
}

// ---------------------------------------------------------------------------
// The axis map

struct MapCase {
    // One stick with the sources its axis map may come from. In map, the position is the old axis
    // in the order X, Y, Z, Rx, Ry, Rz, S0, S1 and the value is the SDL axis that feeds it, with
    // -1 for none. The setting is written the other way round, one old axis name per SDL axis:
    // "s0,s1,x" puts 0 at position 6 and 1 at position 7.
    const char* title;
    StickDesc stick;
    const char* axes_setting;
    // When false, hid_axis_usages is left unset and the object asks the HID layer itself; usages
    // is then not used.
    bool use_callback;
    std::vector<std::uint16_t> usages;
    JoystickAxisMap map;
    const char* log;  // after the "opened" line
};

TEST_F(JoystickTest, AxisMapSources) {
    const char* kNotUnderstood = " not understood (X, Y, Z, Rx, Ry, Rz, S0, S1 or -, each once)\n";
    // A setting that is not understood costs one warning line and is then ignored, so the expected
    // log is this line followed by that of the source used instead.
    const std::string x_twice = std::string("kv3: joystick_axes=x,x") + kNotUnderstood;
    const std::string empty_item = std::string("kv3: joystick_axes=x,,y,rz") + kNotUnderstood;
    // The list comes from the descriptor parser and is not written out by hand, so the case that
    // uses it checks the parser and the mapping together.
    const std::vector<std::uint16_t> x_y_rz_slider = sdlfe::hid_descriptor_axis_usages(
        std::vector<std::uint8_t>{0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x36, 0x09, 0x35, 0x81, 0x02});
    // These strings are named locals because the cases keep only a const char* into them; they
    // must live as long as the cases do.
    const std::string x_twice_then_table =
        x_twice + "kv3: joystick axes from the known sticks' table: joystick_axes=X,Y,Rz,S0\n";
    const std::string empty_item_then_descriptor =
        empty_item + "kv3: joystick axes from its HID descriptor: joystick_axes=X,Y,Rz,S0\n";
    // The sources are tried in a fixed order: the setting, the HID descriptor, the known sticks'
    // table, SDL's order. The descriptor and the table count only if their number of axes equals
    // SDL's: 3 usages for a 4-axis stick are refused, and a 3-axis stick with a listed id skips
    // the table. Names beyond the stick's axes are dropped, so "s0,s1,x" on 2 axes maps S0 and S1.
    // There are two slider places, so a third slider is logged as "-", as is a ninth axis in SDL's
    // order.
    const MapCase cases[] = {
        {"the setting, spaces and a dash",
         {"Stick", 0x044F, 0xB10A, 4, 8, 0},
         "x , y,-, rz",
         true,
         {0x30, 0x31, 0x35, 0x36},
         {0, 1, -1, -1, -1, 3, -1, -1},
         "kv3: joystick axes from kv3.cfg's joystick_axes=: joystick_axes=X,Y,-,Rz\n"},
        {"the setting beyond the stick's axes",
         {"Stick", 0, 0, 2, 8, 0},
         "s0,s1,x",
         true,
         {},
         {-1, -1, -1, -1, -1, -1, 0, 1},
         "kv3: joystick axes from kv3.cfg's joystick_axes=: joystick_axes=S0,S1\n"},
        {"a name twice falls through to the table",
         {"Stick", 0x044F, 0xB10A, 4, 8, 0},
         "x,x",
         true,
         {},
         {0, 1, -1, -1, -1, 2, 3, -1},
         x_twice_then_table.c_str()},
        {"an empty item falls through to the descriptor",
         {"Stick", 0x1234, 0x0010, 4, 8, 0},
         "x,,y,rz",
         true,
         x_y_rz_slider,
         {0, 1, -1, -1, -1, 2, 3, -1},
         empty_item_then_descriptor.c_str()},
        {"the descriptor before the table",
         {"Stick", 0x044F, 0xB10A, 4, 8, 0},
         "",
         true,
         {0x30, 0x31, 0x32, 0x33},
         {0, 1, 2, 3, -1, -1, -1, -1},
         "kv3: joystick axes from its HID descriptor: joystick_axes=X,Y,Z,Rx\n"},
        {"no descriptor: the table",
         {"Stick", 0x044F, 0xB10A, 4, 8, 0},
         "",
         true,
         {},
         {0, 1, -1, -1, -1, 2, 3, -1},
         "kv3: joystick axes from the known sticks' table: joystick_axes=X,Y,Rz,S0\n"},
        {"a descriptor of another count: the table",
         {"Stick", 0x044F, 0xB10A, 4, 8, 0},
         "",
         true,
         {0x30, 0x31, 0x32},
         {0, 1, -1, -1, -1, 2, 3, -1},
         "kv3: joystick axes from the known sticks' table: joystick_axes=X,Y,Rz,S0\n"},
        {"the table wants the same count",
         {"Stick", 0x044F, 0xB10A, 3, 8, 0},
         "",
         true,
         {},
         {0, 1, 2, -1, -1, -1, -1, -1},
         "kv3: joystick axes from SDL's order (no descriptor read): joystick_axes=X,Y,Z\n"},
        {"a descriptor of 3 axes for 4",
         {"Stick", 0x1234, 0x0010, 4, 8, 0},
         "",
         true,
         {0x30, 0x31, 0x32},
         {0, 1, 2, 3, -1, -1, -1, -1},
         "kv3: joystick axes from SDL's order (the descriptor's axes are not SDL's): "
         "joystick_axes=X,Y,Z,Rx\n"},
        {"SDL's order for nine axes",
         {"Stick", 0x1234, 0x0010, 9, 8, 0},
         "",
         true,
         {},
         {0, 1, 2, 3, 4, 5, 6, 7},
         "kv3: joystick axes from SDL's order (no descriptor read): joystick_axes=X,Y,Z,Rx,Ry,Rz,S0,S1,-\n"},
        {"three sliders",
         {"Stick", 0x1234, 0x0010, 3, 8, 0},
         "",
         true,
         {0x36, 0x37, 0x38},
         {-1, -1, -1, -1, -1, -1, 0, 1},
         "kv3: joystick axes from its HID descriptor: joystick_axes=S0,S1,-\n"},
        // Without the callback the HID layer is asked; no such device is attached.
        {"the HID layer finds nothing: the table",
         {"Stick", 0x044F, 0xB10A, 4, 8, 0},
         "",
         false,
         {},
         {0, 1, -1, -1, -1, 2, 3, -1},
         "kv3: joystick axes from the known sticks' table: joystick_axes=X,Y,Rz,S0\n"},
        {"no USB ids: SDL's order",
         {"Stick", 0, 0, 2, 8, 0},
         "",
         false,
         {},
         {0, 1, -1, -1, -1, -1, -1, -1},
         "kv3: joystick axes from SDL's order (no descriptor read): joystick_axes=X,Y\n"},
        {"a gamepad",
         {"Pad", 0x1234, 0x0002, kPadAxes, kPadButtons, 0, true},
         "x,y",
         true,
         {0x30},
         {0, 1, 2, 3, 4, -1, -1, -1},
         ""},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.title);
        // With a single device attached per case, the "opened" line is the same throughout and can
        // serve as the marker searched for below.
        const SDL_JoystickID id = attach(c.stick);
        SdlJoystick joystick;
        joystick.joystick_axes_setting = c.axes_setting;
        int calls = 0;
        if (c.use_callback) {
            joystick.hid_axis_usages = [&](SDL_Joystick* j) {
                // The callback must be given the handle of the very device being opened.
                EXPECT_EQ(SDL_GetJoystickID(j), id);
                ++calls;
                return c.usages;
            };
        }
        start_log();
        ASSERT_TRUE(joystick.open());
        const std::string log = end_log();
        const std::string opened = "kv3: joystick 0 opened (the only one)\n";
        // The device listing before the "opened" line is skipped, and the rest must equal the
        // expected text exactly, so an extra or a missing line fails. The check for npos comes
        // first because adding to npos would wrap round to a wrong position.
        const std::size_t at = log.find(opened);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.substr(at + opened.size()), c.log);
        EXPECT_EQ(joystick.axis_map(), c.map);
        // A gamepad has a fixed layout, so the setting "x,y" and the callback's list must both go
        // unused. In its map the values show which old axes exist, not SDL numbers: Rx holds 3,
        // although the right stick's X is SDL gamepad axis 2.
        if (c.stick.gamepad) {
            EXPECT_EQ(joystick.axis_source(), "gamepad");
            EXPECT_EQ(calls, 0);
        }
        std::uint32_t flags = 0, count = 0;
        EXPECT_EQ(joystick.caps(flags, count), 0);
        int mapped = 0;
        // Counts the old axes that are fed, which can be fewer than the device has: 3 for the
        // 4-axis stick set to "x , y,-, rz", 8 for nine axes, 2 for three sliders.
        for (int sdl_axis : c.map) mapped += sdl_axis >= 0;
        EXPECT_EQ(count, static_cast<std::uint32_t>(mapped));
        joystick.close();
        detach(id);
        pump(joystick);
    }
}

TEST_F(JoystickTest, TheMapIsDecidedAfreshAtEveryOpening) {
    const SDL_JoystickID id = attach({"Stick", 0x1234, 0x0010, 4, 8, 0});
    SdlJoystick joystick;
    joystick.hid_axis_usages = no_usages;
    // SDL axis 0 feeds Rz, axis 1 nothing and axis 2 X. The stick's fourth axis gets no name and
    // stays unmapped, so 3 does not appear in the map below.
    joystick.joystick_axes_setting = "rz,-,x";
    ASSERT_TRUE(joystick.open());
    EXPECT_EQ(joystick.axis_source(), "kv3.cfg's joystick_axes=");
    EXPECT_EQ(joystick.axis_map(), (JoystickAxisMap{2, -1, -1, -1, -1, 0, -1, -1}));
    joystick.close();

    // The setting is read when the device is opened. The unusable text must not leave the previous
    // map in force: X goes back from SDL axis 2 to 0, and Rz is no longer fed.
    joystick.joystick_axes_setting = "nonsense";
    start_log();
    ASSERT_TRUE(joystick.open());
    const std::string log = end_log();
    EXPECT_NE(log.find("kv3: joystick_axes=nonsense not understood"), std::string::npos);
    EXPECT_EQ(joystick.axis_source(), "SDL's order (no descriptor read)");
    EXPECT_EQ(joystick.axis_map(), (JoystickAxisMap{0, 1, 2, 3, -1, -1, -1, -1}));
    (void)id;
}

// ---------------------------------------------------------------------------
// Reading a stick

TEST_F(JoystickTest, EachOldAxisReadsItsSdlAxis) {
    const SDL_JoystickID id = attach({"Stick", 0x1234, 0x0010, 8, 8, 0});
    SdlJoystick joystick;
    joystick.hid_axis_usages = no_usages;
    // SDL axis i feeds old axis 7 - i.
    joystick.joystick_axes_setting = "s1,s0,rz,ry,rx,z,y,x";
    ASSERT_TRUE(joystick.open());
    // Each pair of axes gets its own value, so a swapped or repeated axis shows up. For i = 3,
    // offset 12 is Rx, and SDL axis 4 is set to -32768 + 3 * 9362 = -4682. That is -0.143 of full
    // travel, and 3.5 * (1 - 0.143) rounds to 3.
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(joystick.set_axis_range(static_cast<std::uint32_t>(i * 4), 0, 7), 0);
        set_axis(id, 7 - i, static_cast<Sint16>(-32768 + i * 9362));  // reads i
    }
    const platform::JoystickState s = read(joystick);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 1);
    EXPECT_EQ(s.z, 2);
    EXPECT_EQ(s.rx, 3);
    EXPECT_EQ(s.ry, 4);
    EXPECT_EQ(s.rz, 5);
    EXPECT_EQ(s.sliders[0], 6);
    EXPECT_EQ(s.sliders[1], 7);
    // The stick has no hats and no button is pressed, so this checks that fill_state() writes
    // these parts even when there is nothing to report.
    for (std::uint32_t pov : s.pov) EXPECT_EQ(pov, kHatCentred);
    for (std::uint8_t b : s.buttons) EXPECT_EQ(b, 0);
    for (std::uint8_t r : s.reserved) EXPECT_EQ(r, 0);
}

TEST_F(JoystickTest, RangesAndDeadZones) {
    const SDL_JoystickID id = attach({"Stick", 0x1234, 0x0010, 2, 8, 0});
    SdlJoystick joystick;
    joystick.hid_axis_usages = no_usages;
    // X follows SDL axis 0, and SDL axis 1 is switched off, so the same raw value set on both must
    // reach x but not y.
    joystick.joystick_axes_setting = "x,-";
    ASSERT_TRUE(joystick.open());
    // The dead zone is in ten-thousandths of the travel, and what lies outside is stretched back
    // to the full range. With 1000, raw 18022 is 0.55, and (0.55 - 0.1) / 0.9 = 0.5 gives 500.
    // From 10000 up, even full travel reads the centre. Raw 0 in 0..65535 is 32767.5, rounded up
    // to 32768. A range may run backwards, and the INT32 pair has a span of 4294967295, which
    // needs arithmetic wider than 32 bits.
    const struct {
        std::int32_t min, max;
        std::uint32_t dead_zone;
        Sint16 raw;
        std::int32_t x;
    } cases[] = {
        {0, 65535, 0, -32768, 0},
        {0, 65535, 0, 32767, 65535},
        {0, 65535, 0, 0, 32768},
        {0, 65535, 0, -1, 32767},
        {-1000, 1000, 1000, 0, 0},
        {-1000, 1000, 1000, 32767, 1000},
        {-1000, 1000, 1000, -32768, -1000},
        {-1000, 1000, 1000, 18022, 500},  // v = 0.55
        {-1000, 1000, 1000, -18022, -500},
        {-1000, 1000, 1000, 3276, 0},  // inside the dead zone
        {-1000, 1000, 1000, -3277, 0},
        {-1000, 1000, 10000, 32767, 0},
        {-1000, 1000, 10000, -32768, 0},
        {-1000, 1000, 60000, 32767, 0},
        {1000, -1000, 0, 32767, -1000},
        {INT32_MIN, INT32_MAX, 0, -32768, INT32_MIN},
        {INT32_MIN, INT32_MAX, 0, 32767, INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.min << ".." << c.max << " dz " << c.dead_zone << " raw " << c.raw);
        ASSERT_EQ(joystick.set_axis_range(0, c.min, c.max), 0);
        // Offsets 3 and 0 lie in the same four bytes, so both calls address X. Both values are set
        // again in each case because they persist from one to the next.
        ASSERT_EQ(joystick.set_dead_zone(3, c.dead_zone), 0);
        set_axis(id, 0, c.raw);
        set_axis(id, 1, c.raw);
        const platform::JoystickState s = read(joystick);
        EXPECT_EQ(s.x, c.x);
        EXPECT_EQ(s.y, 0) << "an old axis without an SDL axis reads 0";
    }
}

TEST_F(JoystickTest, RangesAndDeadZonesByOffset) {
    SdlJoystick joystick;
    std::int32_t min = 1, max = 1;
    // Ranges can be read and set with no device open; the default is 0 to 65535.
    EXPECT_EQ(joystick.get_axis_range(0, min, max), 0);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 65535);
    // Open or not, mapped or not: offset o addresses old axis o / 4.
    for (std::int32_t offset = 0; offset < 32; ++offset) {
        SCOPED_TRACE(offset);
        ASSERT_EQ(joystick.set_axis_range(static_cast<std::uint32_t>(offset), offset, offset + 1), 0);
        EXPECT_EQ(joystick.set_dead_zone(static_cast<std::uint32_t>(offset), 500), 0);
        // The inner loop covers the four byte offsets of one axis: for offset 6 it runs from 4 to
        // 7, and the values set through 6 must come back through each of them.
        for (std::int32_t same = offset / 4 * 4; same < offset / 4 * 4 + 4; ++same) {
            EXPECT_EQ(joystick.get_axis_range(static_cast<std::uint32_t>(same), min, max), 0);
            EXPECT_EQ(min, offset);
            EXPECT_EQ(max, offset + 1);
        }
        // The offsets rise, so the following axis has not been set yet and must still show its
        // default. The condition stops at the last axis, which has no neighbour.
        if (offset + 4 < 32) {
            EXPECT_EQ(joystick.get_axis_range(static_cast<std::uint32_t>(offset + 4), min, max), 0);
            EXPECT_EQ(max, 65535) << "the next axis keeps its default";
        }
    }
    // The value 77 shows that a refused call leaves both outputs as they were.
    min = max = 77;
    EXPECT_EQ(joystick.get_axis_range(32, min, max), kNotFound);
    EXPECT_EQ(min, 77);
    EXPECT_EQ(max, 77);
    EXPECT_EQ(joystick.set_axis_range(32, 0, 1), kNotFound);
    EXPECT_EQ(joystick.set_dead_zone(32, 0), kNotFound);
    // As a signed number this offset would be -1, so it also checks that the bound is tested on
    // the unsigned value.
    EXPECT_EQ(joystick.set_axis_range(0xFFFFFFFFu, 0, 1), kNotFound);
    // The last write to the eighth axis went through offset 31, so 31 and 32 are the values left;
    // the refused writes above changed nothing.
    EXPECT_EQ(joystick.get_axis_range(31, min, max), 0);
    EXPECT_EQ(min, 31);
    EXPECT_EQ(max, 32);
}

TEST_F(JoystickTest, RangesAndDeadZonesSurviveReleaseAndReopening) {
    const SDL_JoystickID id = attach({"Stick", 0x1234, 0x0010, 2, 8, 0});
    SdlJoystick joystick;
    joystick.hid_axis_usages = no_usages;
    ASSERT_TRUE(joystick.open());
    ASSERT_EQ(joystick.set_axis_range(4, -100, 100), 0);
    // A dead zone of 10000 swallows the whole travel. After reopening, full deflection of Y
    // reading 0, the middle of -100..100, proves that both the dead zone and the range were kept.
    ASSERT_EQ(joystick.set_dead_zone(4, 10000), 0);
    joystick.close();
    ASSERT_TRUE(joystick.open());
    set_axis(id, 1, 32767);
    EXPECT_EQ(read(joystick).y, 0);
    std::int32_t min = 0, max = 0;
    EXPECT_EQ(joystick.get_axis_range(7, min, max), 0);
    EXPECT_EQ(min, -100);
    EXPECT_EQ(max, 100);
}

TEST_F(JoystickTest, HatsAndButtons) {
    // The 130 buttons and 5 hats deliberately exceed the 128 buttons and 4 hats of the record.
    const SDL_JoystickID id = attach({"Stick", 0x1234, 0x0010, 2, 130, 5});
    SdlJoystick joystick;
    joystick.hid_axis_usages = no_usages;
    ASSERT_TRUE(joystick.open());
    // A hat direction is an angle in hundredths of a degree, clockwise from up: right is 90
    // degrees, so 9000, and left with up is 315 degrees, so 31500. Centred has a value of its own
    // because 0 already means up.
    const struct {
        Uint8 bits;
        std::uint32_t pov;
    } hats[] = {
        {SDL_HAT_CENTERED, kHatCentred}, {SDL_HAT_UP, 0},
        {SDL_HAT_RIGHTUP, 4500},         {SDL_HAT_RIGHT, 9000},
        {SDL_HAT_RIGHTDOWN, 13500},      {SDL_HAT_DOWN, 18000},
        {SDL_HAT_LEFTDOWN, 22500},       {SDL_HAT_LEFT, 27000},
        {SDL_HAT_LEFTUP, 31500},
    };
    for (const auto& h : hats) {
        SCOPED_TRACE(static_cast<int>(h.bits));
        set_hat(id, 0, h.bits);
        set_hat(id, 3, h.bits);
        set_hat(id, 4, SDL_HAT_UP);  // a fifth hat has no place in the record
        const platform::JoystickState s = read(joystick);
        EXPECT_EQ(s.pov[0], h.pov);
        // Hat 1 is never moved, so it shows that hats 0 and 3 go to their own places and do not
        // spread to a neighbour.
        EXPECT_EQ(s.pov[1], kHatCentred);
        EXPECT_EQ(s.pov[3], h.pov);
    }

    // Covers both ends of the record's range, 0 and 127, and the first two buttons beyond it. A
    // pressed button is stored as 0x80, not as 1.
    for (int b : {0, 5, 127, 128, 129}) set_button(id, b, true);
    const platform::JoystickState s = read(joystick);
    for (int b = 0; b < 128; ++b) EXPECT_EQ(s.buttons[b], (b == 0 || b == 5 || b == 127) ? 0x80 : 0) << b;
    for (std::uint8_t r : s.reserved) EXPECT_EQ(r, 0) << "buttons beyond 128 never spill into the tail";
}

TEST_F(JoystickTest, CapsReportRumble) {
    for (const bool with_rumble : {false, true}) {
        SCOPED_TRACE(with_rumble);
        const SDL_JoystickID id = attach({"Stick", 0x1234, 0x0010, 3, 8, 0, false, with_rumble});
        SdlJoystick joystick;
        joystick.hid_axis_usages = no_usages;
        ASSERT_TRUE(joystick.open());
        // The flags start at 1 so that the case without rumble proves they are overwritten; with
        // rumble, bit 0x100 is expected and nothing else.
        std::uint32_t flags = 1, count = 0;
        EXPECT_EQ(joystick.caps(flags, count), 0);
        EXPECT_EQ(flags, with_rumble ? 0x100u : 0u);
        EXPECT_EQ(count, 3u);
        joystick.close();
        detach(id);
    }
}

TEST_F(JoystickTest, AxisNames) {
    SdlJoystick joystick;
    joystick.hid_axis_usages = no_usages;
    char buffer[32];
    // Four letters and the terminator are copied in, so an empty string afterwards can only come
    // from axis_name(). A refused call must still clear the buffer.
    std::memcpy(buffer, "junk", 5);
    EXPECT_EQ(joystick.axis_name(0, buffer, sizeof buffer), kNotFound) << "nothing open";
    EXPECT_STREQ(buffer, "");

    attach({"Stick", 0x1234, 0x0010, 8, 8, 0});
    joystick.joystick_axes_setting = "x,-,z,rx,ry,rz,s0,s1";  // Y unmapped
    ASSERT_TRUE(joystick.open());
    const char* names[8] = {"X Axis",     "",           "Z Axis", "X Rotation",
                            "Y Rotation", "Z Rotation", "Slider", "Slider"};
    // The loop runs two offsets past the last axis. Offsets 4 to 7 are refused as well, because Y
    // has no SDL axis here: an axis that is not mapped has no name.
    for (std::uint32_t offset = 0; offset < 34; ++offset) {
        SCOPED_TRACE(offset);
        std::memcpy(buffer, "junk", 5);
        const bool found = offset < 32 && offset / 4 != 1;
        EXPECT_EQ(joystick.axis_name(offset, buffer, sizeof buffer), found ? 0 : kNotFound);
        EXPECT_STREQ(buffer, found ? names[offset / 4] : "");
    }
    EXPECT_EQ(joystick.axis_name(8, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Z Axis");
    EXPECT_EQ(joystick.axis_name(32, buffer, sizeof buffer), kNotFound);
    EXPECT_STREQ(buffer, "");

    // Cut to the buffer's size.
    char small[4] = {'a', 'b', 'c', 'd'};
    // Offset 12 is Rx, "X Rotation". A size of 4 leaves room for three characters and the
    // terminator, and a size of 1 for the terminator alone; the call still succeeds when the name
    // is cut.
    EXPECT_EQ(joystick.axis_name(12, small, 4), 0);
    EXPECT_STREQ(small, "X R");
    char one[1] = {'a'};
    EXPECT_EQ(joystick.axis_name(12, one, 1), 0);
    EXPECT_EQ(one[0], '\0');
    char none[1] = {'a'};
    EXPECT_EQ(joystick.axis_name(12, none, 0), 0);
    EXPECT_EQ(none[0], 'a') << "a size of 0 writes nothing";
    // With a size of 0, even a refused call must not write its usual terminator.
    EXPECT_EQ(joystick.axis_name(40, none, 0), kNotFound);
    EXPECT_EQ(none[0], 'a');
}

// ---------------------------------------------------------------------------
// Gamepads

class GamepadTest : public JoystickTest {
protected:
    void SetUp() override {
        JoystickTest::SetUp();
        // The skip in the base SetUp returns only from that function, so without this check a pad
        // would still be attached and opened here.
        if (IsSkipped()) return;
        id_ = attach({"Pad", 0x1234, 0x0002, kPadAxes, kPadButtons, 0, true});
        joystick_.hid_axis_usages = no_usages;
        ASSERT_TRUE(joystick_.open());
        ASSERT_TRUE(joystick_.is_gamepad());
        ASSERT_EQ(joystick_.set_axis_range(8, -1000, 1000), 0);  // Z
        // Triggers at rest.
        set_axis(id_, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, -32768);
        // A trigger's axis runs from -32768 released to 32767 fully pressed, so 0 would already be
        // half way and would disturb Z and the trigger buttons in the tests that do not touch the
        // triggers.
        set_axis(id_, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -32768);
    }
    void TearDown() override {
        // The joystick is a member and outlives TearDown, so it must let go of the pad before the
        // base class detaches the device and quits SDL.
        joystick_.close();
        JoystickTest::TearDown();
    }

    SDL_JoystickID id_ = 0;
    SdlJoystick joystick_;
};

TEST_F(GamepadTest, SticksFeedXYRxRy) {
    // Offsets 0, 4, 12, 16 and 20 are X, Y, Rx, Ry and Rz. Rz gets a range whose middle is 50, so
    // its 0 below shows that it is not fed, rather than resting at its centre.
    for (std::uint32_t offset : {0u, 4u, 12u, 16u, 20u})
        ASSERT_EQ(joystick_.set_axis_range(offset, 0, 100), 0);
    set_axis(id_, SDL_GAMEPAD_AXIS_LEFTX, -32768);
    set_axis(id_, SDL_GAMEPAD_AXIS_LEFTY, 32767);
    // In 0..100 the middle is 50, and half of the travel to the right gives 50 + 25 = 75; -16384
    // below gives 25 in the same way.
    set_axis(id_, SDL_GAMEPAD_AXIS_RIGHTX, 16383);  // v = 0.5
    set_axis(id_, SDL_GAMEPAD_AXIS_RIGHTY, -16384);
    const platform::JoystickState s = read(joystick_);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 100);
    EXPECT_EQ(s.rx, 75);
    EXPECT_EQ(s.ry, 25);
    EXPECT_EQ(s.z, 0);
    EXPECT_EQ(s.rz, 0) << "Rz and the sliders are never fed from a gamepad";
    EXPECT_EQ(s.sliders[0], 0);
    EXPECT_EQ(s.sliders[1], 0);
    std::uint32_t flags = 0, count = 0;
    EXPECT_EQ(joystick_.caps(flags, count), 0);
    // The pad has six SDL axes, but both triggers share Z, so five old axes remain.
    EXPECT_EQ(count, 5u);
    char name[16];
    EXPECT_EQ(joystick_.axis_name(8, name, sizeof name), 0);
    EXPECT_STREQ(name, "Z Axis");
    EXPECT_EQ(joystick_.axis_name(20, name, sizeof name), kNotFound);
}

TEST_F(GamepadTest, TriggersShareZ) {
    // Z is the left trigger less the right one: left alone gives 1000, right alone -1000, both
    // together 0. Flag 0x8000 takes the left trigger out and 0x10000 the right: with both pressed,
    // 0x10000 leaves the left and gives 1000, and 0x8000 gives -1000. With both flags Z rests at
    // the centre.
    const struct {
        Sint16 left, right;
        std::uint32_t flags;
        std::int32_t z;
    } cases[] = {
        {-32768, -32768, 0, 0},        {32767, -32768, 0, 1000},
        {-32768, 32767, 0, -1000},     {32767, 32767, 0, 0},
        {32767, 32767, 0x10000, 1000}, {32767, 32767, 0x8000, -1000},
        {32767, 32767, 0x18000, 0},    {32767, -32768, 0x8000, 0},
        {32767, 32767, 0x7800, 0},  // the D-pad's flags leave Z alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << " " << c.right << " flags " << c.flags);
        joystick_.set_gamepad_flags(c.flags);
        set_axis(id_, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, c.left);
        set_axis(id_, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, c.right);
        const platform::JoystickState s = read(joystick_);
        EXPECT_EQ(s.z, c.z);
        // Half-pressed buttons whatever the flags.
        EXPECT_EQ(s.buttons[14], c.left > 0 ? 0x80 : 0);
        EXPECT_EQ(s.buttons[15], c.right > 0 ? 0x80 : 0);
    }
}

TEST_F(GamepadTest, TriggerButtonsFromHalfWay) {
    // Borrows the pad that joystick_ already holds open, so it is not closed here.
    SDL_Gamepad* pad = SDL_GetGamepadFromID(id_);
    ASSERT_NE(pad, nullptr);
    // Find the virtual values that SDL turns into 16383 and 16384.
    constexpr int kNone = 100000;
    int below = kNone, at = kNone;
    // SDL converts the trigger's full travel to 0..32767, so the half-way point lies near a
    // virtual value of 0. The scan keeps the last value that gives 16383 and the first that gives
    // 16384, the two neighbours on either side of the threshold, without assuming how SDL rounds.
    for (int v = -100; v <= 100; ++v) {
        set_axis(id_, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, static_cast<Sint16>(v));
        // The pad is read here straight through SDL and not through fill_state(), so the update
        // that applies the virtual value has to be asked for.
        SDL_UpdateJoysticks();
        const Sint16 got = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER);
        if (got == 16383) below = v;
        if (got == 16384 && at == kNone) at = v;
    }
    ASSERT_NE(below, kNone);
    ASSERT_NE(at, kNone);
    // Both sides of the threshold are checked in one read, one on each trigger. 16384 / 32767 is
    // just above one half, so the right one counts as pressed.
    set_axis(id_, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, static_cast<Sint16>(below));
    set_axis(id_, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, static_cast<Sint16>(at));
    platform::JoystickState s = read(joystick_);
    EXPECT_EQ(s.buttons[14], 0) << "16383 / 32767 is below one half";
    EXPECT_EQ(s.buttons[15], 0x80);
}

TEST_F(GamepadTest, Buttons) {
    // The index is the place among the first 16 buttons of the record. The guide button has none,
    // hence -1: in that block nothing may be set for it.
    const struct {
        SDL_GamepadButton button;
        int index;
    } buttons[] = {
        {SDL_GAMEPAD_BUTTON_SOUTH, 0},         {SDL_GAMEPAD_BUTTON_EAST, 1},
        {SDL_GAMEPAD_BUTTON_WEST, 2},          {SDL_GAMEPAD_BUTTON_NORTH, 3},
        {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, 4}, {SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, 5},
        {SDL_GAMEPAD_BUTTON_BACK, 6},          {SDL_GAMEPAD_BUTTON_START, 7},
        {SDL_GAMEPAD_BUTTON_LEFT_STICK, 8},    {SDL_GAMEPAD_BUTTON_RIGHT_STICK, 9},
        {SDL_GAMEPAD_BUTTON_DPAD_UP, 10},      {SDL_GAMEPAD_BUTTON_DPAD_RIGHT, 11},
        {SDL_GAMEPAD_BUTTON_DPAD_DOWN, 12},    {SDL_GAMEPAD_BUTTON_DPAD_LEFT, 13},
        {SDL_GAMEPAD_BUTTON_GUIDE, -1},
    };
    SDL_Joystick* own = SDL_GetGamepadJoystick(SDL_GetGamepadFromID(id_));
    ASSERT_NE(own, nullptr);
    const int joystick_buttons = SDL_GetNumJoystickButtons(own);
    // Ensures that the device has more raw buttons than the 16 that the first block holds.
    ASSERT_GT(joystick_buttons, 16);
    for (const auto& b : buttons) {
        SCOPED_TRACE(static_cast<int>(b.button));
        // The virtual gamepad's joystick button n is gamepad button n.
        set_button(id_, b.button, true);
        const platform::JoystickState s = read(joystick_);
        // A press shows up twice: in the fixed layout of the first 16, and again from 16 on under
        // the joystick's own number. D-pad up, SDL button 11, sets 10 and 27. Places 14 and 15
        // belong to the triggers, which SetUp left released.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(s.buttons[i], i == b.index ? 0x80 : 0) << i;
        for (int i = 16; i < 128; ++i) {
            EXPECT_EQ(s.buttons[i], i - 16 == static_cast<int>(b.button) ? 0x80 : 0) << i;
        }
        // Released again so that the next case sees one button only.
        set_button(id_, b.button, false);
    }
    // The highest raw button checks the end of the second block.
    set_button(id_, joystick_buttons - 1, true);
    const platform::JoystickState s = read(joystick_);
    EXPECT_EQ(s.buttons[16 + joystick_buttons - 1], 0x80);
}

TEST_F(GamepadTest, DpadIntoTheHatWithItsFlags) {
    // The flags take one direction each out of the hat: 0x800 up, 0x1000 right, 0x2000 down,
    // 0x4000 left. Up with left is 31500; without up it is 27000, without left 0, and without both
    // the hat is centred. Up with down cancels to centred, but 0x2000 removes down and leaves 0.
    const struct {
        std::vector<SDL_GamepadButton> down;
        std::uint32_t flags;
        std::uint32_t pov;
    } cases[] = {
        {{}, 0, kHatCentred},
        {{SDL_GAMEPAD_BUTTON_DPAD_UP}, 0, 0},
        {{SDL_GAMEPAD_BUTTON_DPAD_UP, SDL_GAMEPAD_BUTTON_DPAD_LEFT}, 0, 31500},
        {{SDL_GAMEPAD_BUTTON_DPAD_UP, SDL_GAMEPAD_BUTTON_DPAD_LEFT}, 0x800, 27000},
        {{SDL_GAMEPAD_BUTTON_DPAD_UP, SDL_GAMEPAD_BUTTON_DPAD_LEFT}, 0x4000, 0},
        {{SDL_GAMEPAD_BUTTON_DPAD_UP, SDL_GAMEPAD_BUTTON_DPAD_LEFT}, 0x4800, kHatCentred},
        {{SDL_GAMEPAD_BUTTON_DPAD_DOWN, SDL_GAMEPAD_BUTTON_DPAD_RIGHT}, 0, 13500},
        {{SDL_GAMEPAD_BUTTON_DPAD_DOWN, SDL_GAMEPAD_BUTTON_DPAD_RIGHT}, 0x1000, 18000},
        {{SDL_GAMEPAD_BUTTON_DPAD_DOWN, SDL_GAMEPAD_BUTTON_DPAD_RIGHT}, 0x2000, 9000},
        {{SDL_GAMEPAD_BUTTON_DPAD_DOWN, SDL_GAMEPAD_BUTTON_DPAD_LEFT}, 0, 22500},
        {{SDL_GAMEPAD_BUTTON_DPAD_UP, SDL_GAMEPAD_BUTTON_DPAD_DOWN}, 0, kHatCentred},
        {{SDL_GAMEPAD_BUTTON_DPAD_UP, SDL_GAMEPAD_BUTTON_DPAD_DOWN}, 0x2000, 0},
        {{SDL_GAMEPAD_BUTTON_DPAD_RIGHT}, 0x18000, 9000},  // the triggers' flags leave the hat alone
    };
    // SDL numbers the D-pad up, down, left, right from 11, while the record has it as up, right,
    // down, left from 10, so the places cannot be computed by a fixed shift.
    const int dpad_index[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 12, 13, 11};  // by SDL button
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags " << c.flags << " pov " << c.pov);
        joystick_.set_gamepad_flags(c.flags);
        for (SDL_GamepadButton b : c.down) set_button(id_, b, true);
        const platform::JoystickState s = read(joystick_);
        EXPECT_EQ(s.pov[0], c.pov);
        for (int h = 1; h < 4; ++h) EXPECT_EQ(s.pov[h], kHatCentred);
        // The D-pad's buttons are reported whatever the flags.
        for (SDL_GamepadButton b : c.down) EXPECT_EQ(s.buttons[dpad_index[b]], 0x80);
        // Directions held over from one case would combine with those of the next.
        for (SDL_GamepadButton b : c.down) set_button(id_, b, false);
    }
}

// ---------------------------------------------------------------------------
// Taking the device out and plugging it back

TEST_F(JoystickTest, UnpluggedStickReadsCentredAndComesBack) {
    // Kept in a variable because the same description is attached again later and must be
    // recognised as the same stick.
    const StickDesc desc{"Throttle Stick", 0x1234, 0x0010, 4, 8, 1};
    SDL_JoystickID id = attach(desc);
    SdlJoystick joystick;
    joystick.hid_axis_usages = no_usages;
    joystick.joystick_axes_setting = "x,y,z,rz";
    ASSERT_TRUE(joystick.open());
    ASSERT_EQ(joystick.set_axis_range(0, -1000, 1000), 0);
    ASSERT_EQ(joystick.set_axis_range(4, 0, 99), 0);
    ASSERT_EQ(joystick.set_axis_range(8, 0, 65535), 0);
    set_axis(id, 0, 32767);
    set_axis(id, 1, 32767);
    set_axis(id, 2, 20000);  // the throttle
    set_axis(id, 3, -32768);
    set_hat(id, 0, SDL_HAT_UP);
    set_button(id, 2, true);
    // This live read comes before the stick is taken out, and the throttle value it returns is the
    // one expected to be held afterwards.
    const platform::JoystickState live = read(joystick);
    EXPECT_EQ(live.x, 1000);
    EXPECT_EQ(live.y, 99);
    EXPECT_EQ(live.rz, 0);
    EXPECT_EQ(live.pov[0], 0u);
    EXPECT_EQ(live.buttons[2], 0x80);
    const std::int32_t throttle = live.z;
    // 20000 / 32767 is 0.6104, and 32767.5 * 1.6104 comes to 52768 after rounding.
    EXPECT_EQ(throttle, 52768);

    // Another device going away is not ours.
    const SDL_JoystickID other = attach({"Other", 0, 0, 2, 4, 0});
    pump(joystick);
    EXPECT_FALSE(joystick.take_plugged_in()) << "a device added while one is open is not announced";
    detach(other);
    start_log();
    pump(joystick);
    EXPECT_EQ(end_log(), "");
    EXPECT_TRUE(joystick.is_open());

    detach(id);
    start_log();
    pump(joystick);
    EXPECT_EQ(end_log(), "kv3: joystick taken out: it reads centred until it is back\n");
    EXPECT_FALSE(joystick.is_open());
    EXPECT_TRUE(joystick.unplugged());
    EXPECT_EQ(joystick.sdl_joystick(), nullptr);
    EXPECT_FALSE(joystick.is_gamepad());
    // Starting from 1 shows that caps() reports no axes while the stick is out, although its map
    // is kept for its return.
    std::uint32_t flags = 1, count = 1;
    EXPECT_EQ(joystick.caps(flags, count), 0);
    EXPECT_EQ(count, 0u);

    const platform::JoystickState centred = read(joystick);
    EXPECT_EQ(centred.x, 0);
    EXPECT_EQ(centred.y, 50);  // 49.5 rounds up
    EXPECT_EQ(centred.z, throttle) << "a throttle stays where it was";
    // Unlike Z, Rz goes to the middle of its range: 32767.5 in the default 0..65535, rounded up.
    EXPECT_EQ(centred.rz, 32768);
    EXPECT_EQ(centred.rx, 0) << "unmapped axes read 0";
    EXPECT_EQ(centred.sliders[0], 0);
    for (std::uint32_t pov : centred.pov) EXPECT_EQ(pov, kHatCentred);
    for (std::uint8_t b : centred.buttons) EXPECT_EQ(b, 0);
    for (std::uint8_t r : centred.reserved) EXPECT_EQ(r, 0);
    // Ranges set while unplugged apply to the centred record.
    ASSERT_EQ(joystick.set_axis_range(0, 100, 200), 0);
    // The middle of 100..200. The centred record is therefore worked out from the ranges at the
    // time of the read, not stored when the stick went.
    EXPECT_EQ(read(joystick).x, 150);
    ASSERT_EQ(joystick.set_axis_range(0, -1000, 1000), 0);

    // A different stick while unplugged changes nothing.
    const SDL_JoystickID stranger = attach({"Stranger", 0x4321, 0x0001, 4, 8, 1});
    // The object waits for its own stick only. The stranger neither ends the wait nor counts as a
    // plugged-in joystick.
    start_log();
    pump(joystick);
    EXPECT_EQ(end_log(), "");
    EXPECT_TRUE(joystick.unplugged());
    EXPECT_FALSE(joystick.take_plugged_in());
    detach(stranger);
    pump(joystick);

    // The same stick again: live reading resumes with the same map.
    id = attach(desc);
    // The values are set through the test's own handle before the object has heard of the return,
    // so the first live read already has to show them.
    set_axis(id, 0, -32768);
    set_axis(id, 2, -32768);
    start_log();
    pump(joystick);
    EXPECT_EQ(end_log(), "kv3: joystick back\n");
    EXPECT_TRUE(joystick.is_open());
    EXPECT_FALSE(joystick.unplugged());
    // The returned device has a new id, so the object must hold a newly opened handle and not the
    // old one.
    EXPECT_EQ(SDL_GetJoystickID(joystick.sdl_joystick()), id);
    EXPECT_EQ(joystick.axis_map(), (JoystickAxisMap{0, 1, 2, -1, -1, 3, -1, -1}));
    const platform::JoystickState back = read(joystick);
    EXPECT_EQ(back.x, -1000);
    EXPECT_EQ(back.z, 0);
    // A return is handled inside the object, so the engine is not asked to create the joystick
    // again.
    EXPECT_FALSE(joystick.take_plugged_in());
}

TEST_F(JoystickTest, UnpluggedGamepadStaysAGamepad) {
    const StickDesc desc{"Pad", 0x1234, 0x0002, kPadAxes, kPadButtons, 0, true};
    SDL_JoystickID id = attach(desc);
    SdlJoystick joystick;
    joystick.hid_axis_usages = no_usages;
    ASSERT_TRUE(joystick.open());
    ASSERT_EQ(joystick.set_axis_range(8, -1000, 1000), 0);
    set_axis(id, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767);
    set_axis(id, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -32768);
    set_axis(id, SDL_GAMEPAD_AXIS_LEFTX, 32767);
    // The read before the detach gives Z the value that must be held while the pad is out.
    EXPECT_EQ(read(joystick).z, 1000);

    detach(id);
    pump(joystick);
    ASSERT_TRUE(joystick.unplugged());
    EXPECT_TRUE(joystick.is_gamepad()) << "the device that was taken out was a gamepad";
    const platform::JoystickState centred = read(joystick);
    // Z is kept for a gamepad too, even though the triggers feed it here, while X drops from full
    // right to the middle of 0..65535.
    EXPECT_EQ(centred.z, 1000);
    EXPECT_EQ(centred.x, 32768);
    EXPECT_EQ(centred.rx, 32768);
    // Rz is not fed from a gamepad, so it reads 0 and not a centre.
    EXPECT_EQ(centred.rz, 0);

    id = attach(desc);
    start_log();
    pump(joystick);
    EXPECT_EQ(end_log(), "kv3: joystick back\n");
    EXPECT_TRUE(joystick.is_gamepad());
    // The triggers are turned round compared with before the removal, so -1000 can only come from
    // live reading and not from the held value of 1000.
    set_axis(id, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, -32768);
    set_axis(id, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
    set_button(id, SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
    const platform::JoystickState back = read(joystick);
    EXPECT_EQ(back.z, -1000);
    EXPECT_EQ(back.pov[0], 27000u);
}

TEST_F(JoystickTest, ReleaseForgetsAnUnpluggedStick) {
    const SDL_JoystickID id = attach({"Stick", 0x1234, 0x0010, 2, 8, 0});
    SdlJoystick joystick;
    joystick.hid_axis_usages = no_usages;
    ASSERT_TRUE(joystick.open());
    detach(id);
    pump(joystick);
    ASSERT_TRUE(joystick.unplugged());
    // Closing ends the wait: the object forgets the stick, and fill_state() leaves the record
    // alone again, as when nothing was ever opened.
    joystick.close();
    EXPECT_FALSE(joystick.unplugged());
    EXPECT_FALSE(joystick.is_gamepad());
    platform::JoystickState state;
    std::memset(&state, 0x5A, sizeof state);
    joystick.fill_state(state);
    EXPECT_EQ(state.x, 0x5A5A5A5A);

    // Now a stick plugged in is announced for the engine to create it again.
    attach({"Stick", 0x1234, 0x0010, 2, 8, 0});
    // It is the same stick as before, yet the line says "plugged in" and not "back", because after
    // the close there is nothing left to wait for.
    start_log();
    pump(joystick);
    EXPECT_EQ(end_log(), "kv3: a joystick was plugged in\n");
    EXPECT_TRUE(joystick.take_plugged_in());
}

TEST_F(JoystickTest, OpeningAnotherDeviceWhileUnpluggedEndsTheWait) {
    const SDL_JoystickID first = attach({"First", 0x1234, 0x0010, 2, 8, 0});
    SdlJoystick joystick;
    joystick.hid_axis_usages = no_usages;
    ASSERT_TRUE(joystick.open());
    detach(first);
    pump(joystick);
    ASSERT_TRUE(joystick.unplugged());
    // A failed attempt to open must not end the wait, so the first stick could still come back.
    EXPECT_FALSE(joystick.open()) << "nothing attached";
    EXPECT_TRUE(joystick.unplugged());

    // The different name and product id keep the pump from taking this for the return of the first
    // stick; it is the open() below that takes it and ends the wait.
    const SDL_JoystickID second = attach({"Second", 0x1234, 0x0020, 3, 8, 0});
    pump(joystick);
    ASSERT_TRUE(joystick.open());
    EXPECT_FALSE(joystick.unplugged());
    EXPECT_EQ(SDL_GetJoystickID(joystick.sdl_joystick()), second);
}

}  // namespace
