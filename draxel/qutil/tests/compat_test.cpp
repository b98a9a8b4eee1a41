/*
 * Pins down the numeric and text helpers in compat: float results of double operations, truncation
 * to 64 bits, and string scanning down to the last byte taken. The rounding tests send the same
 * operands through the helper and through plain double arithmetic, and compare float bits with a
 * hand-worked value or with a quad-precision oracle. They also count how often the plain route
 * goes wrong, so the inputs are known to be hard ones. The text tests are tables whose rows give
 * the value, the stopping point and, for parsers that can fail, an output that must stay
 * untouched.
 */
#include "draxel/qutil/compat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qutil/bytes.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Serves both as a true result and as the marker for NaN and out-of-range input, so a caller of
// the truncation cannot tell the two apart by value.
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// 2^k, exact.
double p2(int k) {
    return std::ldexp(1.0, k);
}

// Copying the bytes reads the representation without breaking the aliasing rules, which a pointer
// cast would do.
std::uint32_t bits_of(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Floats compared by their bits, so that -0 and +0 differ and NaN equals NaN.
::testing::AssertionResult same_float(float got, float want) {
    if (bits_of(got) == bits_of(want) || (std::isnan(got) && std::isnan(want))) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << std::hexfloat << "got " << got << ", want " << want;
}

// ---- Correctly rounded single precision.

enum class Op { Mul, Add, Div };

// Lets one table or loop drive the three helpers. The enum order also matters: the random test
// casts 0, 1 and 2 to Op and uses the same numbers as array indexes.
float apply(Op op, double a, double b) {
    switch (op) {
        case Op::Mul:
            return compat::fmul_f32(a, b);
        case Op::Add:
            return compat::fadd_f32(a, b);
        case Op::Div:
            return compat::fdiv_f32(a, b);
    }
    return 0.0f;
}

// Returns the double, already rounded once; callers narrow it to float themselves, and that second
// rounding is the one that can go wrong. The random test also compares the unnarrowed value with
// the tie it aimed at.
double naive(Op op, double a, double b) {
    switch (op) {
        case Op::Mul:
            return a * b;
        case Op::Add:
            return a + b;
        case Op::Div:
            return a / b;
    }
    return 0.0;
}

// One operation whose exact result lies on or very near the middle between two floats. In the
// first row the exact product is 1 + 2^-24 + 2^-54 - 2^-60. Doubles near 1 are 2^-52 apart, so the
// product becomes 1 + 2^-24, an exact tie, and narrowing picks the even float 1.0. The exact value
// was above the tie, so the right answer is 1 + 2^-23.
struct HalfwayCase {
    const char* what;
    Op op;
    double a;
    double b;
    float want;
    // Whether the plain double-then-float rounding already gets it right.
    bool naive_right;
};

// Every operand is an exact dyadic value. The comments give the exact result;
// "h" is the float half-way point on which the double result lands.
const HalfwayCase kHalfway[] = {
    // (1 + 2^-30)(1 + 2^-24 - 2^-30) = 1 + 2^-24 + 2^-54 - 2^-60: just above h = 1 + 2^-24.
    {"product just above a tie that rounds down", Op::Mul, 1 + p2(-30), 1 + p2(-24) - p2(-30),
     1.0f + 0x1p-23f, false},
    {"negated product just above a tie", Op::Mul, -(1 + p2(-30)), 1 + p2(-24) - p2(-30), -(1.0f + 0x1p-23f),
     false},
    // (1 - 2^-31)(1 + 3*2^-24 + 2^-31) = 1 + 3*2^-24 - 3*2^-55 - 2^-62: just below h = 1 + 3*2^-24.
    {"product just below a tie that rounds up", Op::Mul, 1 - p2(-31), 1 + 3 * p2(-24) + p2(-31),
     1.0f + 0x1p-23f, false},
    {"both negated, just below a tie", Op::Mul, -(1 - p2(-31)), -(1 + 3 * p2(-24) + p2(-31)), 1.0f + 0x1p-23f,
     false},
    // Exactly on a tie: ties go to the even float.
    {"exact tie rounds to even (down)", Op::Mul, 0.5 + p2(-25), 2.0, 1.0f, true},
    {"exact tie rounds to even (up)", Op::Mul, 1 + 3 * p2(-24), 1.0, 1.0f + 0x1p-22f, true},
    // In the subnormal floats: 2^-75 (1 + 2^-30) * 2^-74 (1.5 - 3*2^-31) = 2^-149 (1.5 - 1.5*2^-60),
    // just below the tie between the smallest subnormal and its double.
    {"subnormal product just below a tie", Op::Mul, p2(-75) * (1 + p2(-30)), p2(-74) * (1.5 - 3 * p2(-31)),
     std::numeric_limits<float>::denorm_min(), false},

    {"sum 1 + 2^-24 + 2^-60 rounds up", Op::Add, 1.0, p2(-24) + p2(-60), 1.0f + 0x1p-23f, false},
    {"negated sum rounds away from zero", Op::Add, -1.0, -(p2(-24) + p2(-60)), -(1.0f + 0x1p-23f), false},
    // 1 + 2^-23 + 2^-24 - 2^-60: just below h = 1 + 3*2^-24.
    {"sum just below a tie that rounds up", Op::Add, 1 + p2(-23), p2(-24) - p2(-60), 1.0f + 0x1p-23f, false},
    {"sum with the small operand first", Op::Add, p2(-24) + p2(-60), 1.0, 1.0f + 0x1p-23f, false},
    {"small operand first, just below a tie", Op::Add, p2(-24) - p2(-60), 1 + p2(-23), 1.0f + 0x1p-23f,
     false},
    {"sum exactly on a tie", Op::Add, 1.0, p2(-24), 1.0f, true},
    {"huge plus tiny", Op::Add, 1 + p2(-24), p2(-200), 1.0f + 0x1p-23f, false},

    // a = 1 + 3*2^-24 - 2^-30 - 2^-52, b = 1 - 2^-30: a / b = 1 + 3*2^-24 - 2^-54 / b, just below
    // h = 1 + 3*2^-24.
    {"quotient just below a tie that rounds up", Op::Div, 1 + 3 * p2(-24) - p2(-30) - p2(-52), 1 - p2(-30),
     1.0f + 0x1p-23f, false},
    {"negative divisor", Op::Div, 1 + 3 * p2(-24) - p2(-30) - p2(-52), -(1 - p2(-30)), -(1.0f + 0x1p-23f),
     false},
    {"negative dividend", Op::Div, -(1 + 3 * p2(-24) - p2(-30) - p2(-52)), 1 - p2(-30), -(1.0f + 0x1p-23f),
     false},
    {"both negative", Op::Div, -(1 + 3 * p2(-24) - p2(-30) - p2(-52)), -(1 - p2(-30)), 1.0f + 0x1p-23f,
     false},
    // (1 + 2^-24 + 2^-30 + 2^-52) / (1 + 2^-30) = 1 + 2^-24 + 3*2^-54 / (1 + 2^-30): its double is
    // 1 + 2^-24 + 2^-52, off the tie, and is left to the plain rounding.
    {"quotient off the tie", Op::Div, 1 + p2(-24) + p2(-30) + p2(-52), 1 + p2(-30), 1.0f + 0x1p-23f, true},
    {"exact quotient on a tie", Op::Div, 2 + p2(-23), 2.0, 1.0f, true},
};

TEST(CompatRounding, HalfwayCasesFollowTheExactResult) {
    for (const HalfwayCase& c : kHalfway) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(same_float(apply(c.op, c.a, c.b), c.want));
        // The case really is the one it names: the plain rounding is fooled exactly where expected.
        const float plain = static_cast<float>(naive(c.op, c.a, c.b));
        // Checked in both directions: a row marked false must really be misrounded by the plain
        // route. An edit that makes a row easy therefore fails here instead of quietly weakening
        // the table.
        EXPECT_EQ(bits_of(plain) == bits_of(c.want), c.naive_right);
    }
}

// Covers operands and results where there is no tie to settle: NaN, infinities, signed zeros,
// overflow and underflow. A correction step added after the double operation must leave these as
// they are.
TEST(CompatRounding, SpecialValuesFollowDoubleArithmetic) {
    const float inf = std::numeric_limits<float>::infinity();
    // NaN results are tested with isnan because neither their sign nor their payload is part of
    // what is promised.
    EXPECT_TRUE(std::isnan(compat::fmul_f32(kNaN, 1.0)));
    EXPECT_TRUE(std::isnan(compat::fadd_f32(1.0, kNaN)));
    EXPECT_TRUE(std::isnan(compat::fdiv_f32(kNaN, 2.0)));
    EXPECT_TRUE(std::isnan(compat::fmul_f32(kInf, 0.0)));
    EXPECT_TRUE(std::isnan(compat::fadd_f32(kInf, -kInf)));
    EXPECT_TRUE(std::isnan(compat::fdiv_f32(0.0, 0.0)));
    EXPECT_TRUE(same_float(compat::fmul_f32(kInf, 2.0), inf));
    EXPECT_TRUE(same_float(compat::fmul_f32(1e300, 1e300), inf));
    // -1e40 is finite as a double and overflows only when narrowed, unlike the row above, where
    // the double product is already infinite.
    EXPECT_TRUE(same_float(compat::fmul_f32(-1e20, 1e20), -inf));
    EXPECT_TRUE(same_float(compat::fadd_f32(kInf, 1.0), inf));
    EXPECT_TRUE(same_float(compat::fadd_f32(1e300, 1e300), inf));
    EXPECT_TRUE(same_float(compat::fdiv_f32(1.0, 0.0), inf));
    EXPECT_TRUE(same_float(compat::fdiv_f32(-1.0, 0.0), -inf));
    EXPECT_TRUE(same_float(compat::fdiv_f32(1.0, kInf), 0.0f));
    // The product underflows to zero in double, and the minus sign has to survive into the float.
    // same_float sees the difference because it compares bits.
    EXPECT_TRUE(same_float(compat::fmul_f32(-1e-300, 1e-300), -0.0f));
    EXPECT_TRUE(same_float(compat::fadd_f32(-0.0, -0.0), -0.0f));
    EXPECT_TRUE(same_float(compat::fadd_f32(1.0, -1.0), 0.0f));
    EXPECT_TRUE(same_float(compat::fdiv_f32(1.0, 3.0), 1.0f / 3.0f));
    EXPECT_TRUE(same_float(compat::fmul_f32(0.1, 0.1), 0.010000000000000002f));
    // Above the largest float by less than half its spacing: stays finite.
    EXPECT_TRUE(same_float(compat::fmul_f32(std::numeric_limits<float>::max(), 1 + p2(-26)),
                           std::numeric_limits<float>::max()));
}

#if defined(__SIZEOF_FLOAT128__)
// The __extension__ keyword keeps pedantic builds from warning about a type outside the standard.
__extension__ typedef __float128 Quad;

// The oracle: the exact product and sum of two doubles fit a 113-bit
// significand (sums only while the exponents are at most 60 apart), and a
// quotient of doubles that is not exact lies too far from any float tie for
// its 113-bit rounding to land on one; so one rounding of the quad result to
// float is the correctly rounded answer.
float oracle(Op op, double a, double b) {
    switch (op) {
        case Op::Mul:
            // Both operands are widened before the multiplication. Widening the finished product
            // instead would keep the rounding to 53 bits that the oracle must avoid. Two 53-bit
            // significands need at most 106 bits, within the 113 available.
            return static_cast<float>(static_cast<Quad>(a) * static_cast<Quad>(b));
        case Op::Add:
            return static_cast<float>(static_cast<Quad>(a) + static_cast<Quad>(b));
        case Op::Div:
            return static_cast<float>(static_cast<Quad>(a) / static_cast<Quad>(b));
    }
    return 0.0f;
}

// Builds operands backwards from a chosen tie h so that the double result tends to fall on h while
// the exact result lies slightly to one side. Purely random operands would hardly ever come that
// close.
TEST(CompatRounding, AgreesWithWideArithmeticNearTies) {
    // A fixed seed makes a failure repeatable with the same standard library.
    std::mt19937_64 rng(20240611);
    // Each draw is 64 random bits. Separate fields of r steer separate choices: bits 0-2 pick
    // subnormal or normal, bit 3 the sign of h, bit 4 the sign of the divisor, bit 5 the order of
    // the addends, bits 8 and up the significand, and bits 40 and up the exponent.
    std::uniform_int_distribution<std::uint64_t> bits(0, ~std::uint64_t{0});
    int ties[3] = {0, 0, 0};
    int fooled[3] = {0, 0, 0};
    for (int i = 0; i < 60000; ++i) {
        // A float tie: an odd multiple of half a float spacing, normal or subnormal.
        const std::uint64_t r = bits(rng);
        double h;
        if (r % 8 == 0) {
            // Subnormal floats are multiples of 2^-149, so odd multiples of 2^-150 are their
            // midpoints. The % binds before the |, which forces the count odd: a field of 2
            // becomes 3, giving 1.5 * 2^-149. The largest count, 2^24 - 1, still stays below
            // 2^-126, the smallest normal float.
            h = static_cast<double>((r >> 8) % (1u << 24) | 1u) * p2(-150);
        } else {
            // Floats in [1, 2) are 2^-23 apart, so 1 plus an odd multiple of 2^-24 is a midpoint:
            // a field of 0 gives 1 + 2^-24, halfway between 1 and 1 + 2^-23. The scale runs from
            // 2^-125 to 2^124, inside the normal range, so h itself never overflows a float.
            h = (1.0 + static_cast<double>(((r >> 8) % (1u << 23)) * 2 + 1) * p2(-24)) *
                p2(static_cast<int>((r >> 40) % 250) - 125);
        }
        if (r & (1u << 3)) h = -h;
        // A factor from 1 up to just under 1 + 2^-18, in steps of 2^-40. It is close enough to 1
        // to leave the magnitude alone, yet has enough low bits to make the division or
        // multiplication by it below inexact.
        const double wiggle = 1.0 + static_cast<double>(bits(rng) % (1u << 22)) * p2(-40);
        const Op op = static_cast<Op>(i % 3);
        double a = 0;
        double b = 0;
        switch (op) {
            case Op::Mul:
                a = wiggle;
                // The quotient is rounded to double, so a * b misses h by a tiny amount that the
                // double product usually loses again. When wiggle is exactly 1 the product is an
                // exact tie, which is a valid case too.
                b = h / a;
                break;
            case Op::Add:
                // With e the exponent of h, the other addend is a signed count of at most 2^19 in
                // magnitude, scaled by 2^(e-72) or less, so it is at most 2^(e-53). Its lowest bit
                // is no lower than 2^(e-79), so the exact sum takes about 80 bits and fits the
                // oracle's 113. The count can be zero, which gives an exact tie.
                a = h;
                // Below half a double spacing of h, so the double sum mostly lands on h.
                b = std::ldexp(static_cast<double>(bits(rng) % (1u << 20)) - (1 << 19),
                               std::ilogb(h) - 72 - static_cast<int>(bits(rng) % 8));
                // Either addend may be the small one, so code that assumes the larger comes first
                // would fail here.
                if (r & 32) std::swap(a, b);
                break;
            case Op::Div:
                // The sign cancels out: a is computed as h * b, so a / b stays near h for a
                // divisor of either sign while the sign pairs of the operands vary.
                b = wiggle * (r & 16 ? -1.0 : 1.0);
                a = h * b;
                break;
        }
        const float got = apply(op, a, b);
        const float want = oracle(op, a, b);
        // Stops at the first mismatch. The operands are printed in hexadecimal floating point,
        // which is exact, so they can be pasted into the table of fixed cases.
        ASSERT_TRUE(same_float(got, want))
            << std::hexfloat << "op " << static_cast<int>(op) << " a " << a << " b " << b;
        const double plain = naive(op, a, b);
        // Counts the double results that fell exactly on the tie; the next line counts those where
        // narrowing then chose the wrong float. The second count is smaller, since a tie may still
        // happen to go the right way.
        if (plain == h) ++ties[static_cast<int>(op)];
        if (bits_of(static_cast<float>(plain)) != bits_of(want)) ++fooled[static_cast<int>(op)];
    }
    // The generator must really reach the hard cases for every operation.
    for (int k = 0; k < 3; ++k) {
        // Each operation gets 20000 of the 60000 rounds. The floors guard the generator: if a
        // change to it stopped producing ties, the comparison above would pass while testing
        // nothing of interest.
        EXPECT_GT(ties[k], 1000) << "op " << k;
        EXPECT_GT(fooled[k], 200) << "op " << k;
    }
}

// Complements the test near ties with operands spread over a wide range, where most results are
// ordinary, overflow a float or underflow it.
TEST(CompatRounding, AgreesWithWideArithmeticOnRandomOperands) {
    std::mt19937_64 rng(77);
    std::uniform_int_distribution<std::uint64_t> bits(0, ~std::uint64_t{0});
    // Returns a double of either sign with 52 random fraction bits and an exponent from lo to hi -
    // 1. It needs hi > lo, as the difference is converted to unsigned and used as a modulus.
    auto random_double = [&](int lo, int hi) {
        const double m = 1.0 + static_cast<double>(bits(rng) >> 12) * p2(-52);
        const double x =
            std::ldexp(m, lo + static_cast<int>(bits(rng) % static_cast<std::uint64_t>(hi - lo)));
        return bits(rng) & 1 ? -x : x;
    };
    for (int i = 0; i < 30000; ++i) {
        // Exponents run from -160 to 139, so products and quotients lie roughly between 2^-320 and
        // 2^300. That goes past both ends of the float range yet stays among the normal doubles.
        const double a = random_double(-160, 140);
        const double b = random_double(-160, 140);
        ASSERT_TRUE(same_float(compat::fmul_f32(a, b), oracle(Op::Mul, a, b)))
            << std::hexfloat << a << " " << b;
        ASSERT_TRUE(same_float(compat::fdiv_f32(a, b), oracle(Op::Div, a, b)))
            << std::hexfloat << a << " " << b;
        // Ties the exponent of c to that of a, at most 59 below it, because the oracle's sum must
        // be exact. With e the exponent of a, the lowest bit of c is at worst 2^(e-59-52) and a
        // carry can reach 2^(e+1), which makes exactly 113 bits. A wider gap would let the oracle
        // itself round twice.
        const double c = std::ldexp(random_double(0, 1), std::ilogb(a) - static_cast<int>(bits(rng) % 60));
        ASSERT_TRUE(same_float(compat::fadd_f32(a, c), oracle(Op::Add, a, c)))
            << std::hexfloat << a << " " << c;
        ASSERT_TRUE(same_float(compat::fadd_f32(c, a), oracle(Op::Add, c, a)))
            << std::hexfloat << c << " " << a;
    }
}
#endif

// NaN and values outside the 64-bit range must all give the minimum integer, as the x86 truncating
// conversion does. A plain C++ cast of such a value is undefined, so the helper has to give this
// result by itself.
TEST(CompatTrunc, TruncatesTowardZeroAndFlagsTheRest) {
    const struct {
        double x;
        std::int64_t want;
    } cases[] = {
        {-2.9, -2},
        {2.9, 2},
        {-0.5, 0},
        {0.0, 0},
        {4294967301.0, 4294967301LL},
        {p2(63), kI64Min},
        {p2(63) - 1024, 9223372036854774784LL},  // the largest double below 2^63
        {-p2(63), kI64Min},                      // in range, and the same pattern
        {-p2(63) - 2048, kI64Min},               // the next double below -2^63
        {kNaN, kI64Min},
        {-kNaN, kI64Min},
        {kInf, kI64Min},
        {-kInf, kI64Min},
        {1e300, kI64Min},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compat::trunc_to_i64(c.x), c.want) << std::hexfloat << c.x;
    }
    // Callers wanting 32 bits keep the low half: values beyond 32 bits wrap.
    EXPECT_EQ(static_cast<std::uint32_t>(compat::trunc_to_i64(p2(32) + 5)), 5u);
    // -4294967303.5 truncates to -4294967303, which is -2^32 - 7, so the low half reads as -7.
    EXPECT_EQ(static_cast<std::int32_t>(compat::trunc_to_i64(-p2(32) - 7.5)), -7);
}

// ---- Text helpers.

TEST(CompatText, IsSpaceAcceptsExactlyTheSixBytes) {
    // Runs through all byte values, so the bytes above 127 are covered as well; 0xA0, a no-break
    // space in some code pages, has to be refused.
    for (int c = 0; c < 256; ++c) {
        const bool want = c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32;
        EXPECT_EQ(compat::is_space(static_cast<unsigned char>(c)), want) << c;
    }
}

TEST(CompatText, StricmpFoldsOnlyAsciiLetters) {
    // The results are exactly -1, 0 or 1, not just a sign. The '[' rows fix the direction of
    // folding: '[' is 91, and 'A' folded to 'a' is 97, so '[' comes first. Folding to upper case
    // would compare it with 65 and reverse the order.
    const struct {
        const char* a;
        const char* b;
        int want;
    } cases[] = {
        {"", "", 0},
        {"Mech.QRD", "mech.qrd", 0},
        {"abc", "abd", -1},
        {"abd", "ABC", 1},
        {"ab", "abc", -1},
        {"abc", "AB", 1},
        // '[' lies between 'Z' and 'a': it compares with the folded letter.
        {"[", "A", -1},
        {"a", "[", 1},
        {"_", "a", -1},
        // Bytes above 127 are neither folded nor signed.
        {"\xe9", "\xc9", 1},
        {"\x80", "a", 1},
        {"a", "\xff", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compat::stricmp_ascii(c.a, c.b), c.want) << "'" << c.a << "' vs '" << c.b << "'";
    }
}

// An end of 0 means no number was found. Leading spaces are then not taken either: "  ." gives 0,
// not 2 or 3.
struct StrtodCase {
    std::string text;
    double want;
    std::size_t end;  // offset of the first byte not taken
};

std::vector<StrtodCase> strtod_cases() {
    // In the first row the d marks an exponent, so 1.5d2 is 150, and two spaces plus five
    // characters make 7. An exponent mark without digits is handed back: "1e+" ends at 1.
    // 9007199254740993 is 2^53 + 1, a tie that goes to the even neighbour ...992, but one nonzero
    // digit far behind the point tips it to ...994. The very long exponents must not wrap around
    // while they are being read.
    std::vector<StrtodCase> v = {
        {"  1.5d2x", 150.0, 7},
        {"1e", 1.0, 1},
        {"-.5", -0.5, 3},
        {".", 0.0, 0},
        {"  .", 0.0, 0},
        {"inf", 0.0, 0},
        {"-nan", 0.0, 0},
        {"", 0.0, 0},
        {"   ", 0.0, 0},
        {"+", 0.0, 0},
        {"-.e5", 0.0, 0},
        // Not hexadecimal: the "0" is the number and the scan stops on the x.
        {"0x10", 0.0, 1},
        {"1,000", 1.0, 1},
        {"+2.5e+3", 2500.0, 7},
        {"1e+", 1.0, 1},
        {"1e-x", 1.0, 1},
        {"1.e5", 100000.0, 4},
        {"7.", 7.0, 2},
        {"1E5", 100000.0, 3},
        {"1D-2", 0.01, 4},
        {"3d+1", 30.0, 4},
        {"\t\n\v\f\r 7", 7.0, 7},
        {"\xa0"
         "7",
         0.0, 0},
        {"0.1", 0.1, 3},
        {"2.2250738585072011e-308", 2.2250738585072011e-308, 23},
        {"9007199254740993", 9007199254740992.0, 16},
        {"9007199254740993.0000000000000000000001", 9007199254740994.0, 39},
        {"123456789012345678901234567890", 1.2345678901234568e29, 30},
        {"1.7976931348623157e308", 1.7976931348623157e308, 22},
        {"1e400", kInf, 5},
        {"-1e400", -kInf, 6},
        {"100000000000e298", kInf, 16},
        {"0000000000000000000000000000000000001e308", 1e308, 41},
        {"1e-400", 0.0, 6},
        {"000000000000000000000001e-400", 0.0, 29},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min(), 23},
        {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min(), 23},
        {"2.4703282292062327e-324", 0.0, 23},
        {"1e0000000000000000000000000000005", 1e5, 33},
        {"1e99999999999999999999", kInf, 22},
        {"1e-99999999999999999999", 0.0, 23},
        {"0e99999999999999999999", 0.0, 22},
    };
    // Long digit runs are read whole, not cut.
    const std::string zeros(100000, '0');
    // The 1 is decimal place 100001, which the exponent cancels exactly, so the value is 1.
    // Dropping digits or limiting the exponent too early would give zero or infinity. The end is 2
    // for "0.", the zeros, and 8 for "1e100001".
    v.push_back({"0." + zeros + "1e100001", 1.0, zeros.size() + 10});
    v.push_back({std::string(100000, '1'), kInf, 100000});
    v.push_back({"0." + zeros + "1", 0.0, zeros.size() + 3});
    v.push_back({"1" + zeros + "e-100000", 1.0, zeros.size() + 9});
    return v;
}

TEST(CompatText, StrtodScansTheNarrowSyntax) {
    for (const StrtodCase& c : strtod_cases()) {
        // Some texts are 100000 characters long, so the trace shows only the beginning.
        SCOPED_TRACE(c.text.substr(0, 40));
        // Starts as a junk address that is never read through. A call that did not store the end
        // would leave it there and fail the offset check.
        const char* end = reinterpret_cast<const char*>(1);
        const double got = compat::strtod(c.text.c_str(), &end);
        EXPECT_EQ(got, c.want);
        // EXPECT_EQ treats -0 and +0 as equal, so the sign needs its own check. It also shows that
        // "-nan", where no number is found, gives +0 in spite of the minus.
        EXPECT_EQ(std::signbit(got), std::signbit(c.want));
        EXPECT_EQ(static_cast<std::size_t>(end - c.text.c_str()), c.end);
        EXPECT_EQ(compat::atof(c.text.c_str()), c.want);
        EXPECT_EQ(compat::strtod(c.text.c_str()), c.want);
    }
}

TEST(CompatText, StrtodKeepsTheSignOfZero) {
    EXPECT_TRUE(std::signbit(compat::strtod("-0")));
    // The value underflows to zero, and the minus still has to be applied afterwards.
    EXPECT_TRUE(std::signbit(compat::strtod("-1e-999")));
    EXPECT_FALSE(std::signbit(compat::strtod("+0.0")));
}

// Clamping changes the value but not the scan: "99999999999" yields the maximum and still takes
// all 11 digits. A sign counts only if a digit follows at once, so "- 5" takes nothing. The lower
// limit is spelled -2147483647 - 1 because 2147483648 does not fit an int.
TEST(CompatText, AtoiSaturatingClampsAtTheLimits) {
    const struct {
        const char* text;
        std::int32_t want;
        std::size_t end;
    } cases[] = {
        {"99999999999", 2147483647, 11},
        {"-2147483649", -2147483647 - 1, 11},
        {"- 5", 0, 0},
        {"2147483647", 2147483647, 10},
        {"2147483648", 2147483647, 10},
        {"-2147483647", -2147483647, 11},
        {"-2147483648", -2147483647 - 1, 11},
        {"-99999999999999999999999999", -2147483647 - 1, 27},
        {"00000000000000000000000000012", 12, 29},
        {"  +42abc", 42, 5},
        {"\t-0", 0, 3},
        {"+", 0, 0},
        {"  x", 0, 0},
        {"", 0, 0},
        {"+-1", 0, 0},
        {"12.9", 12, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        EXPECT_EQ(compat::atoi_saturating(c.text, &end), c.want);
        EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.end);
        EXPECT_EQ(compat::atoi_saturating(c.text), c.want);
    }
}

// Here too large a number keeps its low 32 bits instead of being clamped: 99999999999 - 23 * 2^32
// = 1215752191. atoi_plain answers 0 for text without a number, so only parse_int tells that apart
// from a real zero.
TEST(CompatText, AtoiPlainAndParseIntWrapIn32Bits) {
    const struct {
        const char* text;
        bool ok;
        std::int32_t want;
    } cases[] = {
        {"4294967297", true, 1},
        {"2147483648", true, -2147483647 - 1},
        {"-2147483648", true, -2147483647 - 1},
        {"-4294967295", true, 1},
        {"99999999999", true, 1215752191},
        {"  -12x", true, -12},
        {"+7", true, 7},
        {"\v\f0009", true, 9},
        {"- 5", false, 0},
        {"x", false, 0},
        {"", false, 0},
        {"+", false, 0},
        {".5", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(compat::atoi_plain(c.text), c.want);
        // A value that no row expects, so a store on failure cannot go unnoticed.
        std::int32_t out = 12345;
        EXPECT_EQ(compat::parse_int(c.text, &out), c.ok ? 1 : 0);
        EXPECT_EQ(out, c.ok ? c.want : 12345);  // nothing stored on failure
    }
}

// The prefix alone counts as success with value 0, and a second prefix simply ends the digits, so
// "0x0x5" is 0 and not 5. Leading spaces are skipped, but signs are refused, unlike in the decimal
// parsers.
TEST(CompatText, ParseHex) {
    const struct {
        const char* text;
        bool ok;
        std::uint32_t want;
    } cases[] = {
        {"0x", true, 0},
        {"0x1G", true, 1},
        {"0Xg", true, 0},
        {"0x0x5", true, 0},
        {"-5", false, 0},
        {"+5", false, 0},
        {"  ff", true, 0xff},
        {"\t0x10", true, 0x10},
        {"0XaBcD", true, 0xabcd},
        {"FFFFFFFF", true, 0xffffffffu},
        {"123456789", true, 0x23456789u},  // the ninth digit shifts the first out
        {"0", true, 0},
        {"G", false, 0},
        {"x10", false, 0},
        {"", false, 0},
        {"  ", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t out = 0xdeadbeef;
        EXPECT_EQ(compat::parse_hex(c.text, &out), c.ok ? 1 : 0);
        EXPECT_EQ(out, c.ok ? c.want : 0xdeadbeef);
    }
}

// The name starts after the last slash, backslash or colon, and the extension at the last dot
// behind that point, dot included. So the dot in "dir.x/file" belongs to the directory. Both
// outputs are cut to 255 characters plus the terminator; the dot counts, which leaves 254 for the
// rest of a long extension.
TEST(CompatText, SplitNameExt) {
    const std::string long_name(300, 'n');
    const std::string long_ext(300, 'e');
    const struct {
        std::string path;
        std::string name;
        std::string ext;
    } cases[] = {
        {"a.b/c:d\\name.tar.gz", "name.tar", ".gz"},
        {"dir.x/file", "file", ""},
        {"", "", ""},
        {"name.", "name", "."},
        {".hidden", "", ".hidden"},
        {"c:", "", ""},
        {"a/b/", "", ""},
        {"C:\\GAME\\DATA\\MECH.QRD", "MECH", ".QRD"},
        {long_name + ".ext", long_name.substr(0, 255), ".ext"},
        {long_name, long_name.substr(0, 255), ""},
        {"x." + long_ext, "x", "." + long_ext.substr(0, 254)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 40));
        // Separate heap blocks of exactly 256 bytes, so any write past them is caught.
        std::vector<char> name(256, '#');
        std::vector<char> ext(256, '#');
        compat::split_name_ext(c.path.c_str(), name.data(), ext.data());
        // An assertion that stops the test, because building a std::string from an unterminated
        // buffer would read past its end. The '#' filling ensures that a zero found here was
        // written by the call.
        ASSERT_NE(std::memchr(name.data(), 0, 256), nullptr);
        ASSERT_NE(std::memchr(ext.data(), 0, 256), nullptr);
        EXPECT_EQ(std::string(name.data()), c.name);
        EXPECT_EQ(std::string(ext.data()), c.ext);
    }
}

// Only the last six X are replaced, by the letter a and the last five decimal digits of the
// number, padded with zeros: 42 becomes a00042, and a seventh X in front stays. The template is
// edited in place and returned, so it has to be a writable array.
TEST(CompatText, MktempFillWritesDigitsAndALetter) {
    char t1[] = "kv3_XXXXXX";
    EXPECT_EQ(compat::mktemp_fill(t1, 1234567), t1);
    EXPECT_STREQ(t1, "kv3_a34567");

    char t2[] = "kv3_XXXXXX";
    EXPECT_EQ(compat::mktemp_fill(t2, 0), t2);
    EXPECT_STREQ(t2, "kv3_a00000");

    char t3[] = "XXXXXX";
    EXPECT_EQ(compat::mktemp_fill(t3, 4294967295u), t3);
    EXPECT_STREQ(t3, "a67295");

    char t4[] = "abXXXXXXX";
    EXPECT_EQ(compat::mktemp_fill(t4, 42), t4);
    EXPECT_STREQ(t4, "abXa00042");
}

TEST(CompatText, MktempFillRefusesTemplatesWithoutSixX) {
    const char* bad[] = {"", "XXXXX", "kv3_XXXXXY", "kv3_YXXXXX", "kv3_XXXXX", "kv3.tmp"};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        std::string t(b);
        // The heap block is exactly as long as the template and its terminator, so looking six
        // characters back from the end of a shorter template would leave the block.
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        EXPECT_EQ(compat::mktemp_fill(buf.data(), 1234567), nullptr);
    }
}

// The callback answers true for a name already in use. The letter then moves on from a towards z
// while the digits stay, and after 26 refusals the call gives up with null.
TEST(CompatText, MktempFillAsksUntilANameIsFree) {
    std::vector<std::string> seen;
    char t[] = "kv3_XXXXXX";
    auto first_two_taken = [&](const char* name) {
        // The text is copied into the list, so later attempts cannot change what was recorded.
        seen.emplace_back(name);
        return seen.size() <= 2;
    };
    EXPECT_EQ(compat::mktemp_fill(t, 1234567, first_two_taken), t);
    EXPECT_STREQ(t, "kv3_c34567");
    EXPECT_EQ(seen, (std::vector<std::string>{"kv3_a34567", "kv3_b34567", "kv3_c34567"}));

    seen.clear();
    char u[] = "kv3_XXXXXX";
    auto all_taken = [&](const char* name) {
        seen.emplace_back(name);
        return true;
    };
    EXPECT_EQ(compat::mktemp_fill(u, 1234567, all_taken), nullptr);
    ASSERT_EQ(seen.size(), 26u);
    EXPECT_EQ(seen.back(), "kv3_z34567");
}

// ---- Bytes.

TEST(Bytes, AppendU32LeWritesLowestByteFirst) {
    // The vector starts with one byte to show that the call appends and does not overwrite.
    std::vector<std::uint8_t> v = {0xaa};
    korv3::append_u32_le(v, 0x12345678u);
    korv3::append_u32_le(v, 0xffffffffu);
    korv3::append_u32_le(v, 0);
    korv3::append_u32_le(v, 0x80000001u);
    const std::vector<std::uint8_t> want = {0xaa, 0x78, 0x56, 0x34, 0x12, 0xff, 0xff, 0xff, 0xff,
                                            0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80};
    EXPECT_EQ(v, want);
}

}  // namespace
