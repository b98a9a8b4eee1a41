// The polygon fill: its row rules in 16.16, both orientations, the clip to the
// target, and the polygons it refuses.

#include "draxel/qvideo/raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "draxel/qvideo/surface16.h"

namespace {

using qvid::RasterPoint;

class RasterTest : public ::testing::Test {
protected:
    static constexpr int kW = 8;
    static constexpr int kH = 6;

    // The pitch is in bytes, two per pixel. The fill takes its target from shared state, so
    // TearDown has to detach it before pixels is destroyed.
    void SetUp() override { qvid::set_surface16(pixels.data(), kW, kH, kW * 2); }
    void TearDown() override {
        qvid::set_surface16(nullptr, 0, 0, 0);
        qvid::raster_state().orientation = 0;
    }

    // Fills with the value 1 on top of what is already in pixels, so a test that fills twice and
    // compares pictures must clear them in between.
    void fill(const std::vector<RasterPoint>& points, int orientation, bool exact = false) {
        qvid::raster_state().orientation = orientation;
        qvid::raster_fill(points, 1, exact);
    }

    // The rows as text: '#' written, '.' untouched.
    std::vector<std::string> picture() const {
        std::vector<std::string> rows;
        for (int y = 0; y < kH; ++y) {
            std::string row;
            for (int x = 0; x < kW; ++x) row += pixels[y * kW + x] != 0 ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }

    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(kW * kH, 0);
};

const std::vector<std::string> kEmpty(6, "........");

TEST_F(RasterTest, RightTriangleFollowsTheRowRulesWithOrientationZero) {
    fill({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, 0);
    // A pixel is written when xl <= x + 0.5 < xr, rows sampled at their centres.
    const std::vector<std::string> golden = {
        "###.....", "##......", "#.......", "........", "........", "........",
    };
    // Row 0 is sampled at y = 0.5, where the right edge is at 3.5. The centre of pixel 3 lies
    // exactly on it and is left out, so three pixels are written. In row 3 the edge is at 0.5,
    // which excludes even pixel 0.
    EXPECT_EQ(picture(), golden);
}

TEST_F(RasterTest, OrientationChoosesWhichChainIsTheLeftEdge) {
    struct Case {
        std::vector<RasterPoint> points;
        int orientation;
        bool filled;
    };
    const std::vector<RasterPoint> clockwise = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    const std::vector<RasterPoint> anticlockwise = {{0, 0, 0}, {0, 4, 0}, {4, 0, 0}};
    // With the wrong orientation the left and right chains change places, so no row has its start
    // before its end and the picture stays empty instead of being mirrored.
    const Case cases[] = {
        {clockwise, 0, true},     {clockwise, 1, false},     {clockwise, -7, false},  // any non-zero value
        {anticlockwise, 1, true}, {anticlockwise, 0, false},
    };
    const std::vector<std::string> golden = {
        "###.....", "##......", "#.......", "........", "........", "........",
    };
    for (const Case& c : cases) {
        std::fill(pixels.begin(), pixels.end(), 0);
        fill(c.points, c.orientation);
        EXPECT_EQ(picture(), c.filled ? golden : kEmpty) << c.orientation << " " << c.points[1].x;
    }
}

TEST_F(RasterTest, FractionalTriangleSwitchesItsRightEdgeAtTheMiddleVertex) {
    // Worked by hand: left edge x = 1.5; right edge 1.5 + 2 (y - 0.5) down to
    // y = 2.5, then 5.5 - 2 (y - 2.5); rows 0 to 3 (the bottom at 4.5 is out).
    const std::vector<std::string> golden = {
        "........", ".##.....", ".####...", ".##.....", "........", "........",
    };
    // Row 0 is sampled at the top vertex itself, where both edges are at 1.5, so it is empty; row
    // 2 runs from 1.5 to 5.5 and takes pixels 1 to 4. The slopes 2 and -2 are exact in 16.16, so
    // both precisions must agree.
    for (bool exact : {false, true}) {
        std::fill(pixels.begin(), pixels.end(), 0);
        fill({{1.5f, 0.5f, 0}, {5.5f, 2.5f, 0}, {1.5f, 4.5f, 0}}, 0, exact);
        EXPECT_EQ(picture(), golden) << exact;
    }
}

TEST_F(RasterTest, WritesTheFillValueAsSixteenBits) {
    qvid::raster_state().orientation = 0;
    // The value has a bit above the low sixteen, which is cut off: 0x1F8E5 is stored as 0xF8E5.
    // The rectangle's right and bottom edges, 2 and 1, are exclusive.
    qvid::raster_fill(std::vector<RasterPoint>{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, 0x1F8E5u, false);
    EXPECT_EQ(pixels[0], 0xF8E5);
    EXPECT_EQ(pixels[1], 0xF8E5);
    EXPECT_EQ(pixels[2], 0);
    EXPECT_EQ(pixels[kW], 0);
}

TEST_F(RasterTest, DegeneratePolygonsWriteNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A signed 16.16 number ends just below 32768, so 40000 and -1e9 cannot be held, and
    // converting such floats, NaN or infinity to an integer is undefined. These polygons must be
    // refused before the conversion.
    const std::vector<std::vector<RasterPoint>> cases = {
        {},
        {{2, 2, 0}},             // one point
        {{1, 1, 0}, {5, 5, 0}},  // a line
        {{0.6f, 0, 0},
         {0.9f, 0, 0},
         {0.9f, 4, 0},
         {0.6f, 4, 0}},  // thinner than half a pixel at every centre
        {{0, 1.6f, 0}, {6, 1.6f, 0}, {6, 1.9f, 0}, {0, 1.9f, 0}},  // no row centre inside
        {{0, 0, 0}, {nan, 0, 0}, {0, 4, 0}},                       // Differs from the old game: refused
        {{0, 0, 0}, {4, inf, 0}, {0, 4, 0}},
        {{0, 0, 0}, {40000, 0, 0}, {0, 4, 0}},  // beyond 16.16
        {{0, -1e9f, 0}, {4, 0, 0}, {0, 4, 0}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Both orientations are tried, so that an empty picture cannot be put down to the winding.
        fill(cases[i], 0);
        fill(cases[i], 1);
        EXPECT_EQ(picture(), kEmpty) << "case " << i;
    }
}

TEST_F(RasterTest, TooManyPointsForTheEdgeListsWriteNothing) {
    // A square traced with many points along its top edge.
    const auto square = [](std::size_t n) {
        std::vector<RasterPoint> p;
        // This adds n - 3 points and the corners add three, making exactly n. i * 4 / n stays
        // below 4, so the corner at (4, 0) is not doubled.
        for (std::size_t i = 0; i + 3 < n; ++i) p.push_back({static_cast<float>(i) * 4.0f / float(n), 0, 0});
        p.push_back({4, 0, 0});
        p.push_back({4, 4, 0});
        p.push_back({0, 4, 0});
        return p;
    };
    fill(square(256), 0);
    EXPECT_EQ(picture()[0], "####....");
    std::fill(pixels.begin(), pixels.end(), 0);
    // One point past the limit of 256 refuses the whole polygon; it is not cut down to the points
    // that fit.
    fill(square(257), 0);
    EXPECT_EQ(picture(), kEmpty);
}

TEST_F(RasterTest, HalfOutsidePolygonWritesOnlyInsideTheClip) {
    // A 10 x 10 buffer with the target's clip rectangle (2, 2)-(8, 8) in it.
    std::vector<std::uint16_t> big(10 * 10, 0);
    const qvid::RasterRect clip{2, 2, 8, 8};
    qvid::raster_target(big.data(), &clip, 16, 20);
    // The last polygon has corners at 32767, the largest whole number in 16.16, and must still be
    // filled. Its width of 65534 no longer fits that format.
    const std::vector<std::vector<RasterPoint>> polygons = {
        {{-50, -50, 0}, {60, -50, 0}, {60, 60, 0}, {-50, 60, 0}},  // over everything
        {{5, -30, 0}, {30, 5, 0}, {5, 30, 0}, {-30, 5, 0}},        // a diamond past every edge
        {{-32767, -32767, 0}, {32767, -32767, 0}, {32767, 32767, 0}, {-32767, 32767, 0}},
    };
    for (const auto& polygon : polygons) {
        std::fill(big.begin(), big.end(), 0);
        qvid::raster_state().orientation = 0;
        qvid::raster_fill(polygon, 7, false);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                const bool in = x >= 2 && x < 8 && y >= 2 && y < 8;
                EXPECT_EQ(big[y * 10 + x], in ? 7 : 0) << x << "," << y << " of " << polygon[0].x;
            }
        }
    }
}

TEST_F(RasterTest, RandomPolygonsNeverWriteOutsideTheClip) {
    // A 40 x 30 buffer with the clip rectangle (5, 5)-(35, 25) in it; any
    // polygon, convex or not, in either orientation and precision.
    std::vector<std::uint16_t> big(40 * 30, 0);
    const qvid::RasterRect clip{5, 5, 35, 25};
    qvid::raster_target(big.data(), &clip, 16, 80);
    // The fixed seed keeps the run repeatable with a given standard library, though the
    // distributions may give other polygons with another one. Hence the loose check on written at
    // the end.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> coordinate(-60.0f, 100.0f);
    std::uniform_int_distribution<int> points(1, 9);
    int written = 0;
    for (int round = 0; round < 2000; ++round) {
        std::vector<RasterPoint> polygon(static_cast<std::size_t>(points(random)));
        for (RasterPoint& p : polygon) p = {coordinate(random), coordinate(random), 0};
        // Orientation follows the lowest bit of round and precision the next, so the four
        // combinations take turns. The buffer is not cleared between rounds, which lets one scan
        // at the end catch a stray write from any of them.
        qvid::raster_state().orientation = round % 2;
        qvid::raster_fill(polygon, 1, (round / 2) % 2 == 0);
    }
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool in = x >= 5 && x < 35 && y >= 5 && y < 25;
            if (big[static_cast<std::size_t>(y * 40 + x)] != 0) {
                ++written;
                EXPECT_TRUE(in) << x << "," << y;
            }
        }
    }
    // Without this, a fill that wrote nothing at all would pass.
    EXPECT_GT(written, 0);
}

TEST_F(RasterTest, TargetWithoutClipRectangleOrPixelsTakesNothing) {
    qvid::raster_target(nullptr, nullptr, 0, 0);
    fill({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, 0);
    qvid::raster_target(pixels.data(), nullptr, 0, kW * 2);
    // Left equals right, so the rectangle has no width although it has height. The polygon below
    // covers the whole target, so any write would show.
    const qvid::RasterRect none{3, 3, 3, 6};
    qvid::raster_target(pixels.data(), &none, 0, kW * 2);
    fill({{0, 0, 0}, {8, 0, 0}, {8, 6, 0}, {0, 6, 0}}, 0);
    EXPECT_EQ(picture(), kEmpty);
}

TEST_F(RasterTest, OddPitchWritesUnalignedSpans) {
    std::vector<std::uint8_t> bytes(3 * 9 + 2, 0);
    const qvid::RasterRect clip{0, 0, 4, 3};
    // Starting one byte in with a pitch of 9 puts the rows at bytes 1, 10 and 19, so spans begin
    // at both odd and even addresses.
    qvid::raster_target(bytes.data() + 1, &clip, 16, 9);
    qvid::raster_state().orientation = 0;
    qvid::raster_fill(std::vector<RasterPoint>{{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}}, 0xA1B2, false);
    for (int row = 0; row < 3; ++row) {
        for (int x = 0; x < 4; ++x) {
            // The low byte comes first, so this expects a little-endian machine.
            EXPECT_EQ(bytes[1 + row * 9 + 2 * x], 0xB2);
            EXPECT_EQ(bytes[1 + row * 9 + 2 * x + 1], 0xA1);
        }
        // Four pixels use 8 of the 9 bytes in a row; the spare byte must stay untouched.
        EXPECT_EQ(bytes[1 + row * 9 + 8], 0);
    }
    EXPECT_EQ(bytes[0], 0);
}

TEST_F(RasterTest, FillPolygonTakesTheModeAsOrientation) {
    // These points run anticlockwise, so row 0 is filled only if mode 1 became the orientation;
    // with 0 it would stay empty.
    qvid::fill_polygon(std::vector<RasterPoint>{{0, 0, 0}, {0, 4, 0}, {4, 0, 0}}, 1, 5, false);
    EXPECT_EQ(qvid::raster_state().orientation, 1);
    EXPECT_EQ(picture()[0], "###.....");
    EXPECT_EQ(pixels[0], 5);
}

}  // namespace
