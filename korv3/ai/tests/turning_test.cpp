/*
 * Checks the steering math that turns a facing and a wanted direction into a signed turn from -1
 * to 1, along with the flat direction between two points and the default limits. Each function is
 * called directly, and the turn functions also hand back dot and cross through reference
 * parameters. Those outputs mostly start at values the right answer cannot equal, so a function
 * that forgets to write one fails the test.
 */
#include "korv3/ai/turning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace korv3::ai;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// A unit direction `degrees` off +z toward +x (positive cross).
void off_nose(double degrees, float out[3]) {
    // With the facing along +z, x equals the expected cross and z the expected dot. Six degrees
    // gives x = 0.1045, a positive cross and so a positive turn.
    out[0] = static_cast<float>(std::sin(degrees * kDegree));
    out[1] = 0.0f;
    out[2] = static_cast<float>(std::cos(degrees * kDegree));
}

TEST(TurningTest, TheTurnLawOverTheAnglesOffTheNose) {
    struct Case {
        double degrees;
        float fallback;
        float turn;
    };
    // Ahead of the dead band's edge the turn is gain * (|cross| - dead_band_sin) with the sign of
    // cross, held between 0.1 and 1. At 70 degrees 1.2 * (0.9397 - 0.0872) = 1.023, which is cut
    // to 1.
    const std::vector<Case> cases = {
        {4.0, 0.0f, 0.0f},  // inside the dead band
        {-4.0, 0.0f, 0.0f},
        {6.0, 0.0f, 0.1f},  // 0.0208 raised to the minimum
        {-6.0, 0.0f, -0.1f},
        {10.0, 0.0f, 1.2f * (0.17364818f - 0.087155744f)},
        {60.0, 0.0f, 1.2f * (0.8660254f - 0.087155744f)},
        {70.0, 0.0f, 1.0f},     // capped
        {-100.0, 0.0f, -1.0f},  // behind, on the -cross side
        {100.0, 0.5f, 1.0f},    // behind: full turn, fallback unused
        {178.0, -0.3f, -0.3f},  // straight behind keeps turning
        {178.0, 0.0f, 1.0f},
    };
    const float facing[3] = {0.0f, 0.0f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        float desired[3];
        off_nose(c.degrees, desired);
        float dot = 9.0f;
        float cross = 9.0f;
        EXPECT_NEAR(turn_toward(facing, desired, dot, cross, c.fallback, default_turn_limits()), c.turn,
                    1e-5f);
        EXPECT_FLOAT_EQ(dot, desired[2]);
        // Within 5 degrees of straight ahead or straight behind, cross comes back as exactly 0
        // instead of the small sine. That is why 178 degrees has no side of its own and takes the
        // fallback, or +1 when the fallback is 0.
        const bool inside_cones = std::abs(c.degrees) < 5.0 || std::abs(c.degrees) > 175.0;
        EXPECT_FLOAT_EQ(cross, inside_cones ? 0.0f : desired[0]);
        // The same law with the dot given.
        float cross2 = 9.0f;
        // Here dot is an input, filled in by the call above, so the order of the two calls
        // matters.
        EXPECT_NEAR(turn_from_dot(facing, desired, dot, cross2, c.fallback, default_turn_limits()), c.turn,
                    1e-5f);
        EXPECT_EQ(cross2, cross);
    }
}

TEST(TurningTest, DotAndCrossAreWorkedOutInDouble) {
    // In float the products round apart; in double the cross of these two
    // near-parallel vectors comes out as the exact difference, rounded once.
    const float f[3] = {0.1f, 0.0f, 0.3f};
    const float d[3] = {0.3f, 0.0f, 0.9000001f};
    float dot = 0.0f;
    float cross = 0.0f;
    turn_toward(f, d, dot, cross, 0.0f, TurnLimits{2.0f, 0.0f, 1.0f, 0.0f});
    // A product of two floats needs at most 48 significant bits and a double holds 53, so both
    // products are exact before the subtraction.
    EXPECT_EQ(cross, static_cast<float>(static_cast<double>(d[0]) * f[2] - static_cast<double>(f[0]) * d[2]));
    EXPECT_EQ(dot, static_cast<float>(static_cast<double>(d[0]) * f[0] + static_cast<double>(d[2]) * f[2]));
}

TEST(TurningTest, BacksTowardATargetMoreThan135DegreesOff) {
    const float facing[3] = {0.0f, 0.0f, 1.0f};
    struct Case {
        float desired[3];
        bool backing;
        float dot, cross, turn;
    };
    // When backing, dot and cross are those of the tail, so both signs flip. The first case is 150
    // degrees off the nose: dot -0.866 becomes 0.866 and cross 0.5 becomes -0.5.
    const std::vector<Case> cases = {
        {{0.5f, 0.0f, -0.8660254f}, true, 0.8660254f, -0.5f, 1.2f * (-0.5f + 0.087155744f)},  // -0.4954
        {{0.0f, 0.0f, -1.0f}, true, 1.0f, 0.0f, 0.0f},  // the tail points at it
        {{1.0f, 0.0f, 0.0f}, false, 0.0f, 1.0f, 1.0f},  // 90 degrees: turns about
    };
    for (const Case& c : cases) {
        float dot = 0.0f;
        float cross = 0.0f;
        // Starts as the opposite of the expected answer, so the function must write the flag in
        // both directions.
        bool backing = !c.backing;
        const float turn =
            turn_toward_or_back(facing, c.desired, dot, cross, 0.0f, backing, default_turn_limits());
        EXPECT_EQ(backing, c.backing);
        EXPECT_NEAR(dot, c.dot, 1e-6f);
        EXPECT_NEAR(cross, c.cross, 1e-6f);
        EXPECT_NEAR(turn, c.turn, 1e-5f);
    }
    float dot = 0.0f, cross = 0.0f;
    bool backing = false;
    const float d[3] = {0.5f, 0.0f, -0.8660254f};
    EXPECT_NEAR(turn_toward_or_back(facing, d, dot, cross, 0.0f, backing, default_turn_limits()), -0.4954f,
                1e-4f);
}

TEST(TurningTest, FlatDirection) {
    const float from[3] = {0.0f, 7.0f, 0.0f};
    const float to[3] = {3.0f, -2.0f, 4.0f};
    FlatDirection d;
    flat_direction(from, to, d);
    // Height is ignored: x and z differ by 3 and 4, giving distance 5 and the direction 3/5, 4/5,
    // whatever the 9 units of drop.
    EXPECT_FLOAT_EQ(d.distance, 5.0f);
    EXPECT_FLOAT_EQ(d.x, 0.6f);
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_FLOAT_EQ(d.z, 0.8f);
    FlatDirection same{9.0f, 9.0f, 9.0f, 9.0f};
    // Two equal points must give zeros, not a division by a zero distance. The nines show that the
    // old contents are overwritten.
    flat_direction(from, from, same);
    EXPECT_EQ(same.distance, 0.0f);
    EXPECT_EQ(same.x, 0.0f);
    EXPECT_EQ(same.z, 0.0f);
}

TEST(TurningTest, TheDefaultLimitsAreOneSharedRecord) {
    const TurnLimits& l = default_turn_limits();
    // Compares addresses, not values: the function must return a reference to one lasting object
    // and not build a new one per call.
    EXPECT_EQ(&l, &default_turn_limits());
    EXPECT_EQ(l.dead_band_cos, 0.99619472f);
    EXPECT_EQ(l.dead_band_sin, 0.087155744f);
    EXPECT_EQ(l.gain, 1.2f);
    EXPECT_EQ(l.minimum_turn, 0.1f);
}

}  // namespace
