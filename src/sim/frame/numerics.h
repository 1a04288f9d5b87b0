// The module's numeric rules shared by all of the native race logic (usable from kova_rire too: header only,
// beside module_math): float-to-integer truncations with the x86 out-of-range rule, 16-bit angle
// quantisation, the NaN rules of the module's arithmetic, its square root and arc sine, and its random
// generator.
//
// Everything here works in single precision in the order written; the build forbids contraction
// (-ffp-contract=off) so that a * b + c stays two roundings as in the module.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "sim/frame/module_math.h"

namespace vl::sim {

namespace fp {

inline uint32_t bits(float x) {
    uint32_t u;
    std::memcpy(&u, &x, 4);
    return u;
}

inline float from_bits(uint32_t u) {
    float x;
    std::memcpy(&x, &u, 4);
    return x;
}

// The NaN the module's arithmetic makes from operands that are not NaN (x86's "real indefinite", kDefaultNan).
inline float default_nan() { return from_bits(kDefaultNan); }

// A NaN operand comes back with its quiet bit (bit 22) set, sign and payload kept.
inline float quiet(float x) { return from_bits(bits(x) | 0x00400000u); }

// The NaN an operation on a and b yields: the first NaN operand quieted, else the default NaN. Needed because
// the compiler may swap the operands of a commutative operation and other processors make other NaNs.
// Kept out of line and cold: a race makes no NaN.
[[gnu::noinline, gnu::cold]] inline float nan_of(float a, float b) {
    if (std::isnan(a)) return quiet(a);
    if (std::isnan(b)) return quiet(b);
    return default_nan();
}

// The four operations with the module's NaN result; every other result is the plain IEEE one.
#if defined(__x86_64__)
// On x86-64 the scalar SSE instruction itself has the module's NaN rule (a NaN first operand quieted, else the
// second, else the default NaN) once its operands keep their order, which the instruction written out fixes:
// one instruction per operation, no test. A build for AVX takes the VEX form, whose first source has the
// same rule, so that no legacy SSE instruction sits among the VEX ones.
#if defined(__AVX__)
#define VL_SCALAR_OP(op) \
    float r;             \
    asm("v" op " %2, %1, %0" : "=x"(r) : "x"(a), "x"(b)); \
    return r;
#else
#define VL_SCALAR_OP(op) \
    asm(op " %1, %0" : "+x"(a) : "x"(b)); \
    return a;
#endif
inline float add(float a, float b) { VL_SCALAR_OP("addss") }
inline float sub(float a, float b) { VL_SCALAR_OP("subss") }
inline float mul(float a, float b) { VL_SCALAR_OP("mulss") }
inline float div(float a, float b) { VL_SCALAR_OP("divss") }
#undef VL_SCALAR_OP
#else
inline float add(float a, float b) {
    const float r = a + b;
    if (std::isnan(r)) [[unlikely]] return nan_of(a, b);
    return r;
}
inline float sub(float a, float b) {
    const float r = a - b;
    if (std::isnan(r)) [[unlikely]] return nan_of(a, b);
    return r;
}
inline float mul(float a, float b) {
    const float r = a * b;
    if (std::isnan(r)) [[unlikely]] return nan_of(a, b);
    return r;
}
inline float div(float a, float b) {
    const float r = a / b;
    if (std::isnan(r)) [[unlikely]] return nan_of(a, b);
    return r;
}
#endif

// Clamps tested in the order written: below lo first, then above hi; a NaN passes through.
inline float clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
inline float clamp01(float x) { return clamp(x, 0.0f, 1.0f); }

// msqrt and masin, the module's square root and arc sine, are the runtime's sqrtf and asinf (one source with
// kova_rire, module_math.h): the square root for x >= 0 (-0 for -0), the default NaN for a negative non-zero
// x, x quieted for a NaN; the arc sine with its own polynomial and split of pi/2.
inline float msqrt(float x) { return sqrtf_(x); }
inline float masin(float x) { return asinf_(x); }

// Float-to-integer conversions truncate toward zero. Out of range (or NaN) gives the most negative integer,
// as the x86 conversion does, or 0 in the *_or0 forms where a Part asks for that. A value is in range when its
// truncation fits the integer type.
inline bool fits32(float v) { return v >= -2147483648.0f && v < 2147483648.0f; }
inline bool fits32(double v) { return v > -2147483649.0 && v < 2147483648.0; }
inline bool fits64(float v) { return v >= -9223372036854775808.0f && v < 9223372036854775808.0f; }
inline bool fits64(double v) { return v >= -9223372036854775808.0 && v < 9223372036854775808.0; }

inline int32_t trunc32(float v) { return fits32(v) ? static_cast<int32_t>(v) : INT32_MIN; }
inline int32_t trunc32(double v) { return fits32(v) ? static_cast<int32_t>(v) : INT32_MIN; }
inline int32_t trunc32_or0(float v) { return fits32(v) ? static_cast<int32_t>(v) : 0; }
inline int32_t trunc32_or0(double v) { return fits32(v) ? static_cast<int32_t>(v) : 0; }
inline int64_t trunc64(float v) { return fits64(v) ? static_cast<int64_t>(v) : INT64_MIN; }
inline int64_t trunc64(double v) { return fits64(v) ? static_cast<int64_t>(v) : INT64_MIN; }
inline int64_t trunc64_or0(float v) { return fits64(v) ? static_cast<int64_t>(v) : 0; }
inline int64_t trunc64_or0(double v) { return fits64(v) ? static_cast<int64_t>(v) : 0; }

// The sum of two integers as the module's 64-bit addition forms it: wrapping around, as the processor's does
// (the truncations above give the most negative integer for a value out of range).
inline int64_t add64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Angles are 16-bit, 65536 units a turn.
inline constexpr float kRadToUnits = 10430.378f;  // 0x4622F983
inline constexpr float kUnitsToRad = 9.58738e-5f;  // 0x38C90FDB

// The low 16 bits of an integer, as the signed 16-bit value the module stores.
inline int16_t low16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }

// An angle v in units quantised before a sine or cosine: (float)(i16)(i32 truncation of v) x 9.58738e-5,
// 0.0 when v lies outside [-2^31, 2^31) or is a NaN.
inline float q16(float v) { return fits32(v) ? static_cast<float>(low16(static_cast<int32_t>(v))) * kUnitsToRad : 0.0f; }

// An angle in radians quantised the same way (radians x 10430.378 first).
inline float quantised(float radians) { return q16(radians * kRadToUnits); }

}  // namespace fp

// The module's random generator: a linear congruence (state * 1664525 + 1013904223), one u32 state.
inline constexpr uint32_t lcg_next(uint32_t state) { return state * 1664525u + 1013904223u; }

// One draw: step the state, then take its top 24 bits as a float in [0, 1).
inline float lcg_draw(uint32_t& state) {
    state = lcg_next(state);
    return static_cast<float>(state >> 8) * 0x1p-24f;
}

}  // namespace vl::sim
