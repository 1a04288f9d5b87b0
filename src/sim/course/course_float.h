// Mf: a float whose four operations carry the module's NaN rules (numerics.h fp::add and friends), so that the
// course formulas can be written with their grouping exactly as the module evaluates them: C++ evaluates
// a + b + c as (a + b) + c, the build forbids contraction, and every operator is one rounding.
#pragma once

#include "sim/frame/numerics.h"

namespace vl::sim {

struct Mf {
    float v = 0.0f;
    constexpr Mf() = default;
    constexpr Mf(float x) : v(x) {}  // implicit: constants mix with module values
};

inline Mf operator+(Mf a, Mf b) { return fp::add(a.v, b.v); }
inline Mf operator-(Mf a, Mf b) { return fp::sub(a.v, b.v); }
inline Mf operator*(Mf a, Mf b) { return fp::mul(a.v, b.v); }
inline Mf operator/(Mf a, Mf b) { return fp::div(a.v, b.v); }
// Negation flips the sign bit only (a NaN keeps its payload), as the module's xor does.
inline Mf operator-(Mf a) { return fp::from_bits(fp::bits(a.v) ^ 0x80000000u); }
inline bool operator<(Mf a, Mf b) { return a.v < b.v; }
inline bool operator>(Mf a, Mf b) { return a.v > b.v; }
inline bool operator<=(Mf a, Mf b) { return a.v <= b.v; }
inline bool operator>=(Mf a, Mf b) { return a.v >= b.v; }
inline bool operator==(Mf a, Mf b) { return a.v == b.v; }

inline Mf msqrt(Mf x) { return fp::msqrt(x.v); }
inline Mf mabs(Mf x) { return fp::from_bits(fp::bits(x.v) & 0x7FFFFFFFu); }
// max(x, 0) as the Parts write it: a NaN passes through.
inline Mf max0(Mf x) { return x < 0.0f ? Mf(0.0f) : x; }

// A 2-vector of module floats and the unit vector of the Parts: v * (1 / sqrt(x * x + y * y)), the reciprocal
// formed first.
struct V2 {
    Mf x, y;
};
inline V2 unit(V2 a) {
    const Mf r = Mf(1.0f) / msqrt(a.x * a.x + a.y * a.y);
    return {a.x * r, a.y * r};
}

}  // namespace vl::sim
