// The devices' life cycle and result codes, and the keyboard's event queue.

#include "sdlfe/input/input.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sdlfe/input/tests/input_fixture.h"

namespace {

using namespace sdlfe::test;
using platform::InputEvent;

// Two refusals that the tests keep apart. Not acquired is the answer for a device never created,
// not yet acquired, unacquired or released; lost is what a state read gives once an exclusive
// foreground device is without the focus.
constexpr std::int32_t kNotAcquired = platform::kInputNotAcquired;
constexpr std::int32_t kLost = platform::kInputLost;

// A keyboard created and acquired as the input module does it.
class Keyboard : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests below can rely on an
    // acquired keyboard. No callback is wired, so focus is known only from the events a test hands
    // in.
    void SetUp() override {
        ASSERT_TRUE(in.create_device(platform::kKeyboard));
        in.set_cooperative_level(platform::kKeyboard,
                                 platform::kCoopNonExclusive | platform::kCoopBackground);
        ASSERT_EQ(in.acquire(platform::kKeyboard), platform::kInputOk);
    }
    // Presses and releases `n` keys, cycling through A to Z.
    void type_keys(int n, std::uint64_t t0 = 0) {
        // `n` counts events, not strokes: even steps press and odd steps release the same key, so
        // 4 gives A down, A up, B down, B up. Each call starts again at A, and an odd `n` leaves
        // its last key down.
        for (int i = 0; i < n; ++i) {
            // Events lie one millisecond apart from `t0`, so with `t0` at 0 an event's `time_ms`
            // equals its index.
            in.handle_event(key(i % 2 == 0, static_cast<SDL_Scancode>(SDL_SCANCODE_A + (i / 2) % 26),
                                t0 + static_cast<std::uint64_t>(i) * kMs));
        }
    }
    std::vector<InputEvent> read(std::uint32_t room, std::int32_t& result) {
        // The spare element keeps the vector from being empty, so `data()` points at real storage
        // even for a `room` of 0.
        std::vector<InputEvent> out(room + 1);
        std::uint32_t count = room;
        // `count` carries the room in and the number of events out; the vector is then cut to that
        // number, so its size tells the tests how many events were read.
        result = in.read_key_events(out.data(), count);
        EXPECT_LE(count, room);
        out.resize(count);
        return out;
    }

    // GoogleTest builds a new fixture object for each test, so the queue starts empty and sequence
    // numbers start at 0 every time.
    sdlfe::SdlInput in;
};

TEST_F(Keyboard, PressAndReleaseWithCodeDataTimeAndSequence) {
    // Nanoseconds are cut down to whole milliseconds, not rounded: 1234567890123 ns is 1234567.89
    // ms and must read 1234567.
    in.handle_event(key(true, SDL_SCANCODE_W, 1234567890123ull));
    in.handle_event(key(false, SDL_SCANCODE_W, 1234600000000ull));
    // This is 7000000999 ms after the cut. That is above 4294967295, so 7000000999 - 4294967296 =
    // 2705033703 is what remains in the 32-bit field.
    in.handle_event(key(true, SDL_SCANCODE_RCTRL, 7'000'000'999'999'999ull));
    std::int32_t result = -1;
    const auto events = read(128, result);
    EXPECT_EQ(result, platform::kInputOk);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].key, 17u);
    EXPECT_EQ(events[0].data, 0x80u);
    EXPECT_EQ(events[0].time_ms, 1234567u);
    EXPECT_EQ(events[0].sequence, 0u);
    EXPECT_EQ(events[1].key, 17u);
    EXPECT_EQ(events[1].data, 0u);
    EXPECT_EQ(events[1].time_ms, 1234600u);
    EXPECT_EQ(events[1].sequence, 1u);
    EXPECT_EQ(events[2].key, 157u);
    // Milliseconds beyond 32 bits keep their low 32 bits.
    EXPECT_EQ(events[2].time_ms, static_cast<std::uint32_t>(7'000'000'999ull));
    EXPECT_EQ(events[2].sequence, 2u);
}

TEST_F(Keyboard, RepeatsAndKeysWithoutACodeAreNotQueued) {
    in.handle_event(key(true, SDL_SCANCODE_A));
    for (int i = 0; i < 5; ++i) in.handle_event(key(true, SDL_SCANCODE_A, 0, true));
    // Neither of these scancodes has a key code, so the press and the release of the first and the
    // press of the second are dropped without a trace in the queue.
    in.handle_event(key(true, SDL_SCANCODE_POWER));
    in.handle_event(key(false, SDL_SCANCODE_POWER));
    in.handle_event(key(true, SDL_SCANCODE_F16));
    in.handle_event(key(false, SDL_SCANCODE_A));
    in.handle_event(key(true, SDL_SCANCODE_B));
    std::int32_t result = -1;
    const auto events = read(128, result);
    // Eleven events went in: five repeats and three without a code fall away, which leaves A down,
    // A up and B down.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].key, 30u);
    EXPECT_EQ(events[0].data, 0x80u);
    EXPECT_EQ(events[1].key, 30u);
    EXPECT_EQ(events[1].data, 0u);
    EXPECT_EQ(events[2].key, 48u);
    // The counter advances only for queued events.
    EXPECT_EQ(events[2].sequence, 2u);
}

// A full queue drops the newcomers, not the oldest: of 130 events, indexes 128 and 129 are lost.
// The overflow code arrives together with the 128 good events, so a caller must not treat it as a
// failed read.
TEST_F(Keyboard, OverflowKeepsTheFirst128AndReportsOnce) {
    type_keys(130);
    std::int32_t result = -1;
    const auto events = read(128, result);
    EXPECT_EQ(result, platform::kInputBufferOverflow);
    ASSERT_EQ(events.size(), 128u);
    for (std::uint32_t i = 0; i < 128; ++i) {
        EXPECT_EQ(events[i].sequence, i);
        EXPECT_EQ(events[i].time_ms, i);
        EXPECT_EQ(events[i].data, i % 2 == 0 ? 0x80u : 0u);
    }
    const auto rest = read(128, result);
    EXPECT_EQ(result, platform::kInputOk);
    EXPECT_TRUE(rest.empty());
    // The dropped events took no sequence numbers.
    type_keys(1);
    // 128 follows directly on 127, so a reader can't detect the two lost events by a gap in the
    // sequence; the overflow code is the only sign here.
    const auto next = read(128, result);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].sequence, 128u);
}

// With a count of 0 nothing is copied, which is why a null buffer is accepted. The call serves to
// ask for the overflow mark and reset it while the queued events stay.
TEST_F(Keyboard, ACountOfZeroReturnsAndClearsTheOverflowOnly) {
    type_keys(129);
    std::uint32_t count = 0;
    EXPECT_EQ(in.read_key_events(nullptr, count), platform::kInputBufferOverflow);
    EXPECT_EQ(count, 0u);
    count = 0;
    EXPECT_EQ(in.read_key_events(nullptr, count), platform::kInputOk);
    std::int32_t result = -1;
    // The room is larger than the queue can hold, so all that was kept comes out in one read, and
    // the result is plain success because the mark was already cleared.
    EXPECT_EQ(read(200, result).size(), 128u);
    EXPECT_EQ(result, platform::kInputOk);
}

// In all 300 events pass through a queue that holds 128, so its positions wrap more than once. No
// more than 50 wait at a time, so no overflow can hide an ordering mistake.
TEST_F(Keyboard, SmallReadsTakeTheQueueInOrderAcrossTheRingsEnd) {
    std::uint32_t expected = 0;
    std::int32_t result = -1;
    for (int round = 0; round < 6; ++round) {
        // Each round starts 50 ms after the one before, which keeps the timestamps rising across
        // calls.
        type_keys(50, static_cast<std::uint64_t>(round) * 50 * kMs);
        for (int part = 0; part < 5; ++part) {
            const auto events = read(10, result);
            ASSERT_EQ(events.size(), 10u);
            for (const InputEvent& e : events) EXPECT_EQ(e.sequence, expected++);
        }
        EXPECT_EQ(result, platform::kInputOk);
    }
}

TEST_F(Keyboard, ReleaseAndUnacquireEmptyTheQueueAFocusLossDoesNot) {
    type_keys(4);
    // The focus is not given back in this test, so the acquire after the unacquire below also
    // shows that a non-exclusive background keyboard needs no focus.
    in.handle_event(focus(false));
    std::int32_t result = -1;
    EXPECT_EQ(read(128, result).size(), 4u) << "a non-exclusive keyboard keeps its events over a focus loss";

    type_keys(4);
    EXPECT_EQ(in.unacquire(platform::kKeyboard), platform::kInputOk);
    EXPECT_EQ(in.acquire(platform::kKeyboard), platform::kInputOk);
    EXPECT_TRUE(read(128, result).empty());

    type_keys(4);
    in.release_device(platform::kKeyboard);
    // Creating the device anew must not bring back events queued before the release, even though
    // the same input object lives on.
    EXPECT_TRUE(in.create_device(platform::kKeyboard));
    EXPECT_EQ(in.acquire(platform::kKeyboard), platform::kInputOk);
    EXPECT_TRUE(read(128, result).empty());
}

TEST_F(Keyboard, NothingIsQueuedOrReadWhileNotAcquired) {
    type_keys(2);
    in.unacquire(platform::kKeyboard);
    // Two losses are checked at once: the pair typed before the unacquire is discarded, and this
    // pair is never queued. Otherwise the read after the new acquire would return old keys.
    type_keys(2);
    std::array<InputEvent, 4> out{};
    std::uint32_t count = 4;
    EXPECT_EQ(in.read_key_events(out.data(), count), kNotAcquired);
    EXPECT_EQ(count, 0u);
    in.acquire(platform::kKeyboard);
    std::int32_t result = -1;
    EXPECT_TRUE(read(128, result).empty());

    in.release_device(platform::kKeyboard);
    // The refused read set `count` to 0, so it must be filled again before each call. A refusal
    // reports no events, and the caller can loop over `count` without looking at the result first.
    count = 4;
    EXPECT_EQ(in.read_key_events(out.data(), count), kNotAcquired);
    EXPECT_EQ(count, 0u);
}

// The events come through SDL's own queue as the pump hands them on.
TEST_F(Keyboard, EventsThroughSdlsQueue) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
    // Events already waiting after SDL's start are thrown away, so that only the three pushed
    // below reach the keyboard.
    SDL_Event drain;
    while (SDL_PollEvent(&drain)) {
    }
    for (const SDL_Scancode s : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_UP}) {
        // SDL stamps a pushed event with the current time only if its timestamp is 0, so the 42 ms
        // given here survive the trip and can be compared.
        SDL_Event e = key(true, s, 42 * kMs);
        ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError();
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) in.handle_event(e);
    // The input object keeps its own queue, so the events can still be read after SDL has shut
    // down.
    SDL_Quit();
    std::int32_t result = -1;
    const auto events = read(128, result);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].key, 1u);
    EXPECT_EQ(events[1].key, 156u);
    EXPECT_EQ(events[2].key, 200u);
    for (const InputEvent& ev : events) EXPECT_EQ(ev.time_ms, 42u);
}

// ---- Devices ----

TEST(Devices, KeyboardAndMouseAreAlwaysCreatedUnknownKindsNever) {
    sdlfe::SdlInput in;
    EXPECT_TRUE(in.create_device(platform::kKeyboard));
    EXPECT_TRUE(in.create_device(platform::kMouse));
    // Creating a device that already exists succeeds again.
    EXPECT_TRUE(in.create_device(platform::kMouse));
    EXPECT_FALSE(in.create_device(3));
    EXPECT_FALSE(in.create_device(-1));
    EXPECT_EQ(in.acquire(3), kNotAcquired);
    EXPECT_EQ(in.acquire(-1), kNotAcquired);
    // Unacquiring an unknown kind counts as success while acquiring one is refused. The two calls
    // after this return nothing to check; they must merely cope with a kind outside the known
    // ones.
    EXPECT_EQ(in.unacquire(7), platform::kInputOk);
    in.release_device(7);
    in.set_cooperative_level(-2, 5);
}

TEST(Devices, AJoystickWithNoneAttachedIsNotCreated) {
    // The real joystick subsystem is started, so this test needs a machine with no stick or pad
    // connected.
    ASSERT_TRUE(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD)) << SDL_GetError();
    {
        // The inner scope destroys the input object before SDL_Quit, so that it never outlives the
        // subsystem it was using.
        sdlfe::SdlInput in;
        EXPECT_FALSE(in.create_device(platform::kJoystick));
        EXPECT_EQ(in.acquire(platform::kJoystick), kNotAcquired);
        platform::JoystickState state{};
        state.x = 77;
        EXPECT_EQ(in.joystick_state(state), kNotAcquired);
        EXPECT_EQ(state.x, 77) << "the record is not touched";
        EXPECT_EQ(in.sdl_joystick(), nullptr);
        EXPECT_FALSE(in.is_gamepad());
        EXPECT_FALSE(in.joystick_plugged_in());
    }
    SDL_Quit();
}

// The joystick's result codes around the record that the joystick half fills:
// created, acquired, lost by a focus loss, taken out, released.
TEST(Devices, JoystickResultCodes) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD)) << SDL_GetError();
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    desc.naxes = 2;
    desc.nbuttons = 4;
    desc.name = "kv3 test stick";
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(id, 0u) << SDL_GetError();
    // A virtual stick's arrival or removal becomes visible through SDL's events, so this has to
    // run after each change and before the input object is asked about it.
    const auto pump = [](sdlfe::SdlInput& in) {
        SDL_UpdateJoysticks();
        SDL_Event e;
        while (SDL_PollEvent(&e)) in.handle_event(e);
    };
    {
        // Declared before the input object and so destroyed after it, which means that anything
        // printed while the object is torn down is captured as well.
        StdoutCapture out;
        sdlfe::SdlInput in;
        pump(in);
        ASSERT_TRUE(in.create_device(platform::kJoystick));
        EXPECT_NE(in.sdl_joystick(), nullptr);
        in.set_cooperative_level(platform::kJoystick, platform::kCoopExclusive | platform::kCoopForeground);

        platform::JoystickState state{};
        state.x = 77;
        EXPECT_EQ(in.joystick_state(state), kNotAcquired) << "read, not acquired";
        // 32768 is the centred reading, the rounded middle of 0 to 65535. An existing stick fills
        // the record whatever the result code says, unlike the case with no stick, where 77 stays.
        EXPECT_EQ(state.x, 32768) << "the record is filled all the same";
        EXPECT_EQ(in.acquire(platform::kJoystick), platform::kInputOk);
        EXPECT_EQ(in.joystick_state(state), platform::kInputOk);

        in.handle_event(focus(false));
        state.x = 77;
        EXPECT_EQ(in.joystick_state(state), kLost);
        EXPECT_EQ(state.x, 32768);
        // An acquire refused for want of focus must not turn lost into not acquired: the next read
        // still says lost.
        EXPECT_EQ(in.acquire(platform::kJoystick), kNotAcquired);
        EXPECT_EQ(in.joystick_state(state), kLost);
        in.handle_event(focus(true));
        EXPECT_EQ(in.acquire(platform::kJoystick), platform::kInputOk);

        // Taken out: centred reads, still acquired, never an error.
        ASSERT_TRUE(SDL_DetachVirtualJoystick(id)) << SDL_GetError();
        // Without this the input object would not yet have seen the removal, and its SDL handle
        // would not be null.
        pump(in);
        EXPECT_EQ(in.sdl_joystick(), nullptr);
        state.x = 77;
        EXPECT_EQ(in.joystick_state(state), platform::kInputOk);
        EXPECT_EQ(state.x, 32768);
        EXPECT_EQ(in.unacquire(platform::kJoystick), platform::kInputOk);
        EXPECT_EQ(in.joystick_state(state), kNotAcquired);

        // Released: the unplugged device is forgotten and the record left alone.
        in.release_device(platform::kJoystick);
        state.x = 77;
        EXPECT_EQ(in.joystick_state(state), kNotAcquired);
        EXPECT_EQ(state.x, 77);
        EXPECT_FALSE(in.create_device(platform::kJoystick)) << "nothing attached any more";
        EXPECT_EQ(in.joystick_state(state), kNotAcquired);
        EXPECT_EQ(state.x, 77);
    }
    SDL_Quit();
}

TEST(Devices, AcquireOfAKindNeverCreatedChangesNothing) {
    sdlfe::SdlInput in;
    // Setting a level for a kind does not create it, so the acquire that follows is still refused.
    in.set_cooperative_level(platform::kMouse, 5);
    EXPECT_EQ(in.acquire(platform::kMouse), kNotAcquired);
    EXPECT_EQ(in.acquire(platform::kKeyboard), kNotAcquired);
    platform::MouseState state{};
    EXPECT_EQ(in.mouse_state(state), kNotAcquired) << "not lost either";
    EXPECT_FALSE(in.mouse_taken());
    std::uint32_t count = 1;
    platform::InputEvent e{};
    EXPECT_EQ(in.read_key_events(&e, count), kNotAcquired);
}

// The old game's mouse level: exclusive and foreground.
TEST(Devices, ExclusiveForegroundMouseWithoutTheFocusIsLost) {
    Scene scene;
    // The scene stands before the input object because the wired callbacks hold its address and
    // must not outlive it.
    sdlfe::SdlInput in;
    scene.wire(in);
    scene.wire_focus(in);
    StdoutCapture out;
    // No SDL focus event is sent here: the wired `has_focus` callback alone makes the acquire
    // fail.
    scene.focus = false;
    ASSERT_TRUE(in.create_device(platform::kMouse));
    in.set_cooperative_level(platform::kMouse, platform::kCoopExclusive | platform::kCoopForeground);
    EXPECT_EQ(in.acquire(platform::kMouse), kNotAcquired);
    platform::MouseState state{};
    EXPECT_EQ(in.mouse_state(state), kLost);
    // Reading does not use up the lost state; it lasts until an acquire succeeds.
    EXPECT_EQ(in.mouse_state(state), kLost);
    scene.focus = true;
    EXPECT_EQ(in.acquire(platform::kMouse), platform::kInputOk);
    EXPECT_EQ(in.mouse_state(state), platform::kInputOk);
    EXPECT_TRUE(in.mouse_taken());
    out.take();
}

TEST(Devices, AFocusLossTakesExclusiveForegroundDevicesOnly) {
    Scene scene;
    sdlfe::SdlInput in;
    scene.wire(in);
    // The assertions inside this helper leave only the helper when they fail, so the test would go
    // on and report further mismatches.
    open_devices(in);
    StdoutCapture out;
    in.handle_event(focus(false));
    platform::MouseState state{};
    EXPECT_EQ(in.mouse_state(state), kLost);
    EXPECT_FALSE(in.mouse_taken());
    // The keyboard's non-exclusive level keeps it.
    in.handle_event(key(true, SDL_SCANCODE_A));
    std::array<InputEvent, 4> events{};
    std::uint32_t count = 4;
    EXPECT_EQ(in.read_key_events(events.data(), count), platform::kInputOk);
    EXPECT_EQ(count, 1u);
    // Without a focus watch SDL's events decide: acquiring now is refused.
    EXPECT_EQ(in.acquire(platform::kMouse), kNotAcquired);
    // The returning focus only lifts the refusal; the test acquires the mouse again before it
    // reads it.
    in.handle_event(focus(true));
    EXPECT_EQ(in.acquire(platform::kMouse), platform::kInputOk);
    EXPECT_EQ(in.mouse_state(state), platform::kInputOk);
    EXPECT_TRUE(in.mouse_taken());
    out.take();
}

TEST(Devices, ReleaseAndUnacquireOfTheMouse) {
    Scene scene;
    sdlfe::SdlInput in;
    scene.wire(in);
    open_devices(in);
    platform::MouseState state{};
    EXPECT_TRUE(in.mouse_taken());
    // This motion is never read, so if it survived the unacquire the next state would show 3 and 4
    // instead of zeros.
    in.handle_event(motion(3, 4));
    EXPECT_EQ(in.unacquire(platform::kMouse), platform::kInputOk);
    EXPECT_FALSE(in.mouse_taken());
    EXPECT_EQ(in.mouse_state(state), kNotAcquired);
    EXPECT_EQ(in.acquire(platform::kMouse), platform::kInputOk);
    EXPECT_EQ(in.mouse_state(state), platform::kInputOk);
    EXPECT_EQ(state.x, 0) << "the motion before the unacquire is dropped";
    EXPECT_EQ(state.y, 0);
    in.release_device(platform::kMouse);
    EXPECT_EQ(in.mouse_state(state), kNotAcquired);
    EXPECT_EQ(in.acquire(platform::kMouse), kNotAcquired);
}

TEST(Devices, JoystickSlotsWithoutAJoystick) {
    sdlfe::SdlInput in;
    std::uint32_t flags = 9;
    std::uint32_t axes = 9;
    EXPECT_EQ(in.joystick_caps(flags, axes), platform::kInputOk);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(axes, 0u);
    // The buffer starts with junk to show that a name that isn't found still leaves a terminated,
    // empty string.
    char name[16] = "junk";
    EXPECT_EQ(in.axis_name(8, name, sizeof name), platform::kInputObjectNotFound);
    EXPECT_STREQ(name, "");
    // The range is kept although no stick exists, so it can be set up ahead of one and read back
    // unchanged.
    EXPECT_EQ(in.set_axis_range(0, -1000, 1000), platform::kInputOk);
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    EXPECT_EQ(in.get_axis_range(0, lo, hi), platform::kInputOk);
    EXPECT_EQ(lo, -1000);
    EXPECT_EQ(hi, 1000);
    EXPECT_EQ(in.set_dead_zone(32, 1000), platform::kInputObjectNotFound);
}

}  // namespace
