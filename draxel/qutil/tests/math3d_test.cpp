// The vector and quaternion math must reproduce the old game's results to the
// bit. Most checks here spell out the prescribed order of operations in the
// test itself and also prove that the chosen inputs tell that order apart from
// a plausible alternative (a regrouped sum, a true square root in place of the
// approximate one, a missing rounding), so that such a change fails a test.

#include "draxel/qutil/math3d.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "draxel/qutil/compat.h"

namespace {

using math3d::Quat;
using math3d::Vec2;
using math3d::Vec3;

// The raw bit pattern is what gets compared: float == would treat -0 and +0 as equal and a NaN as
// unequal to itself.
std::uint32_t bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}
float sq(float a) {
    return a * a;
}
// Widening a float to double is exact, so a rounding difference in an expected value comes from
// the arithmetic after this call.
double wd(float a) {
    return static_cast<double>(a);
}
// Narrowing rounds to float, so the place of fl in an expression marks where the prescribed
// calculation loses precision. fl(a * b) and fl(a) * fl(b) can differ in the last bit.
float fl(double a) {
    return static_cast<float>(a);
}
// The wd call selects the double overload of std::sin. Passing the float directly would select the
// float overload, which can round differently for some angles.
float fsin(float a) {
    return fl(std::sin(wd(a)));
}
float fcos(float a) {
    return fl(std::cos(wd(a)));
}

// A NaN makes ordered comparisons false, so as an input it shows which way a function's branches
// are written. Results that should be NaN are checked with isnan, not by bits, which leaves the
// payload open.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Bitwise equality: tells -0 from +0 and shows both values on failure.
::testing::AssertionResult Same(float got, float want) {
    if (bits(got) == bits(want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << " (0x" << std::hex << bits(got) << "), want "
                                         << want << " (0x" << bits(want) << ")";
}

::testing::AssertionResult SameVec(const Vec3& got, const Vec3& want) {
    if (bits(got.x) == bits(want.x) && bits(got.y) == bits(want.y) && bits(got.z) == bits(want.z))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want ("
                                         << want.x << ", " << want.y << ", " << want.z << ")";
}

::testing::AssertionResult SameQuat(const Quat& got, const Quat& want) {
    if (bits(got.w) == bits(want.w) && bits(got.x) == bits(want.x) && bits(got.y) == bits(want.y) &&
        bits(got.z) == bits(want.z))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.w << ", " << got.x << ", " << got.y << ", " << got.z << "), want (" << want.w
           << ", " << want.x << ", " << want.y << ", " << want.z << ")";
}

// One differing component is enough for true. The guards built on this prove that the inputs
// expose a changed calculation somewhere in the result, not in all three components.
bool differs(const Vec3& a, const Vec3& b) {
    return bits(a.x) != bits(b.x) || bits(a.y) != bits(b.y) || bits(a.z) != bits(b.z);
}
bool differs(const Quat& a, const Quat& b) {
    return bits(a.w) != bits(b.w) || bits(a.x) != bits(b.x) || bits(a.y) != bits(b.y) ||
           bits(a.z) != bits(b.z);
}

// For results known mathematically but not predicted to the bit. A NaN component fails too,
// because its difference is not within the tolerance.
void ExpectNear(const Vec3& got, const Vec3& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// ---- The approximate square root

TEST(Math3dAsqrt, ExactAtEvenPowersOfTwoAndLinearBetween) {
    struct Case {
        float s, want;
    };
    // The values fit halving the bit pattern and adding 0x1fc00000: 25 is 0x41c80000, half of that
    // is 0x20e40000, and the sum 0x40a40000 is 5.125. Between neighbouring powers of two the
    // result is a straight line, for example from 4 at 16 to 6 at 32.
    const Case cases[] = {
        {1.0f, 1.0f},     {4.0f, 2.0f}, {16.0f, 4.0f}, {0.25f, 0.5f}, {2.0f, 1.5f},  // true root 1.41421
        {25.0f, 5.125f},                                                             // true root 5
        {100.0f, 10.25f},                                                            // true root 10
    };
    for (const Case& c : cases) EXPECT_TRUE(Same(math3d::asqrt(c.s), c.want)) << "asqrt(" << c.s << ")";
}

TEST(Math3dAsqrt, ZeroAndSignedShift) {
    // The approximate root of zero is not zero but 1.5 * 2^-64, about 8.1e-20. A caller that
    // divides by it gets a large finite number, not infinity.
    EXPECT_EQ(bits(math3d::asqrt(0.0f)), 0x1fc00000u);
    // The shift is arithmetic: -1 (0xbf800000) becomes 0xff800000, -infinity;
    // a logical shift would give +infinity.
    EXPECT_TRUE(Same(math3d::asqrt(-1.0f), -std::numeric_limits<float>::infinity()));
}

// ---- Vectors

TEST(Math3dPerp2dUnit, UsesTheApproximateRoot) {
    // The 9s are a marker: a component that the function fails to write, such as z, would keep its
    // 9 and fail the comparison.
    Vec3 out{9.0f, 9.0f, 9.0f};
    math3d::perp2d_unit(Vec2{3.0f, 4.0f}, &out);
    const float k = 1.0f / 5.125f;  // 1 / asqrt(25), not 1/5
    EXPECT_TRUE(SameVec(out, Vec3{4.0f * k, -3.0f * k, 0.0f}));
    // 4 / 5.125 is about 0.78, so the result is shorter than a unit vector. A version using the
    // true root would give 0.8.
    EXPECT_NE(out.x, 0.8f);

    // The result is (y, -x) scaled, so a negative x yields a positive second component.
    math3d::perp2d_unit(Vec2{-3.0f, 4.0f}, &out);
    EXPECT_TRUE(SameVec(out, Vec3{4.0f * k, 3.0f * k, 0.0f}));
}

TEST(Math3dPerp2dUnit, ZeroXGivesTheXAxisWhateverY) {
    // x is tested before y can matter, so even a NaN y gives the axis. The -0 case shows that the
    // test is a numeric comparison with zero, not one of bits.
    const Vec2 cases[] = {{0.0f, 7.0f}, {-0.0f, -2.0f}, {0.0f, 0.0f}, {0.0f, kNaN}};
    for (const Vec2& p : cases) {
        Vec3 out{9.0f, 9.0f, 9.0f};
        math3d::perp2d_unit(p, &out);
        EXPECT_TRUE(SameVec(out, Vec3{1.0f, 0.0f, 0.0f})) << "p.y = " << p.y;
    }
}

TEST(Math3dVec3Normalize, ZeroSumOfSquaresLeavesTheVector) {
    // The test is on the float sum of squares, so a vector whose squares all
    // underflow is left as it is too.
    const Vec3 cases[] = {
        {0.0f, 0.0f, 0.0f}, {-0.0f, 0.0f, -0.0f}, {1e-30f, 0.0f, 0.0f}, {1e-25f, -1e-25f, 1e-25f}};
    for (const Vec3& c : cases) {
        // The function works in place, so a copy is passed and the untouched case serves as the
        // expected value. For 1e-30 the square would be 1e-60, far below the smallest float, about
        // 1.4e-45.
        Vec3 v = c;
        EXPECT_TRUE(Same(math3d::vec3_normalize(&v), 0.0f));
        EXPECT_TRUE(SameVec(v, c));
    }
}

TEST(Math3dVec3Normalize, SumOrderAndTrueRoot) {
    const float x = 0.1f, y = 0.2f, z = 0.3f;
    // The prescribed order is y first, added to the sum of z and x. Float addition is not
    // associative, so a regrouping can change the last bit.
    const float s = sq(y) + (sq(z) + sq(x));
    const float r = std::sqrt(s);
    const float k = 1.0f / r;
    // The guard compares roots, not sums: a root halves a relative difference, so sums that differ
    // in the last bit can still have the same root.
    ASSERT_NE(bits(r), bits(std::sqrt((sq(x) + sq(y)) + sq(z))));
    ASSERT_NE(bits(r), bits(std::sqrt(sq(x) + (sq(y) + sq(z)))));
    Vec3 v{x, y, z};
    EXPECT_TRUE(Same(math3d::vec3_normalize(&v), r));
    // The components are multiplied by the rounded reciprocal. Dividing by r would round once
    // instead of twice and can give another last bit.
    EXPECT_TRUE(SameVec(v, Vec3{x * k, y * k, k * z}));

    // A true square root here (asqrt(25) would be 5.125).
    Vec3 w{3.0f, 0.0f, 4.0f};
    EXPECT_TRUE(Same(math3d::vec3_normalize(&w), 5.0f));
    EXPECT_TRUE(SameVec(w, Vec3{3.0f * (1.0f / 5.0f), 0.0f, (1.0f / 5.0f) * 4.0f}));
}

TEST(Math3dVec3Normalize, NaNNormalisesToNaN) {
    Vec3 v{kNaN, 1.0f, 1.0f};
    // The sum is NaN, which does not compare equal to zero, so the vector is scaled and the two
    // ordinary components become NaN as well.
    EXPECT_TRUE(std::isnan(math3d::vec3_normalize(&v)));
    EXPECT_TRUE(std::isnan(v.x));
    EXPECT_TRUE(std::isnan(v.y));
    EXPECT_TRUE(std::isnan(v.z));
}

TEST(Math3dVec3NormalizeExact, ComputesInDouble) {
    const float x = 0.1f, y = 0.1f, z = 0.1f;
    // Same grouping as the float version, but with squares, sum, root and reciprocal in double.
    // The components are rounded to float once, after the final product.
    const double s = wd(y) * wd(y) + (wd(z) * wd(z) + wd(x) * wd(x));
    const double k = 1.0 / std::sqrt(s);
    const Vec3 want{fl(wd(x) * k), fl(wd(y) * k), fl(wd(z) * k)};
    Vec3 v{x, y, z};
    math3d::vec3_normalize_exact(&v);
    EXPECT_TRUE(SameVec(v, want));
    Vec3 single{x, y, z};
    math3d::vec3_normalize(&single);
    // Without this guard the test would also pass if the exact version simply did the float
    // calculation.
    EXPECT_TRUE(differs(single, want));
}

TEST(Math3dVec3NormalizeExact, ZeroStaysAndTinyIsNormalised) {
    Vec3 zero{0.0f, -0.0f, 0.0f};
    math3d::vec3_normalize_exact(&zero);
    EXPECT_TRUE(SameVec(zero, Vec3{0.0f, -0.0f, 0.0f}));
    // Squares that underflow in float do not in double.
    Vec3 tiny{1e-30f, 0.0f, 0.0f};
    // 1e-30 squared is 1e-60, well inside the double range, so the length is found and x becomes
    // exactly 1. The float version leaves the same vector alone.
    math3d::vec3_normalize_exact(&tiny);
    EXPECT_TRUE(SameVec(tiny, Vec3{1.0f, 0.0f, 0.0f}));
}

TEST(Math3dVecXzNormalize, LeavesYAndReturnsX) {
    // The 7 must survive, since y of the output is not written, and the 99 in the input must
    // affect neither the length nor the output. The length comes from x and z: 9 + 16 = 25.
    Vec3 out{5.0f, 7.0f, 5.0f};
    EXPECT_TRUE(Same(math3d::vec_xz_normalize(Vec3{3.0f, 99.0f, 4.0f}, &out), 3.0f * (1.0f / 5.0f)));
    EXPECT_TRUE(SameVec(out, Vec3{3.0f * (1.0f / 5.0f), 7.0f, (1.0f / 5.0f) * 4.0f}));
}

TEST(Math3dVecXzNormalize, ZeroSumScalesByZero) {
    // k is r (0) when the sum is 0: a tiny vector becomes 0, unlike
    // vec3_normalize which leaves it.
    const Vec3 cases[] = {{0.0f, 5.0f, 0.0f}, {1e-30f, 1.0f, 1e-30f}};
    for (const Vec3& c : cases) {
        Vec3 out{5.0f, 7.0f, 5.0f};
        EXPECT_TRUE(Same(math3d::vec_xz_normalize(c, &out), 0.0f));
        // x and z are overwritten with 0 while y keeps its old value, so the output is not a unit
        // vector in this case.
        EXPECT_TRUE(SameVec(out, Vec3{0.0f, 7.0f, 0.0f}));
    }
}

TEST(Math3dVec3DirAndDist, EqualPointsAndUnderflow) {
    Vec3 out{9.0f, 9.0f, 9.0f};
    EXPECT_TRUE(Same(math3d::vec3_dir_and_dist(Vec3{1.0f, 2.0f, 3.0f}, Vec3{1.0f, 2.0f, 3.0f}, &out), 0.0f));
    EXPECT_TRUE(SameVec(out, Vec3{0.0f, 0.0f, 0.0f}));
    // A difference whose squares underflow: 0, with out the plain difference.
    EXPECT_TRUE(
        Same(math3d::vec3_dir_and_dist(Vec3{0.0f, 0.0f, 0.0f}, Vec3{1e-30f, 0.0f, -1e-30f}, &out), 0.0f));
    // A returned distance of 0 does not mean that out is zero: here it holds the raw, unscaled
    // difference b - a.
    EXPECT_TRUE(SameVec(out, Vec3{1e-30f, 0.0f, -1e-30f}));
}

TEST(Math3dVec3DirAndDist, DirectionFromAToBAndSumOrder) {
    Vec3 out;
    EXPECT_TRUE(Same(math3d::vec3_dir_and_dist(Vec3{1.0f, 2.0f, 3.0f}, Vec3{4.0f, 6.0f, 3.0f}, &out), 5.0f));
    // 0.2f equals 1.0f / 5.0f, since both are one fifth rounded to float, so these products spell
    // out the multiplication by the reciprocal.
    EXPECT_TRUE(SameVec(out, Vec3{3.0f * 0.2f, 4.0f * 0.2f, 0.0f}));

    // The first point is the origin, so the subtractions are exact and the test isolates the order
    // of the sum.
    const float dx = 0.1f, dy = 0.2f, dz = 0.3f;
    const float r = std::sqrt(sq(dy) + (sq(dz) + sq(dx)));
    ASSERT_NE(bits(r), bits(std::sqrt((sq(dx) + sq(dy)) + sq(dz))));
    const float k = 1.0f / r;
    EXPECT_TRUE(Same(math3d::vec3_dir_and_dist(Vec3{0.0f, 0.0f, 0.0f}, Vec3{dx, dy, dz}, &out), r));
    EXPECT_TRUE(SameVec(out, Vec3{dx * k, dy * k, dz * k}));
}

TEST(Math3dVec3AddScaled, AddsTTimesB) {
    Vec3 out;
    math3d::vec3_add_scaled(Vec3{1.0f, 2.0f, 3.0f}, Vec3{0.5f, -1.0f, 2.0f}, 2.0f, &out);
    // The components are 1 + 2 * 0.5, 2 + 2 * -1 and 3 + 2 * 2. These are exact in float, so the
    // test checks the formula and not its rounding.
    EXPECT_TRUE(SameVec(out, Vec3{2.0f, 0.0f, 7.0f}));
}

TEST(Math3dVec3Reflect, InPlaneGivesMinusV) {
    struct Case {
        Vec3 n, v;
    };
    const Case cases[] = {
        {{0.0f, 1.0f, 0.0f}, {2.0f, 0.0f, -3.0f}},
        {{0.6f, 0.8f, 0.0f}, {0.8f, -0.6f, 5.0f}},  // the two products cancel exactly
    };
    for (const Case& c : cases) {
        Vec3 out;
        math3d::vec3_reflect(c.n, c.v, &out);
        // A zero component of v must come back as -0, so the sign has to be flipped by negation: 0
        // - v would give +0 and fail.
        EXPECT_TRUE(SameVec(out, Vec3{-c.v.x, -c.v.y, -c.v.z}));
    }
}

TEST(Math3dVec3Reflect, BouncesAndAddsTheProductTwice) {
    Vec3 out;
    // Here v points into the surface: n dot v is -1, so k is 1 and y becomes (-1 + 1) + 1 = 1.
    math3d::vec3_reflect(Vec3{0.0f, 1.0f, 0.0f}, Vec3{1.0f, -1.0f, 0.0f}, &out);
    EXPECT_TRUE(SameVec(out, Vec3{1.0f, 1.0f, 0.0f}));

    const Vec3 n{0.6f, 0.8f, 0.0f}, v{0.1f, -0.9f, 0.1f};
    const float k = -(n.z * v.z + (n.y * v.y + n.x * v.x));
    const float kx = k * n.x, ky = k * n.y, kz = k * n.z;
    // Adding k * n twice rounds after both additions, while adding 2 * k * n rounds once. The
    // doubling itself is exact, so the extra addition is what makes the results differ.
    const Vec3 want{(v.x + kx) + kx, (v.y + ky) + ky, (v.z + kz) + kz};
    ASSERT_TRUE(differs(want, Vec3{v.x + 2.0f * kx, v.y + 2.0f * ky, v.z + 2.0f * kz}));
    math3d::vec3_reflect(n, v, &out);
    EXPECT_TRUE(SameVec(out, want));
}

TEST(Math3dRotateAboutY, DoubleLibraryTrigAndInPlace) {
    // At 0.095 the C library's float sine, at 0.299 its float cosine, rounds
    // differently from the double function rounded to float; v = (1, 2, 0)
    // shows both s and c unchanged in the result.
    const float angles[] = {0.095f, 0.299f};
    const Vec3 vs[] = {{1.0f, 2.0f, 0.0f}, {1.0f, 2.0f, 3.0f}};
    for (float angle : angles) {
        const float s = fsin(angle), c = fcos(angle);
        for (const Vec3& v : vs) {
            // The sine and cosine are rounded to float first, and the products and sums are then
            // taken in float. y passes through unchanged.
            const Vec3 want{v.z * s + v.x * c, v.y, v.z * c - v.x * s};
            Vec3 out;
            math3d::rotate_about_y(&out, v, angle);
            EXPECT_TRUE(SameVec(out, want)) << "angle " << angle;
            Vec3 same = v;
            // Input and output are the same variable. The new z needs the old x, so writing x
            // first and reading it back would spoil the result.
            math3d::rotate_about_y(&same, same, angle);
            EXPECT_TRUE(SameVec(same, want)) << "angle " << angle;
        }
    }
}

TEST(Math3dRotateAboutY, QuarterTurnTakesXToMinusZ) {
    Vec3 v{1.0f, 5.0f, 0.0f};
    // With x = 1 and z = 0 the result is (cos, 5, -sin). The float angle is not exactly a quarter
    // turn, so x is a tiny nonzero number and a tolerance is needed.
    math3d::rotate_about_y(&v, v, 1.5707964f);
    ExpectNear(v, Vec3{0.0f, 5.0f, -1.0f}, 1e-6f);
}

TEST(Math3dTriangleNormal, DegenerateGivesZero) {
    struct Case {
        Vec3 a, b, c;
    };
    // Points on one line, three equal points, and two equal points: in each case the cross product
    // of the edges is zero and has no direction to normalise.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f}},
        {{1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}},
        {{1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, {4.0f, -2.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        Vec3 out{9.0f, 9.0f, 9.0f};
        math3d::triangle_normal(c.a, c.b, c.c, &out);
        // EXPECT_EQ accepts either sign of zero but rejects the NaN that dividing by a zero length
        // would produce.
        EXPECT_EQ(out.x, 0.0f);
        EXPECT_EQ(out.y, 0.0f);
        EXPECT_EQ(out.z, 0.0f);
    }
}

TEST(Math3dTriangleNormal, CounterClockwiseNormalAndFloatEdgeX) {
    Vec3 out;
    // The normal is (b - a) x (c - a), here the x axis crossed with the y axis, giving +z.
    // Swapping b and c would flip it.
    math3d::triangle_normal(Vec3{0.0f, 0.0f, 0.0f}, Vec3{1.0f, 0.0f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}, &out);
    EXPECT_TRUE(SameVec(out, Vec3{0.0f, 0.0f, 1.0f}));

    // e2.x is a float difference; here it is inexact, and the result differs
    // from the all-double one.
    const Vec3 a{0.1f, 0.2f, 0.3f}, b{0.1f, 1.0f, 0.5f}, c{333.43335f, 0.1f, 1.1f};
    // These edge components are widened before subtracting, so they avoid the float rounding that
    // the x component of the second edge goes through.
    const double e1x = wd(b.x) - wd(a.x), e1y = wd(b.y) - wd(a.y), e1z = wd(b.z) - wd(a.z);
    const double e2y = wd(c.y) - wd(a.y), e2z = wd(c.z) - wd(a.z);
    // The x component of the second edge is a parameter, so the same formula can be run with the
    // float and with the double difference and nothing else changes.
    auto normal = [&](double e2x) {
        const double nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
        const double k = 1.0 / std::sqrt(nx * nx + ny * ny + nz * nz);
        return Vec3{fl(nx * k), fl(ny * k), fl(nz * k)};
    };
    // Near 333 neighbouring floats are about 3e-5 apart, so subtracting 0.1 in float drops low
    // bits that the double difference keeps.
    const Vec3 want = normal(wd(c.x - a.x));
    ASSERT_TRUE(differs(want, normal(wd(c.x) - wd(a.x))));
    math3d::triangle_normal(a, b, c, &out);
    EXPECT_TRUE(SameVec(out, want));
}

TEST(Math3dDirFromAngles, SignsAndProducts) {
    Vec3 out;
    math3d::dir_from_angles(Vec2{0.0f, 0.0f}, &out);
    // At zero angles the direction is -z. The x component is sin(0) * -1, which is -0, and the
    // bitwise check insists on that sign.
    EXPECT_TRUE(SameVec(out, Vec3{-0.0f, 0.0f, -1.0f}));

    const float a0 = 0.3f, a1 = 0.095f;
    const float c0 = fcos(a0);
    math3d::dir_from_angles(Vec2{a0, a1}, &out);
    // The first angle alone sets y. Its cosine is negated before it is multiplied by the sine and
    // cosine of the second angle, which share out the horizontal part between x and z.
    EXPECT_TRUE(SameVec(out, Vec3{fsin(a1) * -c0, fsin(a0), -c0 * fcos(a1)}));
}

// ---- Distances

TEST(Math3dDistances, SquaredSumOrder) {
    const Vec3 a{0.1f, 0.1f, 0.2f}, b{0.0f, 0.0f, 0.0f};
    // Unlike the vector normalisation, the distance functions add z last, to the sum of y and x.
    const float want = sq(a.z) + (sq(a.y) + sq(a.x));
    ASSERT_NE(bits(want), bits(sq(a.x) + (sq(a.y) + sq(a.z))));
    EXPECT_TRUE(Same(math3d::vec3_dist_sq(a, b), want));

    const Vec3 p{2.5f, -1.0f, 7.0f}, q{1.0f, 1.0f, 1.0f};
    // The differences are 1.5, -2 and 6. Their squares add up to 42.25 exactly, so this second
    // check tests the formula independently of the order.
    EXPECT_TRUE(Same(math3d::vec3_dist_sq(p, q), 36.0f + (4.0f + 2.25f)));
}

TEST(Math3dDistances, DistanceSumOrderAndTrueRoot) {
    const Vec3 a{0.1f, 0.1f, 0.4f}, b{0.0f, 0.0f, 0.0f};
    const float want = std::sqrt(sq(a.z) + (sq(a.y) + sq(a.x)));
    // The guard is on the roots, as a difference in the sums could vanish when the root is
    // rounded.
    ASSERT_NE(bits(want), bits(std::sqrt(sq(a.x) + (sq(a.y) + sq(a.z)))));
    EXPECT_TRUE(Same(math3d::vec3_dist(a, b), want));
    EXPECT_TRUE(Same(math3d::vec3_dist(Vec3{0.0f, 0.0f, 0.0f}, Vec3{3.0f, 4.0f, 0.0f}), 5.0f));
}

TEST(Math3dDistances, WideSquaredDistanceRoundsOnce) {
    const Vec3 a{0.433333337f, 0.1f, 0.2f}, b{0.1f, 0.7f, 0.3f};
    // The subtraction is in float and its result is then widened. The square of a 24-bit float
    // fits a double exactly, so below only the two sums and the final narrowing can round.
    const double dx = wd(a.x - b.x), dy = wd(a.y - b.y), dz = wd(a.z - b.z);
    const float want = fl(dz * dz + (dy * dy + dx * dx));
    // Not the single-precision sum, and not double differences either.
    ASSERT_NE(bits(want), bits(math3d::vec3_dist_sq(a, b)));
    // The plausible alternative: widening before subtracting avoids the rounding of the difference
    // and gives another result for these inputs.
    const double ex = wd(a.x) - wd(b.x), ey = wd(a.y) - wd(b.y), ez = wd(a.z) - wd(b.z);
    ASSERT_NE(bits(want), bits(fl(ez * ez + (ey * ey + ex * ex))));
    EXPECT_TRUE(Same(math3d::vec3_dist_sq_exact(a, b), want));
}

TEST(Math3dDistances, WideDistanceTakesTheRootInDouble) {
    const Vec3 a{0.1f, 0.1f, 1.1f}, b{0.0f, 0.0f, 0.0f};
    const double s = wd(a.z) * wd(a.z) + (wd(a.y) * wd(a.y) + wd(a.x) * wd(a.x));
    const float want = fl(std::sqrt(s));
    // Narrowing the sum before the root rounds twice. The prescribed path stays in double until
    // the root is taken.
    ASSERT_NE(bits(want), bits(std::sqrt(fl(s))));
    ASSERT_NE(bits(want), bits(math3d::vec3_dist(a, b)));
    EXPECT_TRUE(Same(math3d::vec3_dist_exact(a, b), want));
}

TEST(Math3dDistances, NegativeZeroAndNaN) {
    // The x difference is -0, but its square is +0, so the distance is +0 as well.
    EXPECT_TRUE(Same(math3d::vec3_dist(Vec3{-0.0f, 0.0f, 0.0f}, Vec3{0.0f, -0.0f, 0.0f}), 0.0f));
    EXPECT_TRUE(std::isnan(math3d::vec3_dist_exact(Vec3{kNaN, 0.0f, 0.0f}, Vec3{0.0f, 0.0f, 0.0f})));
}

// ---- Quaternions

TEST(Math3dQuatAboutAxis, HalfAngleInEachSlot) {
    // Half of 0.19 is 0.095, where the float sine of the C library differs.
    const float angle = 0.19f;
    // Halving a float of this size is exact, so 0.095f is precisely half of 0.19f and can stand
    // for the half angle.
    const float c = fcos(0.095f), s = fsin(0.095f);
    struct Case {
        // The three functions share a signature, so one loop can test them. Their return value is
        // the cosine, which is also stored as w.
        float (*fn)(float, Quat*);
        Quat want;
    };
    const Case cases[] = {
        {math3d::quat_about_x, {c, s, 0.0f, 0.0f}},
        {math3d::quat_about_y, {c, 0.0f, s, 0.0f}},
        {math3d::quat_about_z, {c, 0.0f, 0.0f, s}},
    };
    for (const Case& k : cases) {
        Quat q{9.0f, 9.0f, 9.0f, 9.0f};
        EXPECT_TRUE(Same(k.fn(angle, &q), c));
        EXPECT_TRUE(SameQuat(q, k.want));
    }
}

TEST(Math3dQuatFromAxisAngle, ScalesTheAxisBySine) {
    const float s = fsin(0.095f), c = fcos(0.095f);
    Quat q;
    math3d::quat_from_axis_angle(Vec3{0.6f, 0.8f, -0.0f}, 0.19f, &q);
    // The sign of the zero in the axis carries through the product: sine times -0 is -0.
    EXPECT_TRUE(SameQuat(q, Quat{c, 0.6f * s, 0.8f * s, s * -0.0f}));
    Quat z;
    math3d::quat_about_z(0.19f, &z);
    math3d::quat_from_axis_angle(Vec3{0.0f, 0.0f, 1.0f}, 0.19f, &q);
    // For the unit z axis the products are 0, 0 and the sine itself, so the general function must
    // agree to the bit with the dedicated one.
    EXPECT_TRUE(SameQuat(q, z));
}

TEST(Math3dQuatConjugate, FlipsSignBits) {
    Quat out;
    math3d::quat_conjugate(Quat{-1.0f, 0.0f, -0.0f, 2.0f}, &out);
    // w keeps its sign, and the zeros swap theirs. Computing 0 - x instead of -x would turn +0
    // into +0 and fail.
    EXPECT_TRUE(SameQuat(out, Quat{-1.0f, -0.0f, 0.0f, -2.0f}));
}

TEST(Math3dQuatNormalizeFast, ApproximateRootAndSumOrder) {
    Quat out;
    // The sum of squares is 2 and its approximate root 1.5, so the components become about 0.667
    // instead of 0.707. The squared length of the result is then about 0.89: callers must not take
    // the output for an exact unit quaternion.
    math3d::quat_normalize_fast(Quat{1.0f, 1.0f, 0.0f, 0.0f}, &out);
    const float k2 = 1.0f / 1.5f;  // 1 / asqrt(2)
    EXPECT_TRUE(SameQuat(out, Quat{k2, k2, 0.0f, 0.0f}));
    EXPECT_NE(out.w, 1.0f / std::sqrt(2.0f));

    const Quat q{0.1f, 0.1f, 0.1f, 0.2f};
    // The sum is built from the inside out: y and x first, then z, then w.
    const float k = 1.0f / math3d::asqrt(sq(q.w) + (sq(q.z) + (sq(q.y) + sq(q.x))));
    const float k_alt = 1.0f / math3d::asqrt(((sq(q.w) + sq(q.x)) + sq(q.y)) + sq(q.z));
    ASSERT_NE(bits(q.w * k), bits(q.w * k_alt));
    math3d::quat_normalize_fast(q, &out);
    EXPECT_TRUE(SameQuat(out, Quat{q.w * k, q.x * k, q.y * k, q.z * k}));
}

TEST(Math3dQuatNormalizeFast, ZeroGivesZeroNotNaN) {
    Quat out;
    // The approximate root of 0 is a tiny positive number with a finite reciprocal, so 0 times it
    // stays 0. With a true root the product would be 0 times infinity, which is NaN.
    math3d::quat_normalize_fast(Quat{0.0f, 0.0f, 0.0f, 0.0f}, &out);
    EXPECT_TRUE(SameQuat(out, Quat{0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST(Math3dQuatMul, UnitsAndOrderOfTerms) {
    const Quat one{1.0f, 0.0f, 0.0f, 0.0f}, i{0.0f, 1.0f, 0.0f, 0.0f}, j{0.0f, 0.0f, 1.0f, 0.0f};
    Quat out;
    // The product depends on the argument order: i times j is k, while j times i is -k.
    math3d::quat_mul(i, j, &out);
    EXPECT_TRUE(SameQuat(out, Quat{0.0f, 0.0f, 0.0f, 1.0f}));
    math3d::quat_mul(j, i, &out);
    EXPECT_TRUE(SameQuat(out, Quat{0.0f, 0.0f, 0.0f, -1.0f}));
    const Quat q{0.3f, -0.7f, 1.1f, 0.9f};
    math3d::quat_mul(one, q, &out);
    EXPECT_TRUE(SameQuat(out, q));

    const Quat a{0.1f, 0.1f, 0.2f, 0.2f}, b = q;
    // The last product is subtracted from the running total in every component. Pairing it with
    // another product first would change the rounding.
    const Quat want{
        ((a.w * b.w - a.x * b.x) - a.y * b.y) - a.z * b.z, (a.y * b.z + (a.w * b.x + a.x * b.w)) - a.z * b.y,
        (a.z * b.x + (a.y * b.w + a.w * b.y)) - a.x * b.z, (a.x * b.y + (a.z * b.w + a.w * b.z)) - a.y * b.x};
    // The vector form (scalar part minus dot; scaled vectors plus cross)
    // groups every component differently for these inputs.
    const Quat alt{
        a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z), (a.w * b.x + a.x * b.w) + (a.y * b.z - a.z * b.y),
        (a.w * b.y + a.y * b.w) + (a.z * b.x - a.x * b.z), (a.w * b.z + a.z * b.w) + (a.x * b.y - a.y * b.x)};
    // Four separate guards, so that a regrouping in a single component is caught too.
    ASSERT_NE(bits(want.w), bits(alt.w));
    ASSERT_NE(bits(want.x), bits(alt.x));
    ASSERT_NE(bits(want.y), bits(alt.y));
    ASSERT_NE(bits(want.z), bits(alt.z));
    math3d::quat_mul(a, b, &out);
    EXPECT_TRUE(SameQuat(out, want));
}

TEST(Math3dQuatRotate, QuarterTurnAboutYLeavesATinyZ) {
    Quat q;
    math3d::quat_about_y(1.5707964f, &q);
    Vec3 out;
    const float ret = math3d::quat_rotate(q, Vec3{0.0f, 0.0f, 1.0f}, &out);
    // The return value is the z of the result, not a length or a status.
    EXPECT_TRUE(Same(ret, out.z));
    EXPECT_NEAR(out.x, 1.0f, 1e-7f);
    EXPECT_TRUE(Same(out.y, 0.0f));
    // The angle is a float near a quarter turn and the quaternion is rounded too, so z does not
    // cancel to zero. Snapping small values to zero would break this check.
    EXPECT_NE(out.z, 0.0f);
    EXPECT_LT(std::fabs(out.z), 1e-6f);
}

TEST(Math3dQuatRotate, DotRoundedToFloatAndSumOrder) {
    const Quat q{0.5f, 0.5f, 0.5f, 0.5f};
    const Vec3 v{0.1f, 0.1f, 0.1f};
    const double w = wd(q.w), x = wd(q.x), y = wd(q.y), z = wd(q.z), vx = wd(v.x), vy = wd(v.y), vz = wd(v.z);
    // The rotation is (2w^2 - 1) v + 2w (q x v) + 2 (q . v) q, in double. With these inputs c is
    // -0.5, the cross product is 0 and the dot is 0.15, so a component is -0.05 + 0.15 = 0.1: v
    // lies on the axis and is left about where it was.
    const double tw = 2.0 * w, c = w * tw - 1.0;
    const double d = vz * z + (vy * y + vx * x);
    const double kx = y * vz - vy * z, ky = z * vx - vz * x, kz = vy * x - y * vx;
    // Twice the dot is passed in, so the prescribed detour through float can be compared with
    // keeping the dot in double.
    auto rotate = [&](double d2) {
        return Vec3{fl(c * vx + (tw * kx + d2 * x)), fl(c * vy + (tw * ky + d2 * y)),
                    fl(d2 * z + (tw * kz + c * vz))};
    };
    const Vec3 want = rotate(2.0 * wd(fl(d)));
    ASSERT_TRUE(differs(want, rotate(2.0 * d)));
    Vec3 out;
    EXPECT_TRUE(Same(math3d::quat_rotate(q, v, &out), want.z));
    EXPECT_TRUE(SameVec(out, want));
}

TEST(Math3dQuatRotate, AgreesWithTheQuaternionProduct) {
    Quat q;
    math3d::quat_about_z(1.5707964f, &q);
    Vec3 out;
    math3d::quat_rotate(q, Vec3{1.0f, 0.0f, 0.0f}, &out);
    ExpectNear(out, Vec3{0.0f, 1.0f, 0.0f}, 1e-6f);

    Quat r, conj, t, rotated;
    math3d::quat_from_axis_angle(Vec3{0.6f, 0.0f, 0.8f}, 1.3f, &r);
    const Vec3 v{0.3f, -1.2f, 2.0f};
    math3d::quat_conjugate(r, &conj);
    // This is r * v * conjugate(r), with v as a quaternion whose w is 0. The two routes round
    // differently, hence the tolerance.
    math3d::quat_mul(r, Quat{0.0f, v.x, v.y, v.z}, &t);
    math3d::quat_mul(t, conj, &rotated);
    math3d::quat_rotate(r, v, &out);
    ExpectNear(out, Vec3{rotated.x, rotated.y, rotated.z}, 1e-5f);
}

TEST(Math3dQuatFromRotvec, ZeroAndTinyGiveIdentity) {
    // For the second vector the squares underflow to 0, so it also takes the zero path, which
    // avoids dividing the sine by a zero length.
    const Vec3 cases[] = {{0.0f, 0.0f, 0.0f}, {1e-30f, 0.0f, -1e-30f}};
    for (const Vec3& v : cases) {
        Quat q{9.0f, 9.0f, 9.0f, 9.0f};
        math3d::quat_from_rotvec(v, &q);
        EXPECT_TRUE(SameQuat(q, Quat{1.0f, 0.0f, 0.0f, 0.0f}));
    }
}

TEST(Math3dQuatFromRotvec, SumOrder) {
    const Vec3 v{0.1f, 0.2f, 0.5f};
    // z squared is added to the sum of x and y, a different grouping from the one in the vector
    // normalisation. The two are not interchangeable.
    const float len = std::sqrt(sq(v.z) + (sq(v.x) + sq(v.y)));
    ASSERT_NE(bits(fcos(len)), bits(fcos(std::sqrt(sq(v.x) + (sq(v.y) + sq(v.z))))));
    // The length goes into the sine and cosine without being halved, so the vector is half the
    // rotation: one of length 1 stands for a turn of 2 radians.
    const float k = fsin(len) / len;
    Quat q;
    math3d::quat_from_rotvec(v, &q);
    EXPECT_TRUE(SameQuat(q, Quat{fcos(len), v.x * k, v.y * k, k * v.z}));
}

TEST(Math3dQuatToRotvec, ZeroVectorPartGivesZero) {
    // Neither the sign nor the size of w matters when the vector part is zero. The last case has a
    // nonzero x whose square underflows in float.
    const Quat cases[] = {{1.0f, 0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 1e-30f, 0.0f, 0.0f}};
    for (const Quat& q : cases) {
        Vec3 out{9.0f, 9.0f, 9.0f};
        math3d::quat_to_rotvec(q, &out);
        EXPECT_TRUE(SameVec(out, Vec3{0.0f, 0.0f, 0.0f}));
    }
}

TEST(Math3dQuatToRotvec, SumOrderAndShorterArc) {
    const Quat q{0.5f, 0.1f, 0.1f, 0.2f};
    // The float sum is a parameter, so two groupings can be compared. The root, the arctangent and
    // the division by the root stay in double, and the product is rounded at the end.
    auto rotvec_x = [&](float s) {
        const double r = std::sqrt(wd(s));
        return fl(wd(q.x) * (std::atan2(r, wd(q.w)) / r));
    };
    const float s = sq(q.z) + (sq(q.x) + sq(q.y));
    ASSERT_NE(bits(rotvec_x(s)), bits(rotvec_x(sq(q.x) + (sq(q.y) + sq(q.z)))));
    Vec3 out;
    math3d::quat_to_rotvec(q, &out);
    EXPECT_TRUE(Same(out.x, rotvec_x(s)));

    // w < 0: the answer is for -q, the shorter rotation.
    const Quat n{-0.8f, 0.6f, 0.0f, 0.0f};
    const double r = std::sqrt(wd(sq(0.6f)));
    const double k = -std::atan2(r, 0.8) / r;
    math3d::quat_to_rotvec(n, &out);
    // k is negative, so the two zero components come out as -0, and the bitwise check expects
    // that.
    EXPECT_TRUE(SameVec(out, Vec3{fl(wd(0.6f) * k), fl(0.0 * k), fl(0.0 * k)}));
    EXPECT_NEAR(out.x, -0.6435f, 1e-4f);
}

TEST(Math3dQuatToRotvec, InvertsFromRotvec) {
    const Vec3 v{0.3f, -0.2f, 0.4f};
    Quat q;
    math3d::quat_from_rotvec(v, &q);
    Vec3 back;
    math3d::quat_to_rotvec(q, &back);
    ExpectNear(back, v, 1e-6f);
    // q and -q are the same rotation. The negated copy has w below zero, so it takes the
    // shorter-arc branch and must lead back to the same vector.
    math3d::quat_to_rotvec(Quat{-q.w, -q.x, -q.y, -q.z}, &back);
    ExpectNear(back, v, 1e-6f);
}

TEST(Math3dQuatPow, ZeroVectorPartReturnsQ) {
    // The input is returned as it stands, without normalising and whatever the exponent: the
    // second case has a w of 2 and keeps it, along with its -0.
    const Quat cases[] = {{-1.0f, 0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, -0.0f, 0.0f}};
    for (const Quat& q : cases) {
        Quat out;
        math3d::quat_pow(q, 0.3f, &out);
        EXPECT_TRUE(SameQuat(out, q));
    }
}

TEST(Math3dQuatPow, ApproximateRootAndBothSigns) {
    struct Case {
        Quat q;
        float t;
    };
    const Case cases[] = {
        {{0.87758255f, 0.47942555f, 0.0f, 0.0f}, 0.7f},
        {{-0.8f, 0.0f, 0.6f, 0.0f}, 0.3f},
        {{0.5f, 0.1f, 0.1f, 0.2f}, 1.7f},
    };
    for (const Case& c : cases) {
        const Quat& q = c.q;
        // The angle is scaled by the correctly rounded product of the double
        // angle and t (rounding the angle to float first changes these cases).
        auto power = [&](float yl, bool angle_to_float_first = false) {
            // For a negative w the angle is that of -q with its sign flipped. With w = -0.8 and y
            // = 0.6 it is about -0.65; times 0.3 that is about -0.2, so the resulting w is about
            // +0.98.
            const double a = q.w < 0.0f ? -std::atan2(wd(yl), -wd(q.w)) : std::atan2(wd(yl), wd(q.w));
            const float b = angle_to_float_first ? fl(a) * c.t : compat::fmul_f32(a, wd(c.t));
            // The sine is divided by the same approximate root that went into the angle. Using the
            // true root in either place would change the result.
            const float k = fsin(b) / yl;
            return Quat{fcos(b), q.x * k, q.y * k, q.z * k};
        };
        const float s = sq(q.z) + (sq(q.x) + sq(q.y));
        const Quat want = power(math3d::asqrt(s));
        ASSERT_TRUE(differs(want, power(std::sqrt(s))));
        ASSERT_TRUE(differs(want, power(math3d::asqrt(s), true)));
        Quat out;
        math3d::quat_pow(q, c.t, &out);
        EXPECT_TRUE(SameQuat(out, want)) << "w = " << q.w;
    }
}

TEST(Math3dQuatSlerp, EndsReturnTheInputsUnchanged) {
    // The zeros have opposite signs on purpose: the end cases must copy the input bits, and a
    // blend with weights 0 and 1 could lose the sign of a zero.
    const Quat a{0.6f, 0.8f, 0.0f, -0.0f}, b{-0.6f, -0.8f, -0.0f, 0.0f};
    Quat out;
    // As with the rotation of a vector, the return value is the z of the result.
    EXPECT_TRUE(Same(math3d::quat_slerp(a, b, 0.0f, &out), a.z));
    EXPECT_TRUE(SameQuat(out, a));
    // b is the negation of a, yet t = 1 gives b itself, not -b.
    EXPECT_TRUE(Same(math3d::quat_slerp(a, b, 1.0f, &out), b.z));
    EXPECT_TRUE(SameQuat(out, b));
}

TEST(Math3dQuatSlerp, NearlyEqualBlendsLinearlyWithoutNormalising) {
    const Quat a{1.0f, 0.0f, 0.0f, 0.0f};
    const float t = 0.5f, u = 1.0f - t;
    // The dot is 0.96, above the limit of 0.95, so the components are blended with weights 1 - t
    // and t. For the negated b the dot is -0.96 and b is flipped before blending.
    const Quat want{u * 1.0f + t * 0.96f, u * 0.0f + t * 0.28f, 0.0f, 0.0f};
    const Quat bs[] = {{0.96f, 0.28f, 0.0f, 0.0f}, {-0.96f, -0.28f, -0.0f, -0.0f}};  // b and -b blend alike
    for (const Quat& b : bs) {
        Quat out;
        math3d::quat_slerp(a, b, t, &out);
        EXPECT_TRUE(SameQuat(out, want));
        // The blend is about (0.98, 0.14), whose squared length is 0.98. A normalising step would
        // bring it to about 1 and fail here.
        EXPECT_LT(out.w * out.w + out.x * out.x, 0.999f);
    }
}

// The spherical branch spelled out, with the root function as a parameter.
Quat slerp_branch(const Quat& a, const Quat& b, float t, float c, float (*root)(float)) {
    // c is the dot of a and b and must already be non-negative: b is not flipped here, so the
    // caller has to pass the nearer of b and -b.
    const float sn = root(1.0f - c * c);
    const double ang = std::atan2(wd(sn), wd(c));
    // The angle stays in double, its product with the weight is rounded to float, and the sine is
    // then taken in double and not rounded.
    const double w0 = std::sin(wd(compat::fmul_f32(wd(1.0f - t), ang)));
    const double w1 = std::sin(wd(compat::fmul_f32(ang, wd(t))));
    auto mix = [&](float ai, float bi) {
        // Both products are rounded to float separately before the float addition, so neither a
        // double sum nor a fused multiply-add would match.
        return compat::fmul_f32(w1, wd(bi)) + compat::fmul_f32(wd(ai), w0);
    };
    const float inv = 1.0f / sn;
    return Quat{mix(a.w, b.w) * inv, mix(a.x, b.x) * inv, mix(a.y, b.y) * inv, mix(a.z, b.z) * inv};
}

// std::sqrt is overloaded. This wrapper has the same signature as asqrt, so either can be passed
// as the root parameter.
float true_root(float s) {
    return std::sqrt(s);
}

TEST(Math3dQuatSlerp, SphericalBranchUsesTheApproximateRoot) {
    Quat a, b;
    math3d::quat_about_x(0.4f, &a);
    math3d::quat_about_y(1.0f, &b);
    const float t = 0.3f;
    // The dot adds z to the sum of x and y, then w. Here it is cos(0.2) * cos(0.5), about 0.86,
    // low enough for the spherical branch.
    const float p = (a.z * b.z + (a.x * b.x + a.y * b.y)) + a.w * b.w;
    ASSERT_LT(p, 0.95f);
    const Quat want = slerp_branch(a, b, t, p, math3d::asqrt);
    ASSERT_TRUE(differs(want, slerp_branch(a, b, t, p, true_root)));
    Quat out;
    EXPECT_TRUE(Same(math3d::quat_slerp(a, b, t, &out), want.z));
    EXPECT_TRUE(SameQuat(out, want));

    // The shorter arc: -b gives the same rotation path.
    Quat out_neg;
    // The dot is now negative, so b has to be flipped back. Negation is exact, which is why even
    // the bits must agree.
    math3d::quat_slerp(a, Quat{-b.w, -b.x, -b.y, -b.z}, t, &out_neg);
    EXPECT_TRUE(SameQuat(out_neg, want));
}

TEST(Math3dQuatSlerp, ThresholdIsTheDouble095) {
    // The float 0.95 lies below the double 0.95, so a dot of exactly 0.95f
    // takes the spherical branch; the next float above blends linearly.
    const Quat a{1.0f, 0.0f, 0.0f, 0.0f};
    const float t = 0.5f;
    const float at = 0.95f;
    // a is (1, 0, 0, 0), so the dot is exactly the w of b and can be placed right on the limit.
    // The x value makes b close to unit length.
    const Quat b_at{at, 0.3122499f, 0.0f, 0.0f};
    Quat out;
    math3d::quat_slerp(a, b_at, t, &out);
    EXPECT_TRUE(SameQuat(out, slerp_branch(a, b_at, t, at, math3d::asqrt)));
    // What the linear blend would give at the limit. If it matched the spherical result, the test
    // could not tell which branch ran.
    const Quat linear_at{0.5f * 1.0f + t * at, 0.5f * 0.0f + t * b_at.x, 0.0f, 0.0f};
    EXPECT_TRUE(differs(out, linear_at));

    const float above = std::nextafter(at, 1.0f);
    const Quat b_above{above, 0.3122499f, 0.0f, 0.0f};
    math3d::quat_slerp(a, b_above, t, &out);
    EXPECT_TRUE(SameQuat(out, Quat{0.5f * 1.0f + t * above, 0.5f * 0.0f + t * b_above.x, 0.0f, 0.0f}));
}

TEST(Math3dQuatFromTo, OppositeDirectionsGiveAHalfTurn) {
    struct Case {
        Vec3 u, v;
        Quat want;
    };
    // For opposite directions the axis is (u.y, -u.x, 0) times this reciprocal. The root is the
    // approximate one, so for the tilted u the axis is only roughly of unit length.
    const float m = 1.0f / math3d::asqrt(sq(0.6f) + sq(0.0f));
    const Case cases[] = {
        {{0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}},
        {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}},
        {{0.6f, 0.0f, 0.8f}, {-0.6f, -0.0f, -0.8f}, {0.0f, 0.0f * m, -0.6f * m, 0.0f}},
        // Not exact negatives: the half sum is not zero, but the cross product
        // is and the dot is negative.
        {{1.0f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}},
    };
    // The axis lies across u. When both x and y of u are zero, that formula has no direction to
    // offer, and the x axis is expected instead.
    for (const Case& c : cases) {
        Quat q{9.0f, 9.0f, 9.0f, 9.0f};
        math3d::quat_from_to(c.u, c.v, &q);
        EXPECT_TRUE(SameQuat(q, c.want)) << "u = (" << c.u.x << ", " << c.u.y << ", " << c.u.z << ")";
    }
}

TEST(Math3dQuatFromTo, SameDirectionIsIdentity) {
    Quat q;
    math3d::quat_from_to(Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, &q);
    EXPECT_TRUE(SameQuat(q, Quat{1.0f, 0.0f, 0.0f, 0.0f}));
}

TEST(Math3dQuatFromTo, TurnsUOntoVAndSumOrder) {
    Quat q;
    math3d::quat_from_to(Vec3{1.0f, 0.0f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}, &q);
    // w is the dot of u with the normalised half vector, which is the cosine of half the angle:
    // cos(45 degrees) for a quarter turn. No trigonometric call is needed.
    EXPECT_NEAR(q.w, 0.70710678f, 1e-6f);
    EXPECT_NEAR(q.z, 0.70710678f, 1e-6f);
    Vec3 out;
    math3d::quat_rotate(q, Vec3{1.0f, 0.0f, 0.0f}, &out);
    ExpectNear(out, Vec3{0.0f, 1.0f, 0.0f}, 1e-6f);

    const Vec3 u{-0.577350259f, -0.577350259f, -0.577350259f}, v{-0.666666687f, -0.666666687f, 0.333333343f};
    // The normalised sum of u and v lies halfway between them. The dot and cross product of u with
    // it give w and the vector part.
    const Vec3 hv{u.x + v.x, u.y + v.y, u.z + v.z};
    // A true root, with y added to the sum of z and x as in the vector normalisation, unlike the
    // approximate root used for opposite directions.
    const float m = 1.0f / std::sqrt(sq(hv.y) + (sq(hv.z) + sq(hv.x)));
    const Vec3 n{hv.x * m, hv.y * m, hv.z * m};
    const float w = u.z * n.z + (u.y * n.y + u.x * n.x);
    ASSERT_NE(bits(w), bits(u.x * n.x + (u.y * n.y + u.z * n.z)));
    math3d::quat_from_to(u, v, &q);
    EXPECT_TRUE(SameQuat(q, Quat{w, u.y * n.z - u.z * n.y, u.z * n.x - u.x * n.z, u.x * n.y - u.y * n.x}));
}

// ---- Special

TEST(Math3dVec3Slerp, EndsAndNaN) {
    const Vec3 a{1.0f, 0.0f, 0.0f}, b{0.0f, 1.0f, 0.0f};
    // A NaN t must give a, so the test has to be of the kind "not greater than zero"; a plain t <=
    // 0 is false for NaN.
    const float to_a[] = {0.0f, -0.0f, -1.0f, kNaN};
    // Values beyond 1 are held at b, so there is no extrapolation past either end.
    const float to_b[] = {1.0f, 2.0f};
    for (float t : to_a) {
        Vec3 out;
        math3d::vec3_slerp(a, b, t, &out);
        EXPECT_TRUE(SameVec(out, a)) << "t = " << t;
    }
    for (float t : to_b) {
        Vec3 out;
        math3d::vec3_slerp(a, b, t, &out);
        EXPECT_TRUE(SameVec(out, b)) << "t = " << t;
    }
}

Vec3 vslerp_middle(const Vec3& a, const Vec3& b, float t) {
    // Unlike the quaternion version this one takes a true root, rounds the angle and both sines to
    // float, and does not flip b when the dot is negative.
    const float p = a.z * b.z + (a.y * b.y + a.x * b.x);
    const float sn = std::sqrt(1.0f - p * p);
    const float ang = fl(std::atan2(wd(sn), wd(p)));
    const float w0 = fsin((1.0f - t) * ang), w1 = fsin(t * ang);
    const float k = 1.0f / sn;
    // The weighted sum is formed first and then multiplied by the reciprocal of the sine. Scaling
    // the weights beforehand would round differently.
    return Vec3{k * (w1 * b.x + w0 * a.x), k * (w1 * b.y + w0 * a.y), (w1 * b.z + a.z * w0) * k};
}

Vec3 vslerp_linear(const Vec3& a, const Vec3& b, float t) {
    // The result is not normalised, so it is slightly shorter than a unit vector between the ends.
    const float u = 1.0f - t;
    return Vec3{b.x * t + a.x * u, b.y * t + a.y * u, b.z * t + a.z * u};
}

TEST(Math3dVec3Slerp, MiddleBranchMultipliesByTheReciprocal) {
    const Vec3 a{1.0f, 0.0f, 0.0f}, b{0.301511347f, 0.301511347f, 0.904534042f};
    const float t = 0.2f;
    const Vec3 want = vslerp_middle(a, b, t);
    // Dividing by sn instead of multiplying by 1/sn rounds differently here.
    const float p = a.z * b.z + (a.y * b.y + a.x * b.x);
    const float sn = std::sqrt(1.0f - p * p);
    const float ang = fl(std::atan2(wd(sn), wd(p)));
    const float w0 = fsin((1.0f - t) * ang), w1 = fsin(t * ang);
    // The x component alone is checked, which is enough to expose a division in place of the
    // multiplication.
    ASSERT_NE(bits(want.x), bits((w1 * b.x + w0 * a.x) / sn));
    Vec3 out;
    math3d::vec3_slerp(a, b, t, &out);
    EXPECT_TRUE(SameVec(out, want));
}

TEST(Math3dVec3Slerp, ThresholdsAtFloat096) {
    // Dots exactly 0.96f and -0.96f take the spherical branch; just above
    // 0.96f blends linearly.
    const Vec3 a{1.0f, 0.0f, 0.0f};
    const float t = 0.25f;
    // a is the x axis, so the dot is exactly the x of b and the limit can be hit to the bit.
    const Vec3 b_at{0.96f, 0.28f, 0.0f};
    Vec3 out;
    math3d::vec3_slerp(a, b_at, t, &out);
    EXPECT_TRUE(SameVec(out, vslerp_middle(a, b_at, t)));
    EXPECT_TRUE(differs(out, vslerp_linear(a, b_at, t)));

    // At exactly -0.96f the ordinary spherical formula still applies; the special path for nearly
    // opposite vectors begins below that.
    const Vec3 b_neg{-0.96f, 0.28f, 0.0f};
    math3d::vec3_slerp(a, b_neg, t, &out);
    EXPECT_TRUE(SameVec(out, vslerp_middle(a, b_neg, t)));

    const Vec3 b_above{std::nextafter(0.96f, 1.0f), 0.28f, 0.0f};
    math3d::vec3_slerp(a, b_above, t, &out);
    EXPECT_TRUE(SameVec(out, vslerp_linear(a, b_above, t)));
}

TEST(Math3dVec3Slerp, NearlyOppositeTurnsAcrossA) {
    const float pi = 3.1415927f;
    struct Case {
        Vec3 a, b;
        float t;
        Vec3 e;     // the chosen direction across a
        Vec3 near;  // roughly the result
    };
    // The direction across a is (a.y, -a.x, 0) normalised, or the x axis when both are zero. A NaN
    // dot fails both limit comparisons and also ends up in this branch, with a finite result.
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f}, {-0.97f, 0.2431049f, 0.0f}, 0.5f, {0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
        {{0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 0.5f, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {{0.0f, 0.6f, 0.8f},
         {0.0f, -0.6f, -0.8f},
         0.25f,
         {1.0f, 0.0f, 0.0f},
         {0.70710677f, 0.4242640f, 0.5656854f}},
        {{1.0f, 0.0f, 0.0f}, {kNaN, 0.0f, 0.0f}, 0.5f, {0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const float ang = c.t * pi;
        const float s = fsin(ang), co = fcos(ang);
        // b does not enter the result: a is turned through t half turns toward e. As t nears 1 the
        // path therefore ends near -a, not exactly at b.
        const Vec3 want{c.a.x * co + c.e.x * s, c.a.y * co + c.e.y * s, co * c.a.z + c.e.z * s};
        Vec3 out;
        math3d::vec3_slerp(c.a, c.b, c.t, &out);
        EXPECT_TRUE(SameVec(out, want));
        ExpectNear(out, c.near, 1e-6f);
    }
}

TEST(Math3dInterceptDir, TargetAtRest) {
    Vec3 out;
    EXPECT_EQ(math3d::intercept_dir(Vec3{0.0f, 0.0f, 0.0f}, Vec3{10.0f, 0.0f, 0.0f}, 1.0f,
                                    Vec3{0.0f, 0.0f, 0.0f}, &out),
              1);
    // The approximate root affects the length of the intermediate vector here but not its
    // direction, so normalising still gives exactly the direction from a to b.
    EXPECT_TRUE(SameVec(out, Vec3{1.0f, 0.0f, 0.0f}));
}

TEST(Math3dInterceptDir, NoSolutionLeavesOutUntouched) {
    struct Case {
        const char* what;
        Vec3 b;
        float speed;
        Vec3 vel;
    };
    // In the first case the target's speed exceeds the shot's and the gap grows, so the time to
    // meet would be negative. When the speeds are equal the equation loses its square term and
    // needs the target to be closing in.
    const Case cases[] = {
        {"target fleeing faster than the shot", {10.0f, 0.0f, 0.0f}, 1.0f, {2.0f, 0.0f, 0.0f}},
        {"target fleeing as fast as the shot", {10.0f, 0.0f, 0.0f}, 1.0f, {1.0f, 0.0f, 0.0f}},
        {"target crossing faster than the shot", {10.0f, 0.0f, 0.0f}, 1.0f, {0.0f, 2.0f, 0.0f}},
        {"target crossing as fast as the shot", {10.0f, 0.0f, 0.0f}, 1.0f, {0.0f, 1.0f, 0.0f}},
        {"target on the shooter", {0.0f, 0.0f, 0.0f}, 1.0f, {0.0f, 1.0f, 0.0f}},
        {"NaN speed", {10.0f, 0.0f, 0.0f}, kNaN, {0.0f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        Vec3 out{9.0f, 9.0f, 9.0f};
        // A return of 0 means that out still holds what the caller put there, so the return value
        // has to be checked before out is used.
        EXPECT_EQ(math3d::intercept_dir(Vec3{0.0f, 0.0f, 0.0f}, c.b, c.speed, c.vel, &out), 0) << c.what;
        EXPECT_TRUE(SameVec(out, Vec3{9.0f, 9.0f, 9.0f})) << c.what;
    }
}

TEST(Math3dInterceptDir, EqualSpeedsApproaching) {
    // g is 0 and h is positive: k = (h + h) / D.
    const Vec3 a{0.0f, 0.0f, 0.0f}, b{10.0f, 3.0f, 0.0f}, vel{-1.0f, 0.0f, 0.0f};
    // d points from the target to the shooter, so a positive dot with the target's velocity means
    // that it is approaching.
    const Vec3 d{a.x - b.x, a.y - b.y, a.z - b.z};
    const float dd = sq(d.z) + (sq(d.y) + sq(d.x));
    const float h = d.z * vel.z + (d.y * vel.y + d.x * vel.x);
    // k is the inverse of the time to meet. Here d is (-10, -3, 0), h is 10 and dd is 109, so k is
    // 20 / 109, a flight time of about 5.45.
    const float k = (h + h) / dd;
    // This is the velocity the shot needs: the target's own velocity plus the gap divided by the
    // time. Its length is about the shot speed before it is normalised.
    Vec3 o{vel.x - d.x * k, vel.y - d.y * k, vel.z - d.z * k};
    const float m = 1.0f / std::sqrt(sq(o.y) + (sq(o.z) + sq(o.x)));
    Vec3 out;
    EXPECT_EQ(math3d::intercept_dir(a, b, 1.0f, vel, &out), 1);
    EXPECT_TRUE(SameVec(out, Vec3{o.x * m, o.y * m, o.z * m}));
}

TEST(Math3dInterceptDir, BothRootsUseTheApproximateRoot) {
    struct Case {
        const char* what;
        Vec3 b;
        float speed;
        Vec3 vel;
    };
    // In the first case h is 0, g is -3 and r is asqrt(300) = 17.375, so k is 3 / 17.375. In the
    // second h is 20, g is 3.25 and r is asqrt(75) = 8.6875; h exceeds r, so k is 3.25 / 11.3125.
    const Case cases[] = {
        {"crossing target, r + h", {10.0f, 0.0f, 0.0f}, 2.0f, {0.0f, 1.0f, 0.0f}},
        {"fast target approaching, h - r", {10.0f, 0.0f, 0.0f}, 1.0f, {-2.0f, 0.5f, 0.0f}},
    };
    const Vec3 a{0.0f, 0.0f, 0.0f};
    for (const Case& c : cases) {
        const Vec3 d{a.x - c.b.x, a.y - c.b.y, a.z - c.b.z};
        const Vec3& vel = c.vel;
        // The root is a parameter, so the same solution can be run with the true root to show that
        // the choice reaches the final direction.
        auto solve = [&](float (*root)(float)) {
            const float dd = sq(d.z) + (sq(d.y) + sq(d.x));
            float h = d.z * vel.z + (d.y * vel.y + d.x * vel.x);
            const float g = (sq(vel.z) + (sq(vel.y) + sq(vel.x))) - c.speed * c.speed;
            const float r = root(h * h - dd * g);
            if (g < 0.0f) h = -h;
            const float gg = std::fabs(g);
            // When h exceeds r both solutions are positive, and dividing by the smaller h - r
            // picks the larger k, which is the earlier meeting.
            const float k = h > r ? gg / (h - r) : gg / (r + h);
            const Vec3 o{vel.x - d.x * k, vel.y - d.y * k, vel.z - d.z * k};
            const float m = 1.0f / std::sqrt(sq(o.y) + (sq(o.z) + sq(o.x)));
            return Vec3{o.x * m, o.y * m, o.z * m};
        };
        const Vec3 want = solve(math3d::asqrt);
        ASSERT_TRUE(differs(want, solve(true_root))) << c.what;
        Vec3 out;
        EXPECT_EQ(math3d::intercept_dir(a, c.b, c.speed, vel, &out), 1) << c.what;
        EXPECT_TRUE(SameVec(out, want)) << c.what;
    }
}

TEST(Math3dEdgeRatios2d, DegenerateTriangleGivesZeros) {
    // The three points lie on one line, so the determinant is 0. The outputs must be set to 0, not
    // to the infinity or NaN of a division by it.
    float o1 = 9.0f, o2 = 9.0f;
    math3d::edge_ratios_2d(Vec2{0.0f, 0.0f}, Vec2{1.0f, 1.0f}, Vec2{2.0f, 2.0f}, 1.0f, 2.0f, 3.0f, &o1, &o2);
    EXPECT_TRUE(Same(o1, 0.0f));
    EXPECT_TRUE(Same(o2, 0.0f));
}

TEST(Math3dEdgeRatios2d, GradientOfALinearFunction) {
    // Values of f(x, y) = 2 + 3x + 5y at the three points give (3, 5).
    float o1, o2;
    // The values go with the points in order: f(0, 1) = 7, f(0, 0) = 2 and f(1, 0) = 5. The
    // determinant is -1, and the two outputs are the slopes along x and y.
    math3d::edge_ratios_2d(Vec2{0.0f, 1.0f}, Vec2{0.0f, 0.0f}, Vec2{1.0f, 0.0f}, 7.0f, 2.0f, 5.0f, &o1, &o2);
    EXPECT_TRUE(Same(o1, 3.0f));
    EXPECT_TRUE(Same(o2, 5.0f));
}

TEST(Math3dEdgeRatios2d, FloatRoundingsWhereTheOldCodeMadeThem) {
    const Vec2 p0{0.242857158f, 0.3f}, p1{0.1f, 0.242857158f}, p2{8.09523869f, 144.071426f};
    const float g = 2.91428566f, h = 0.2f, l = 2.9f;
    // Each flag keeps one step in double that the old code made in float:
    // 1 dy1 in the numerator, 2 the reciprocal of t, 4 g - h, 8 dx0 and dy0.
    auto ratios = [&](int wide_step) {
        const double dx1 = wd(p2.x) - wd(p1.x), dy1 = wd(p2.y) - wd(p1.y);
        const double dx0 = (wide_step & 8) ? wd(p0.x) - wd(p1.x) : wd(p0.x - p1.x);
        const double dy0 = (wide_step & 8) ? wd(p0.y) - wd(p1.y) : wd(p0.y - p1.y);
        const double u = wd(l) - wd(h);
        const double w = (wide_step & 4) ? wd(g) - wd(h) : wd(g - h);
        const double t = dy1 * dx0 - dx1 * dy0;
        // The determinant is computed in double, narrowed, and its reciprocal taken in float. The
        // quotient is then widened again for the final products.
        const double i = (wide_step & 2) ? 1.0 / t : wd(1.0f / fl(t));
        // The edge is narrowed for the numerator but stays in double in the determinant above, so
        // one variable cannot serve both places.
        const double dy1n = (wide_step & 1) ? dy1 : wd(fl(dy1));
        return Vec2{-fl((dy0 * u - dy1n * w) * i), -fl((dx1 * w - u * dx0) * i)};
    };
    const Vec2 want = ratios(0);
    // The steps are tried one at a time. If a single change left both outputs the same, these
    // inputs could not detect the loss of that rounding.
    for (int wide_step : {1, 2, 4, 8}) {
        const Vec2 alt = ratios(wide_step);
        ASSERT_TRUE(bits(alt.x) != bits(want.x) || bits(alt.y) != bits(want.y)) << "step " << wide_step;
    }
    float o1, o2;
    math3d::edge_ratios_2d(p0, p1, p2, g, h, l, &o1, &o2);
    EXPECT_TRUE(Same(o1, want.x));
    EXPECT_TRUE(Same(o2, want.y));
}

}  // namespace
