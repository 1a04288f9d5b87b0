// The module-exact float routines: their bit patterns at the edges, their tables against the rules that
// define them, a sweep against double-then-round, and a canary against contracted arithmetic.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "sim/frame/module_math.h"

namespace vl::sim::fp {
namespace {

uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }
float F(uint32_t b) { return std::bit_cast<float>(b); }

struct One {
    const char* name;
    float (*fn)(float);
    uint32_t x;
    uint32_t expected;
};

TEST(ModuleMath, OneArgumentBitPatterns) {
    const One cases[] = {
        {"sin 2^-15 unchanged", sinf_, 0x38000000, 0x38000000},
        {"sin 1e-5 unchanged", sinf_, 0x3727C5AC, 0x3727C5AC},
        {"sin -0", sinf_, 0x80000000, 0x80000000},
        {"sin +inf", sinf_, 0x7F800000, 0xFFC00000},
        {"sin signalling NaN quieted", sinf_, 0x7F800001, 0x7FC00001},
        {"sin negative NaN keeps sign and payload", sinf_, 0xFF812345, 0xFFC12345},
        {"sin 1e6 (large reduction)", sinf_, 0x49742400, 0xBEB33259},
        // Near a multiple of pi/2 the runtime's large reduction keeps some 21 bits: 4 ulp from the true value.
        {"sin near a quadrant", sinf_, 0x5123E87F, 0xB18A4ED4},
        {"cos near a quadrant", cosf_, 0x50A3E87F, 0xB10A4ED4},
        {"cos 0", cosf_, 0x00000000, 0x3F800000},
        {"cos -inf", cosf_, 0xFF800000, 0xFFC00000},
        {"cos NaN", cosf_, 0x7FA00000, 0x7FE00000},
        {"asin 1", asinf_, 0x3F800000, 0x3FC90FDB},
        {"asin -1", asinf_, 0xBF800000, 0xBFC90FDB},
        {"asin 1.0000001", asinf_, 0x3F800001, 0xFFC00000},
        {"asin -inf", asinf_, 0xFF800000, 0xFFC00000},
        {"asin 0.5 (square-root branch)", asinf_, 0x3F000000, 0x3F060A92},
        {"asin tiny unchanged", asinf_, 0x37000000, 0x37000000},
        {"log e", logf_, 0x402DF854, 0x3F800000},
        {"log 1", logf_, 0x3F800000, 0x00000000},
        {"log 0", logf_, 0x00000000, 0xFF800000},
        {"log -0", logf_, 0x80000000, 0xFF800000},
        {"log -1", logf_, 0xBF800000, 0xFFC00000},
        {"log +inf", logf_, 0x7F800000, 0x7F800000},
        {"log -inf", logf_, 0xFF800000, 0xFFC00000},
        {"log NaN", logf_, 0x7F800001, 0x7FC00001},
        {"log smallest subnormal", logf_, 0x00000001, 0xC2CE8ED0},
        {"log 0.5 (table, j = 0)", logf_, 0x3F000000, 0xBF317218},
        {"log 0.995 (series)", logf_, 0x3F7EB852, 0xBBA44035},
        {"sqrt -4", sqrtf_, 0xC0800000, 0xFFC00000},
        {"sqrt -0", sqrtf_, 0x80000000, 0x80000000},
        {"sqrt +inf", sqrtf_, 0x7F800000, 0x7F800000},
        {"sqrt negative NaN", sqrtf_, 0xFF800001, 0xFFC00001},
        {"sqrt 4", sqrtf_, 0x40800000, 0x40000000},
    };
    for (const One& c : cases) EXPECT_EQ(bits(c.fn(F(c.x))), c.expected) << c.name;
}

struct Two {
    const char* name;
    float (*fn)(float, float);
    uint32_t a, b;
    uint32_t expected;
};

TEST(ModuleMath, TwoArgumentBitPatterns) {
    const Two cases[] = {
        {"atan2 +0, -0", atan2f_, 0x00000000, 0x80000000, 0x40490FDB},
        {"atan2 -0, -0", atan2f_, 0x80000000, 0x80000000, 0xC0490FDB},
        {"atan2 +0, +0", atan2f_, 0x00000000, 0x00000000, 0x00000000},
        {"atan2 -0, +0", atan2f_, 0x80000000, 0x00000000, 0x80000000},
        {"atan2 1, 0", atan2f_, 0x3F800000, 0x00000000, 0x3FC90FDB},
        {"atan2 -1, -0", atan2f_, 0xBF800000, 0x80000000, 0xBFC90FDB},
        {"atan2 1, 1 (table entry 256)", atan2f_, 0x3F800000, 0x3F800000, 0x3F490FDB},
        {"atan2 +inf, -inf", atan2f_, 0x7F800000, 0xFF800000, 0x4016CBE4},
        {"atan2 -inf, +inf", atan2f_, 0xFF800000, 0x7F800000, 0xBF490FDB},
        {"atan2 tiny ratio (scaled quotient)", atan2f_, 0x0DA24260, 0x501502F9, 0x000116C2},
        {"atan2 y far above x", atan2f_, 0xCD000000, 0x3F800000, 0xBFC90FDB},
        {"atan2 x negative, y far below", atan2f_, 0x2F800000, 0xCB000000, 0x40490FDB},
        {"atan2 both NaN: x wins", atan2f_, 0x7F800001, 0xFF800002, 0xFFC00002},
        {"atan2 y NaN", atan2f_, 0x7F800003, 0x3F800000, 0x7FC00003},
        {"fmod 1, inf", fmodf_, 0x3F800000, 0x7F800000, 0xFFC00000},
        {"fmod inf, 1", fmodf_, 0x7F800000, 0x3F800000, 0xFFC00000},
        {"fmod 1, -0", fmodf_, 0x3F800000, 0x80000000, 0xFFC00000},
        {"fmod 7, 2", fmodf_, 0x40E00000, 0x40000000, 0x3F800000},
        {"fmod -7, 2", fmodf_, 0xC0E00000, 0x40000000, 0xBF800000},
        {"fmod NaN, 1", fmodf_, 0x7F800001, 0x3F800000, 0x7FC00001},
        {"fmod 1, NaN", fmodf_, 0x3F800000, 0xFF800004, 0xFFC00004},
        {"fmod NaNs: larger y", fmodf_, 0x7F800001, 0x7F800002, 0x7FC00002},
        {"fmod NaNs: negative y", fmodf_, 0x7FC00005, 0xFF800001, 0x7FC00005},
        {"fmod NaNs: equal", fmodf_, 0xFFC00003, 0x7F800003, 0x7FC00003},
        {"fmod NaNs: larger x", fmodf_, 0x7FC00009, 0x7FC00001, 0x7FC00009},
    };
    for (const Two& c : cases) EXPECT_EQ(bits(c.fn(F(c.a), F(c.b))), c.expected) << c.name;
}

// Reductions of large arguments, from an independent integer model of the same algorithm.
TEST(ModuleMath, LargeArgumentReduction) {
    struct Case {
        uint32_t x;
        uint64_t r;
        int region;
    };
    const Case cases[] = {
        {0x48F42400, 0xBFC6E254D0F6B398, 2}, {0x49742400, 0xBFD6E254D0F6B398, 0},
        {0x4B800001, 0xBFDDBEB68292DB5E, 1}, {0x5123E87F, 0x3E3149DA7F94BC25, 2},
        {0x50A3E87F, 0x3E2149DA7F94BC25, 1}, {0x7F7FFFFF, 0xBFE191CFE681DAF6, 0},
        {0x5F000000, 0xBF882AC8377FF216, 1},
    };
    for (const Case& c : cases) {
        double r = 0;
        int region = -1;
        vl_msvcr_rem_piby2f_(std::bit_cast<uint64_t>(static_cast<double>(F(c.x))), &r, &region);
        EXPECT_EQ(std::bit_cast<uint64_t>(r), c.r) << std::hex << c.x;
        EXPECT_EQ(region & 3, c.region) << std::hex << c.x;
    }
}

// The tables follow from their rules; long double carries 11 bits beyond double, so an entry is checked
// exactly unless the true value lies too close to a rounding boundary to tell.
TEST(ModuleMath, TablesFollowTheirRules) {
    for (int j = 16; j <= 256; ++j) {
        const long double v = std::atan(static_cast<long double>(j) / 256.0L);
        const double d = vl_msvcr_atan_jby256[j - 16];
        const long double ulp = std::nextafter(d, 1.0) - d;
        EXPECT_LE(static_cast<long double>(d), v + ulp * 1e-3L) << j;  // rounded toward zero
        EXPECT_GT(static_cast<long double>(d) + ulp, v - ulp * 1e-3L) << j;
    }
    EXPECT_EQ(std::bit_cast<uint64_t>(vl_msvcr_atan_jby256[0]), 0x3FAFF55BB72CFDE9u);
    EXPECT_EQ(std::bit_cast<uint64_t>(vl_msvcr_atan_jby256[240]), 0x3FE921FB54442D18u);

    for (int k = 0; k <= 128; ++k) {
        EXPECT_EQ(vl_msvcr_log_F_inv[k], static_cast<float>(256.0 / (128 + k))) << k;
        const long double ln = std::log1p(static_cast<long double>(k) / 128.0L);
        const float lead = vl_msvcr_log_128_lead[k];
        EXPECT_EQ(bits(lead) & 0xFFF, 0u) << k;
        EXPECT_EQ(bits(lead), bits(static_cast<float>(ln)) & 0xFFFFF000u) << k;
        const long double rest = ln - lead;
        const float tail = vl_msvcr_log_128_tail[k];
        EXPECT_LE(std::fabs(static_cast<long double>(tail)), std::fabs(rest)) << k;  // toward zero
        EXPECT_GT(std::fabs(static_cast<long double>(std::nextafter(tail, tail < 0 ? -1.0f : 1.0f))), std::fabs(rest))
            << k;
    }
    EXPECT_EQ(bits(vl_msvcr_log_128_lead[128]), 0x3F317000u);
    EXPECT_EQ(bits(vl_msvcr_log_128_tail[128]), 0x3805FDF4u);

    const uint64_t P[7] = {0, 0x145F, 0x306DC9C88, 0x2A53F84EA, 0xFA3EA69BB, 0x81B6C52B3, 0x278872083};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(vl_msvcr_two_by_pi36_[k], P[k]);
    // Entry 1 is floor(2/pi * 2^13), the first 13 bits of 2/pi.
    EXPECT_EQ(vl_msvcr_two_by_pi36_[1], static_cast<uint64_t>(std::floor(2.0 / M_PI * 8192.0)));
}

int ulp_distance(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : 1 << 30;
    auto ordered = [](float f) {
        const auto i = static_cast<int64_t>(static_cast<int32_t>(bits(f)));
        return i < 0 ? INT64_C(-2147483648) - i : i;
    };
    return static_cast<int>(std::llabs(ordered(a) - ordered(b)));
}

// Every routine stays within one unit in the last place of its argument widened to double, computed in
// double and rounded once, and only rarely differs at all: a mistyped coefficient or table entry shows up
// as larger errors or as many more differences.
TEST(ModuleMath, SweepStaysWithinStatedAccuracy) {
    std::mt19937 gen(20240613);
    std::uniform_real_distribution<float> near(-8.0f, 8.0f);
    auto any_finite = [&] {
        for (;;) {
            const float f = F(static_cast<uint32_t>(gen()));
            if (std::isfinite(f)) return f;
        }
    };
    struct Fn {
        const char* name;
        float (*exact)(float, float);
        float (*reference)(float, float);
        float (*arg)(std::mt19937&, float);
        double max_rate;  // share of results allowed to differ from the reference at all
    };
    using Gen = float (*)(std::mt19937&, float);
    const Gen as_is = [](std::mt19937&, float v) { return v; };
    const Gen unit = [](std::mt19937& g, float) { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(g); };
    const Gen positive = [](std::mt19937&, float v) { return std::fabs(v); };
    const Fn fns[] = {
        {"sinf", [](float x, float) { return sinf_(x); }, [](float x, float) { return float(std::sin(double(x))); },
         as_is, 0.005},
        {"cosf", [](float x, float) { return cosf_(x); }, [](float x, float) { return float(std::cos(double(x))); },
         as_is, 0.005},
        {"atan2f", [](float y, float x) { return atan2f_(y, x); },
         [](float y, float x) { return float(std::atan2(double(y), double(x))); }, as_is, 0.005},
        {"logf", [](float x, float) { return logf_(x); }, [](float x, float) { return float(std::log(double(x))); },
         positive, 0.005},
        {"asinf", [](float x, float) { return asinf_(x); }, [](float x, float) { return float(std::asin(double(x))); },
         unit, 0.08},  // single precision throughout: some 7% differ by one ulp
        {"sqrtf", [](float x, float) { return sqrtf_(x); }, [](float x, float) { return std::sqrt(x); }, positive, 0.0},
        {"fmodf", [](float x, float y) { return fmodf_(x, y); }, [](float x, float y) { return std::fmod(x, y); },
         as_is, 0.0},
    };
    constexpr int kSamples = 100000;
    for (const Fn& f : fns) {
        int worst = 0, differ = 0;
        for (int i = 0; i < kSamples; ++i) {
            const bool wide = i % 2 == 0;
            const float a = f.arg(gen, wide ? any_finite() : near(gen));
            const float b = f.arg(gen, wide ? any_finite() : near(gen) + 9.0f);
            const float got = f.exact(a, b), want = f.reference(a, b);
            const int d = ulp_distance(got, want);
            if (d > worst) {
                worst = d;
                EXPECT_LE(d, 1) << f.name << "(" << std::hexfloat << a << ", " << b << ")";
            }
            differ += d != 0;
        }
        EXPECT_LE(worst, 1) << f.name;
        EXPECT_LE(differ, kSamples * f.max_rate) << f.name;
    }
}

// Medium arguments next to a multiple of pi/2 lose most bits in the first subtraction; the second stage
// of the reduction keeps them within an ulp.
TEST(ModuleMath, SecondReductionStageNearMultiplesOfHalfPi) {
    int tested = 0;
    for (int n = 1; n < 300000; n += 7) {
        const float x = static_cast<float>(n * (M_PI / 2));
        const double r = static_cast<double>(x) - n * (M_PI / 2);
        if (std::fabs(r) > std::ldexp(std::fabs(static_cast<double>(x)), -16)) continue;  // no large drop
        ++tested;
        EXPECT_LE(ulp_distance(sinf_(x), float(std::sin(double(x)))), 1) << x;
        EXPECT_LE(ulp_distance(cosf_(x), float(std::cos(double(x)))), 1) << x;
    }
    EXPECT_GT(tested, 10);
}

TEST(ModuleMath, BuildDoesNotContractMultiplyAdd) {
    const double a = 1.0 + std::ldexp(1.0, -30), b = 1.0 - std::ldexp(1.0, -30);
    // a * b = 1 - 2^-60 rounds to 1, so a * b - 1 is 0 unless fused into one rounding (-2^-60).
    EXPECT_EQ(contract_canary(a, b, -1.0), 0.0);
    volatile double va = a, vb = b, vc = -1.0;
    EXPECT_EQ(va * vb + vc, 0.0);
    EXPECT_NE(std::fma(a, b, -1.0), 0.0) << "the canary's inputs tell the two apart";
}

}  // namespace
}  // namespace vl::sim::fp
