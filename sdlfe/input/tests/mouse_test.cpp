// The mouse's rules through synthetic events, without a window: counts a pixel,
// the motion accumulators, buttons, the release chord and the click that takes
// the mouse back, the focus as the watch and SDL's events report it, retakes,
// raw counts and the mission statistics line.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qin/input_state.h"
#include "sdlfe/input/input.h"
#include "sdlfe/input/tests/input_fixture.h"
#include "sdlfe/render/window_frame.h"

namespace {

using namespace sdlfe::test;

// An input wired to a scripted session, its keyboard and mouse created and
// acquired. Standard output is captured for the whole test.
class Mouse : public ::testing::Test {
protected:
    // Only wires the input. The devices wait for open(), so a test can still set the window, the
    // mission, a focus watch or a raw source before the mouse is first taken.
    void SetUp() override {
        scene.wire(in);
        out_ = std::make_unique<StdoutCapture>();
    }
    // Takes the last captured text and drops it; a test that cares about its log lines has
    // compared them through log() by then.
    void TearDown() override {
        if (out_) out_->take();
    }
    void open() { open_devices(in); }
    // A read is not passive: it hands out the whole counts, the wheel and the latched presses and
    // clears them, and it also picks up changes in the scene. Tests that expect a lost mouse call
    // mouse_state themselves, since this helper wants kInputOk.
    platform::MouseState read() {
        platform::MouseState s{};
        EXPECT_EQ(in.mouse_state(s), platform::kInputOk);
        return s;
    }
    // The log so far (and captures on from here).
    std::string log() {
        // The old capture is taken before the new one is built, because make_unique constructs the
        // new object before the assignment destroys the old one.
        std::string text = out_->take();
        out_ = std::make_unique<StdoutCapture>();
        return text;
    }
    // Feeds the keys in list order, which is what the release chord depends on; none of them is
    // marked as a repeat.
    void keys(std::initializer_list<std::pair<SDL_Scancode, bool>> list) {
        for (const auto& [s, down] : list) in.handle_event(key(down, s));
    }

    // Members are destroyed in reverse order: the capture goes first, then the input, and last the
    // scene it was wired to.
    Scene scene;
    sdlfe::SdlInput in;
    std::unique_ptr<StdoutCapture> out_;
};

// ---- Counts a pixel ----

struct ScaleCase {
    const char* what;
    // The size that window_size reports.
    std::int32_t w, h;
    // False leaves window_frame unset, and then fw, fh, keep and lw play no part.
    bool frame;
    std::int32_t fw, fh;
    bool keep;
    // The frame's logical width; 0 means it has none, and the frame's own width counts instead.
    std::int32_t lw;
    double want;
};

// The result is a logical width over the width the picture takes in the window. A 640x480 frame
// that keeps its shape in 1920x1080 is 1080 * 640 / 480 = 1440 pixels wide, which gives 640 /
// 1440. A frame that does not keep its shape fills the window's width, so a logical 1024 on 800
// pixels gives 1.28. Without a frame the logical width is 640.
TEST(CountsAPixel, Table) {
    const ScaleCase cases[] = {
        {"kept 1280x960", 1280, 960, true, 640, 480, true, 0, 0.5},
        {"kept 1920x1080", 1920, 1080, true, 640, 480, true, 0, 640.0 / 1440.0},
        {"no size yet", 0, 0, true, 640, 480, true, 0, 1.0},
        {"no height", 800, 0, true, 640, 480, true, 0, 1.0},
        {"negative width", -5, 100, false, 0, 0, false, 0, 1.0},
        {"no frame", 800, 600, false, 0, 0, false, 0, 0.8},
        {"no frame, 1920", 1920, 1080, false, 0, 0, false, 0, 640.0 / 1920.0},
        {"frame not kept", 800, 600, true, 640, 480, false, 0, 0.8},
        {"frame not kept, logical", 800, 600, true, 640, 480, false, 1024, 1.28},
        {"kept, logical 640 on an 800 frame", 1920, 1080, true, 800, 600, true, 640, 640.0 / 1440.0},
        {"kept, half rounds away from 0", 10000, 1001, true, 3, 2, true, 0, 3.0 / 1502.0},
        {"kept, frame height 0: window width", 1000, 500, true, 640, 0, true, 0, 0.64},
    };
    for (const ScaleCase& c : cases) {
        sdlfe::SdlInput in;
        sdlfe::WindowFrame frame{c.fw, c.fh, c.keep, c.lw, 0};
        if (c.frame) in.window_frame = &frame;
        in.window_size = [&c](std::int32_t& w, std::int32_t& h) {
            w = c.w;
            h = c.h;
        };
        // The bound has to be this tight for the rounding row: 1001 * 3 / 2 is 1501.5, and 3 /
        // 1501 and 3 / 1502 differ by only about 1.3e-6.
        EXPECT_NEAR(in.counts_a_pixel(), c.want, 1e-6) << c.what;
    }
    // With neither a size nor a frame the answer is default_mouse_scale, which starts at 1; the
    // rows above with a zero or negative size gave that 1 too.
    sdlfe::SdlInput in;
    EXPECT_EQ(in.counts_a_pixel(), 1.0f) << "no window at all";
    in.default_mouse_scale = 2.0f;
    EXPECT_EQ(in.counts_a_pixel(), 2.0f);
}

// A 640 frame on 1280 pixels gives 0.5 counts a pixel, so 10 pixels become 5 counts, with the sign
// kept.
TEST_F(Mouse, TenPixelsAreFiveCountsOnADoubledFrame) {
    sdlfe::WindowFrame frame{640, 480, true, 0, 0};
    in.window_frame = &frame;
    scene.width = 1280;
    scene.height = 960;
    open();
    in.handle_event(motion(10, -10));
    const auto s = read();
    EXPECT_EQ(s.x, 5);
    EXPECT_EQ(s.y, -5);
}

// ---- Accumulators ----

TEST_F(Mouse, FractionsCarryOverBetweenReads) {
    open();
    // The sums are 0.3, 0.6, 0.9 and 1.2: the fourth read gives 1 and keeps 0.2.
    const int want[] = {0, 0, 0, 1};
    for (const int w : want) {
        in.handle_event(motion(0.3f, 0));
        EXPECT_EQ(read().x, w);
        // Starting y at 9 shows that the call writes it. The motion reported is what came since
        // the read before, 0.3 each time, and neither the running sum nor the whole counts.
        float x = 0;
        float y = 9;
        EXPECT_TRUE(in.last_mouse_motion(x, y));
        EXPECT_NEAR(x, 0.3f, 1e-5);
        EXPECT_EQ(y, 0.0f);
    }
}

TEST_F(Mouse, NegativeMotionTruncatesTowardZero) {
    open();
    // -2.5 gives -2 and keeps -0.5, where rounding down would give -3. In y, 1.75 gives 1 and
    // keeps 0.75, and both remainders go into the next read.
    in.handle_event(motion(-2.5f, 1.75f));
    auto s = read();
    EXPECT_EQ(s.x, -2);
    EXPECT_EQ(s.y, 1);
    in.handle_event(motion(-0.6f, 0.5f));
    s = read();
    EXPECT_EQ(s.x, -1);  // -1.1
    EXPECT_EQ(s.y, 1);   // 1.25
    float x = 0;
    float y = 0;
    // The new motion alone, -0.6 and 0.5, without the remainders that made the sums -1.1 and 1.25.
    in.last_mouse_motion(x, y);
    EXPECT_NEAR(x, -0.6f, 1e-5);
    EXPECT_NEAR(y, 0.5f, 1e-5);
}

TEST_F(Mouse, WheelNotchesAre120) {
    open();
    in.handle_event(wheel(1));
    EXPECT_EQ(read().wheel, 120);
    // The read before took the notch, so nothing is left.
    EXPECT_EQ(read().wheel, 0);
    in.handle_event(wheel(-2));
    in.handle_event(wheel(0.5f));
    // -2 and 0.5 notches add up before the read: -1.5 * 120 = -180.
    EXPECT_EQ(read().wheel, -180);
    in.unacquire(platform::kMouse);
    // Sent between unacquire and acquire, these are dropped and do not wait for the next read.
    in.handle_event(wheel(1));
    in.handle_event(motion(5, 5));
    in.acquire(platform::kMouse);
    const auto s = read();
    EXPECT_EQ(s.wheel, 0) << "nothing gathers while the mouse is not acquired";
    EXPECT_EQ(s.x, 0);
}

TEST_F(Mouse, PeekShowsWhatTheNextReadGives) {
    open();
    in.handle_event(motion(2.5f, -1.5f));
    float x = 0;
    float y = 0;
    std::int32_t wx = 0;
    std::int32_t wy = 0;
    // x and y are the motion since the last read with its fraction; wx and wy are the whole counts
    // the next read would give, with the remainder of earlier reads included.
    ASSERT_TRUE(in.peek_mouse_motion(x, y, wx, wy));
    EXPECT_FLOAT_EQ(x, 2.5f);
    EXPECT_FLOAT_EQ(y, -1.5f);
    EXPECT_EQ(wx, 2);
    EXPECT_EQ(wy, -1);
    // The peek took nothing: the read still gives 2 and leaves 0.5, to which the next motion adds
    // 0.25.
    EXPECT_EQ(read().x, 2);
    in.handle_event(motion(0.25f, 0));
    ASSERT_TRUE(in.peek_mouse_motion(x, y, wx, wy));
    EXPECT_FLOAT_EQ(x, 0.25f) << "motion since the last read";
    EXPECT_EQ(wx, 0) << "0.75 gathered";

    // Not while the game's pointer follows the system's, nor unacquired.
    scene.windowed = true;
    // The scene's change reaches the input only when the capture is updated. A window outside a
    // mission puts the input in pointer mode, and the refused peek also sets its results to 0.
    in.update_capture();
    EXPECT_FALSE(in.peek_mouse_motion(x, y, wx, wy));
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(wx, 0);
    // Back to full screen first, so that the refusal below comes from the unacquire alone.
    scene.windowed = false;
    in.update_capture();
    in.unacquire(platform::kMouse);
    EXPECT_FALSE(in.peek_mouse_motion(x, y, wx, wy));
}

// ---- Buttons ----

TEST_F(Mouse, ButtonsLatchUntilReadAndFollowTheMask) {
    open();
    // A first motion ends the watch for a mouse that delivers none; without it a button press can
    // make the input let go of the mouse and take it again.
    in.handle_event(motion(1, 1));
    in.handle_event(button(true, SDL_BUTTON_LEFT));
    in.handle_event(button(false, SDL_BUTTON_LEFT));
    in.handle_event(button(true, SDL_BUTTON_MIDDLE));
    in.handle_event(button(true, SDL_BUTTON_X1));
    in.handle_event(button(true, SDL_BUTTON_X2));
    // The mask has 1 for left, 2 for right and 4 for middle. Left is up again, so only the middle
    // button's 4 remains.
    EXPECT_EQ(in.button_mask(), 4u) << "the fourth button is not in the mask";
    auto s = read();
    EXPECT_EQ(s.buttons[0], 0x80) << "a press and release between reads still shows";
    EXPECT_EQ(s.buttons[1], 0);
    EXPECT_EQ(s.buttons[2], 0x80);
    EXPECT_EQ(s.buttons[3], 0x80);
    // The second read shows the latch gone: left was released and reads 0, while the middle button
    // is still held and reads 0x80.
    s = read();
    EXPECT_EQ(s.buttons[0], 0);
    EXPECT_EQ(s.buttons[2], 0x80);
    in.handle_event(button(true, SDL_BUTTON_RIGHT));
    // Right and middle together: 2 + 4.
    EXPECT_EQ(in.button_mask(), 6u);
    in.handle_event(button(false, SDL_BUTTON_MIDDLE));
    in.handle_event(button(false, SDL_BUTTON_X1));
    s = read();
    EXPECT_EQ(s.buttons[1], 0x80);
    EXPECT_EQ(s.buttons[2], 0);
    // X2 is still down at this point, so buttons[3] follows X1 alone.
    EXPECT_EQ(s.buttons[3], 0);
    EXPECT_EQ(in.button_mask(), 2u);
}

// The read that first sees the mission must hide a button pressed before it, and keep hiding it
// for as long as it stays down. Only a release and a new press reach the game, or a click in a
// menu would fire a weapon.
TEST_F(Mouse, AButtonHeldIntoAMissionFiresNothing) {
    open();
    in.handle_event(motion(1, 1));
    in.handle_event(button(true, SDL_BUTTON_LEFT));
    scene.mission = true;
    EXPECT_EQ(read().buttons[0], 0);
    EXPECT_EQ(read().buttons[0], 0);
    in.handle_event(button(false, SDL_BUTTON_LEFT));
    EXPECT_EQ(read().buttons[0], 0);
    EXPECT_EQ(in.button_mask(), 0u);
    in.handle_event(button(true, SDL_BUTTON_LEFT));
    EXPECT_EQ(read().buttons[0], 0x80);
}

// ---- The release chord and the click that takes the mouse back ----

struct ChordCase {
    const char* what;
    std::vector<std::pair<SDL_Scancode, int>> keys;  // 1 down, 0 up, 2 repeat
    // Whether the mouse is let go once the last key of the list has been fed.
    bool lets_go;
};

// The chord is one Ctrl and one Alt, from either side and in either order, held together; letting
// go of one of them completes it. Another key pressed after the first of the two spoils it, even
// if it came before the second. A key already down before the chord and the repeats of held keys
// do not count, and two Ctrls are no chord. A spoiled chord does not stop the next one.
TEST_F(Mouse, ReleaseChord) {
    const ChordCase cases[] = {
        {"left Ctrl, left Alt",
         {{SDL_SCANCODE_LCTRL, 1}, {SDL_SCANCODE_LALT, 1}, {SDL_SCANCODE_LALT, 0}, {SDL_SCANCODE_LCTRL, 0}},
         true},
        {"right Alt first, right Ctrl",
         {{SDL_SCANCODE_RALT, 1}, {SDL_SCANCODE_RCTRL, 1}, {SDL_SCANCODE_RCTRL, 0}, {SDL_SCANCODE_RALT, 0}},
         true},
        {"repeats in between",
         {{SDL_SCANCODE_LCTRL, 1},
          {SDL_SCANCODE_LCTRL, 2},
          {SDL_SCANCODE_RALT, 1},
          {SDL_SCANCODE_RALT, 2},
          {SDL_SCANCODE_A, 2},
          {SDL_SCANCODE_RALT, 0}},
         true},
        {"a letter held before the chord",
         {{SDL_SCANCODE_A, 1}, {SDL_SCANCODE_LCTRL, 1}, {SDL_SCANCODE_LALT, 1}, {SDL_SCANCODE_LCTRL, 0}},
         true},
        {"a letter in between",
         {{SDL_SCANCODE_LCTRL, 1},
          {SDL_SCANCODE_LALT, 1},
          {SDL_SCANCODE_A, 1},
          {SDL_SCANCODE_A, 0},
          {SDL_SCANCODE_LALT, 0},
          {SDL_SCANCODE_LCTRL, 0}},
         false},
        {"a letter before the Alt",
         {{SDL_SCANCODE_LCTRL, 1},
          {SDL_SCANCODE_A, 1},
          {SDL_SCANCODE_LALT, 1},
          {SDL_SCANCODE_LALT, 0},
          {SDL_SCANCODE_LCTRL, 0}},
         false},
        {"Shift in between",
         {{SDL_SCANCODE_LCTRL, 1}, {SDL_SCANCODE_LALT, 1}, {SDL_SCANCODE_LSHIFT, 1}, {SDL_SCANCODE_LALT, 0}},
         false},
        {"never both held",
         {{SDL_SCANCODE_LCTRL, 1}, {SDL_SCANCODE_LCTRL, 0}, {SDL_SCANCODE_LALT, 1}, {SDL_SCANCODE_LALT, 0}},
         false},
        {"two Ctrls", {{SDL_SCANCODE_LCTRL, 1}, {SDL_SCANCODE_RCTRL, 1}, {SDL_SCANCODE_RCTRL, 0}}, false},
        {"a failed chord, then a clean one",
         {{SDL_SCANCODE_LCTRL, 1},
          {SDL_SCANCODE_LALT, 1},
          {SDL_SCANCODE_B, 1},
          {SDL_SCANCODE_LALT, 0},
          {SDL_SCANCODE_LCTRL, 0},
          {SDL_SCANCODE_B, 0},
          {SDL_SCANCODE_RCTRL, 1},
          {SDL_SCANCODE_LALT, 1},
          {SDL_SCANCODE_LALT, 0}},
         true},
    };
    // Set before open(), so that the mouse is taken in a windowed mission from the start, the one
    // setting in which the chord works.
    scene.windowed = true;
    scene.mission = true;
    open();
    for (const ChordCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(in.mouse_taken());
        // This motion and the one after the keys frame the chord. When nothing is let go they add
        // up to 12 and 10; when the mouse is let go both are lost, even the 8 and 6 gathered
        // beforehand, and so is the held right button.
        in.handle_event(motion(8, 6));
        in.handle_event(button(true, SDL_BUTTON_RIGHT));
        // A repeat, 2, is sent as a key that is down with the repeat flag set.
        for (const auto& [s, how] : c.keys) in.handle_event(key(how != 0, s, 0, how == 2));
        EXPECT_EQ(in.let_go(), c.lets_go);
        EXPECT_EQ(in.mouse_taken(), !c.lets_go);
        in.handle_event(motion(4, 4));
        const auto st = read();
        if (c.lets_go) {
            EXPECT_EQ(st.x, 0);
            EXPECT_EQ(st.y, 0);
            EXPECT_EQ(st.buttons[1], 0);
            // Frozen: motion and buttons do nothing until a click takes it back.
            in.handle_event(motion(4, 4));
            in.handle_event(wheel(1));
            const auto frozen = read();
            EXPECT_EQ(frozen.x, 0);
            EXPECT_EQ(frozen.wheel, 0);
            // The two queries differ while the mouse is let go: last_mouse_motion still answers,
            // with 0, but a peek is refused.
            float x = 1;
            float y = 1;
            EXPECT_TRUE(in.last_mouse_motion(x, y));
            EXPECT_EQ(x, 0.0f);
            std::int32_t wx = 0;
            std::int32_t wy = 0;
            EXPECT_FALSE(in.peek_mouse_motion(x, y, wx, wy));
            // The click that takes it back is not seen by the game, nor its release.
            in.handle_event(button(true, SDL_BUTTON_LEFT));
            EXPECT_FALSE(in.let_go());
            EXPECT_TRUE(in.mouse_taken());
            in.handle_event(button(false, SDL_BUTTON_LEFT));
            // The press took the mouse, so neither a latched press nor a held button may show
            // here.
            EXPECT_EQ(read().buttons[0], 0);
        } else {
            EXPECT_EQ(st.x, 12);
            EXPECT_EQ(st.y, 10);
            EXPECT_EQ(st.buttons[1], 0x80);
        }
        // Every key up, every button up, between the cases.
        for (const SDL_Scancode s : {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL, SDL_SCANCODE_LALT,
                                     SDL_SCANCODE_RALT, SDL_SCANCODE_A, SDL_SCANCODE_LSHIFT}) {
            // Some lists end with keys still down, such as the left Ctrl after the repeats, and
            // that key would count in the next chord. B is missing here because its own case
            // releases it.
            in.handle_event(key(false, s));
        }
        in.handle_event(button(false, SDL_BUTTON_RIGHT));
        // Empties what is left of the case, so that the next one counts from 0.
        read();
    }
    log();
}

TEST_F(Mouse, TheChordDoesNothingOutsideAWindowedMission) {
    // The other three combinations of window and mission, each with an input and a scene of its
    // own, so that no held key passes from one to the next.
    const std::pair<bool, bool> modes[] = {{false, true}, {true, false}, {false, false}};
    for (const auto& [windowed, mission] : modes) {
        sdlfe::SdlInput other;
        Scene s2;
        s2.windowed = windowed;
        s2.mission = mission;
        s2.wire(other);
        open_devices(other);
        for (const auto& [s, down] : std::initializer_list<std::pair<SDL_Scancode, bool>>{
                 {SDL_SCANCODE_LCTRL, true}, {SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_LALT, false}}) {
            other.handle_event(key(down, s));
        }
        EXPECT_FALSE(other.let_go()) << windowed << mission;
    }
}

TEST_F(Mouse, AClickWithoutTheFocusDoesNotTakeTheMouseBack) {
    scene.windowed = true;
    scene.mission = true;
    open();
    // The mouse is let go by the chord, before the focus is lost, which is what sets this test
    // apart from the next one.
    keys({{SDL_SCANCODE_LCTRL, true},
          {SDL_SCANCODE_LALT, true},
          {SDL_SCANCODE_LALT, false},
          {SDL_SCANCODE_LCTRL, false}});
    ASSERT_TRUE(in.let_go());
    in.handle_event(focus(false, 1 * kSecond));
    in.handle_event(button(true, SDL_BUTTON_LEFT, 2 * kSecond));
    in.handle_event(button(false, SDL_BUTTON_LEFT, 2 * kSecond));
    EXPECT_TRUE(in.let_go());
    // Let go before the focus went: it stays let go when the focus returns.
    in.handle_event(focus(true, 3 * kSecond));
    EXPECT_TRUE(in.let_go());
    // Acquired and taken are two things: the acquire succeeds, yet the mouse stays let go until a
    // click with the focus.
    EXPECT_EQ(in.acquire(platform::kMouse), platform::kInputOk);
    EXPECT_FALSE(in.mouse_taken());
    in.handle_event(button(true, SDL_BUTTON_LEFT, 4 * kSecond));
    EXPECT_FALSE(in.let_go());
    EXPECT_TRUE(in.mouse_taken());
}

// The focus leaves a windowed mission that had the mouse and comes back.
TEST_F(Mouse, AClickJustAfterTheFocusReturnsIsSwallowed) {
    struct Case {
        // Milliseconds from the return of the focus to the press, and below it the left button the
        // next read must show.
        std::uint64_t after_ms;
        std::uint8_t want;
    };
    // The limit is 250 ms: a press at 249 is swallowed and one at 250 goes through.
    for (const Case c : {Case{0, 0}, Case{100, 0}, Case{249, 0}, Case{250, 0x80}, Case{300, 0x80}}) {
        SCOPED_TRACE(c.after_ms);
        sdlfe::SdlInput other;
        Scene s2;
        s2.windowed = true;
        s2.mission = true;
        s2.wire(other);
        open_devices(other);
        ASSERT_TRUE(other.mouse_taken());
        other.handle_event(focus(false, 10 * kSecond));
        EXPECT_TRUE(other.let_go());
        EXPECT_FALSE(other.mouse_taken());
        platform::MouseState st{};
        // Losing the focus also ends the acquisition, so reads report a lost device until acquire
        // is called again, even though let_go clears as soon as the focus is back.
        EXPECT_EQ(other.mouse_state(st), platform::kInputLost);
        other.handle_event(focus(true, 20 * kSecond));
        EXPECT_FALSE(other.let_go()) << "taken back with the focus";
        EXPECT_EQ(other.acquire(platform::kMouse), platform::kInputOk);
        EXPECT_TRUE(other.mouse_taken());
        other.handle_event(button(true, SDL_BUTTON_LEFT, 20 * kSecond + c.after_ms * kMs));
        // The release comes before the read, so a press that was not swallowed shows only through
        // the latch.
        other.handle_event(button(false, SDL_BUTTON_LEFT, 20 * kSecond + c.after_ms * kMs + 50 * kMs));
        EXPECT_EQ(other.mouse_state(st), platform::kInputOk);
        EXPECT_EQ(st.buttons[0], c.want);
        // Only the first click after the return is looked at.
        other.handle_event(button(true, SDL_BUTTON_LEFT, 20 * kSecond + c.after_ms * kMs + 60 * kMs));
        EXPECT_EQ(other.mouse_state(st), platform::kInputOk);
        EXPECT_EQ(st.buttons[0], 0x80);
    }
}

// The same through the focus watch and the clock.
TEST_F(Mouse, TheFocusWatchDrivesTheSameReturn) {
    // With the watch wired, the input asks for the focus at each update_capture instead of
    // trusting SDL's events.
    scene.wire_focus(in);
    scene.windowed = true;
    scene.mission = true;
    open();
    log();
    scene.focus = false;
    in.update_capture();
    EXPECT_EQ(log(), "kv3: focus: the window does not have the focus (report): the mouse waits for it\n");
    EXPECT_TRUE(in.let_go());
    EXPECT_FALSE(in.mouse_taken());
    in.handle_event(focus(true));
    EXPECT_FALSE(in.has_focus_flag()) << "SDL's gained event is ignored while the watch says no";
    scene.focus = true;
    // The watch carries no time of its own, so the return is stamped from the scene's clock. The
    // press 200 ms later falls within the 250 ms and is swallowed; the one at 400 ms is seen.
    scene.now = 30 * kSecond;
    in.update_capture();
    EXPECT_EQ(log(), "kv3: focus: the window has the focus: the mouse is taken now\n");
    EXPECT_FALSE(in.let_go());
    EXPECT_EQ(in.acquire(platform::kMouse), platform::kInputOk);
    EXPECT_TRUE(in.mouse_taken());
    EXPECT_NE(log().find("kv3: mouse: taken (report)\n"), std::string::npos);
    in.handle_event(button(true, SDL_BUTTON_LEFT, 30 * kSecond + 200 * kMs));
    EXPECT_EQ(read().buttons[0], 0);
    in.handle_event(button(false, SDL_BUTTON_LEFT, 30 * kSecond + 300 * kMs));
    in.handle_event(button(true, SDL_BUTTON_LEFT, 30 * kSecond + 400 * kMs));
    EXPECT_EQ(read().buttons[0], 0x80);
}

TEST_F(Mouse, EnteringAWindowedMissionWithoutTheFocusStartsLetGo) {
    scene.wire_focus(in);
    open();
    // The focus goes while full screen (nothing is let go then) ...
    scene.focus = false;
    in.update_capture();
    EXPECT_FALSE(in.let_go());
    // ... and the mission starts in a window without it.
    scene.windowed = true;
    scene.mission = true;
    in.update_capture();
    EXPECT_TRUE(in.let_go());
    scene.focus = true;
    in.update_capture();
    // The mouse comes back with the focus only if the loss took it away during a windowed mission.
    // Here the mission began without it, so it takes a click, and the game does not see that
    // click.
    EXPECT_TRUE(in.let_go()) << "nothing was taken when the focus went";
    EXPECT_EQ(in.acquire(platform::kMouse), platform::kInputOk);
    EXPECT_FALSE(in.mouse_taken());
    in.handle_event(button(true, SDL_BUTTON_LEFT, 100 * kSecond));
    EXPECT_TRUE(in.mouse_taken());
    EXPECT_EQ(read().buttons[0], 0);
}

TEST_F(Mouse, EnteringAWindowedMissionWithTheFocusTakesTheMouse) {
    scene.wire_focus(in);
    scene.windowed = true;
    open();
    // Let go by a focus loss outside the mission.
    scene.focus = false;
    in.update_capture();
    EXPECT_TRUE(in.let_go());
    scene.focus = true;
    in.update_capture();
    // A loss outside the mission took no mouse from the game, so the return gives none back and
    // let_go stays set until the mission starts.
    EXPECT_TRUE(in.let_go());
    // The loss ended the acquisition. It is renewed before the mission starts, so that entering it
    // can take the mouse at once.
    EXPECT_EQ(in.acquire(platform::kMouse), platform::kInputOk);
    scene.mission = true;
    in.update_capture();
    EXPECT_FALSE(in.let_go());
    EXPECT_TRUE(in.mouse_taken());
}

TEST_F(Mouse, AFocusLossDropsHeldKeysAndButtons) {
    scene.windowed = true;
    scene.mission = true;
    open();
    // Both keys of the chord are down when the focus goes. If they were still counted as held
    // afterwards, the Alt's release below would complete the chord and let the mouse go.
    in.handle_event(key(true, SDL_SCANCODE_LCTRL));
    in.handle_event(key(true, SDL_SCANCODE_LALT));
    in.handle_event(button(true, SDL_BUTTON_RIGHT));
    in.handle_event(focus(false));
    EXPECT_EQ(in.button_mask(), 0u);
    in.handle_event(focus(true, 50 * kSecond));
    in.acquire(platform::kMouse);
    // The Alt's release after the return is no chord.
    in.handle_event(key(false, SDL_SCANCODE_LALT));
    EXPECT_FALSE(in.let_go());
    // The press from before the loss must not remain in the latch either.
    EXPECT_EQ(read().buttons[1], 0);
}

// ---- Who has the mouse ----

struct CaptureCase {
    const char* what;
    // The scene's state for the row; let_go asks for the release chord to be played first.
    bool windowed, mission, editor, menu, focus, let_go;
    std::uint32_t coop;
    // The two results. Both can be false, as with the setup menu or without the focus, but no row
    // has both true.
    bool taken, pointer_mode;
};

// The mouse is taken when it is acquired as exclusive, the window has the focus, no setup menu is
// open, no editor is open in a mission, it was not let go, and the game is either full screen or
// in a mission. Pointer mode is on in a window outside a mission and while the editor is open in
// one.
TEST(Capture, Table) {
    constexpr std::uint32_t kGame = platform::kCoopExclusive | platform::kCoopForeground;
    constexpr std::uint32_t kShared = platform::kCoopNonExclusive | platform::kCoopBackground;
    const CaptureCase cases[] = {
        {"full screen", false, false, false, false, true, false, kGame, true, false},
        {"full screen mission", false, true, false, false, true, false, kGame, true, false},
        {"window, mission", true, true, false, false, true, false, kGame, true, false},
        {"window, mission, let go", true, true, false, false, true, true, kGame, false, false},
        {"window, outside a mission", true, false, false, false, true, false, kGame, false, true},
        {"editor open", true, true, true, false, true, false, kGame, false, true},
        {"editor open full screen", false, true, true, false, true, false, kGame, false, true},
        {"editor flag outside a mission", false, false, true, false, true, false, kGame, true, false},
        {"setup menu", false, true, false, true, true, false, kGame, false, false},
        {"no focus", false, true, false, false, false, false, kGame, false, false},
        {"shared mouse", false, true, false, false, true, false, kShared, false, false},
        {"exclusive background", false, true, false, false, true, false, 1 | 8, true, false},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.what);
        StdoutCapture out;
        Scene scene;
        sdlfe::SdlInput in;
        scene.wire(in);
        scene.wire_focus(in);
        scene.windowed = c.windowed;
        scene.mission = c.mission;
        in.create_device(platform::kMouse);
        in.set_cooperative_level(platform::kMouse, c.coop);
        ASSERT_EQ(in.acquire(platform::kMouse), platform::kInputOk);
        // The chord needs the acquired mouse and the windowed mission, so it is played after those
        // are set and before the editor, menu and focus of the row are applied.
        if (c.let_go) {
            for (const auto& [s, down] : std::initializer_list<std::pair<SDL_Scancode, bool>>{
                     {SDL_SCANCODE_LCTRL, true}, {SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_LALT, false}}) {
                in.handle_event(key(down, s));
            }
        }
        scene.editor = c.editor;
        scene.menu = c.menu;
        scene.focus = c.focus;
        // One update picks up the three changes together.
        in.update_capture();
        EXPECT_EQ(in.mouse_taken(), c.taken);
        EXPECT_EQ(in.pointer_mode(), c.pointer_mode);
        EXPECT_EQ(in.windowed_flag(), c.windowed);
        // The flag wants both: an editor reported outside a mission does not count as open.
        EXPECT_EQ(in.editor_open_flag(), c.editor && c.mission);
    }
}

TEST_F(Mouse, ThePointerModePlacesTheGamesPointer) {
    open();
    in.handle_event(motion(3, 3, 50, 60));
    // The position 50, 60 arrived before pointer mode came on, so the next read must not place the
    // pointer there.
    scene.windowed = true;  // outside a mission: the game's pointer follows the system's
    auto s = read();
    EXPECT_TRUE(scene.pointer_sets.empty()) << "the pointer is not known since the mode came on";
    in.handle_event(motion(5, 5, 120, 130));
    in.handle_event(button(true, SDL_BUTTON_LEFT, 0, 121, 131));
    s = read();
    // Two events but one placement: a read sets the pointer once, at the latest position, here the
    // one the button event carried.
    ASSERT_EQ(scene.pointer_sets.size(), 1u);
    EXPECT_EQ(scene.pointer_sets[0], std::make_pair(121.0f, 131.0f));
    // The motion of 5 gives no counts in this mode, while buttons still go through.
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.buttons[0], 0x80);
    float x = 1;
    float y = 1;
    in.last_mouse_motion(x, y);
    EXPECT_EQ(x, 0.0f);
}

TEST_F(Mouse, TheEditorGivesTheMouseBackAndClosingItTakesItAgain) {
    scene.windowed = true;
    scene.mission = true;
    open();
    in.handle_event(motion(2, 2, 300, 200));
    read();
    ASSERT_TRUE(in.mouse_taken());
    scene.editor = true;
    // The read itself notices the open editor; no update_capture is needed in between.
    read();
    EXPECT_FALSE(in.mouse_taken());
    EXPECT_TRUE(in.pointer_mode());
    in.handle_event(motion(2, 2, 310, 205));
    read();
    ASSERT_FALSE(scene.pointer_sets.empty());
    EXPECT_EQ(scene.pointer_sets.back(), std::make_pair(310.0f, 205.0f));
    // Let go while the editor was open: closing it takes the mouse.
    keys({{SDL_SCANCODE_LCTRL, true}, {SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_LALT, false}});
    EXPECT_TRUE(in.let_go());
    scene.editor = false;
    in.update_capture();
    EXPECT_FALSE(in.let_go());
    EXPECT_TRUE(in.mouse_taken());
    EXPECT_FALSE(in.pointer_mode());
}

// ---- The focus watch and its nudges ----

TEST_F(Mouse, NudgesAreAskedOnceASecondAtMostTenTimes) {
    scene.wire_focus(in);
    scene.wire_nudge(in);
    scene.nudge_answer = true;
    // Fourteen seconds with two updates each: the first ten seconds bring one nudge apiece, the
    // last four none.
    for (int i = 0; i < 14; ++i) {
        in.update_capture();
        in.update_capture();  // within the same second: no second nudge
        scene.now += kSecond;
    }
    EXPECT_EQ(scene.nudges, 10);
    const std::string text = log();
    EXPECT_NE(
        text.find("kv3: focus: the window is in front and SDL has not noted it: asked to look again (1)\n"),
        std::string::npos);
    EXPECT_NE(text.find("asked to look again (10)\n"), std::string::npos);
    EXPECT_EQ(text.find("(11)"), std::string::npos);
    // A focus loss starts the count again.
    in.handle_event(focus(false));
    in.update_capture();
    EXPECT_EQ(scene.nudges, 11);
    EXPECT_NE(log().find("asked to look again (1)\n"), std::string::npos);
}

TEST_F(Mouse, ARefusedNudgeStartsTheCountAgain) {
    scene.wire_focus(in);
    scene.wire_nudge(in);
    scene.nudge_answer = true;
    in.update_capture();
    scene.now += kSecond;
    in.update_capture();
    scene.nudge_answer = false;
    scene.now += kSecond;
    in.update_capture();
    in.update_capture();  // refused: asked again at once
    // Two accepted and two refused. A refusal does not start the one-second wait, so the fourth is
    // asked at the same clock time as the third.
    EXPECT_EQ(scene.nudges, 4);
    scene.nudge_answer = true;
    in.update_capture();
    const std::string line =
        "kv3: focus: the window is in front and SDL has not noted it: asked to look again (";
    // Five requests but three lines: refusals are not logged, and the accepted one after them
    // counts from 1 again.
    EXPECT_EQ(log(), line + "1)\n" + line + "2)\n" + line + "1)\n");
    EXPECT_EQ(scene.nudges, 5);
}

TEST_F(Mouse, NoFocusWatchNoNudges) {
    scene.wire_nudge(in);  // a nudge without a watch is never asked
    open();
    in.update_capture();
    EXPECT_EQ(scene.nudges, 0);
}

// ---- Relative mode that delivers no motion ----

TEST_F(Mouse, RetakesAndTheNoMotionLine) {
    scene.wire_focus(in);
    open();
    const std::uint64_t t0 = scene.now;
    EXPECT_EQ(log(), "kv3: mouse: taken (report)\n");
    // Sets the clock to a time in milliseconds after the first taking, which is what the log lines
    // measure from.
    const auto at = [&](std::uint64_t ms) { scene.now = t0 + ms * kMs; };
    at(100);
    in.handle_event(button(true, SDL_BUTTON_LEFT));
    EXPECT_EQ(log(),
              "kv3: mouse: held 100 ms with no motion yet: let go and taken again at a button press (1) "
              "(report)\n");
    at(900);
    // 800 ms after the first retake, so it is too early for another.
    in.handle_event(button(true, SDL_BUTTON_LEFT));  // within a second of the last
    at(1500);
    // More than a second after the retake, but a key press, unlike a button, does nothing in the
    // first 3 s.
    in.handle_event(key(true, SDL_SCANCODE_A));  // a key within 3 s of the taking
    EXPECT_EQ(log(), "");
    at(2999);
    in.update_capture();
    EXPECT_EQ(log(), "");
    // 2999 ms was still quiet. At 3000 the line comes, and the second update shows that it is
    // written only once.
    at(3000);
    in.update_capture();
    in.update_capture();
    EXPECT_EQ(log(), "kv3: mouse: no motion in 3 s since it was taken (report)\n");
    at(3200);
    in.handle_event(key(true, SDL_SCANCODE_A, 0, true));  // a repeat is no press
    in.handle_event(key(true, SDL_SCANCODE_B));
    // The 3200 ms run from the taking: a retake does not restart that clock, though it does add to
    // the count.
    EXPECT_EQ(
        log(),
        "kv3: mouse: held 3200 ms with no motion yet: let go and taken again at a key press (2) (report)\n");
    // Presses at 4200, 5200 and so on to 11200 ms, exactly a second apart, which is enough. Those
    // for 3 to 8 cause retakes; the last two do not.
    for (int i = 3; i <= 10; ++i) {
        at(3200 + static_cast<std::uint64_t>(i - 2) * 1000);
        in.handle_event(button(true, SDL_BUTTON_RIGHT));
    }
    const std::string text = log();
    EXPECT_NE(text.find("button press (8) (report)\n"), std::string::npos);
    EXPECT_EQ(text.find("(9)"), std::string::npos) << "at most 8 a taking";
    EXPECT_TRUE(in.mouse_taken());

    // A new taking starts the count again; a motion ends the checks.
    in.unacquire(platform::kMouse);
    at(20000);
    in.acquire(platform::kMouse);
    at(20100);
    in.handle_event(button(true, SDL_BUTTON_LEFT));
    EXPECT_NE(log().find("at a button press (1)"), std::string::npos);
    at(21500);
    in.handle_event(motion(0, 0));
    EXPECT_EQ(log(), "") << "no motion in a zero move";
    in.handle_event(motion(1, 0));
    // Measured from the new taking at 20000, not from the retake at 20100.
    EXPECT_EQ(log(), "kv3: mouse: first motion 1500 ms after it was taken\n");
    // Past both the one-second and the three-second limits, yet neither a retake nor the no-motion
    // line follows, because motion has been seen.
    at(25000);
    in.handle_event(button(true, SDL_BUTTON_LEFT));
    in.update_capture();
    EXPECT_EQ(log(), "");
}

// ---- Raw counts ----

TEST_F(Mouse, RawCountsReplaceTheSystemsMotion) {
    scene.wire_raw(in);
    scene.raw_on = true;
    scene.raw_x = 99;  // gathered before the taking: thrown away
    open();
    // Taking the mouse calls the raw source once, which empties it of the 99.
    EXPECT_EQ(scene.raw_calls, 1);
    // With raw mode on, SDL is told not to apply the system's scale to relative motion; the end of
    // the test finds the hint at 1 after a taking with raw mode off.
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_MOUSE_RELATIVE_SYSTEM_SCALE), "0");
    in.handle_event(motion(10, 10));
    // The system's motion counts as the first motion even though raw counts will replace it in the
    // read.
    EXPECT_EQ(log(), "kv3: mouse: first motion 0 ms after it was taken\n");
    scene.raw_x = 4;
    scene.raw_y = -3;
    auto s = read();
    EXPECT_EQ(s.x, 4);
    EXPECT_EQ(s.y, -3);

    // None arrive: the system's motion waits until more than 16 counts gathered.
    in.handle_event(motion(10, 0));
    EXPECT_EQ(read().x, 0);
    in.handle_event(motion(6, 1));
    // The choice is made by the read, so the events alone write no line.
    EXPECT_EQ(log(), "");
    s = read();
    EXPECT_EQ(s.x, 16);
    EXPECT_EQ(s.y, 1);
    EXPECT_EQ(log(),
              "kv3: mouse: no raw counts from the system for this motion; the system's motion taken\n");
    // While it is in use it is taken at once, and the line is not repeated.
    in.handle_event(motion(1, 0));
    EXPECT_EQ(read().x, 1);
    // Raw counts again: the system's motion is dropped.
    in.handle_event(motion(50, 0));
    scene.raw_x = 2;
    // The raw 2 replaces the 50, which is thrown away, and the wait starts over: 10 is held back
    // again, and 10 + 7 = 17 goes through.
    EXPECT_EQ(read().x, 2);
    in.handle_event(motion(10, 0));
    EXPECT_EQ(read().x, 0);
    in.handle_event(motion(7, 0));
    EXPECT_EQ(read().x, 17);
    EXPECT_EQ(log(), "") << "once per object";

    // Raw mode off: the system's motion as it comes.
    scene.raw_on = false;
    in.handle_event(motion(3, 0));
    EXPECT_EQ(read().x, 3);
    in.unacquire(platform::kMouse);
    in.acquire(platform::kMouse);
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_MOUSE_RELATIVE_SYSTEM_SCALE), "1");
}

TEST_F(Mouse, APeekTakesTheRawCountsForTheNextRead) {
    scene.wire_raw(in);
    scene.raw_on = true;
    open();
    in.handle_event(motion(40, 0));  // the system's, held back
    log();
    scene.raw_x = 5.5f;
    float x = 0;
    float y = 0;
    std::int32_t wx = 0;
    std::int32_t wy = 0;
    // The peek itself fetches the raw counts and so empties the source; it must put them with the
    // gathered motion, or the read would miss them.
    ASSERT_TRUE(in.peek_mouse_motion(x, y, wx, wy));
    EXPECT_FLOAT_EQ(x, 5.5f);
    EXPECT_EQ(wx, 5);
    // The read's own call gives nothing, yet raw counts arrived through the peek.
    const auto s = read();
    // Going by its own empty fetch alone, the read would find 40 system counts waiting, more than
    // 16, and hand those out.
    EXPECT_EQ(s.x, 5);
    EXPECT_EQ(log(), "");
    in.handle_event(motion(10, 0));
    EXPECT_EQ(read().x, 0) << "the held-back motion was dropped";
}

TEST_F(Mouse, RawModeWithoutRawCountsUsesTheSystemsMotion) {
    // Raw mode is on but no source is wired. There is nothing to wait for, so 3 counts pass at
    // once instead of being held back.
    in.raw_mouse_on = [] { return true; };
    open();
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_MOUSE_RELATIVE_SYSTEM_SCALE), "0");
    in.handle_event(motion(3, 0));
    EXPECT_EQ(read().x, 3);
}

// ---- The mission statistics line ----

TEST_F(Mouse, TheMissionStatisticsLine) {
    sdlfe::WindowFrame frame{640, 480, true, 0, 0};
    in.window_frame = &frame;
    scene.width = 1280;
    scene.height = 960;
    qin::InputState& state = qin::input_state();
    // The input state is shared by the whole program, so the test starts from a clean one and
    // restores that at its end.
    state = qin::InputState{};
    // The total when the mission starts. The line reports the growth from here: 160 - 100 = 60.
    state.motion_total = 100.0;
    state.accel_x = 1.5f;
    state.accel_y = 2.0f;
    state.width = 640;
    state.height = 480;
    open();
    scene.mission = true;
    // This read is the one that sees the mission and starts the counting, so it comes before the
    // motion.
    read();
    in.handle_event(motion(10, 0));
    // The one event under a pixel.
    in.handle_event(motion(0.5f, 0.25f));
    in.handle_event(motion(-4, 3));
    const auto s = read();
    EXPECT_EQ(s.x, 3);  // 5 + 0.25 - 2
    EXPECT_EQ(s.y, 1);  // 0.125 + 1.5
    state.motion_total = 160.0;
    // The line still shows 1.50, kept from the last read within the mission.
    state.accel_x = 9.0f;  // read at the next read in a mission only
    log();
    scene.mission = false;
    read();
    // 18 px is the sum over both axes without signs: 10 + 0.75 + 7 = 17.75, rounded. The 4 counts
    // are the 3 and 1 of the read above, and 0.500 is 640 / 1280.
    EXPECT_EQ(
        log(),
        "kv3: mouse over the mission: 3 motion events (1 under a pixel), 18 px from SDL, 4 counts to the "
        "game, 60 after MOUSE SENSITIVITY 1.50/2.00; window 1280x960, frame 640x480, 0.500 counts a "
        "pixel; no video driver, system speed 1, raw mouse off (0 raw counts), captured 1\n");
    state = qin::InputState{};
}

TEST_F(Mouse, TheStatisticsNameTheRawMode) {
    struct Case {
        bool raw_on;
        // Whether a raw source is wired at all; with raw mode on but no source the line names
        // neither kind of motion.
        bool raw_counts;
        bool fallback;
        const char* text;
    };
    const Case cases[] = {
        {false, true, false, "raw mouse off ("},
        {true, false, false, "raw mouse on ("},
        {true, true, false, "raw mouse on, GCMouse (7 raw counts)"},
        {true, true, true, "raw mouse on, the system's motion (0 raw counts)"},
    };
    for (const Case& c : cases) {
        Scene s2;
        sdlfe::SdlInput other;
        s2.wire(other);
        if (c.raw_counts) s2.wire_raw(other);
        // Assigned after the wiring, so that the row's own switch is the one in force.
        other.raw_mouse_on = [&c] { return c.raw_on; };
        open_devices(other);
        s2.mission = true;
        platform::MouseState st{};
        other.mouse_state(st);
        if (c.fallback) {
            // 20 counts with no raw ones beside them exceed 16, so the read below falls back to
            // the system's motion.
            other.handle_event(motion(20, 0));
        } else {
            // Counted without signs over both axes: 3 + 4 = 7 raw counts.
            s2.raw_x = 3;
            s2.raw_y = -4;
        }
        other.mouse_state(st);
        // Drops the lines about the taking and the fallback, so the search below sees only what
        // the end of the mission writes.
        log();
        // Without the mission callback a stored mission ends with the line.
        other.in_mission = nullptr;
        other.update_capture();
        const std::string text = log();
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_FALSE(other.in_mission_flag());
    }
}

}  // namespace
