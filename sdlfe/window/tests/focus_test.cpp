/*
 * Checks the focus watch by handing `decide` made-up facts and times, so that no display or real
 * clock is needed, and checks the clip test on plain rectangles. A watch carries `since` and
 * `logged` from one call to the next, so the calls within a test form one timeline and their order
 * matters. The report and the repairs are called here with a null window alone.
 */
#include "sdlfe/window/focus.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t kSecond = 1'000'000'000;

TEST(FocusWatch, NoWindowAnswersFalse) {
    sdlfe::FocusWatch watch;
    // A wait is planted first, to show that a call without a window also clears it.
    watch.since = 5;
    EXPECT_FALSE(watch());
    EXPECT_EQ(watch.since, 0u);
    EXPECT_EQ(sdlfe::describe_focus(nullptr), "no window");
    EXPECT_FALSE(sdlfe::release_stuck_clip(nullptr));
    EXPECT_FALSE(sdlfe::nudge_activation(nullptr));
    EXPECT_FALSE(sdlfe::nudge_focus(nullptr));
}

TEST(FocusWatch, WithoutNativeHandleSdlsFocusDecides) {
    sdlfe::FocusWatch watch;
    // Starts out true, so the false after the call proves that `decide` writes it even when there
    // is nothing to print.
    bool log_now = true;
    watch.since = 7;
    EXPECT_TRUE(watch.decide({true, false, false, 10}, log_now));
    EXPECT_FALSE(log_now);
    EXPECT_EQ(watch.since, 0u);
    EXPECT_FALSE(watch.decide({false, false, false, 10}, log_now));
    EXPECT_FALSE(log_now);
}

TEST(FocusWatch, WaitsTwoSecondsForSdlThenLogsOnce) {
    sdlfe::FocusWatch watch;
    bool log_now = false;
    const std::uint64_t t0 = 5 * kSecond;
    // In front, SDL has not noticed: false while under 2 s.
    EXPECT_FALSE(watch.decide({false, true, true, t0}, log_now));
    EXPECT_EQ(watch.since, t0);
    // One nanosecond short of the limit: 6,999,999,999 against a start of 5,000,000,000. The start
    // must not move while the wait goes on, or the limit would never be reached.
    EXPECT_FALSE(watch.decide({false, true, true, t0 + 2 * kSecond - 1}, log_now));
    EXPECT_FALSE(log_now);
    EXPECT_EQ(watch.since, t0);
    // At 2 s: true, and the line once.
    EXPECT_TRUE(watch.decide({false, true, true, t0 + 2 * kSecond}, log_now));
    EXPECT_TRUE(log_now);
    EXPECT_TRUE(watch.logged);
    EXPECT_TRUE(watch.decide({false, true, true, t0 + 3 * kSecond}, log_now));
    EXPECT_FALSE(log_now);

    // SDL catches up: true at once and the wait is over.
    EXPECT_TRUE(watch.decide({true, true, true, t0 + 4 * kSecond}, log_now));
    EXPECT_EQ(watch.since, 0u);
    // Another window in front: false, the wait is over.
    watch.since = 3;
    // SDL still reports its focus here, but with a native handle the system's foreground window
    // has the last word.
    EXPECT_FALSE(watch.decide({true, true, false, t0 + 5 * kSecond}, log_now));
    EXPECT_EQ(watch.since, 0u);

    // A second wait in the same session answers true after 2 s, without a line.
    const std::uint64_t t1 = 20 * kSecond;
    EXPECT_FALSE(watch.decide({false, true, true, t1}, log_now));
    EXPECT_TRUE(watch.decide({false, true, true, t1 + 2 * kSecond}, log_now));
    EXPECT_FALSE(log_now);
}

TEST(FocusWatch, ClockAtZeroStillWaits) {
    sdlfe::FocusWatch watch;
    bool log_now = false;
    EXPECT_FALSE(watch.decide({false, true, true, 0}, log_now));
    // 0 in `since` means "not waiting", so a wait that begins at time 0 is stored as 1. The two
    // seconds then end at 2,000,000,001, which is why 2,000,000,000 still answers false below.
    EXPECT_EQ(watch.since, 1u);
    EXPECT_FALSE(watch.decide({false, true, true, 0}, log_now));
    EXPECT_FALSE(watch.decide({false, true, true, 2 * kSecond}, log_now));
    EXPECT_TRUE(watch.decide({false, true, true, 2 * kSecond + 1}, log_now));
}

TEST(FocusRepairs, ClipHeldAtAPoint) {
    const sdlfe::native::Rect client{100, 50, 740, 530};
    struct Case {
        sdlfe::native::Rect clip;
        bool held;
    };
    // The client area is 640 x 480 with right and bottom one past, so 739,529-740,530 is its last
    // pixel and still inside, while a clip starting at x = 740 or y = 530 is outside. A clip of no
    // size at all counts as held.
    const Case cases[] = {
        {{300, 200, 301, 201}, true},  {{300, 200, 302, 202}, true}, {{300, 200, 303, 201}, false},
        {{300, 200, 301, 203}, false}, {{100, 50, 101, 51}, true},   {{739, 529, 740, 530}, true},
        {{99, 200, 100, 201}, false},  {{300, 49, 301, 50}, false},  {{740, 200, 741, 201}, false},
        {{300, 530, 301, 531}, false}, {{0, 0, 1920, 1080}, false},  {{300, 200, 300, 200}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sdlfe::clip_held_at_point(c.clip, client), c.held)
            << c.clip.left << "," << c.clip.top << "-" << c.clip.right << "," << c.clip.bottom;
    }
}

}  // namespace
