#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/frame/numerics.h"

using namespace vl::sim;
using fp::bits;
using fp::from_bits;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Truncation, FollowsTheX86RuleOrGivesZero) {
    struct Case {
        float v;
        int32_t t32;
        int32_t t32_or0;
        int64_t t64;
        int64_t t64_or0;
    };
    const Case cases[] = {
        {1.9999f, 1, 1, 1, 1},
        {-1.9999f, -1, -1, -1, -1},
        {-0.5f, 0, 0, 0, 0},
        {2147483520.0f, 2147483520, 2147483520, 2147483520, 2147483520},  // largest float below 2^31
        {2147483648.0f, INT32_MIN, 0, 2147483648LL, 2147483648LL},
        {-2147483648.0f, INT32_MIN, INT32_MIN, -2147483648LL, -2147483648LL},  // in range
        {-2147483904.0f, INT32_MIN, 0, -2147483904LL, -2147483904LL},
        {9223371487098961920.0f, INT32_MIN, 0, 9223371487098961920LL, 9223371487098961920LL},
        {9223372036854775808.0f, INT32_MIN, 0, INT64_MIN, 0},
        {-9223372036854775808.0f, INT32_MIN, 0, INT64_MIN, INT64_MIN},
        {kInf, INT32_MIN, 0, INT64_MIN, 0},
        {-kInf, INT32_MIN, 0, INT64_MIN, 0},
        {kNaN, INT32_MIN, 0, INT64_MIN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fp::trunc32(c.v), c.t32) << c.v;
        EXPECT_EQ(fp::trunc32_or0(c.v), c.t32_or0) << c.v;
        EXPECT_EQ(fp::trunc64(c.v), c.t64) << c.v;
        EXPECT_EQ(fp::trunc64_or0(c.v), c.t64_or0) << c.v;
    }
    // Doubles: a value whose truncation still fits is in range.
    EXPECT_EQ(fp::trunc32(-2147483648.75), INT32_MIN);
    EXPECT_EQ(fp::trunc32_or0(-2147483648.75), INT32_MIN);
    EXPECT_EQ(fp::trunc32_or0(-2147483649.0), 0);
    EXPECT_EQ(fp::trunc32(2147483647.99), 2147483647);
    EXPECT_EQ(fp::trunc32(2147483648.0), INT32_MIN);
}

TEST(Angles, QuantisationKeepsSixteenBits) {
    EXPECT_EQ(bits(fp::kUnitsToRad), 0x38C90FDBu);
    EXPECT_EQ(bits(fp::kRadToUnits), 0x4622F983u);
    struct Case {
        float units;
        int16_t kept;
    };
    const Case cases[] = {
        {100.9f, 100},     {-100.9f, -100},   {32767.5f, 32767}, {32768.0f, -32768},
        {65541.0f, 5},     {-65541.0f, -5},   {2147483520.0f, -128},
    };
    for (const auto& c : cases) EXPECT_EQ(fp::q16(c.units), static_cast<float>(c.kept) * 9.58738e-5f) << c.units;
    for (float out : {2147483648.0f, -2147483904.0f, kInf, kNaN}) EXPECT_EQ(bits(fp::q16(out)), 0u) << out;
    // -2^31 is inside the range and wraps to 0 units.
    EXPECT_EQ(bits(fp::q16(-2147483648.0f)), 0u);
    // Radians go through units first: one radian is 10430 units, a turn and a half wraps to half a turn.
    EXPECT_EQ(fp::quantised(1.0f), 10430.0f * 9.58738e-5f);
    EXPECT_EQ(fp::quantised(-1.0f), -10430.0f * 9.58738e-5f);
    EXPECT_EQ(fp::quantised(3.0f * 3.1415927f), -32768.0f * 9.58738e-5f);
    EXPECT_EQ(fp::low16(0x12345678), 0x5678);
    EXPECT_EQ(fp::low16(-65536LL * 9 - 1), -1);
}

TEST(NanRules, FirstNanOperandWinsQuietedElseTheDefaultNan) {
    const float a = from_bits(0x7F800001);  // signalling, positive
    const float b = from_bits(0xFF812345);  // signalling, negative, with a payload
    const float qa = from_bits(0x7FC00001), qb = from_bits(0xFFC12345);
    EXPECT_EQ(bits(fp::quiet(a)), 0x7FC00001u);
    EXPECT_EQ(bits(fp::quiet(b)), 0xFFC12345u);
    EXPECT_EQ(bits(fp::quiet(qb)), 0xFFC12345u);

    struct Case {
        const char* what;
        float r;
        uint32_t want;
    };
    const Case cases[] = {
        {"a + b", fp::add(a, b), 0x7FC00001},   {"b + a", fp::add(b, a), 0xFFC12345},
        {"1 + b", fp::add(1.0f, b), 0xFFC12345}, {"qa - qb", fp::sub(qa, qb), 0x7FC00001},
        {"b * 0", fp::mul(b, 0.0f), 0xFFC12345}, {"2 / a", fp::div(2.0f, a), 0x7FC00001},
        {"inf - inf", fp::sub(kInf, kInf), 0xFFC00000}, {"-inf + inf", fp::add(-kInf, kInf), 0xFFC00000},
        {"0 * inf", fp::mul(0.0f, kInf), 0xFFC00000}, {"0 / 0", fp::div(0.0f, 0.0f), 0xFFC00000},
        {"inf / -inf", fp::div(kInf, -kInf), 0xFFC00000},
        // Both operands NaN: the first wins in every operation, the commutative ones too.
        {"a * qb", fp::mul(a, qb), 0x7FC00001}, {"qb * a", fp::mul(qb, a), 0xFFC12345},
        {"qb + qa", fp::add(qb, qa), 0xFFC12345}, {"b - a", fp::sub(b, a), 0xFFC12345},
        {"qb / a", fp::div(qb, a), 0xFFC12345},
    };
    for (const auto& c : cases) EXPECT_EQ(bits(c.r), c.want) << c.what;
    // Results that are not NaN are the plain IEEE ones, signed zeros included.
    EXPECT_EQ(bits(fp::add(-0.0f, -0.0f)), 0x80000000u);
    EXPECT_EQ(bits(fp::sub(0.0f, 0.0f)), 0u);
    EXPECT_EQ(fp::div(1.0f, 3.0f), 1.0f / 3.0f);
}

TEST(NanRules, ClampsTestLowFirstAndPassNan) {
    EXPECT_EQ(bits(fp::clamp01(from_bits(0xFFC12345))), 0xFFC12345u);
    EXPECT_EQ(fp::clamp01(-3.0f), 0.0f);
    EXPECT_EQ(fp::clamp01(3.0f), 1.0f);
    EXPECT_EQ(fp::clamp01(0.25f), 0.25f);
    EXPECT_EQ(fp::clamp(5.0f, 2.0f, 1.0f), 1.0f);  // crossed bounds: the upper test comes last
    EXPECT_EQ(fp::clamp(0.0f, 2.0f, 1.0f), 2.0f);
}

TEST(ModuleSqrt, FollowsTheX86Rules) {
    struct Case {
        uint32_t in, out;
    };
    const Case cases[] = {
        {bits(4.0f), bits(2.0f)},   {0x00000000, 0x00000000}, {0x80000000, 0x80000000},
        {bits(-1.0f), 0xFFC00000},  {0x80000001, 0xFFC00000}, {0xFF800000, 0xFFC00000},
        {0x7F800000, 0x7F800000},   {0x7F800001, 0x7FC00001}, {0xFF812345, 0xFFC12345},
        {0x00000001, bits(std::sqrt(from_bits(1)))},
    };
    for (const auto& c : cases) EXPECT_EQ(bits(fp::msqrt(from_bits(c.in))), c.out) << std::hex << c.in;
}

TEST(ModuleArcSine, SpecialArguments) {
    struct Case {
        uint32_t in, out;
    };
    const Case cases[] = {
        {0x7F800001, 0x7FC00001},             // signalling NaN quieted
        {0xFFC12345, 0xFFC12345},             // quiet NaN kept
        {bits(1.0f), bits(1.5707964f)},       {bits(-1.0f), bits(-1.5707964f)},
        {bits(1.0000001f), 0xFFC00000},       {bits(-2.0f), 0xFFC00000},
        {0x7F800000, 0xFFC00000},             {0xFF800000, 0xFFC00000},
        {0x00000000, 0x00000000},             {0x80000000, 0x80000000},
        {0x00000001, 0x00000001},             // subnormal: itself
        {0x387FFFFF, 0x387FFFFF},             // just below 2^-14: itself
        {0xB87FFFFF, 0xB87FFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(bits(fp::masin(from_bits(c.in))), c.out) << std::hex << c.in;
    // From 2^-14 on the polynomial runs (there asin(x) still rounds to x).
    EXPECT_EQ(fp::masin(0x1p-14f), 0x1p-14f);
}

// The module's arc sine is an accurate one: over the whole range it stays within one unit in the last place
// of the true value (a mistyped constant or a wrong branch shows up as a larger error), is odd bit for bit and
// never decreases.
TEST(ModuleArcSine, AccurateOddAndMonotonic) {
    const auto ulp_error = [](float x) {
        const float got = fp::masin(x);
        const double want = std::asin(static_cast<double>(x));
        const float below = std::nextafter(static_cast<float>(want), 0.0f);
        const double ulp = std::fabs(static_cast<double>(static_cast<float>(want)) - below);
        return std::fabs(got - want) / ulp;
    };
    double worst = 0;
    float prev = 0;
    for (uint32_t u = bits(0x1p-14f); u <= bits(1.0f); u += 97) {
        const float x = from_bits(u);
        const float y = fp::masin(x);
        ASSERT_EQ(bits(fp::masin(-x)), bits(y) ^ 0x80000000u) << x;
        ASSERT_GE(y, prev) << x;
        prev = y;
        worst = std::max(worst, ulp_error(x));
    }
    // Both sides of the switch to the square-root form at 0.5.
    for (float x : {std::nextafter(0.5f, 0.0f), 0.5f, std::nextafter(0.5f, 1.0f), std::nextafter(1.0f, 0.0f)})
        worst = std::max(worst, ulp_error(x));
    EXPECT_LE(worst, 1.0);
}

TEST(Random, LinearCongruenceAndDraws) {
    // The generator's sequence from 0 (Numerical Recipes' quick generator).
    const uint32_t seq[] = {1013904223u, 1196435762u, 3519870697u, 2868466484u};
    uint32_t s = 0;
    for (uint32_t want : seq) EXPECT_EQ(s = lcg_next(s), want);

    uint32_t state = 0;
    EXPECT_EQ(lcg_draw(state), static_cast<float>(1013904223u >> 8) / 16777216.0f);
    EXPECT_EQ(state, 1013904223u);
    // The state before 0xFFFFFFFF gives the largest draw, still below 1; the state before 0 gives 0.
    uint32_t inv = 1664525u;  // inverse of the multiplier modulo 2^32 by Newton's iteration
    for (int i = 0; i < 5; ++i) inv *= 2u - 1664525u * inv;
    ASSERT_EQ(inv * 1664525u, 1u);
    uint32_t top = (0xFFFFFFFFu - 1013904223u) * inv;
    EXPECT_EQ(lcg_draw(top), 16777215.0f / 16777216.0f);
    uint32_t zero = (0u - 1013904223u) * inv;
    EXPECT_EQ(lcg_draw(zero), 0.0f);
}

// The build must not fuse a * b + c (the module rounds twice): with a = 1 + 2^-23 the product a * a loses its
// 2^-46 term, so a * a - (1 + 2^-22) is exactly 0 unless the compiler contracted it.
TEST(FloatBuild, NoContraction) {
    volatile float va = 1.0f + 0x1p-23f, vc = -(1.0f + 0x1p-22f);
    const float a = va, c = vc;
    EXPECT_EQ(a * a + c, 0.0f);
}

}  // namespace
