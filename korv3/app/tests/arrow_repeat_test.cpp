// The scroll arrows' auto-repeat shared by the file lists and the lab lists.

#include "korv3/app/arrow_repeat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs `frames` frames of dt with the button held over `hovered`; the frame
// numbers (from 1) at which an arrow was clicked.
std::vector<int> clicks_over(float dt, int frames, std::int32_t hovered, float& left, std::uint8_t& repeating,
                             korv3::RepeatStart start = korv3::RepeatStart::kAtZero) {
    std::vector<int> out;
    for (int f = 1; f <= frames; ++f) {
        if (korv3::arrow_repeat_step(left, repeating, 0.5f, 0.15f, true, dt, hovered, start) != 0)
            out.push_back(f);
    }
    return out;
}

TEST(ArrowRepeat, ATimerLandingOnZeroStartsTheRepeatAndTheNextFrameClicks) {
    // dt 0.125: the timer reaches exactly 0 on frame 4 and the repeat starts
    // there; the first click comes on frame 5, then one each time the 0.15 s
    // interval runs out, which at this dt is every second frame.
    float left = 0.5f;
    std::uint8_t repeating = 0;
    const std::vector<int> got = clicks_over(0.125f, 10, 2, left, repeating);
    EXPECT_EQ(got, (std::vector<int>{5, 7, 9}));
    EXPECT_EQ(repeating, 1);
}

TEST(ArrowRepeat, EachListKeepsItsOwnEndOfTheFirstDelay) {
    // The timer reaches 0 exactly on frame 4 (dt 0.125, exact in binary).
    // Frames 3 to 5 straddle that boundary: the file list's start counts 0 as
    // run out, the lab list's waits until the timer is below 0, one frame
    // later, and every click after it comes one frame later too.
    const struct {
        const char* list;
        korv3::RepeatStart start;
        std::uint8_t repeating_after_frame[5];  // after frames 3, 4, 5, 6, 7
        std::vector<int> clicks;
    } cases[] = {
        {"file list", korv3::RepeatStart::kAtZero, {0, 1, 1, 1, 1}, {5, 7, 9}},
        {"lab list", korv3::RepeatStart::kBelowZero, {0, 0, 1, 1, 1}, {6, 8, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        float left = 0.5f;
        std::uint8_t repeating = 0;
        std::vector<int> clicks = clicks_over(0.125f, 2, 2, left, repeating, c.start);
        for (int f = 3; f <= 7; ++f) {
            if (!clicks_over(0.125f, 1, 2, left, repeating, c.start).empty()) clicks.push_back(f);
            EXPECT_EQ(repeating, c.repeating_after_frame[f - 3]) << "frame " << f;
            if (f == 4) {
                EXPECT_EQ(left, 0.0f);
            }
        }
        for (const int f : clicks_over(0.125f, 3, 2, left, repeating, c.start)) clicks.push_back(f + 7);
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST(ArrowRepeat, TheArrowClickedIsTheHoveredOneAndNoArrowStopsTheRepeat) {
    const struct {
        std::int32_t hovered;
        std::int32_t first_click;
        std::uint8_t repeating_after;
    } cases[] = {{1, 1, 1}, {2, 2, 1}, {0, 0, 0}};
    for (const auto& c : cases) {
        float left = 0.5f;
        std::uint8_t repeating = 0;
        std::int32_t clicked = 0;
        for (int f = 0; f < 8 && clicked == 0; ++f) {
            clicked = korv3::arrow_repeat_step(left, repeating, 0.5f, 0.15f, true, 0.1f, c.hovered,
                                               korv3::RepeatStart::kAtZero);
        }
        EXPECT_EQ(clicked, c.first_click) << "hovered " << c.hovered;
        EXPECT_EQ(repeating, c.repeating_after) << "hovered " << c.hovered;
    }
}

TEST(ArrowRepeat, LettingGoPutsTheDelayBack) {
    float left = 0.5f;
    std::uint8_t repeating = 0;
    (void)clicks_over(0.1f, 9, 2, left, repeating);
    ASSERT_EQ(repeating, 1);
    EXPECT_EQ(
        korv3::arrow_repeat_step(left, repeating, 0.5f, 0.15f, false, 0.1f, 2, korv3::RepeatStart::kAtZero),
        0);
    EXPECT_EQ(repeating, 0);
    EXPECT_EQ(left, 0.5f);
    // Held again: nothing before the whole delay has run out once more.
    EXPECT_TRUE(clicks_over(0.1f, 5, 2, left, repeating).empty());
}

}  // namespace
