// The damage diagram on invented status records: the bars' places by the
// group layout, their heights against the largest value, the colours of
// front and rear bars, the remaining and lost parts, and records that give
// no scale or no fraction.

#include "korv3/hud/lance_display.h"

#include <gtest/gtest.h>

#include <limits>

#include "draxel/qtwod/tests/text_host.h"
#include "draxel/qvideo/surface16.h"

namespace {

using korv3::LanceDisplay;
using korv3::MechStatusRecord;

// The host is registered through a global pointer, so it is set before a test body builds its
// display and cleared before the fixture, which owns the host, is destroyed. The displays are
// locals of the test bodies, so they are gone by the time TearDown runs.
class LanceDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { qtwod::set_current_host(&host); }
    void TearDown() override { qtwod::set_current_host(nullptr); }
    qtwod_test::TextHost host;
};

// One fraction is copied to all the bars; the default 1.0 means undamaged. Passing {} for the
// values gives eleven zeros.
MechStatusRecord record_of(std::array<std::int32_t, 11> full, float fraction = 1.0f) {
    MechStatusRecord r;
    r.chassis = 3;
    r.full = full;
    r.fraction.fill(fraction);
    return r;
}

TEST_F(LanceDisplayTest, BarsStandInFourGroupsScaledToTheLargestValue) {
    // Bar width 12 (half 6, gap 3, step 9), space 5, from (100, 200), 50 high.
    LanceDisplay d(100, 200, 50, 12, 5, nullptr);
    // The maximum, 100, sits at index 9, not last, so the scale is 50 / 100 = 0.5 pixels per
    // point.
    d.place(record_of({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 25}));
    EXPECT_EQ(d.largest, 100);
    EXPECT_FLOAT_EQ(d.scale, 0.5f);
    struct Case {
        std::int32_t bar, left, width, height;
    };
    // Listed from left to right, not by index. Bar 6 spans 100 to 112, and the space of 5 starts
    // the second group at 117. Its six half-width bars step by 9, the last ending at 168, so the
    // third group starts at 173. There, full-width bars step by 12 + 3. Value 25 scales to 12.5
    // and is expected as 12.
    const Case cases[] = {
        {6, 100, 12, 35}, {1, 117, 6, 10}, {4, 126, 6, 25}, {0, 135, 6, 5},  {3, 144, 6, 20}, {2, 153, 6, 15},
        {5, 162, 6, 30},  {7, 173, 12, 40}, {8, 188, 12, 45}, {9, 205, 12, 50}, {10, 220, 12, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar);
        const LanceDisplay::Bar& bar = d.bars[static_cast<std::size_t>(c.bar)];
        EXPECT_EQ(bar.left, c.left);
        EXPECT_EQ(bar.top, 200);
        EXPECT_EQ(bar.width, c.width);
        EXPECT_EQ(bar.full_height, c.height);
    }
    // The last bar covers 220 to 232, where the baseline ends; end_x lies one past that.
    EXPECT_EQ(d.end_x, 233);
    EXPECT_EQ(d.baseline.x_, 100);
    EXPECT_EQ(d.baseline.end_x, 232);
    EXPECT_EQ(d.baseline.colour, qvid::pack_rgb16(1, 162, 31));
    // The second group's label stands after its first three bars.
    EXPECT_EQ(d.label_texts[1]->x_, 144);
    EXPECT_EQ(d.label_texts[2]->x_, 179);
    EXPECT_EQ(d.label_texts[3]->x_, 211);
}

TEST_F(LanceDisplayTest, RearBarsAreDarker) {
    LanceDisplay d(0, 0, 40, 8, 4, nullptr);
    d.place(record_of({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    for (std::int32_t k = 0; k < LanceDisplay::kBars; ++k) {
        // Bars 3, 4 and 5 are the rear ones, with 170 in place of 255 in both the green and the
        // red part.
        const bool rear = k == 3 || k == 4 || k == 5;
        const std::uint32_t m = rear ? 170 : 255;
        EXPECT_EQ(d.bars[static_cast<std::size_t>(k)].remaining.colour, qvid::pack_rgb16(0, m, 0)) << k;
        EXPECT_EQ(d.bars[static_cast<std::size_t>(k)].lost.colour, qvid::pack_rgb16(m, 0, 0)) << k;
    }
}

TEST_F(LanceDisplayTest, AFractionSplitsABarIntoWhatRemainsAndWhatIsLost) {
    struct Case {
        const char* what;
        float fraction;
        std::int32_t remaining;
    };
    const Case cases[] = {
        {"a quarter", 0.25f, 10},
        {"above one is all green", 1.5f, 40},
        {"zero is all red", 0.0f, 0},
        {"below zero is all red", -2.0f, 0},
        {"not a number counts as nothing left", std::numeric_limits<float>::quiet_NaN(), 0},
        {"infinite is all green", std::numeric_limits<float>::infinity(), 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LanceDisplay d(0, 10, 40, 8, 4, nullptr);
        const MechStatusRecord r = record_of({4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, c.fraction);
        // place comes first because it gives the bars the full heights that set_fractions divides.
        d.place(r);
        d.set_fractions(r);
        const LanceDisplay::Bar& bar = d.bars[0];
        EXPECT_EQ(bar.remaining_height, c.remaining);
        EXPECT_EQ(bar.lost_height, 40 - c.remaining);
        // The remaining part hangs from the top at y 10 and the lost part fills the rest down to
        // 50. For a quarter they meet at y 20.
        EXPECT_FLOAT_EQ(bar.remaining.points[2].y, 10.0f + static_cast<float>(c.remaining));
        EXPECT_FLOAT_EQ(bar.lost.points[0].y, 10.0f + static_cast<float>(c.remaining));
        EXPECT_FLOAT_EQ(bar.lost.points[2].y, 50.0f);
    }
}

TEST_F(LanceDisplayTest, AllZeroValuesGiveNoBarHeights) {
    LanceDisplay d(0, 0, 40, 8, 4, nullptr);
    // The fractions are 1.0 here, so the zero heights come from the values alone. The largest
    // value is 0 and cannot be divided by; a scale of 0 is expected.
    const MechStatusRecord r = record_of({});
    d.place(r);
    d.set_fractions(r);
    EXPECT_FLOAT_EQ(d.scale, 0.0f);
    for (const LanceDisplay::Bar& bar : d.bars) {
        EXPECT_EQ(bar.full_height, 0);
        EXPECT_EQ(bar.remaining_height, 0);
    }
    // A larger value seen before keeps scaling the next record.
    d.place(record_of({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The zero record does not reset largest, so the scale stays 40 / 20 = 2.
    d.place(r);
    EXPECT_EQ(d.largest, 20);
    EXPECT_FLOAT_EQ(d.scale, 2.0f);
}

TEST_F(LanceDisplayTest, ShiftMovesBarsLabelsAndBaseline) {
    LanceDisplay d(10, 20, 40, 8, 4, nullptr);
    const MechStatusRecord r = record_of({4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 0.5f);
    d.place(r);
    // The fractions are set before the shift, so the test also covers the corner points already
    // stored in the bar parts.
    d.set_fractions(r);
    const std::int32_t bar_left = d.bars[9].left;
    const float lost_x = d.bars[9].lost.points[0].x;
    const std::int32_t label = d.label_texts[3]->x_;
    d.shift(64);
    EXPECT_EQ(d.bars[9].left, bar_left + 64);
    EXPECT_FLOAT_EQ(d.bars[9].lost.points[0].x, lost_x + 64.0f);
    EXPECT_EQ(d.label_texts[3]->x_, label + 64);
    EXPECT_EQ(d.baseline.x_, 74);
    EXPECT_EQ(d.start_x, 74);
}

}  // namespace
