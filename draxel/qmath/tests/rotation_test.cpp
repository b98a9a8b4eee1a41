/*
 * Checks the Euler, quaternion, inverse, box and aiming functions against known angles, identities
 * and formulas written out by hand. Results that pass through several roundings are compared
 * within a tolerance, while EXPECT_EQ marks places where the order of operations and the points of
 * rounding are part of the contract. The box corner test also sets the global exact-float switch,
 * which the fixture puts back around each test.
 */
#include "draxel/qmath/rotation.h"

#include <cmath>

#include <gtest/gtest.h>

#include "draxel/switches/switches.h"

namespace {

using qmath::Matrix43;

class Rotation : public ::testing::Test {
protected:
    void SetUp() override { korv3::switches() = korv3::Switches{}; }
    void TearDown() override { korv3::switches() = korv3::Switches{}; }
};

// Zero position and unit scale leave a pure rotation, built directly without touching the matrix
// stack.
Matrix43 euler(float x, float y, float z) {
    const float a[3] = {x, y, z}, p[3] = {0, 0, 0}, s[3] = {1, 1, 1};
    Matrix43 m;
    qmath::euler_matrix(a, p, s, &m);
    return m;
}

TEST_F(Rotation, EulerAnglesComeBackFromTheirMatrix) {
    struct Case {
        float x, y, z;
    };
    // The x angles stay within a quarter turn either way. Beyond that, another triple describes
    // the same rotation and the angles could not be expected back as given.
    const Case cases[] = {{1.5707964f, 0.4f, 0.0f}, {1.2f, 2.5f, -2.8f}, {-0.3f, -1.0f, 0.6f}};
    for (const Case& c : cases) {
        float out[3];
        qmath::euler_from_matrix(euler(c.x, c.y, c.z), out);
        EXPECT_NEAR(out[0], c.x, 2e-6f);
        EXPECT_NEAR(out[1], c.y, 2e-6f);
        EXPECT_NEAR(out[2], c.z, 2e-6f);
    }
    // The right-angle branch gives the stored float of pi/2 exactly.
    float out[3];
    // At x = pi/2 the matrix depends only on y - z: element [0][0] is sin y sin z + cos y cos z =
    // cos(y - z). The split is therefore a convention, z = 0 with y taking the whole turn, and the
    // input uses z = 0 so that 0.4 can come back.
    qmath::euler_from_matrix(euler(1.5707964f, 0.4f, 0.0f), out);
    EXPECT_EQ(out[0], 1.5707964f);
    EXPECT_EQ(out[2], 0.0f);
}

TEST_F(Rotation, QuaternionsTakeTheirAnglesYFirst) {
    float q[4], a[3];
    qmath::quaternion_from_euler(0.4f, 0.3f, -0.5f, q);
    qmath::euler_from_quaternion(q, a);
    EXPECT_NEAR(a[0], 0.3f, 2e-6f);
    EXPECT_NEAR(a[1], 0.4f, 2e-6f);
    EXPECT_NEAR(a[2], -0.5f, 2e-6f);
    // Its matrix is the Euler matrix of (x, y, z).
    Matrix43 fromq{};
    qmath::matrix_from_quaternion(q, &fromq);
    const Matrix43 e = euler(0.3f, 0.4f, -0.5f);
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(fromq.m[i][k], e.m[i][k], 2e-6f);
    }
    float yp[4], full[4];
    // With z = 0 its half-angle cosine is 1 and its sine 0, so the short form must equal the full
    // one exactly.
    qmath::quaternion_from_yaw_pitch(0.4f, 0.3f, yp);
    qmath::quaternion_from_euler(0.4f, 0.3f, 0.0f, full);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(yp[i], full[i]);
}

TEST_F(Rotation, QuaternionHalfAngleProductsAreSinglePrecision) {
    // w = cc ca cb + sc sb sa with the half-angle values rounded to float first.
    const float y = 0.9f, x = -0.35f, z = 1.7f;
    const float ca = static_cast<float>(std::cos(double(y) * 0.5)),
                sa = static_cast<float>(std::sin(double(y) * 0.5));
    const float cb = static_cast<float>(std::cos(double(x) * 0.5)),
                sb = static_cast<float>(std::sin(double(x) * 0.5));
    const float cc = static_cast<float>(std::cos(double(z) * 0.5)),
                sc = static_cast<float>(std::sin(double(z) * 0.5));
    float q[4];
    qmath::quaternion_from_euler(y, x, z, q);
    // The products run left to right in float, so (cc * ca) * cb must not be regrouped. ca and sa
    // belong to y, cb and sb to x, cc and sc to z.
    EXPECT_EQ(q[0], cc * ca * cb + sc * sb * sa);
    EXPECT_EQ(q[1], sc * cb * sa + cc * sb * ca);
    EXPECT_EQ(q[2], cc * cb * sa - sc * sb * ca);
    EXPECT_EQ(q[3], sc * ca * cb - cc * sb * sa);
}

TEST_F(Rotation, QuaternionExpAndProduct) {
    const float zero[3] = {0, 0, 0};
    float q[4];
    // Zero length would make sin(length) / length a 0/0; the result must be the identity
    // quaternion instead.
    qmath::quaternion_exp(zero, q);
    EXPECT_EQ(q[0], 1.0f);
    EXPECT_EQ(q[1], 0.0f);
    const float v[3] = {0, 0.5f, 0};
    qmath::quaternion_exp(v, q);
    EXPECT_EQ(q[0], static_cast<float>(std::cos(0.5)));
    // The ratio sin(0.5) / 0.5 is rounded to float before it multiplies the component. The length
    // is not halved, so this quaternion turns by 1 radian.
    EXPECT_EQ(q[2], static_cast<float>(std::sin(0.5) / 0.5) * 0.5f);
    // i x j = k.
    const float i[4] = {0, 1, 0, 0}, j[4] = {0, 0, 1, 0};
    float k[4];
    qmath::quaternion_multiply(i, j, k);
    EXPECT_EQ(k[0], 0.0f);
    EXPECT_EQ(k[3], 1.0f);
    qmath::quaternion_multiply(j, i, k);
    EXPECT_EQ(k[3], -1.0f);
}

TEST_F(Rotation, InversesUndoTheMatrixOrRefuse) {
    Matrix43 m = euler(0.3f, 1.1f, -0.7f);
    // Doubling row 0 makes the determinant 2, so a plain transpose would not pass as the inverse.
    for (int i = 0; i < 3; ++i) m.m[0][i] *= 2.0f;
    m.m[3][0] = 4;
    m.m[3][1] = -5;
    m.m[3][2] = 6;
    for (auto inverse : {qmath::matrix_inverse_exact, qmath::matrix_inverse_float}) {
        Matrix43 inv;
        ASSERT_TRUE(inverse(m, &inv, 1));
        Matrix43 id;
        qmath::matrix_product(m, inv, &id);
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(id.m[i][k], i == k ? 1.0f : 0.0f, 1e-5f);
        }
        Matrix43 flat = m;
        // Two equal rows make the determinant zero. The 42 shows that a refusal writes nothing.
        for (int k = 0; k < 3; ++k) flat.m[2][k] = flat.m[1][k];
        Matrix43 untouched{};
        untouched.m[1][1] = 42;
        EXPECT_FALSE(inverse(flat, &untouched, 1));
        EXPECT_EQ(untouched.m[1][1], 42.0f);
        // Not-a-number compares unequal to zero, so a test for a zero determinant alone would let
        // this matrix through.
        flat.m[0][0] = std::nanf("");
        EXPECT_FALSE(inverse(flat, &untouched, 0));
    }
}

TEST_F(Rotation, BoxesThroughAHalfTurnAboutY) {
    // The half turn negates x and z, so the extents swap ends: x from 1..4 becomes -4..-1 and z
    // from 3..6 becomes -6..-3, while y stays.
    const Matrix43 m = euler(0, 3.1415927f, 0);
    const float box[6] = {1, 2, 3, 4, 5, 6};
    float out[6];
    qmath::box_transform(m, box, out);
    EXPECT_NEAR(out[0], -4, 1e-5f);
    EXPECT_NEAR(out[3], -1, 1e-5f);
    EXPECT_NEAR(out[2], -6, 1e-5f);
    EXPECT_NEAR(out[5], -3, 1e-5f);
    EXPECT_NEAR(out[1], 2, 1e-5f);
    // 77 and 88 sit in the y places and must survive. The x and z extents must equal those of the
    // full transform exactly.
    float ground[6] = {0, 77, 0, 0, 88, 0};
    qmath::box_transform_ground(m, box, ground);
    EXPECT_EQ(ground[1], 77.0f);
    EXPECT_EQ(ground[4], 88.0f);
    EXPECT_EQ(ground[0], out[0]);
    EXPECT_EQ(ground[5], out[5]);
}

// Values for which rounding steps show in the last bits.
const Matrix43 kM{
    {{0.1f, 0.7f, 1.3f}, {-2.9f, 0.33f, 7.1f}, {1e-3f, 3.7f, -0.77f}, {1234.567f, -89.1f, 0.05f}}};
const float kBox[6] = {-3.3f, 0.07f, -11.9f, 7.7f, 5.13f, 2.6f};

// Marks each point where the expected values round to float; adding or dropping one can change the
// last bit.
float f(double v) {
    return static_cast<float>(v);
}

TEST_F(Rotation, BoxCornersRoundByTheTable) {
    // A few corners and components written out: (corner, component, the value
    // with exact-float on). Corner 6 x rounds both products and the inner sum;
    // corner 2 z rounds nothing but the first sum; corner 5 z rounds the y product
    // and the inner sum.
    const float* mn = kBox;
    const float* mx = kBox + 3;
    // Returning double makes each product below a double one, so rounding happens only where f is
    // called.
    auto m = [](int i, int k) { return double(kM.m[i][k]); };
    struct Case {
        int corner, k;
        float on;
        float off;
    };
    // Corner 6 is (max, max, min); corner 2 (max, min, min); corner 5 (max, max, max).
    const float c6x_on = f(double(f(double(f(mx[1] * m(1, 0))) + double(f(mx[0] * m(0, 0))))) +
                           double(f(m(3, 0) + double(mn[2]) * m(2, 0))));
    const float c2z_on =
        f(double(f(double(mn[1]) * m(1, 2) + double(mx[0]) * m(0, 2))) + (m(3, 2) + double(mn[2]) * m(2, 2)));
    const float c5z_on = f(double(f(double(f(double(mx[1]) * m(1, 2))) + double(mx[0]) * m(0, 2))) +
                           double(f(m(3, 2) + double(mx[2]) * m(2, 2))));
    // With the switch off all three cases share one form: the y term plus the x term, then the
    // translation plus the z term, then both sums together, in float.
    auto off = [&](const float* p, int k) {
        const float first = p[1] * kM.m[1][k] + p[0] * kM.m[0][k];
        const float inner = kM.m[3][k] + p[2] * kM.m[2][k];
        return first + inner;
    };
    const float p6[3] = {mx[0], mx[1], mn[2]}, p2[3] = {mx[0], mn[1], mn[2]}, p5[3] = {mx[0], mx[1], mx[2]};
    const Case cases[] = {{6, 0, c6x_on, off(p6, 0)}, {2, 2, c2z_on, off(p2, 2)}, {5, 2, c5z_on, off(p5, 2)}};
    float on_out[24], off_out[24];
    korv3::switches().exact_float = 1;
    qmath::box_corners_transform(kM, kBox, on_out);
    korv3::switches().exact_float = 0;
    qmath::box_corners_transform(kM, kBox, off_out);
    for (const Case& c : cases) {
        // Corners are packed in threes, so corner 6 x is at 18, corner 2 z at 8 and corner 5 z at
        // 17.
        EXPECT_EQ(on_out[3 * c.corner + c.k], c.on) << c.corner << "," << c.k;
        EXPECT_EQ(off_out[3 * c.corner + c.k], c.off) << c.corner << "," << c.k;
    }
    // The corner order: 0 is (min, min, max), 7 (min, max, min).
    const Matrix43 id{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
    float corners[24];
    qmath::box_corners_transform(id, kBox, corners);
    EXPECT_EQ(corners[0], mn[0]);
    EXPECT_EQ(corners[2], mx[2]);
    EXPECT_EQ(corners[21], mn[0]);
    EXPECT_EQ(corners[22], mx[1]);
    EXPECT_EQ(corners[23], mn[2]);
    float pairs[16];
    qmath::box_corners_ground(id, kBox, pairs);
    EXPECT_EQ(pairs[2], mx[0]);  // corner 1 x
    EXPECT_EQ(pairs[3], mx[2]);  // corner 1 z
}

TEST_F(Rotation, AnglesTowardAPoint) {
    struct Case {
        float q[3];
        float pitch, yaw;
    };
    // A yaw of -pi/2 turns the forward direction from -Z to +X, which is why (10, 0, 0) needs it.
    // Straight up leaves no horizontal direction, and the yaw must then be 0.
    const Case cases[] = {
        {{0, 0, -10}, 0.0f, 0.0f},
        {{10, 0, 0}, 0.0f, -1.5707964f},
        {{0, 10, 0}, 1.5707964f, 0.0f},
    };
    const float p[3] = {0, 0, 0};
    for (const Case& c : cases) {
        // The nines show that all three angles are written, the zero roll included.
        float a[3] = {9, 9, 9};
        qmath::angles_to_point(p, c.q, a);
        EXPECT_FLOAT_EQ(a[0], c.pitch);
        EXPECT_FLOAT_EQ(a[1], c.yaw);
        EXPECT_EQ(a[2], 0.0f);
        EXPECT_EQ(qmath::pitch_to_point(p, c.q), a[0]);
    }
}

TEST_F(Rotation, NormalisingDividesByTheLength) {
    float v[3] = {3, 4, 0};
    EXPECT_EQ(qmath::vec3_normalize(v), 5.0f);
    EXPECT_EQ(v[0], 3.0f / 5.0f);
    EXPECT_EQ(v[1], 4.0f / 5.0f);
    float w[3] = {0.1f, 0.7f, -1.3f};
    // The squares are summed as (x + y) + z in float under a true square root; fast_sqrt would
    // give another length.
    const float length = std::sqrt((0.1f * 0.1f + 0.7f * 0.7f) + 1.3f * 1.3f);
    EXPECT_EQ(qmath::vec3_normalize(w), length);
    EXPECT_EQ(w[2], -1.3f / length);  // a division, not a product with the reciprocal
    float zero[3] = {0, 0, 0};
    EXPECT_EQ(qmath::vec3_normalize(zero), 0.0f);
    EXPECT_EQ(zero[0], 0.0f);
}

TEST_F(Rotation, ScaledSumsAndTheFastRoot) {
    const float base[6] = {1, 2, 3, 4, 5, 6};
    const float dir[6] = {1, 1, 1, -1, -1, -1};
    float out[6] = {};
    // The count of 2 means triples, so six floats are written: the last is 6 - 0.5 = 5.5.
    qmath::points_add_scaled(out, base, dir, 2, 0.5f);
    EXPECT_EQ(out[0], 1.5f);
    EXPECT_EQ(out[5], 5.5f);
    EXPECT_EQ(qmath::fast_sqrt(4.0f), 2.0f);
    // The true root is about 1.414; the approximation gives 1.5, some 6 percent high, though 4
    // comes out exact. Swapping in std::sqrt would change results.
    EXPECT_EQ(qmath::fast_sqrt(2.0f), 1.5f);
}

}  // namespace
