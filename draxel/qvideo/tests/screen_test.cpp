// The screen lock's nesting, the scene bracket, tints, the flash and the noise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "draxel/qvideo/output.h"
#include "draxel/qvideo/screen.h"
#include "draxel/qvideo/surface16.h"

namespace {

// Counts the callback calls and owns the 8 x 4 pixels that fake_lock hands out. The callbacks get
// its address as their user pointer, so it has to outlive every lock and unlock of the test.
struct Calls {
    int locks = 0;
    int unlocks = 0;
    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(8 * 4, 0);
};

// Fills in the record the way a lock callback must: the pitch is in bytes, so 8 pixels of 2 bytes
// give 16. The return value 0 means the lock succeeded; RefusedLockLeavesTheRecordUnlocked returns
// 1 for the other case.
std::int32_t fake_lock(void* user, qvid::ScreenLock* r) {
    auto* c = static_cast<Calls*>(user);
    ++c->locks;
    r->width = 8;
    r->height = 4;
    r->pitch = 16;
    r->pixels = c->pixels.data();
    return 0;
}

void fake_unlock(void* user, qvid::ScreenLock*) {
    ++static_cast<Calls*>(user)->unlocks;
}

// The video state is process-wide and reached through accessors that return references, so it is
// reset on both sides of a test. The reset before guards against what other tests left behind, the
// one after drops pointers to the test's own locals.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        qvid::screen_lock() = {};
        qvid::screen_lock_callbacks() = {};
        qvid::locked_screen() = {};
        qvid::lock_depth() = 0;
        qvid::effect_callback() = nullptr;
        qvid::pending_tint() = {};
        qvid::noise_clear();
        // The surface may still point into a vector that died with the test body; a null surface
        // of size 0 forgets it.
        qvid::set_surface16(nullptr, 0, 0, 0);
    }
};

TEST_F(ScreenTest, NestedLockReachesTheCallbacksOnlyAtTheOutermostPair) {
    Calls calls;
    qvid::screen_lock_callbacks() = {fake_lock, fake_unlock, &calls};

    // The depth has to stay at 0 here: if it went below, the locks that follow would be miscounted
    // and the outermost pair missed.
    qvid::unlock_screen();  // unlock without a lock
    EXPECT_EQ(calls.unlocks, 0);
    EXPECT_EQ(qvid::lock_depth(), 0);

    EXPECT_EQ(qvid::lock_screen(), 0);
    EXPECT_EQ(qvid::lock_screen(), 0);
    EXPECT_EQ(calls.locks, 1);
    // Two locks leave the depth at 1, yet both need their unlock. Whether the screen is held is
    // told by the record's locked field, not by a depth above 0.
    EXPECT_EQ(qvid::lock_depth(), 1);
    EXPECT_EQ(qvid::screen_lock().locked, 1);
    EXPECT_EQ(qvid::screen_lock().valid, 1);
    EXPECT_EQ(qvid::effect_surface().pixels, calls.pixels.data());
    // The effect surface counts its pitch in pixels: 16 bytes / 2 = 8.
    EXPECT_EQ(qvid::effect_surface().pitch_pixels, 8);
    EXPECT_EQ(qvid::surface16().pixels, calls.pixels.data());
    EXPECT_EQ(qvid::locked_screen().pixels, calls.pixels.data());
    EXPECT_EQ(qvid::locked_screen().height, 4);

    qvid::unlock_screen();
    EXPECT_EQ(calls.unlocks, 0);
    EXPECT_EQ(qvid::screen_lock().locked, 1);
    qvid::unlock_screen();
    EXPECT_EQ(calls.unlocks, 1);
    EXPECT_EQ(qvid::screen_lock().locked, 0);
}

TEST_F(ScreenTest, RefusedLockLeavesTheRecordUnlocked) {
    // Only the lock callback is set; unlock and user stay empty from the reset. A nonzero return
    // is a refusal, after which neither locked nor valid may be set.
    qvid::screen_lock_callbacks().lock = [](void*, qvid::ScreenLock*) { return 1; };
    qvid::lock_screen();
    EXPECT_EQ(qvid::screen_lock().locked, 0);
    EXPECT_EQ(qvid::screen_lock().valid, 0);
}

TEST_F(ScreenTest, TintHalfTowardsWhiteOverBlackStaysPending) {
    std::vector<std::uint16_t> px(4 * 2, 0);
    qvid::set_surface16(px.data(), 4, 2, 8);
    // A null rectangle asks for the default one, and flags of 0 leave the tint waiting for
    // tint_apply instead of running it at once.
    qvid::tint_request(0xFFFF, nullptr, 0.5, 0);
    ASSERT_TRUE(qvid::pending_tint().pending);
    qvid::tint_apply();
    // The default rectangle is (0, 0, width - 1, height): the last column is left.
    for (int y = 0; y < 2; ++y) {
        // Half of white over black, each channel cut down: red 31 x 16 / 32 = 15, green 63 x 16 /
        // 32 = 31, blue 15, which packs to 0x7800 | 0x03E0 | 0x000F = 0x7BEF.
        for (int x = 0; x < 3; ++x) EXPECT_EQ(px[y * 4 + x], 0x7BEF) << x << "," << y;
        EXPECT_EQ(px[y * 4 + 3], 0);
    }
    // Blue ends one below red because its two products are each cut down before they are added, 7
    // + 15 = 22; red is summed first, 736 / 32 = 23.
    qvid::tint_apply();  // still in force: tints again
    // red (15 x 16 + 31 x 16) / 32 = 23, green (31 x 16 + 63 x 16) / 32 = 47, blue 7 + 15 = 22
    EXPECT_EQ(px[0], (23 << 11) | (47 << 5) | 22);
}

TEST_F(ScreenTest, ImmediateTintAndFlashGoToTheEffectCallback) {
    std::vector<std::uint16_t> px(10 * 6, 0);
    qvid::set_surface16(px.data(), 10, 6, 20);
    // Keeps the rectangle by value, since the callback only gets a reference to it.
    struct Seen {
        std::uint16_t colour;
        qvid::RasterRect r;
        double amount;
        std::int32_t flags;
    };
    std::vector<Seen> seen;
    // With a callback set, the effects are recorded here instead of being drawn. The lambda refers
    // to the local vector, so the callback must be cleared before anything else asks for an
    // effect; the fixture's reset does that.
    qvid::effect_callback() = [&](std::uint16_t c, const qvid::RasterRect& r, double t, std::int32_t f) {
        seen.push_back({c, r, t, f});
    };
    const qvid::RasterRect rect{1, 2, 5, 6};
    qvid::tint_request(0x1234, &rect, 0.25, 0x101);
    qvid::flash(nullptr, 3);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(qvid::pending_tint().pending);
    EXPECT_EQ(seen[0].colour, 0x1234);
    EXPECT_EQ(seen[0].r.x1, 6);  // x1 + 1
    EXPECT_EQ(seen[0].r.y1, 6);
    EXPECT_EQ(seen[0].amount, 0.25);
    EXPECT_EQ(seen[0].flags, 0x101);
    // For a null rectangle on the 10 x 6 surface the flash passes width - 1 = 9 and height - 1 =
    // 5. The default rectangle of a tint differs: it keeps the full height.
    EXPECT_EQ(seen[1].colour, 0x07E0);
    EXPECT_EQ(seen[1].r.x1, 9);
    EXPECT_EQ(seen[1].r.y1, 5);
    // The exact comparison holds only while the amount stays a double on its way; 0.3 taken
    // through a float would come back different.
    EXPECT_EQ(seen[1].amount, 0.3);
    EXPECT_EQ(seen[1].flags, 3);
}

TEST_F(ScreenTest, NoiseDensityZeroDrawsNothingAndOneColoursEveryPixel) {
    std::vector<std::uint16_t> px(6 * 5, 0xAAAA);
    qvid::set_surface16(px.data(), 6, 5, 12);
    // A fixed seed makes the noise the same on every run. The arithmetic is unsigned so that it
    // wraps, and the mask keeps the results within 0 to 32767.
    std::uint32_t state = 7;
    auto gen = [&] {
        state = state * 1103515245u + 12345u;
        return static_cast<std::int32_t>((state >> 16) & 0x7FFF);
    };
    // The table is filled before the first draw, because noise_clear ran in the fixture's reset.
    qvid::noise_fill(gen);
    const qvid::RasterRect rect{1, 1, 5, 4};
    qvid::noise_draw(&rect, 0.0, 1, 2, 3, gen);
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](std::uint16_t p) { return p == 0xAAAA; }));
    qvid::noise_draw(&rect, 1.0, 1, 2, 3, gen);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The rectangle is half-open: x 1 to 4 and y 1 to 3, so 12 of the 30 pixels change.
            // The background 0xAAAA is none of the three noise colours, so an untouched pixel
            // can't pass for a drawn one.
            const bool in = x >= 1 && x < 5 && y >= 1 && y < 4;
            const std::uint16_t p = px[y * 6 + x];
            if (in) {
                EXPECT_TRUE(p == 1 || p == 2 || p == 3) << x << "," << y;
            } else {
                EXPECT_EQ(p, 0xAAAA) << x << "," << y;
            }
        }
    }
}

TEST_F(ScreenTest, NoiseOverARectangleLargerThanTheSurfaceStaysInside) {
    // The surface sits inside a larger buffer whose margins must stay untouched.
    constexpr int kW = 5, kH = 3, kPitch = 9;
    std::vector<std::uint16_t> buffer(kPitch * (kH + 2), 0x5555);
    // One row down and two columns in: the 5-pixel rows have 2 margin pixels on each side, 2 + 5 +
    // 2 = 9, with a spare row above and below.
    std::uint16_t* origin = buffer.data() + kPitch + 2;
    qvid::set_surface16(origin, kW, kH, kPitch * 2);
    qvid::noise_fill(nullptr);
    // Reaches past the surface on all four sides, so each edge has to be clipped.
    const qvid::RasterRect rect{-4, -3, 40, 30};
    qvid::noise_draw(&rect, 1.0, 1, 2, 3, nullptr);
    for (int i = 0; i < static_cast<int>(buffer.size()); ++i) {
        // Undoes the offset of the origin: index 11 gives row 11 / 9 - 1 = 0 and column 11 % 9 - 2
        // = 0. Margins come out negative or beyond the size.
        const int row = i / kPitch - 1;
        const int col = i % kPitch - 2;
        const bool in = row >= 0 && row < kH && col >= 0 && col < kW;
        if (in) {
            EXPECT_NE(buffer[i], 0x5555) << row << "," << col;
        } else {
            EXPECT_EQ(buffer[i], 0x5555) << i;
        }
    }
}

TEST_F(ScreenTest, NoiseReadsStayInTheTableForWideRowsAndTopRandoms) {
    // A row wider than the table and the largest random number: the old
    // offset went negative and its reads ran one past the table.
    for (int width : {25599, 25600, 26000}) {
        std::vector<std::uint16_t> px(static_cast<std::size_t>(width), 0);
        qvid::set_surface16(px.data(), width, 1, width * 2);
        qvid::noise_fill([] { return 0; });  // every byte 0: all pixels take a
        const qvid::RasterRect rect{0, 0, width, 1};
        qvid::noise_draw(&rect, 1.0, 7, 8, 9, [] { return 32767; });
        EXPECT_EQ(px[0], 7) << width;
        // Index 25598 is the last pixel of the narrowest width, so it exists in all three rows.
        EXPECT_EQ(px[25598], 7) << width;
    }
}

// Runs without the fixture and so sets the depth itself. Unlike the screen lock, the bracket
// doesn't nest: a second begin leaves the depth at 1, one end closes it, and a further end stays
// at 0.
TEST(SceneBracket, BeginTwiceEndsAtTheFirstEnd) {
    qvid::scene_depth() = 0;
    qvid::scene_begin();
    qvid::scene_begin();
    EXPECT_EQ(qvid::scene_depth(), 1);
    qvid::scene_end();
    EXPECT_EQ(qvid::scene_depth(), 0);
    qvid::scene_end();
    EXPECT_EQ(qvid::scene_depth(), 0);
}

}  // namespace
