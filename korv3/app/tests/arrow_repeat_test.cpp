// The scroll arrows' auto-repeat shared by the file lists and the lab lists.

#include "korv3/app/arrow_repeat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs `frames` frames of dt with the button held over `hovered`; the frame
// numbers (from 1) at which an arrow was clicked.
std::vector<int> clicks_over(float dt, int frames, std::int32_t hovered, float& left,
                             std::uint8_t& repeating) {
    std::vector<int> out;
    for (int f = 1; f <= frames; ++f) {
        if (korv3::arrow_repeat_step(left, repeating, 0.5f, 0.15f, true, dt, hovered) != 0) out.push_back(f);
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
            clicked = korv3::arrow_repeat_step(left, repeating, 0.5f, 0.15f, true, 0.1f, c.hovered);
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
    EXPECT_EQ(korv3::arrow_repeat_step(left, repeating, 0.5f, 0.15f, false, 0.1f, 2), 0);
    EXPECT_EQ(repeating, 0);
    EXPECT_EQ(left, 0.5f);
    // Held again: nothing before the whole delay has run out once more.
    EXPECT_TRUE(clicks_over(0.1f, 5, 2, left, repeating).empty());
}

}  // namespace
