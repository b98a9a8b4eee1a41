/*
 * Drives the pump with SDL's real event queue: a test pushes events, lets `poll` dispatch them,
 * and reads what reached the filter, the input, the application's hooks and the music output.
 * Fakes record those calls instead of acting on them. The queue and the music state are shared by
 * the whole process, so the fixture clears them before each test and shuts SDL down afterwards.
 * Only SDL's event part is started, so no window is needed.
 */
#include "sdlfe/window/pump.h"

#include <SDL3/SDL.h>
// Only for SDL_SetMainReady: the test program's main is the test library's.
#define SDL_MAIN_HANDLED
#include <SDL3/SDL_main.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/qsnd/cd_music.h"

namespace {

// Keeps each notice whole, its code and both arguments, so that a test can compare the full list
// and also see that none came.
class RecordingHooks : public qgame::AppHooks {
public:
    void music_event(std::uint32_t code, std::uint32_t a, std::uint32_t b) override {
        notices.push_back({code, a, b});
    }
    void on_deactivate() override { ++deactivations; }
    void on_activate() override { ++activations; }
    void on_activate_late() override {}

    std::vector<std::vector<std::uint32_t>> notices;
    int activations = 0;
    int deactivations = 0;
};

// Keeps the types in the order of arrival, so tests can check order as well as number.
class CountingSink : public sdlfe::EventSink {
public:
    void handle_event(const SDL_Event& event) override { types.push_back(event.type); }
    std::vector<std::uint32_t> types;
};

// A path exists only when it is spelled exactly as in `present`; a null path does not exist.
class FakeFiles : public platform::Files {
public:
    bool exists(const char* path) override { return path != nullptr && present.count(path) != 0; }
    std::set<std::string> present;
};

// `play` reports success at once and nothing is ever played out, so the tests push the
// end-of-track event themselves.
class FakeOutput : public platform::MusicOutput {
public:
    bool play(const std::string& path) override {
        plays.push_back(path);
        return true;
    }
    void stop() override {}
    void pause() override {}
    void resume() override {}
    void set_volume(std::uint32_t, std::uint32_t) override {}
    std::vector<std::string> plays;
};

// `down` is derived from the type so that the two agree; the pump itself goes by the type, the
// key, the modifiers and `repeat`.
SDL_Event key_event(std::uint32_t type, SDL_Keycode key, SDL_Keymod mod, bool repeat = false) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.key.key = key;
    e.key.mod = mod;
    e.key.down = type == SDL_EVENT_KEY_DOWN;
    e.key.repeat = repeat;
    return e;
}

// The window id is filled in whatever the type; the pump looks at nothing but the type of these
// events.
SDL_Event plain_event(std::uint32_t type) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.window.windowID = 1;
    return e;
}

// Peeks without taking, so a test can count and then still poll the same events. The answer stops
// at 16, the size of the buffer.
int queued(std::uint32_t type) {
    SDL_Event events[16];
    return SDL_PeepEvents(events, 16, SDL_PEEKEVENT, type, type);
}

class Pump : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
        // Whatever SDL posts while starting is pumped in and thrown away; left in the queue, it
        // would make the first `peek` report an event that the test never pushed.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        // Notes the event before answering, so `filtered` also lists the events that the filter
        // takes.
        pump.event_filter = [this](const SDL_Event& e) {
            filtered.push_back(e.type);
            return filter_takes;
        };
        qsnd::cd_state() = {};
        qsnd::music_setup(&files, &output, "music");
    }
    void TearDown() override {
        // The music code was given pointers to the fixture's own members, so they are withdrawn
        // before those members are destroyed.
        qsnd::music_setup(nullptr, nullptr, "music");
        qsnd::cd_state() = {};
        SDL_Quit();
    }
    // A failed assertion here leaves only this helper; the test that called it runs on.
    void push(SDL_Event e) { ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError(); }
    // Dispatches every queued event.
    void drain() {
        // The limit of 64 keeps a handler that goes on pushing events from hanging the test.
        // `SDL_HasEvents` may also count SDL's own poll marker, which costs one more poll but
        // dispatches nothing.
        for (int guard = 0; guard < 64 && SDL_HasEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST); ++guard)
            pump.poll();
    }

    RecordingHooks hooks;
    qgame::App app{&hooks};
    CountingSink input;
    // The pump owns neither `input` nor `app`, so both are declared before it and outlive it.
    sdlfe::SdlPump pump{&input, &app};
    std::vector<std::uint32_t> filtered;
    bool filter_takes = false;
    FakeFiles files;
    FakeOutput output;
};

TEST_F(Pump, AltEnterCallsTheHandlerOnceAndSwallowsTheRest) {
    struct Case {
        SDL_Keycode key;
        SDL_Keymod mod;
    };
    // Either Alt with either Enter is the toggle, and a further modifier such as Shift does not
    // prevent it, since the pump tests only for an Alt bit.
    for (const Case c : {Case{SDLK_RETURN, SDL_KMOD_LALT}, Case{SDLK_KP_ENTER, SDL_KMOD_RALT},
                         Case{SDLK_RETURN, static_cast<SDL_Keymod>(SDL_KMOD_LALT | SDL_KMOD_LSHIFT)}}) {
        int handled = 0;
        pump.alt_enter_handler = [&](const SDL_Event& e) {
            ++handled;
            EXPECT_EQ(e.type, SDL_EVENT_KEY_DOWN);
        };
        filtered.clear();
        input.types.clear();
        push(key_event(SDL_EVENT_KEY_DOWN, c.key, c.mod));
        // The first press sets `alt_enter_held_` and calls the handler; the repeats are swallowed
        // without a call, or a key held down would toggle the window over and over.
        push(key_event(SDL_EVENT_KEY_DOWN, c.key, c.mod, true));
        push(key_event(SDL_EVENT_KEY_DOWN, c.key, c.mod, true));
        drain();
        EXPECT_TRUE(pump.alt_enter_held());
        // The release is swallowed even with Alt already let go.
        push(key_event(SDL_EVENT_KEY_UP, c.key, SDL_KMOD_NONE));
        drain();
        EXPECT_EQ(handled, 1);
        EXPECT_FALSE(pump.alt_enter_held());
        EXPECT_TRUE(filtered.empty());
        EXPECT_TRUE(input.types.empty());
    }
}

TEST_F(Pump, EnterWithoutAltGoesToFilterAndInput) {
    int handled = 0;
    pump.alt_enter_handler = [&](const SDL_Event&) { ++handled; };
    push(key_event(SDL_EVENT_KEY_DOWN, SDLK_RETURN, SDL_KMOD_NONE));
    push(key_event(SDL_EVENT_KEY_UP, SDLK_RETURN, SDL_KMOD_NONE));
    // Alt alone, or Alt with another key, is not the toggle.
    push(key_event(SDL_EVENT_KEY_DOWN, SDLK_A, SDL_KMOD_LALT));
    // An Alt+Return release without the press before it is an ordinary key.
    push(key_event(SDL_EVENT_KEY_UP, SDLK_RETURN, SDL_KMOD_LALT));
    drain();
    EXPECT_EQ(handled, 0);
    // The lone release is the fourth entry: with `alt_enter_held_` false, only a press can begin
    // the toggle, so the Alt in its modifiers changes nothing.
    const std::vector<std::uint32_t> want = {SDL_EVENT_KEY_DOWN, SDL_EVENT_KEY_UP, SDL_EVENT_KEY_DOWN,
                                             SDL_EVENT_KEY_UP};
    EXPECT_EQ(filtered, want);
    EXPECT_EQ(input.types, want);

    // What the filter takes does not reach the input.
    filter_takes = true;
    filtered.clear();
    input.types.clear();
    push(key_event(SDL_EVENT_KEY_DOWN, SDLK_RETURN, SDL_KMOD_NONE));
    drain();
    EXPECT_EQ(filtered.size(), 1u);
    EXPECT_TRUE(input.types.empty());

    // Without a filter everything reaches the input.
    pump.event_filter = nullptr;
    push(key_event(SDL_EVENT_KEY_DOWN, SDLK_RETURN, SDL_KMOD_NONE));
    drain();
    EXPECT_EQ(input.types.size(), 1u);
}

TEST_F(Pump, QuitTwicePushesOneQuitEvent) {
    EXPECT_TRUE(pump.poll());  // nothing queued, not quitting
    pump.quit();
    pump.quit();
    EXPECT_TRUE(pump.quitting());
    // The second `quit` returned early because `quitting_` was already set.
    EXPECT_EQ(queued(SDL_EVENT_QUIT), 1);
    EXPECT_FALSE(pump.poll());
    EXPECT_EQ(queued(SDL_EVENT_QUIT), 0);
    // The queue is empty now, and the answer comes from `quitting_` alone; a loop that polls once
    // more still learns that it must end. `peek` likewise answers true with nothing pending.
    EXPECT_FALSE(pump.poll());
    EXPECT_TRUE(pump.peek());
    // The quit event is still offered to the filter and the input.
    EXPECT_EQ(filtered, std::vector<std::uint32_t>{SDL_EVENT_QUIT});
    EXPECT_EQ(input.types, std::vector<std::uint32_t>{SDL_EVENT_QUIT});
}

TEST_F(Pump, QuitEventFromOutsideEndsThePump) {
    push(plain_event(SDL_EVENT_QUIT));
    EXPECT_TRUE(pump.peek());
    EXPECT_FALSE(pump.poll());
    EXPECT_TRUE(pump.quitting());
    EXPECT_TRUE(pump.peek());
    // A later quit pushes nothing more.
    pump.quit();
    // Dispatching the outside event set `quitting_`, so `quit` returns before its push.
    EXPECT_EQ(queued(SDL_EVENT_QUIT), 0);
}

TEST_F(Pump, CloseRequestedQuits) {
    push(plain_event(SDL_EVENT_WINDOW_CLOSE_REQUESTED));
    // Still true although the pump is quitting by now: the event taken was the close request, and
    // only the quit event it pushed makes the next poll answer false.
    EXPECT_TRUE(pump.poll());
    EXPECT_TRUE(pump.quitting());
    EXPECT_EQ(queued(SDL_EVENT_QUIT), 1);
    EXPECT_FALSE(pump.poll());
}

TEST_F(Pump, FocusActivatesAndDeactivates) {
    std::vector<bool> told;
    pump.focus_listener = [&](bool focused) { told.push_back(focused); };
    ASSERT_EQ(app.active(), 0);

    push(plain_event(SDL_EVENT_WINDOW_FOCUS_GAINED));
    drain();
    EXPECT_EQ(app.active(), 1);
    EXPECT_EQ(hooks.activations, 1);
    // Gained again while active: no second activation.
    push(plain_event(SDL_EVENT_WINDOW_FOCUS_GAINED));
    drain();
    EXPECT_EQ(hooks.activations, 1);

    push(plain_event(SDL_EVENT_WINDOW_FOCUS_LOST));
    drain();
    EXPECT_EQ(app.active(), 0);
    EXPECT_EQ(hooks.deactivations, 1);
    // Lost again while inactive: nothing.
    push(plain_event(SDL_EVENT_WINDOW_FOCUS_LOST));
    drain();
    EXPECT_EQ(hooks.deactivations, 1);

    // The listener hears of each of the four events, including the two that left the application's
    // state as it was.
    EXPECT_EQ(told, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(input.types.size(), 4u);
}

TEST_F(Pump, KeepRunningUnfocusedAndTheVeto) {
    app.activate();
    pump.keep_running_unfocused = true;
    push(plain_event(SDL_EVENT_WINDOW_FOCUS_LOST));
    drain();
    EXPECT_EQ(app.active(), 1);
    EXPECT_EQ(hooks.deactivations, 0);

    pump.keep_running_unfocused = false;
    push(plain_event(SDL_EVENT_WINDOW_FOCUS_LOST));
    drain();
    ASSERT_EQ(app.active(), 0);

    bool veto = true;
    int asked = 0;
    pump.activation_veto = [&] {
        ++asked;
        return veto;
    };
    push(plain_event(SDL_EVENT_WINDOW_FOCUS_GAINED));
    drain();
    EXPECT_EQ(app.active(), 0);
    // The veto is asked only on a focus gain that finds the application inactive, so the losses
    // before this did not count.
    EXPECT_EQ(asked, 1);
    veto = false;
    // Lifting the veto activates nothing by itself; it takes another focus gain for the pump to
    // ask again.
    push(plain_event(SDL_EVENT_WINDOW_FOCUS_GAINED));
    drain();
    EXPECT_EQ(app.active(), 1);
    // The one activation comes from the last gain: `app.activate()` at the start is expected not
    // to reach `on_activate`.
    EXPECT_EQ(hooks.activations, 1);
}

TEST_F(Pump, FocusWithoutApplicationOnlyTellsTheListener) {
    sdlfe::SdlPump bare(nullptr, nullptr);
    int told = 0;
    bare.focus_listener = [&](bool) { ++told; };
    SDL_Event e = plain_event(SDL_EVENT_WINDOW_FOCUS_GAINED);
    // Dispatched directly, past the queue, because `drain` polls the fixture's pump and not this
    // one.
    bare.dispatch(e);
    e = plain_event(SDL_EVENT_WINDOW_FOCUS_LOST);
    bare.dispatch(e);
    EXPECT_EQ(told, 2);
}

TEST_F(Pump, MusicEndGoesOnOrNotifies) {
    // Tracks 1 to 4 on disk; playing on through the last.
    files.present = {"music/track01.ogg", "music/track02.ogg", "music/track03.ogg", "music/track04.ogg"};
    qsnd::CdState& cd = qsnd::cd_state();
    struct Case {
        const char* what;
        std::int32_t current;
        // A copy of its own, since the loop overwrites `files.present`, from which the first rows
        // are filled.
        std::set<std::string> present;
        std::vector<std::string> plays;
        bool notice;
    };
    // The next track is the current one plus 1 and must be within the count of 4 and have a file.
    // From 3 it is 4, which plays; from 4 it is 5, past the count; from 2 it is 3, whose file is
    // absent, and the pump gives notice instead of skipping ahead to track 4.
    const Case cases[] = {
        {"next exists", 1, files.present, {"music/track02.ogg"}, false},
        {"the last track is next", 3, files.present, {"music/track04.ogg"}, false},
        {"the last track ended", 4, files.present, {}, true},
        {"next has no file", 2, {"music/track01.ogg", "music/track02.ogg", "music/track04.ogg"}, {}, true},
    };
    for (const Case& c : cases) {
        // Set up afresh for each row, because a row that plays on moves `current_track`.
        cd = {};
        cd.flags = qsnd::kCdOpen;
        cd.play_mode = 3;
        cd.track_count = 4;
        cd.requested_track = 1;
        cd.current_track = c.current;
        cd.end_track = 5;
        files.present = c.present;
        output.plays.clear();
        hooks.notices.clear();
        push(plain_event(sdlfe::music_end_event()));
        drain();
        EXPECT_EQ(output.plays, c.plays) << c.what;
        if (c.notice) {
            // The pump's `post_message(1, 0)` arrives at the hooks as code 1 with two zero
            // arguments.
            EXPECT_EQ(hooks.notices, (std::vector<std::vector<std::uint32_t>>{{1, 0, 0}})) << c.what;
            EXPECT_EQ(cd.current_track, c.current) << c.what;
        } else {
            EXPECT_TRUE(hooks.notices.empty()) << c.what;
            EXPECT_EQ(cd.current_track, c.current + 1) << c.what;
        }
    }
}

TEST_F(Pump, MusicEndWithoutApplicationDoesNothing) {
    files.present = {"music/track01.ogg", "music/track02.ogg"};
    qsnd::CdState& cd = qsnd::cd_state();
    cd.flags = qsnd::kCdOpen;
    cd.play_mode = 3;
    cd.track_count = 2;
    cd.current_track = 1;
    cd.end_track = 3;
    // Track 2 is within the count and has a file, so the missing application is the only thing
    // that keeps it from playing.
    pump.application = nullptr;
    push(plain_event(sdlfe::music_end_event()));
    drain();
    EXPECT_TRUE(output.plays.empty());
    EXPECT_EQ(cd.current_track, 1);
    // The event still reaches the input.
    EXPECT_EQ(input.types, std::vector<std::uint32_t>{sdlfe::music_end_event()});
}

TEST_F(Pump, PeekCallsIdleOnlyWhenNothingIsPending) {
    int idled = 0;
    pump.idle = [&] { ++idled; };
    EXPECT_FALSE(pump.peek());
    EXPECT_EQ(idled, 1);
    push(plain_event(SDL_EVENT_USER));
    EXPECT_TRUE(pump.peek());
    EXPECT_TRUE(pump.peek());  // peeked, not taken
    EXPECT_EQ(idled, 1);
    EXPECT_TRUE(pump.poll());
    // SDL may have left its poll marker in the queue after the poll above; `peek` must not take
    // that for an event, or idling would stop.
    EXPECT_FALSE(pump.peek());
    EXPECT_EQ(idled, 2);
}

// SDL runs a callback that another thread hands the main thread on its next
// pump: whether the callback has run tells whether peek pumped SDL.
TEST_F(Pump, AnIntervalPumpsSdlOnceInItButSeesEveryPushedEventAndIdlesEveryPass) {
    SDL_SetMainReady();  // this thread is SDL's main thread: the others' callbacks wait for its pump
    int ran = 0;
    const auto hand_over = [&ran] {
        // The join makes sure that the callback is queued before the next `peek`. The false asks
        // SDL not to wait for the callback to run: waiting would lock up, as this thread sits in
        // `join` and cannot pump. The count therefore changes only on this thread.
        std::thread other([&ran] {
            const auto count = [](void* counter) { ++*static_cast<int*>(counter); };
            ASSERT_TRUE(SDL_RunOnMainThread(count, &ran, false)) << SDL_GetError();
        });
        other.join();
    };
    int idled = 0;
    pump.idle = [&] { ++idled; };
    // No interval: every peek pumps.
    hand_over();
    EXPECT_FALSE(pump.peek());
    EXPECT_EQ(ran, 1);
    // An hour's interval: the first peek pumps, the next ones do not.
    pump.pump_interval_ns = std::uint64_t{3600} * 1'000'000'000;
    hand_over();
    EXPECT_FALSE(pump.peek());
    EXPECT_EQ(ran, 2);
    hand_over();
    EXPECT_FALSE(pump.peek());
    // The third callback is still waiting, which shows that this `peek` did not pump, yet `idle`
    // ran on all three passes.
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(idled, 3);
    // A pushed event is seen without a pump, and taken.
    push(plain_event(SDL_EVENT_USER));
    EXPECT_TRUE(pump.peek());
    EXPECT_EQ(idled, 3);
    EXPECT_TRUE(pump.poll());
    EXPECT_EQ(input.types, std::vector<std::uint32_t>{SDL_EVENT_USER});
    // The interval past, the next peek pumps again.
    pump.pump_interval_ns = 1;
    // Read afresh, since `SDL_PollEvent` may pump SDL by itself and so run the callback that was
    // left waiting.
    const int before = ran;
    hand_over();
    EXPECT_FALSE(pump.peek());
    EXPECT_EQ(ran, before + 1);
    EXPECT_EQ(idled, 4);
}

TEST_F(Pump, QuitCheckAsksToQuit) {
    bool want_quit = false;
    int asked = 0;
    pump.quit_check = [&] {
        ++asked;
        return want_quit;
    };
    EXPECT_FALSE(pump.peek());
    EXPECT_FALSE(pump.quitting());
    want_quit = true;
    // Nothing is pending when this call looks at the queue; it answers true because the check
    // makes it quit before the answer is formed.
    EXPECT_TRUE(pump.peek());
    EXPECT_TRUE(pump.quitting());
    EXPECT_EQ(queued(SDL_EVENT_QUIT), 1);
    // Not asked again once quitting.
    EXPECT_TRUE(pump.peek());
    // Two questions for three peeks: once `quitting_` is set, the check is passed over.
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(pump.poll());
}

TEST_F(Pump, WaitTellsWhetherAnEventArrivedWithoutTakingIt) {
    // A timeout of 0 answers at once. `wait` gives SDL no place to put an event, so an event that
    // has arrived stays in the queue for `poll`.
    EXPECT_FALSE(pump.wait(0));
    push(plain_event(SDL_EVENT_USER));
    EXPECT_TRUE(pump.wait(0));
    EXPECT_EQ(queued(SDL_EVENT_USER), 1);
}

// Both threads may be the first to ask; the type must be registered once whichever wins.
// `from_thread` may be read only after the join.
TEST(MusicEndEvent, SameForEveryCallerAndThread) {
    std::uint32_t from_thread = 0;
    std::thread other([&] { from_thread = sdlfe::music_end_event(); });
    const std::uint32_t here = sdlfe::music_end_event();
    other.join();
    EXPECT_EQ(here, from_thread);
    // `SDL_RegisterEvents` answers 0 when it has no type left to give, which this lower limit
    // would catch.
    EXPECT_GE(here, static_cast<std::uint32_t>(SDL_EVENT_USER));
    EXPECT_LE(here, static_cast<std::uint32_t>(SDL_EVENT_LAST));
    EXPECT_EQ(sdlfe::music_end_event(), here);
}

}  // namespace
