// The seven float imports of the game module, bound to the module-exact routines. Each call also computes
// the host's answer and counts how often the exact result differs from it; MATHV chooses per function
// which of the two the module gets.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ms_abi.h"

namespace vl::kova {

enum MathFn { kSqrtf, kSinf, kCosf, kFmodf, kAsinf, kAtan2f, kLogf, kMathFnCount };

// Bit set: the exact result; bit clear: the host's single-precision function. Bits in MathFn order.
extern uint32_t kova_pe_mathv;
// Calls, and calls whose exact result differs bit for bit from the reference (the host's sqrtf and fmodf,
// else the host's double function rounded to float).
extern uint64_t kova_pe_calls[kMathFnCount];
extern uint64_t kova_pe_cr_diff[kMathFnCount];

// MATHV read with strtoul base 0; unset keeps 0x7F.
void read_mathv();
// The end-of-race lines, one per routine.
void print_math_stats(std::FILE* out);

KOVA_MSABI float s_sqrtf(float x);
KOVA_MSABI float s_sinf(float x);
KOVA_MSABI float s_cosf(float x);
KOVA_MSABI float s_fmodf(float x, float y);
KOVA_MSABI float s_asinf(float x);
KOVA_MSABI float s_atan2f(float y, float x);
KOVA_MSABI float s_logf(float x);

}  // namespace vl::kova
