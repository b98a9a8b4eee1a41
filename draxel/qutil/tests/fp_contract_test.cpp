// The game's arithmetic must round every single-precision step as the old
// program did: the build keeps the compiler from fusing a*b+c into one
// multiply-add and from computing floats in wider registers. These tests fail
// when a build flag (or a platform default) breaks either.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

// The inputs go through volatile variables so the compiler neither folds the
// expressions at compile time nor sees the values inside the functions below.
// 1 + 2^-12 squared is 1 + 2^-11 + 2^-24: the 2^-24 is lost when the product
// is rounded to float, and kept by a fused multiply-add.
volatile float g_fa = 1.0f + 0x1p-12f;
volatile float g_fb = 1.0f + 0x1p-12f;
volatile float g_fc = -(1.0f + 0x1p-11f);
// The same in double: (1 + 2^-27)^2 = 1 + 2^-26 + 2^-54.
volatile double g_da = 1.0 + 0x1p-27;
volatile double g_db = 1.0 + 0x1p-27;
volatile double g_dc = -(1.0 + 0x1p-26);

__attribute__((noinline)) float mul_add_f() {
    const float a = g_fa, b = g_fb, c = g_fc;
    return a * b + c;
}

__attribute__((noinline)) float add_mul_f() {
    const float a = g_fa, b = g_fb, c = g_fc;
    return c + a * b;
}

__attribute__((noinline)) float mul_sub_f() {
    const float a = g_fa, b = g_fb, c = -g_fc;
    return a * b - c;
}

// Across statements too: a product kept in a local is still rounded.
__attribute__((noinline)) float mul_then_add_f() {
    const float a = g_fa, b = g_fb, c = g_fc;
    const float p = a * b;
    return p + c;
}

__attribute__((noinline)) double mul_add_d() {
    const double a = g_da, b = g_db, c = g_dc;
    return a * b + c;
}

__attribute__((noinline)) double sub_mul_d() {
    const double a = g_da, b = g_db, c = -g_dc;
    return -(c - a * b);
}

TEST(FpContract, InputsTellTheTwoRoundingsApart) {
    EXPECT_EQ(std::fmaf(g_fa, g_fb, g_fc), 0x1p-24f);
    EXPECT_EQ(std::fma(g_da, g_db, g_dc), 0x1p-54);
}

TEST(FpContract, FloatProductIsRoundedBeforeTheSum) {
    EXPECT_EQ(mul_add_f(), 0.0f);
    EXPECT_EQ(add_mul_f(), 0.0f);
    EXPECT_EQ(mul_sub_f(), 0.0f);
    EXPECT_EQ(mul_then_add_f(), 0.0f);
}

TEST(FpContract, DoubleProductIsRoundedBeforeTheSum) {
    EXPECT_EQ(mul_add_d(), 0.0);
    EXPECT_EQ(sub_mul_d(), 0.0);
}

TEST(FpContract, NoExcessPrecisionAndNoFastMath) {
    // 0: float and double operations are evaluated in their own type (not in
    // x87's 80-bit registers).
    EXPECT_EQ(FLT_EVAL_METHOD, 0);
#if defined(__FAST_MATH__)
    ADD_FAILURE() << "built with fast-math";
#endif
}

}  // namespace
