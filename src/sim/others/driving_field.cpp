/*
 * Adds up the costs of a car's surroundings over its lateral samples and turns the result into a
 * steering value. The own record at kFieldOwn must be filled first, since the cost functions read
 * the car's lateral position, distance or speed from it. They add to what the buffer already
 * holds, and field_slope and field_steer read the sum last. Other cars arrive as 32-byte records,
 * from which a time to contact and then a strength are derived.
 */
#include "sim/others/driving_field.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "sim/course/course_geometry.h"
#include "sim/frame/numerics.h"

namespace vl::sim {

namespace {

using fp::add;
using fp::mul;
using fp::sub;

// How strongly and widely a car is avoided: a scales the cost, w is the half-width of its tent.
// The strength grows from 0 at t_far to full at t_near. A car whose d (own distance minus the
// other's) lies between gap_lo and gap_hi counts as beside, so negative values reach ahead of the
// own car.
struct Avoid {
    float a, w, t_near, t_far, gap_hi, gap_lo;
};

constexpr Avoid kAvoidDefault = {1.0f, 2100.0f, 1.0f, 2.3f, 2000.0f, -7000.0f};
constexpr Avoid kAvoid[2][6] = {
    {{0.85f, 1900.0f, 1.1f, 2.4f, 2000.0f, -15000.0f},
     {0.85f, 2000.0f, 1.1f, 2.5f, 2000.0f, -16000.0f},
     {0.9f, 2100.0f, 1.1f, 2.6f, 2000.0f, -18000.0f},
     {0.9f, 2100.0f, 1.1f, 2.6f, 2000.0f, -18000.0f},
     {0.9f, 2100.0f, 1.1f, 2.6f, 2000.0f, -18000.0f},
     {1.0f, 2300.0f, 1.3f, 2.8f, 2000.0f, -20000.0f}},
    {{1.0f, 2200.0f, 1.1f, 2.4f, 2000.0f, -15000.0f},
     {1.0f, 2300.0f, 1.1f, 2.5f, 2000.0f, -16000.0f},
     {1.0f, 2400.0f, 1.1f, 2.6f, 2000.0f, -18000.0f},
     {1.0f, 2400.0f, 1.1f, 2.6f, 2000.0f, -18000.0f},
     {1.0f, 2400.0f, 1.1f, 2.6f, 2000.0f, -18000.0f},
     {1.0f, 2500.0f, 1.3f, 2.8f, 2000.0f, -20000.0f}},
};

// The first index is the flag, the second the kind less 141: kind 143 with a flag set reads
// kAvoid[1][2], w = 2400. The range test keeps other kinds from indexing outside the table.
const Avoid& avoid_row(uint32_t kind, int32_t flag) {
    if (kind < 141 || kind > 146) return kAvoidDefault;
    return kAvoid[flag ? 1 : 0][kind - 141];
}

float lat_of(Obj F) { return F.f32(kFieldOwn + 0x10); }
float sample(Obj F, int i) { return F.f32(4 * i); }
void put(Obj F, int i, float v) { F.set_f32(4 * i, v); }

float pos0(float x) { return x > 0.0f ? x : 0.0f; }

// The strength of another car's influence (steps 4 to 6 of the avoidance), 0 when it has none.
float strength(const Avoid& r, float ttc, float d) {
    if (ttc > r.t_far && (d > r.gap_hi || d < r.gap_lo)) return 0.0f;
    // With the default row a time of 1.65 gives (2.3 - 1.65) / 1.3 = 0.5.
    float f = fp::clamp(fp::div(sub(r.t_far, ttc), sub(r.t_far, r.t_near)), 0.0f, 1.0f);
    // A negative time means the cars are moving apart; the clamp above would have turned it into
    // full strength.
    if (ttc < 0.0f) f = 0.0f;
    // Beside counts as full strength whatever the time says, so a car running level at equal speed
    // is still avoided.
    const float beside = (r.gap_lo < d && d < r.gap_hi) ? 1.0f : 0.0f;
    const float s = mul(r.a, beside > f ? beside : f);
    // Tiny strengths become an exact 0, which the callers test to skip the whole loop.
    return s <= 0.005f ? 0.0f : s;
}

// The field's loops are written once over an arithmetic policy: Plain is the bare IEEE operations (the loops
// vectorise), Exact the module's (the NaN a result holds). Both round every operation the same way, so they
// differ only in which NaN comes out: a sample whose plain result is a NaN is computed again exactly.
struct Plain {
    static float add(float a, float b) { return a + b; }
    static float sub(float a, float b) { return a - b; }
    static float mul(float a, float b) { return a * b; }
};
struct Exact {
    static float add(float a, float b) { return fp::add(a, b); }
    static float sub(float a, float b) { return fp::sub(a, b); }
    static float mul(float a, float b) { return fp::mul(a, b); }
};

constexpr float offset_of(int i) { return i == 160 ? 8000.0f : static_cast<float>(i) * 100.0f + -8000.0f; }

constexpr std::array<float, kFieldSamples> kOffsets = [] {
    std::array<float, kFieldSamples> t{};
    for (int i = 0; i < kFieldSamples; ++i) t[i] = offset_of(i);
    return t;
}();

// Every sample i of F becomes step(Op{}, p_i, F[i]).
template <class Step>
void each_sample(Obj F, const Step& step) {
    // Separate arrays, because the second pass below needs the untouched input of a sample whose
    // result was a NaN.
    float in[kFieldSamples], out[kFieldSamples];
    std::memcpy(in, F.data(), sizeof in);
    int nan = 0;
    for (int i = 0; i < kFieldSamples; ++i) {
        const float r = step(Plain{}, kOffsets[i], in[i]);
        out[i] = r;
        // Collected without a branch so that the loop can vectorise; r != r holds only for a NaN.
        nan |= static_cast<int>(r != r);
    }
    if (nan)
        for (int i = 0; i < kFieldSamples; ++i)
            if (std::isnan(out[i])) out[i] = step(Exact{}, kOffsets[i], in[i]);
    std::memcpy(F.data(), out, sizeof out);
}

// The tent of half-width w and height s x w around y = 0.
// a when c holds, else b, chosen by their bits. With a plain choice the compiler moves an operation that may
// raise a floating-point flag behind a branch, and a loop with a branch does not vectorise.
float pick(bool c, float a, float b) {
    // All ones when c holds, otherwise zero, so exactly one operand's bits survive.
    const uint32_t m = 0u - static_cast<uint32_t>(c);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & m) | (std::bit_cast<uint32_t>(b) & ~m));
}

// With w = 2100 and s = 1, y = -600 gives 1500, y = 0 the peak of 2100, and y = 2100 or beyond
// gives 0. The conditions are joined with & and not &&, which keeps the expression free of
// branches.
template <class Op>
float bump_of(float y, float w, float s) {
    const float rising = Op::mul(s, Op::add(w, y)), falling = -Op::mul(Op::sub(y, w), s);
    return pick((-w < y) & (y < w), pick(y < 0.0f, rising, falling), 0.0f);
}

}  // namespace

float field_offset(int i) { return offset_of(i); }

float FieldSegment::value(int off) const {
    const float a = lo.f32(off), b = hi.f32(off);
    return add(a, mul(sub(b, a), t));
}

// Finds the row with row_search, then measures how far x lies towards the next one; value() blends
// any column of the two rows by that fraction.
FieldSegment field_segment(Obj rows, int32_t n, uint32_t stride, float x) {
    const uint32_t lo = static_cast<uint32_t>(row_search(rows, n, static_cast<int>(stride), x));
    FieldSegment s;
    s.lo = rows.at(stride * lo);
    if (lo + 1 >= static_cast<uint32_t>(n)) {
        s.hi = s.lo;
        return s;
    }
    s.hi = rows.at(stride * (lo + 1));
    const float d0 = s.lo.f32(0);
    const float t = fp::div(sub(x, d0), sub(s.hi.f32(0), d0));
    // An x before the first row gives a negative fraction and is held at that row's values.
    s.t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return s;
}

// The car's block is at 0x680 x i and its active flag in a byte array at 0x4F80. An inactive slot
// leaves out untouched, so a caller that reuses one record must test the result.
bool field_traffic_record(Obj traffic, int i, Obj out) {
    if (!traffic.u8(0x4F80 + i)) return false;
    const Obj car = traffic.at(0x680 * i);
    // Copies two words at once; the upper one lands at +0x04, where field_car reads the kind.
    out.set_u64(0x00, car.u64(0xF4));
    out.set_f32(0x08, car.f32(0x4F8));
    out.set_f32(0x0C, -car.f32(0x634));
    out.set_f32(0x10, car.f32(0x4F4));
    out.set_f32(0x14, car.f32(0x638));
    const Obj spec = car.ptr(0x1C0);
    // A car without a spec gets zeros instead of a read through a null pointer.
    out.set_f32(0x18, spec ? -spec.f32(0x28) : 0.0f);
    out.set_f32(0x1C, spec ? spec.f32(0x08) : 0.0f);
    return true;
}

// A sample's place on the road is lat + p, and it costs weight for each mm outside the edges. With
// lat = 0, right = 5000 and weight = 1, the sample at 6000 costs 1000 and the one at 4000 nothing.
void field_edges(Obj F, float left, float right, float weight) {
    const float lat = lat_of(F);
    const float L = sub(lat, left), R = sub(lat, right);
    each_sample(F, [=](auto op, float p, float f) {
        using Op = decltype(op);
        return Op::add(pos0(Op::mul(Op::add(R, p), weight)), Op::add(pos0(Op::mul(Op::add(L, p), -weight)), f));
    });
}

void field_lanes(Obj F, Obj area, float distance, float weight) {
    const Obj rows = area ? area.ptr(0xE0) : Obj();
    const int32_t n = area ? area.i32(0xE8) : 0;
    if (!rows || n < 1) return;
    const FieldSegment seg = field_segment(rows, n, 32, distance);
    const float lat = lat_of(F);
    float l[4];
    // The four lines are made relative to the car, like the sample offsets they are compared with.
    for (int k = 0; k < 4; ++k) l[k] = sub(seg.value(0x10 + 4 * k), lat);
    // The midpoints divide the samples among the lines, so each sample is charged for its nearest
    // line. This holds only if the lines are in ascending order.
    const float m01 = mul(add(l[0], l[1]), 0.5f), m12 = mul(add(l[1], l[2]), 0.5f), m23 = mul(add(l[2], l[3]), 0.5f);
    for (int i = 0; i < kFieldSamples; ++i) {
        const float p = field_offset(i);
        const float c = p < m01 ? l[0] : (p < m12 ? l[1] : (p < m23 ? l[2] : l[3]));
        // Flipping the weight's sign where the line lies to the right makes the cost |p - c| x
        // weight.
        put(F, i, add(sample(F, i), mul(sub(p, c), c > p ? -weight : weight)));
    }
}

void field_car(Obj F, Obj rec, int32_t flag, float weight) {
    const float closing = sub(rec.f32(0x0C), F.f32(kFieldOwn + 0x0C));
    const float gap = sub(rec.f32(0x08), F.f32(kFieldOwn + 0x08));
    const float d = -gap;
    // A gap of 20000 closing at 10000 gives 2. Equal speeds would divide by zero; FLT_MAX leaves
    // only the beside test to give a strength.
    const float ttc = closing == 0.0f ? FLT_MAX : fp::div(gap, -closing);
    const Avoid& r = avoid_row(rec.u32(0x04), flag);
    const float s = strength(r, ttc, d);
    if (s == 0.0f) return;
    const float lat = lat_of(F), other = rec.f32(0x10), w = r.w;
    each_sample(F, [=](auto op, float p, float f) {
        using Op = decltype(op);
        const float y = Op::sub(Op::add(p, lat), other);
        return Op::add(Op::mul(bump_of<Op>(y, w, s), weight), f);
    });
}

void field_traffic(Obj F, Obj traffic, int32_t flag) {
    alignas(8) uint8_t bytes[32];
    const Obj rec(static_cast<void*>(bytes));
    for (int i = 0; i < kTrafficSlots; ++i)
        if (field_traffic_record(traffic, i, rec)) field_car(F, rec, flag, 1.0f);
}

// Like field_car, but the tent is centred where the other car will be at the time of contact, and
// the samples are shifted by the own car's expected swerve.
void field_car_pred(Obj F, Obj rec, float left_limit, float right_limit, float weight, float widen, float swerve,
                    float swerve_acc) {
    const float closing = sub(rec.f32(0x0C), F.f32(kFieldOwn + 0x0C));
    const float gap = sub(rec.f32(0x08), F.f32(kFieldOwn + 0x08));
    float q = rec.f32(0x10), h = 0.0f, ttc = FLT_MAX;
    if (closing != 0.0f) {
        ttc = fp::div(gap, -closing);
        q = add(mul(ttc, rec.f32(0x14)), rec.f32(0x10));
        const float tc = fp::clamp(ttc, 0.0f, 0.4f);
        // Distance covered in tc from speed swerve and acceleration swerve_acc: (acc / 2 x tc +
        // swerve) x tc. It counts in full only from a closing speed of about 8333 (1 / 0.00012)
        // and fades to 0 below that.
        h = mul(mul(tc, add(mul(mul(swerve_acc, 0.5f), tc), swerve)),
                fp::clamp(mul(std::fabs(closing), 0.00012f), 0.0f, 1.0f));
    }
    const Avoid& r = avoid_row(rec.u32(0x04), 0);
    const float s = strength(r, ttc, -gap);
    if (s == 0.0f) return;
    // The whole side left (right) of a car beyond the left (right) limit is costly.
    const int side = q < left_limit ? -1 : (q > right_limit ? 1 : 0);
    const float W = add(r.w, widen);
    const float lat = lat_of(F), shift = sub(h, q);
    each_sample(F, [=](auto op, float p, float f) {
        using Op = decltype(op);
        const float y = Op::add(Op::add(p, lat), shift);
        // Each ramp is one flank of the tent, continued past the peak without limit, so no gap is
        // left between the car and the nearby edge.
        const float left = -Op::mul(Op::sub(y, W), s), right = Op::mul(s, Op::add(W, y));
        float v;
        if (side < 0) v = y < W ? left : 0.0f;
        else if (side > 0) v = y > -W ? right : 0.0f;
        else v = bump_of<Op>(y, W, s);
        return Op::add(Op::mul(v, weight), f);
    });
}

void field_traffic_pred(Obj F, Obj traffic, float left, float right, float widen, float swerve, float swerve_acc) {
    alignas(8) uint8_t bytes[32];
    const Obj rec(static_cast<void*>(bytes));
    for (int i = 0; i < kTrafficSlots; ++i) {
        if (!field_traffic_record(traffic, i, rec)) continue;
        const Obj dims = traffic.at(0x680 * i).ptr(0x110);
        // Half the car's size plus a margin of 230. A predicted centre closer than this to an edge
        // makes field_car_pred close that whole side.
        const float hw = add(mul(dims ? dims.f32(4) : 0.0f, 0.5f), 230.0f);
        field_car_pred(F, rec, add(hw, left), sub(right, hw), 1.0f, widen, swerve, swerve_acc);
    }
}

// The two shapes meet at 1000 mm with equal value (1) and slope (2), so the field has no kink
// there. An error of 500 mm costs 0.25 k, one of 3000 mm costs 5 k.
void field_well(Obj F, float target_lateral, float k) {
    const float e = sub(lat_of(F), target_lateral);
    each_sample(F, [=](auto op, float p, float f) {
        using Op = decltype(op);
        const float u = std::fabs(Op::add(e, p)) / 1000.0f;  // the shape: quadratic near, linear far
        const float linear = Op::add(Op::add(u, u), -1.0f), quadratic = Op::mul(u, u);
        return Op::add(f, Op::mul(pick(u > 1.0f, linear, quadratic), k));
    });
}

void field_target(Obj F, float target_lateral, float weight) { field_well(F, target_lateral, mul(weight, 500.0f)); }

// Averages the slopes on both sides of the car. Where the cost at the car is above 1300 it looks
// 1200 mm to each side instead of 400 mm.
float field_slope(Obj F) {
    const float c = sample(F, kFieldMid);
    const bool wide = c > 1300.0f;
    const int k = wide ? 12 : 4;
    const float inv = wide ? 1.0f / 1200.0f : 1.0f / 400.0f;
    const float left = mul(sub(c, sample(F, kFieldMid - k)), inv);
    const float right = mul(sub(sample(F, kFieldMid + k), c), inv);
    // On a peak the two slopes would nearly cancel and hold the car there, so the steeper one
    // decides: 0.3 and -0.2 give 0.3, not 0.05.
    if (left > 0.0f && right < 0.0f) return std::fabs(left) > std::fabs(right) ? left : right;  // on a ridge
    return mul(add(right, left), 0.5f);
}

float field_steer(Obj F) { return -fp::clamp(field_slope(F), -1.0f, 1.0f); }

}  // namespace vl::sim
