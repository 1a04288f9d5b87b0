/*
 * Each wrapper works out three values, the exact one, a reference and the host's float one, and
 * pick() counts the call and returns the exact or the host value. The counters therefore fill
 * whatever the mask says.
 */
#include "exact_math.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "sim/frame/module_math.h"

namespace vl::kova {

uint32_t kova_pe_mathv = 0x7F;
uint64_t kova_pe_calls[kMathFnCount] = {};
uint64_t kova_pe_cr_diff[kMathFnCount] = {};

namespace {

const char* const kNames[kMathFnCount] = {"sqrtf", "sinf", "cosf", "fmodf", "asinf", "atan2f", "logf"};

// Comparing bits makes +0 and -0 differ, and two NaNs agree only with the same payload. A mask of
// 0x7D clears bit 1, so sinf returns the host value while the other six stay exact.
float pick(MathFn fn, float exact, float reference, float host) {
    ++kova_pe_calls[fn];
    if (std::bit_cast<uint32_t>(exact) != std::bit_cast<uint32_t>(reference)) ++kova_pe_cr_diff[fn];
    return (kova_pe_mathv >> fn) & 1 ? exact : host;
}

}  // namespace

void read_mathv() {
    // Text without a leading number converts to 0, which selects the host function everywhere.
    if (const char* v = std::getenv("MATHV")) kova_pe_mathv = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
}

void print_math_stats(std::FILE* out) {
    for (int i = 0; i < kMathFnCount; ++i)
        std::fprintf(out, "  %-6s %9lu calls, %6lu MSVCR100 results differ from double-then-round\n", kNames[i],
                     static_cast<unsigned long>(kova_pe_calls[i]), static_cast<unsigned long>(kova_pe_cr_diff[i]));
}

KOVA_MSABI float s_sqrtf(float x) {
    const float host = std::sqrt(x);
    // One host value serves as reference and fallback, because an IEEE square root is correctly
    // rounded already.
    return pick(kSqrtf, sim::fp::sqrtf_(x), host, host);
}

KOVA_MSABI float s_sinf(float x) {
    return pick(kSinf, sim::fp::sinf_(x), static_cast<float>(std::sin(static_cast<double>(x))), std::sin(x));
}

KOVA_MSABI float s_cosf(float x) {
    return pick(kCosf, sim::fp::cosf_(x), static_cast<float>(std::cos(static_cast<double>(x))), std::cos(x));
}

KOVA_MSABI float s_fmodf(float x, float y) {
    const float host = std::fmod(x, y);
    return pick(kFmodf, sim::fp::fmodf_(x, y), host, host);
}

KOVA_MSABI float s_asinf(float x) {
    return pick(kAsinf, sim::fp::asinf_(x), static_cast<float>(std::asin(static_cast<double>(x))), std::asin(x));
}

KOVA_MSABI float s_atan2f(float y, float x) {
    return pick(kAtan2f, sim::fp::atan2f_(y, x),
                static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))), std::atan2(y, x));
}

KOVA_MSABI float s_logf(float x) {
    return pick(kLogf, sim::fp::logf_(x), static_cast<float>(std::log(static_cast<double>(x))), std::log(x));
}

}  // namespace vl::kova
