// The single-precision math of the game module's C runtime, repeated operation for operation so that every
// result matches the module's bit for bit (the platform's own sinf and friends differ in the last bit for
// some arguments, and race state depends on those bits). One source for the native race logic and for
// kova_rire's bound imports. Compiled without contraction or fast-math: every +, -, *, / is one IEEE
// operation in the order written.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace vl::sim::fp {

// The negative default NaN that the runtime makes from non-NaN operands.
constexpr uint32_t kDefaultNan = 0xFFC00000u;

// Sine and cosine: double-precision argument reduction and polynomials, rounded to float once.
float sinf_(float x);
float cosf_(float x);
// Two-argument arc tangent (y first), computed in double through a 241-entry table.
float atan2f_(float y, float x);
// Natural logarithm, in single precision through 129-entry tables.
float logf_(float x);
// Square root: correctly rounded; a NaN comes back quieted, a negative non-zero gives the default NaN. Inline:
// the road geometry takes several for every wheel of every car in every step.
inline float sqrtf_(float x) {
    const uint32_t b = std::bit_cast<uint32_t>(x);
    if ((b & 0x7FFFFFFFu) > 0x7F800000u) return std::bit_cast<float>(b | 0x400000u);
    if ((b >> 31) != 0 && (b & 0x7FFFFFFFu) != 0) return std::bit_cast<float>(kDefaultNan);
    return std::sqrt(x);
}
// Remainder (exact), with the runtime's NaN rules (an infinite divisor gives the default NaN).
float fmodf_(float x, float y);
// Arc sine, in single precision.
float asinf_(float x);

// Returns a * b + c as written in this file's translation unit; a test compares it with the fused result
// to prove that the build does not contract.
double contract_canary(double a, double b, double c);

}  // namespace vl::sim::fp

extern "C" {

// Reduction of a large argument (|x| >= 500000) modulo pi/2: takes the bit pattern of |x| widened to
// double, stores the reduced argument (-pi/4..pi/4) and the quadrant (the low two bits count).
void vl_msvcr_rem_piby2f_(uint64_t x_bits, double* r, int* region);

// The bits of 2/pi in 36-bit pieces: entry k (1..6) is floor(2/pi * 2^(36k-23)) mod 2^36; entry 0 is 0.
extern const uint64_t vl_msvcr_two_by_pi36_[7];
// atan(j/256) rounded toward zero, for j = 16..256 (entry j - 16).
extern const double vl_msvcr_atan_jby256[241];
// 256/(128 + k) rounded to nearest, k = 0..128.
extern const float vl_msvcr_log_F_inv[129];
// ln(1 + k/128) rounded to nearest and cut to its top 12 significant bits.
extern const float vl_msvcr_log_128_lead[129];
// ln(1 + k/128) - lead[k], rounded toward zero.
extern const float vl_msvcr_log_128_tail[129];

}
