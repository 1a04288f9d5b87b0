// The bound float imports: MATHV picks exact or host results per function, the counters count calls and
// differences from double-then-round whatever the mask says.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "exact_math.h"
#include "fixtures/temp_dir.h"
#include "sim/frame/module_math.h"

namespace vl::kova {
namespace {

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
float from_bits(uint32_t b) { return std::bit_cast<float>(b); }

// An argument whose module-exact sine differs from the correctly rounded one: a large value very close to
// a multiple of pi/2, where the runtime's reduction keeps only some 21 significant bits.
const float kNearQuadrant = from_bits(0x5123E87F);

struct MaskGuard {
    uint32_t saved = kova_pe_mathv;
    ~MaskGuard() { kova_pe_mathv = saved; }
};

TEST(KovaExactMath, MaskChoosesExactOrHostPerFunction) {
    MaskGuard guard;
    kova_pe_mathv = 0x7F;
    EXPECT_EQ(bits(s_sinf(kNearQuadrant)), 0xB18A4ED4u);
    EXPECT_EQ(bits(s_fmodf(1.0f, INFINITY)), 0xFFC00000u);
    EXPECT_EQ(bits(s_sqrtf(-4.0f)), 0xFFC00000u);

    kova_pe_mathv = 0;
    EXPECT_EQ(bits(s_sinf(kNearQuadrant)), bits(std::sin(kNearQuadrant)));
    EXPECT_NE(bits(s_sinf(kNearQuadrant)), 0xB18A4ED4u);
    EXPECT_EQ(s_fmodf(1.0f, INFINITY), 1.0f);
    EXPECT_EQ(bits(s_sqrtf(-4.0f)), 0xFFC00000u) << "the host's square root gives the same NaN";

    // One bit per function, in the order sqrtf, sinf, cosf, fmodf, asinf, atan2f, logf.
    kova_pe_mathv = 0x08;
    EXPECT_EQ(bits(s_fmodf(1.0f, INFINITY)), 0xFFC00000u);
    EXPECT_EQ(bits(s_sinf(kNearQuadrant)), bits(std::sin(kNearQuadrant)));
    kova_pe_mathv = 0x02;
    EXPECT_EQ(bits(s_sinf(kNearQuadrant)), 0xB18A4ED4u);
    EXPECT_EQ(s_fmodf(1.0f, INFINITY), 1.0f);

    kova_pe_mathv = 0x7F;
    const float args[] = {0.3f, 2.0f, -1e-3f, 7e5f};
    for (float x : args) {
        EXPECT_EQ(bits(s_cosf(x)), bits(sim::fp::cosf_(x)));
        EXPECT_EQ(bits(s_asinf(x / 1e6f)), bits(sim::fp::asinf_(x / 1e6f)));
        EXPECT_EQ(bits(s_atan2f(x, 0.5f)), bits(sim::fp::atan2f_(x, 0.5f)));
        EXPECT_EQ(bits(s_logf(std::fabs(x))), bits(sim::fp::logf_(std::fabs(x))));
    }
}

TEST(KovaExactMath, CountersCountCallsAndDifferencesWhateverTheMask) {
    MaskGuard guard;
    for (uint32_t mask : {0x7Fu, 0u}) {
        kova_pe_mathv = mask;
        const uint64_t sin_calls = kova_pe_calls[kSinf], sin_diff = kova_pe_cr_diff[kSinf];
        const uint64_t fmod_calls = kova_pe_calls[kFmodf], fmod_diff = kova_pe_cr_diff[kFmodf];
        s_sinf(kNearQuadrant);
        s_sinf(0.5f);  // the same bits as double-then-round
        s_fmodf(1.0f, INFINITY);
        s_fmodf(7.0f, 2.0f);
        EXPECT_EQ(kova_pe_calls[kSinf] - sin_calls, 2u);
        EXPECT_EQ(kova_pe_cr_diff[kSinf] - sin_diff, 1u);
        EXPECT_EQ(kova_pe_calls[kFmodf] - fmod_calls, 2u);
        EXPECT_EQ(kova_pe_cr_diff[kFmodf] - fmod_diff, 1u);
    }
}

TEST(KovaExactMath, MaskFromTheEnvironmentAndTheReport) {
    MaskGuard guard;
    kova_pe_mathv = 0x7F;
    {
        test::ScopedEnv unset("MATHV", std::nullopt);
        read_mathv();
        EXPECT_EQ(kova_pe_mathv, 0x7Fu);
    }
    for (auto [text, mask] : {std::pair{"0x41", 0x41u}, {"010", 8u}, {"5", 5u}, {"junk", 0u}}) {
        test::ScopedEnv env("MATHV", text);
        read_mathv();
        EXPECT_EQ(kova_pe_mathv, mask) << text;
    }

    test::TempDir tmp;
    std::FILE* f = std::fopen(tmp.file("stats").c_str(), "w+");
    ASSERT_NE(f, nullptr);
    print_math_stats(f);
    std::fclose(f);
    const auto text = test::read_text(tmp.file("stats"));
    ASSERT_TRUE(text);
    char expected[128];
    std::snprintf(expected, sizeof expected, "  %-6s %9lu calls, %6lu MSVCR100 results differ from double-then-round\n",
                  "atan2f", static_cast<unsigned long>(kova_pe_calls[kAtan2f]),
                  static_cast<unsigned long>(kova_pe_cr_diff[kAtan2f]));
    EXPECT_NE(text->find(expected), std::string::npos) << *text;
    EXPECT_EQ(text->find("  sqrtf "), 0u);
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 7);
}

}  // namespace
}  // namespace vl::kova
