/*
 * Checks the 4x3 matrix stack and the arithmetic built on it. Most tests push matrices they own,
 * work on the top one and read the result from their own storage, so a matrix must stay alive
 * until it is popped. The first tests cover misuse: refused pushes and pops, empty slots and
 * unbalanced frames must be counted, logged once and leave the stack usable. The rest cover
 * identity marks, the camera and reference formulas that must match exactly with the exact-float
 * switch on and off.
 */
#include "draxel/qmath/matrix_stack.h"

#include <cmath>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "draxel/switches/switches.h"

namespace {

using qmath::Matrix43;
using qmath::StackReport;

// The stack and the switches are global, so both are put back before and after a test; otherwise a
// pointer to a dead local or a leftover exact_float would reach the next one. Report counts are
// compared with a value read beforehand, not with zero.
class MatrixStack : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::switches() = korv3::Switches{};
        qmath::matrix_stack_reset();
    }
    void TearDown() override {
        qmath::matrix_stack_reset();
        korv3::switches() = korv3::Switches{};
    }
    // Runs fn and returns what it wrote to standard error.
    template <typename Fn>
    static std::string stderr_of(Fn fn) {
        testing::internal::CaptureStderr();
        fn();
        return testing::internal::GetCapturedStderr();
    }
    static std::uint32_t count(StackReport kind) { return qmath::matrix_stack_report_count(kind); }
};

// A report line: the message, the number, up to six callers, then the pushers.
// (POSIX extended regular expressions, matched whole.)
testing::Matcher<std::string> report_line(const std::string& message, int number, int pushers) {
    // The message goes in unescaped, so a special character in it would act as part of the
    // pattern. The pusher list must have exactly the given length: with 0 the group becomes {0}
    // and the line ends right after "pushed by:".
    return testing::MatchesRegex(
        "kv3: matrix stack: " + message + " \\(top " + std::to_string(number) +
        "\\) \\(logged once; docs/fixes\\.md, W59\\), from:( kv3\\.exe\\+0x[0-9a-f]+){1,6}; pushed by:"
        "( kv3\\.exe\\+0x[0-9a-f]+){" +
        std::to_string(pushers) + "}\n");
}

// Pushes fill slots 1 to 31, so the 32nd has nowhere to go. Refused pushes are tallied in refused,
// and pops pay off that tally before they lower top, so code that pairs push with pop stays
// balanced even when the push failed.
TEST_F(MatrixStack, The32ndPushIsRefusedAndReportedOnce) {
    Matrix43 storage[33];
    for (int i = 0; i < 31; ++i) qmath::matrix_push(&storage[i]);
    ASSERT_EQ(qmath::matrix_stack().top, 31);
    const std::uint32_t before = count(StackReport::push_refused);
    const std::string first = stderr_of([&] { qmath::matrix_push(&storage[31]); });
    const std::string second = stderr_of([&] { qmath::matrix_push(&storage[32]); });
    EXPECT_EQ(count(StackReport::push_refused), before + 2);
    // The text appears once per process while the count keeps rising. After an earlier report
    // first would be empty, so the text is checked only if the count began at 0.
    if (before == 0) {
        EXPECT_THAT(first, report_line("a push past the last slot, refused", 31, 31));
    }
    EXPECT_EQ(second, "");
    EXPECT_EQ(qmath::matrix_stack().top, 31);
    EXPECT_EQ(qmath::matrix_stack().refused, 2);
    EXPECT_EQ(qmath::matrix_stack().slots[31], &storage[30]);
    qmath::matrix_pop();
    qmath::matrix_pop();
    EXPECT_EQ(qmath::matrix_stack().top, 31);  // the pops only cancel the refusals
    EXPECT_EQ(qmath::matrix_stack().refused, 0);
    qmath::matrix_pop();
    EXPECT_EQ(qmath::matrix_stack().top, 30);
}

// The 42 in spare would show a copy made despite the refusal, and the identity mark at 31 would
// show a disturbed top slot.
TEST_F(MatrixStack, ARefusedPushCopyTouchesNothing) {
    Matrix43 storage[31];
    for (Matrix43& m : storage) qmath::matrix_push(&m);
    qmath::matrix_identity();
    Matrix43 spare{};
    spare.m[0][0] = 42;
    stderr_of([&] { qmath::matrix_push_copy(&spare); });
    EXPECT_EQ(spare.m[0][0], 42.0f);
    EXPECT_EQ(qmath::matrix_stack().refused, 1);
    EXPECT_EQ(qmath::matrix_stack().identity[31], 1);
    // 31 pushes were accepted and one refused: the first pop takes refused from 1 to 0, the other
    // 31 take top from 31 to 0.
    for (int i = 0; i < 32; ++i) qmath::matrix_pop();
    EXPECT_EQ(qmath::matrix_stack().top, 0);
    EXPECT_EQ(qmath::matrix_stack().refused, 0);
}

TEST_F(MatrixStack, APopWithNothingPushedIsRefused) {
    const std::uint32_t before = count(StackReport::pop_refused);
    const std::string first = stderr_of([] { qmath::matrix_pop(); });
    const std::string second = stderr_of([] { qmath::matrix_pop(); });
    EXPECT_EQ(count(StackReport::pop_refused), before + 2);
    if (before == 0) {
        EXPECT_THAT(first, report_line("a pop with nothing pushed, refused", 0, 0));
    }
    EXPECT_EQ(second, "");
    EXPECT_EQ(qmath::matrix_stack().top, 0);
}

TEST_F(MatrixStack, AnEmptySlotUsesTheFallbackMatrix) {
    const std::uint32_t before = count(StackReport::empty_slot);
    // Nothing is pushed, so there is no caller's matrix to write to. The identity must land in the
    // fallback for slot 0, which is read back below.
    const std::string out = stderr_of([] { qmath::matrix_identity(); });
    EXPECT_EQ(count(StackReport::empty_slot), before + 1);
    if (before == 0) {
        EXPECT_THAT(out, report_line("a matrix asked of an empty slot", 0, 0));
    }
    const Matrix43* fallback = qmath::matrix_fallback(0);
    EXPECT_EQ(fallback->m[0][0], 1.0f);
    EXPECT_EQ(fallback->m[2][2], 1.0f);
    EXPECT_EQ(fallback->m[3][1], 0.0f);
}

TEST_F(MatrixStack, AnUnbalancedFrameIsReportedAndReset) {
    Matrix43 a, b;
    qmath::matrix_push(&a);
    qmath::matrix_push(&b);
    const std::uint32_t before = count(StackReport::unbalanced_frame);
    // The report must carry top as it stood before the reset, 2, and list both pushers. The second
    // check finds top at 0 and must stay silent.
    const std::string out = stderr_of([] { qmath::matrix_stack_frame_check(); });
    EXPECT_EQ(count(StackReport::unbalanced_frame), before + 1);
    if (before == 0) {
        EXPECT_THAT(out, report_line("left unbalanced by the last frame", 2, 2));
    }
    EXPECT_EQ(qmath::matrix_stack().top, 0);
    EXPECT_EQ(stderr_of([] { qmath::matrix_stack_frame_check(); }), "");
    EXPECT_EQ(count(StackReport::unbalanced_frame), before + 1);
}

// With mode 2 the row (10, 11, 12) must not reach the slot, whose translation stays zero. The mark
// of slot 1 must also be cleared, since the slot no longer holds an identity.
TEST_F(MatrixStack, ModeTwoDropsTheTranslationOnAnIdentitySlot) {
    Matrix43 slot;
    const Matrix43 a{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}};
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    qmath::matrix_multiply(&a, 2);
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(slot.m[i][k], a.m[i][k]);
    }
    EXPECT_EQ(slot.m[3][0], 0.0f);
    EXPECT_EQ(slot.m[3][1], 0.0f);
    EXPECT_EQ(slot.m[3][2], 0.0f);
    EXPECT_EQ(qmath::matrix_stack().identity[1], 0);
    qmath::matrix_pop();
}

// The step is taken along the slot's own axes: after the quarter turn row 0 is (cos, 0, -sin), so
// 1 along x adds about (0, 0, -1). The x result is only near zero because the float 1.5707964 is
// not exactly pi/2.
TEST_F(MatrixStack, TranslationFollowsTheRotatedAxes) {
    Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    qmath::matrix_rotate_y(1.5707964f);
    qmath::matrix_translate(1, 0, 0);
    EXPECT_NEAR(slot.m[3][0], 0.0f, 1e-7f);
    EXPECT_EQ(slot.m[3][1], 0.0f);
    EXPECT_EQ(slot.m[3][2], -1.0f);
    qmath::matrix_pop();
}

TEST_F(MatrixStack, AxisRotationsOnAnIdentitySlotMatchTheirRows) {
    struct Case {
        void (*rotate)(float);
        float rows[3][3];  // with c = cos 0.5, s = sin 0.5 filled in below
    };
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const Case cases[] = {
        {qmath::matrix_rotate_x, {{1, 0, 0}, {0, c, s}, {0, -s, c}}},
        {qmath::matrix_rotate_y, {{c, 0, -s}, {0, 1, 0}, {s, 0, c}}},
        {qmath::matrix_rotate_z, {{c, s, 0}, {-s, c, 0}, {0, 0, 1}}},
    };
    for (const Case& cs : cases) {
        Matrix43 slot;
        qmath::matrix_push(&slot);
        qmath::matrix_identity();
        cs.rotate(0.5f);
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) EXPECT_EQ(slot.m[i][k], cs.rows[i][k]) << i << k;
        }
        // The same rotation on a marked-free slot mixes the rows to the same answer.
        qmath::matrix_identity();
        // Clearing the mark by hand keeps the identity's values but forces the general path. Exact
        // agreement is possible because each sine or cosine is only multiplied by 0 or 1, which
        // rounds nothing.
        qmath::matrix_stack().identity[1] = 0;
        cs.rotate(0.5f);
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) EXPECT_EQ(slot.m[i][k], cs.rows[i][k]) << i << k;
        }
        qmath::matrix_pop();
    }
}

// The camera's placement times its inverse must give the identity, and the camera's own position
// (5, 6, 7) must land on the origin. The tolerance covers rounding in the inverse and the product.
TEST_F(MatrixStack, TheCameraMatricesAreInverses) {
    Matrix43 cam;
    Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    const float angles[3] = {0.3f, -1.1f, 0.25f};
    const float position[3] = {5, 6, 7};
    const float scale[3] = {1, 1, 1};
    qmath::matrix_from_euler(angles, position, scale);
    cam = slot;
    qmath::matrix_pop();
    qmath::set_camera_matrix(cam);
    const qmath::CameraView& view = qmath::camera_matrix();
    Matrix43 product;
    qmath::matrix_product(view.view_to_world, view.world_to_view, &product);
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(product.m[i][k], (i == k) ? 1.0f : 0.0f, 2e-6f) << i << k;
    }
    float p[3] = {5, 6, 7};
    qmath::matrix_push(&slot);
    qmath::matrix_load_camera();
    qmath::matrix_transform_points(p, 1);
    qmath::matrix_pop();
    for (float v : p) EXPECT_NEAR(v, 0.0f, 2e-6f);
}

// With the inherited mark, points must come back unchanged. The translation must then change the
// child alone.
TEST_F(MatrixStack, PushCopyInheritsTheParentAndItsMark) {
    Matrix43 parent, child;
    qmath::matrix_push(&parent);
    qmath::matrix_identity();
    qmath::matrix_push_copy(&child);
    EXPECT_EQ(qmath::matrix_stack().identity[2], 1);
    const float src[6] = {1.5f, -2, 3, 4, 5, 6};
    float dst[6] = {};
    qmath::transform_points_to(src, dst, 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], src[i]);
    float in_place[3] = {1, 2, 3};
    qmath::matrix_transform_points(in_place, 1);
    EXPECT_EQ(in_place[2], 3.0f);
    qmath::matrix_translate(1, 0, 0);
    EXPECT_EQ(parent.m[3][0], 0.0f);  // the copy is the child's own
    EXPECT_EQ(child.m[3][0], 1.0f);
    qmath::matrix_pop();
    qmath::matrix_pop();
}

// The values below make double and float sums part ways.
const Matrix43 kA{
    {{0.1f, 0.7f, 1.3f}, {-2.9f, 0.33f, 7.1f}, {1e-3f, 3.7f, -0.77f}, {1234.567f, -89.1f, 0.05f}}};
const Matrix43 kB{
    {{0.6f, -0.45f, 0.21f}, {1.7f, 0.03f, -5.3f}, {0.013f, 2.2f, 0.9f}, {-77.7f, 345.6f, 0.125f}}};

// The final rounding of the reference formulas: with T as double it rounds the finished sum once,
// with T as float it changes nothing.
template <typename T>
float r(T v) {
    return static_cast<float>(v);
}

// C = A x B written out element by element in the old grouping, in double
// (exact-float on) and in float (off).
template <typename T>
Matrix43 hand_product(const Matrix43& A, const Matrix43& B) {
    // Elements are widened before multiplying; otherwise the double version would still form float
    // products.
    auto a = [&](int i, int j) { return T(A.m[i][j]); };
    auto b = [&](int i, int j) { return T(B.m[i][j]); };
    Matrix43 c;
    // Floating-point sums depend on their order, so keep the grouping: columns 0 and 1 start with
    // the terms of b's rows 0 and 1, column 2 with those of rows 1 and 2.
    for (int i = 0; i < 3; ++i) {
        c.m[i][0] = r((a(i, 0) * b(0, 0) + a(i, 1) * b(1, 0)) + a(i, 2) * b(2, 0));
        c.m[i][1] = r((a(i, 0) * b(0, 1) + a(i, 1) * b(1, 1)) + a(i, 2) * b(2, 1));
        c.m[i][2] = r((a(i, 1) * b(1, 2) + a(i, 2) * b(2, 2)) + a(i, 0) * b(0, 2));
    }
    // The translation has its own order: x and y add b's translation last, while z adds it to the
    // first term and sums the other two apart.
    c.m[3][0] = r(((a(3, 1) * b(1, 0) + a(3, 0) * b(0, 0)) + a(3, 2) * b(2, 0)) + b(3, 0));
    c.m[3][1] = r(((a(3, 1) * b(1, 1) + a(3, 0) * b(0, 1)) + a(3, 2) * b(2, 1)) + b(3, 1));
    c.m[3][2] = r((a(3, 0) * b(0, 2) + b(3, 2)) + (a(3, 1) * b(1, 2) + a(3, 2) * b(2, 2)));
    return c;
}

// Compares exactly, since a regrouped sum may differ only in its last bit and a tolerance would
// hide that.
void expect_equal(const Matrix43& got, const Matrix43& want) {
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(got.m[i][k], want.m[i][k]) << "element " << i << "," << k;
    }
}

// Proves that the inputs separate double from float results; if they agreed, a switch without
// effect would go unnoticed.
bool any_differs(const Matrix43& x, const Matrix43& y) {
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) {
            if (x.m[i][k] != y.m[i][k]) return true;
        }
    }
    return false;
}

TEST_F(MatrixStack, ProductsFollowTheExactFloatSwitch) {
    Matrix43 on, off;
    korv3::switches().exact_float = 1;
    qmath::matrix_product(kA, kB, &on);
    korv3::switches().exact_float = 0;
    qmath::matrix_product(kA, kB, &off);
    expect_equal(on, hand_product<double>(kA, kB));
    expect_equal(off, hand_product<float>(kA, kB));
    EXPECT_TRUE(any_differs(on, off));
    // The stack's multiply forms T = X x T.
    Matrix43 slot;
    korv3::switches().exact_float = 1;
    qmath::matrix_push(&slot);
    qmath::matrix_stack_load(&kB);
    qmath::matrix_multiply(&kA, 1);
    expect_equal(slot, on);
    qmath::matrix_pop();
}

template <typename T>
Matrix43 hand_euler(const float* ang, const float* pos, const float* scale) {
    // Sines and cosines are floats in both versions; only the longer products and sums run in T.
    const float sx = std::sin(ang[0]), cx = std::cos(ang[0]);
    const float sy = std::sin(ang[1]), cy = std::cos(ang[1]);
    const float sz = std::sin(ang[2]), cz = std::cos(ang[2]);
    Matrix43 m;
    m.m[0][0] = r((T(sx) * T(sy)) * T(sz) + T(cy) * T(cz));
    // A lone product needs no T: a double holds the product of two floats exactly, so rounding it
    // gives the same float.
    m.m[0][1] = cx * sz;
    m.m[0][2] = r((T(cy) * T(sz)) * T(sx) - T(sy) * T(cz));
    m.m[1][0] = r((T(sx) * T(sy)) * T(cz) - T(cy) * T(sz));
    m.m[1][1] = cx * cz;
    // Here cy * cz is rounded to float before sx comes in, unlike the other triple products, so
    // the double version rounds once more.
    const float cycz = cy * cz;
    m.m[1][2] = r(T(sy) * T(sz) + T(sx) * T(cycz));
    m.m[2][0] = sy * cx;
    m.m[2][1] = -sx;
    m.m[2][2] = cy * cx;
    for (int k = 0; k < 3; ++k) m.m[3][k] = pos[k];
    // Scaling comes last, in float, with scale[i] applied to the whole of row i. The translation
    // row is not scaled.
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) m.m[i][k] = m.m[i][k] * scale[i];
    }
    return m;
}

TEST_F(MatrixStack, EulerMatricesFollowTheExactFloatSwitch) {
    const float angles[3] = {0.7f, -2.3f, 1.9f};
    const float position[3] = {3.5f, -1.25f, 100.0f};
    const float scale[3] = {2.0f, 1.0f, 0.3f};
    Matrix43 got[2];
    for (int on = 0; on < 2; ++on) {
        korv3::switches().exact_float = static_cast<std::uint8_t>(on);
        qmath::matrix_push(&got[on]);
        qmath::matrix_identity();
        qmath::matrix_from_euler(angles, position, scale);
        qmath::matrix_pop();
    }
    expect_equal(got[1], hand_euler<double>(angles, position, scale));
    expect_equal(got[0], hand_euler<float>(angles, position, scale));
    EXPECT_TRUE(any_differs(got[0], got[1]));
}

TEST_F(MatrixStack, EulerTranslationStoresZeroForZeroAndNotANumber) {
    const float angles[3] = {0, 0, 0};
    const float position[3] = {-0.0f, std::nanf(""), 2};
    const float scale[3] = {std::nanf(""), 1, 1};
    Matrix43 m;
    qmath::euler_matrix(angles, position, scale, &m);
    // EXPECT_EQ takes -0 and 0 as equal, so only the sign bit shows that -0 was stored as plain 0.
    EXPECT_FALSE(std::signbit(m.m[3][0]));
    EXPECT_EQ(m.m[3][1], 0.0f);
    EXPECT_EQ(m.m[3][2], 2.0f);
    EXPECT_EQ(m.m[0][0], 1.0f);  // a scale that is not a number is skipped
}

TEST_F(MatrixStack, PointTransformsRoundByTheirForms) {
    Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_stack_load(&kA);
    const float p[3] = {17.3f, -0.61f, 2.9f};
    // Reference for component k: the x, y and z terms in that order, then the translation. The
    // wide form rounds once at the end, the other works in float throughout.
    auto hand = [&](int k, bool wide) {
        if (wide) {
            return r(((double(p[0]) * kA.m[0][k] + double(p[1]) * kA.m[1][k]) + double(p[2]) * kA.m[2][k]) +
                     double(kA.m[3][k]));
        }
        return ((p[0] * kA.m[0][k] + p[1] * kA.m[1][k]) + p[2] * kA.m[2][k]) + kA.m[3][k];
    };
    for (int on = 0; on < 2; ++on) {
        korv3::switches().exact_float = static_cast<std::uint8_t>(on);
        float q[3] = {p[0], p[1], p[2]};
        qmath::matrix_transform_points(q, 1);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(q[k], hand(k, on == 1)) << on << k;
        float to[3];
        qmath::transform_points_to(p, to, 1);  // always single precision
        for (int k = 0; k < 3; ++k) EXPECT_EQ(to[k], hand(k, false));
    }
    qmath::matrix_pop();
}

// Unit scale keeps the axis rows orthonormal, which the way back depends on. The first tolerance
// is wider because adding and removing a translation of up to 30 costs low bits.
TEST_F(MatrixStack, UntransformUndoesAnOrthonormalTransform) {
    Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    const float angles[3] = {0.4f, 1.3f, -0.2f};
    const float position[3] = {10, -20, 30};
    const float scale[3] = {1, 1, 1};
    qmath::matrix_from_euler(angles, position, scale);
    const float p[3] = {1, 2, 3};
    float world[3], back[3];
    qmath::transform_points_to(p, world, 1);
    qmath::untransform_points_to(world, back, 1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], p[k], 1e-5f);
    float rotated[3] = {1, 2, 3};
    qmath::rotate_points(rotated, 1);
    qmath::unrotate_points(rotated, 1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(rotated[k], p[k], 1e-6f);
    qmath::rotate_points(rotated, 0);  // nothing to do
    qmath::matrix_pop();
}

// The parent's scale of 2 does not touch its translation of 5, hence 5 - 1 in x. The camera has no
// turn, yet world_to_view flips y and z, hence -3 and -2.
TEST_F(MatrixStack, ModelViewIsTheParentTimesTheCamera) {
    Matrix43 cam{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}}};
    qmath::set_camera_matrix(cam);
    Matrix43 parent{{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {5, 5, 5}}};
    Matrix43 slot;
    qmath::matrix_push(&parent);
    // The parent must be pushed first: the model view is built from the matrix below the top and
    // stored in the top one.
    qmath::matrix_push(&slot);
    qmath::matrix_load_model_view();
    Matrix43 want;
    qmath::matrix_product(parent, qmath::camera_matrix().world_to_view, &want);
    expect_equal(slot, want);
    EXPECT_EQ(slot.m[3][0], 4.0f);   // 5 - 1
    EXPECT_EQ(slot.m[3][1], -3.0f);  // -(5 - 2)
    EXPECT_EQ(slot.m[3][2], -2.0f);  // -(5 - 3)
    qmath::matrix_pop();
    qmath::matrix_pop();
}

}  // namespace
