// The target car's frame: the trail clock picks a blended sample, the car follows it with a lateral offset of
// its own (avoiding traffic, pulled back toward the trail), collision pushes go into a spring-damped sway and a
// slow-down that recovers over a few seconds, and the clock advances at the samples' pace.
#include <cfloat>
#include <cstring>
#include <string>

#include "sim/car/car_float.h"
#include "sim/car/car_shapes.h"
#include "sim/car/wheel_contact.h"
#include "sim/course/course_geometry.h"
#include "sim/course/course_ops.h"
#include "sim/course/course_tracker.h"
#include "sim/frame/globals.h"
#include "sim/frame/seq_missing.h"
#include "sim/others/driving_field.h"
#include "sim/others/rival_motion.h"
#include "sim/others/target_car.h"

namespace vl::sim {

namespace {

using namespace carf;

constexpr int kSample = 52;
constexpr float kSlowSpeed = 1388.8889f;  // 5 km/h in mm/s

V3 add3(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Mf len3(V3 v) { return msqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Mf lerp(Mf a, Mf b, Mf t) { return a + (b - a) * t; }

// A sample record preset as the module's callers leave it before a blend.
struct Sample {
    alignas(8) uint8_t b[kSample] = {};
    // rec_lerp leaves the two bytes at +0x16 untouched, so the zeroed buffer decides them;
    // target_move copies them into the car along with the angles.
    Sample() { obj().set_i32(0x18, 4); }
    Obj obj() { return Obj(static_cast<void*>(b)); }
};

// Where the clock stands in one trail (records at +rec, count at +count, spacing at +spacing of the car).
struct Clock {
    int32_t k;
    Mf frac;
};
// Divides the clock by the sample spacing and keeps k in 1..count - 2, so that samples k - 1 and k
// + 1 both exist. With spacing 3 and 10 samples, clock 7.5 gives k 2, frac 0.5; clock 27 gives k
// 9, which becomes k 8, frac 1. A clock before sample 1 answers sample 1 itself. The spacing must
// not be zero and the count must be at least 3.
Clock clock_at(Obj car, int count_off, int spacing_off, Mf t) {
    const Mf u = t / itof(car.i32(spacing_off));
    Clock c{trunc32(u), 0.0f};
    c.frac = u - itof(c.k);
    if (c.k < 1) c.k = 1, c.frac = 0.0f;
    const int32_t last = car.i32(count_off) - 2;
    if (c.k > last) c.k = last, c.frac = 1.0f;
    return c;
}

Obj rec(Obj car, int records_off, int32_t i) { return car.ptr(records_off).at(kSample * static_cast<std::ptrdiff_t>(i)); }

// The tracker keeps z at +0x1C0, x at +0x1C4 and the height at +0x1E4; the car stores them in x,
// y, z order.
void set_trail_point_from(Obj car, Obj A) {
    car.set_f32(0xA4C, A.f32(0x1C4));
    car.set_f32(0xA50, A.f32(0x1E4));
    car.set_f32(0xA54, A.f32(0x1C0));
}

void advance(World& w, Obj tracker, Obj q) { w.traffic.advance(w.traffic.user, tracker, q.f32(0x00), q.f32(0x04)); }

void track(World& w, Obj tracker, Mf z, Mf x) {
    const float zx[2] = {z.v, x.v};
    w.exec.track(w.exec.user, tracker, zx);
}

// The field is made at least as steep away from bin c as anywhere nearer to it.
void field_monotone(Obj F, int c) {
    auto f = [&](int k) { return f32(F, 4 * k); };
    Mf M[kFieldSamples];
    Mf run = -FLT_MAX;
    for (int k = c + 1; k < kFieldSamples; ++k) {
        const Mf d = f(k) - f(k - 1);
        run = d > run ? d : run;
        M[k] = run;
    }
    // Each bin is rebuilt on its already raised neighbour, from slopes taken before the first
    // write. Samples 0, 5, 6, 4 outward from c rise by 5, 1, -2, so M is 5, 5, 5 and they become
    // 0, 5, 10, 15. Where nothing has risen yet the sample stays.
    for (int k = c; k < kFieldSamples - 1; ++k)
        if (M[k + 1] > 0.0f) put(F, 4 * (k + 1), M[k + 1] + f(k));
    run = -FLT_MAX;
    for (int k = c - 1; k >= 0; --k) {
        const Mf d = f(k) - f(k + 1);
        run = d > run ? d : run;
        M[k] = run;
    }
    for (int k = c - 1; k >= 0; --k)
        if (M[k] > 0.0f) put(F, 4 * k, M[k] + f(k + 1));
}

// Steps 4 to 8 of the move: the steering from the avoidance field around the trail's lateral position.
Mf avoidance_steer(World& w, Obj car, Mf yT) {
    const Mf t = f32(car, 0xF8);
    const Obj B = car.at(0x318);
    // Trail B's pace at the clock.
    const Mf u = t / itof(car.i32(0xB0));
    int32_t k = trunc32(u);
    Mf frac = u - itof(k);
    if (k < 1) frac = 0.0f;
    k = k > 1 ? k : 1;
    if (k > car.i32(0x94) - 2) k = car.i32(0x94) - 2, frac = 1.0f;
    k = k > 1 ? k : 1;
    const Obj a = rec(car, 0x88, k), b = rec(car, 0x88, k + 1), p = rec(car, 0x88, k - 1);
    // Turns a difference per sample into one per second: a spacing of 3 gives 20, so 500 between
    // samples becomes 10000.
    const Mf rate = Mf(60.0f) / itof(car.i32(0xB0));
    auto pace = [&](int off) {
        const Mf a0 = f32(a, off), b0 = f32(b, off), p0 = f32(p, off);
        // The blended value at the clock minus the one a whole sample earlier, so the pace does
        // not jump at a sample boundary.
        return rate * ((a0 + (b0 - a0) * frac) - (p0 + (a0 - p0) * frac));
    };
    Field field;
    const Obj F = field.obj();
    const Obj target_record = car.ptr(0x5E8);
    F.set_i32(0x284, car.i32(0x0F0));
    F.set_i32(0x288, car.i32(0x0F4));
    F.set_f32(0x28C, B.f32(0x1D0));
    put(F, 0x290, pace(0x00));
    F.set_f32(0x294, B.f32(0x1CC));
    put(F, 0x298, pace(0x04));
    put(F, 0x29C, -f32(target_record, 0x28));
    F.set_f32(0x2A0, target_record.f32(0x08));
    if (const Obj traffic = w.image.ptr(rva::kTraffic)) {
        field_traffic(F, traffic, 1);
        // One bin per 100 of lateral distance, with bin 80 at the car: a trail 1500 to the
        // positive side of it gives bin 95. The clamp holds c in range when the trail is far off
        // to a side.
        int32_t c = trunc32((yT - f32(F, 0x294)) * 0.01f + 80.0f);
        if (c < 2 || c > 158) c = c > 158 ? 158 : 2;
        field_monotone(F, c);
    }
    field_edges(F, (yT + -2500.0f).v, (yT + 2500.0f).v, 1.0f);
    // With too low a value in the middle bin, the traffic and edge terms are dropped and the field
    // is rebuilt from the trail's lateral position alone.
    if (F.f32(4 * kFieldMid) < 200.0f) {
        F.clear(0, 4 * kFieldSamples);
        field_target(F, yT.v, 0.5f);
    }
    return clampm(field_steer(F), -1.0f, 1.0f);
}

// Step 10: the lateral offset S and its velocity r.
void lateral_step(Obj car, Mf steer, Mf P) {
    const Mf r = f32(car, 0xADC), S = f32(car, 0xAD4);
    const Mf x = mabs(r) / 2700.0f;
    // R grows along a quarter sine from 0 at rest to 0.5 at a lateral speed of 2700. At 1350 it is
    // about 0.354, which makes the damping factor below about 3.35.
    const Mf R = x > 1.0f ? Mf(0.5f) : Mf(0.5f) * sinm(fp::q16((((x * 0.5f) * 3.14159274f) * fp::kRadToUnits).v));
    // The pull back toward the trail starts 2500 away from it and is capped at 159100: an offset
    // of 2800 gives 300 * 53.03, about 15910.
    Mf U = (mabs(S) + -2500.0f) * 53.033333f;
    U = U > 159100.0f ? Mf(159100.0f) : (U < 0.0f ? Mf(0.0f) : U);
    const Mf V = clampm(S, -3000.0f, 3000.0f);
    const Mf push = S > 0.0f ? -U : U;
    // Without the pull, r settles at 4300 * steer * P, so full steering with P at 1 drifts at 4300
    // and a crawling car hardly moves sideways.
    const Mf a = (push - (r + (steer * -4300.0f) * P) * (Mf(3.7f) - R)) * f32(car, 0xAD0);
    put(car, 0xAE4, a);
    const Mf k = f32(car, 0xAC8) * f32(car, 0xAC4);
    const Mf rn = r + a * k;
    put(car, 0xAE0, r);
    put(car, 0xAD8, V);
    put(car, 0xADC, rn);
    // Moves on from the clamped offset V, not from S, by the mean of the old and new speed; S can
    // therefore pass 3000 by one step's travel at most.
    put(car, 0xAD4, V + ((r + rn) * 0.5f) * (k * f32(car, 0xACC)));
}

// Step 11: the spring-damped sway offset p (+0xA90) and velocity v (+0xA98).
void sway_step(Obj car) {
    const Mf w = f32(car, 0x538) / f32(car, 0xA40);
    // This is about 0.61 of critical damping whatever w is, so a push swings a little past zero
    // before it dies out.
    const Mf damping = msqrt(w * 1.5f);
    const Mf h = f32(car, 0xA80) * f32(car, 0xA7C);
    Mf vn[2];
    for (int i = 0; i < 2; ++i) {
        const Mf p = f32(car, 0xA90 + 4 * i), v = f32(car, 0xA98 + 4 * i);
        const Mf acc = (p * -w - v * damping) * f32(car, 0xA88);
        put(car, 0xAA8 + 4 * i, acc);
        vn[i] = v + acc * h;
        const Mf dp = ((v + vn[i]) * 0.5f) * (h * f32(car, 0xA84));
        put(car, 0xAA0 + 4 * i, dp);
        put(car, 0xA90 + 4 * i, p + dp);
        put(car, 0xA98 + 4 * i, vn[i]);
    }
    put(car, 0xA8C, msqrt(vn[0] * vn[0] + vn[1] * vn[1]));
}

// Step 16: the heading turns toward the direction of travel once the car moves.
void heading_step(Obj car) {
    const V3 vel = v3(car, 0xB00);
    const Mf spd = len3(vel);
    if (spd <= kSlowSpeed) return;
    const Obj B = car.at(0x318);
    // 0 at 5 km/h and 1 from 30 km/h (8333 mm/s) on; in between only that share of the turn is
    // applied.
    const Mf an = clamp01((spd + -kSlowSpeed) * 1.44e-4f) + 0.0f;
    const int32_t h0 = trunc32_or0(atan2m(-vel.x, -vel.z) * fp::kRadToUnits);
    const Mf r = f32(car, 0xADC);
    const Mf e = vel.z + r * f32(B, 0x1B8);
    int32_t h1 = 0;
    if (!(e == 0.0f)) {
        const Mf f = vel.x + r * f32(B, 0x1BC);
        if (!(f == 0.0f)) h1 = trunc32(atan2m(-f, -e) * fp::kRadToUnits);
    }
    // The 16-bit wrap takes the short way round: 32000 against -32000 differs by 64000, which
    // becomes -1536.
    const int16_t diff = fp::low16(static_cast<int64_t>(h1) - h0);
    const int32_t turn = trunc32_or0(an * itof(diff));
    // target_move reloads the angles from the sample every frame, so this turn is added to the
    // recorded heading and does not build up.
    car.set_i16(0xA72, fp::low16(static_cast<int64_t>(car.i16(0xA72)) + turn));
}

// The clock after a collision push: the trail position D that tracker A found, searched in the blended
// sample distances from the clock's sample on.
Mf retimed_clock(Obj car, Mf D) {
    const Mf t = f32(car, 0xF8), g = f32(car, 0xA48);
    const int32_t m = car.i32(0x1C);
    const Mf L = itof(car.i32(0x38));
    const Clock c = clock_at(car, 0x1C, 0x38, t < 0.0f ? Mf(0.0f) : t);
    auto blend = [&](int32_t i) {
        const Mf a = f32(rec(car, 0x10, i), 0), b = f32(rec(car, 0x88, i), 0);
        return a + g * (b - a);
    };
    const Mf cur = blend(c.k);
    const Mf step = f32(rec(car, 0x10, c.k), 0) - f32(rec(car, 0x10, c.k - 1), 0);
    // Where the samples lie closer together than 8333 mm/s would put them (about 417 at a spacing
    // of 3), the trail is slow and the clock is left as it is.
    if (m >= 3 && (L * (1.0f / 60.0f)) * 8333.333f > step) return t;
    const Mf fallback = (itof(c.k) + c.frac) * L;
    Mf prev = cur;
    if (cur < D) {
        for (int32_t i = c.k + 1; i <= m - 2; ++i) {
            const Mf v = blend(i);
            // D lies between samples i - 1 and i: with 1000 and 1500 around a D of 1200, i 5 and
            // spacing 3, the clock becomes (4 + 0.4) * 3 = 13.2.
            if (v > D) return (itof(i - 1) + (v == prev ? Mf(0.0f) : (D - prev) / (v - prev))) * L;
            prev = v;
        }
    } else {
        for (int32_t i = c.k - 1; i >= 0; --i) {
            const Mf v = blend(i);
            if (v < D) return (itof(i) + (prev == v ? Mf(0.0f) : (D - v) / (prev - v))) * L;
            prev = v;
        }
    }
    // No pair of samples encloses D, so the clock keeps its place, held within the trail.
    return fallback;
}

void add_to(Obj o, int off, V3 d) { put3(o, off, add3(v3(o, off), d)); }

// Native Init refuses trails the car cannot drive, but a car taken over from the host program's Init carries
// whatever trail the host accepted. The clock's blends read samples k - 1 .. k + 1 of both copies (k from 1 to
// m - 2) and the re-timing reads trail B at trail A's indices: fewer than three samples, or copies of
// different lengths, would read outside the sample tables.
void need_drivable(Obj car) {
    const int32_t m = car.i32(0x1C), mb = car.i32(0x94);
    if (m >= 3 && mb == m && car.ptr(0x10) && car.ptr(0x88)) return;
    throw SeqMissing("target car: a trail of " + std::to_string(m) + " and " + std::to_string(mb) +
                     " samples, which it cannot drive,");
}

}  // namespace

void rec_lerp(Obj a, Obj out, Obj b, float f_in) {
    const Mf f = f_in;
    for (int off : {0x00, 0x04, 0x08, 0x0C, 0x24}) put(out, off, lerp(f32(a, off), f32(b, off), f));
    // The angles go the short way round: from 65000 to 500 the difference wraps to 1036, so
    // halfway is 65518 and not 32750.
    for (int off : {0x14, 0x12, 0x10}) {
        const int16_t d = fp::low16(static_cast<int64_t>(b.u16(off)) - a.u16(off));
        const int64_t step = fp::trunc64_or0((Mf(itof(d)) * f).v);
        out.set_u16(off, static_cast<uint16_t>(static_cast<uint64_t>(a.u16(off) + step)));
    }
    out.set_i32(0x18, a.i32(0x18));
    const int32_t area_a = a.i32(0x1C), area_b = b.i32(0x1C);
    out.set_i32(0x1C, area_b);
    // Blended only while both samples lie in the same area; across an area change the value goes
    // with b's area id.
    put(out, 0x20, area_a == area_b ? lerp(f32(a, 0x20), f32(b, 0x20), f) : f32(b, 0x20));
    put(out, 0x28, lerp(f32(a, 0x28), f32(b, 0x28), f));
    put(out, 0x2C, lerp(f32(a, 0x2C), f32(b, 0x2C), f));
    // +0x30 and +0x32 travel together from the sample with the larger +0x32; on a tie they come
    // from a.
    const Obj from = a.i16(0x32) < b.i16(0x32) ? b : a;
    out.set_u32(0x30, from.u32(0x30));
}

// Blends in time within each trail first, then between the trails: g 0 gives trail A, g 1 gives
// trail B. A negative clock counts as 0.
void trail_point(Obj car, Obj out, float t_in, float g) {
    const Mf t = Mf(t_in) < 0.0f ? Mf(0.0f) : Mf(t_in);
    Sample sa, sb;
    const Clock ca = clock_at(car, 0x1C, 0x38, t);
    rec_lerp(rec(car, 0x10, ca.k), sa.obj(), rec(car, 0x10, ca.k + 1), ca.frac.v);
    const Clock cb = clock_at(car, 0x94, 0xB0, t);
    rec_lerp(rec(car, 0x88, cb.k), sb.obj(), rec(car, 0x88, cb.k + 1), cb.frac.v);
    out.set_u32(0x10, 0);
    out.set_u32(0x14, 0);
    out.set_i32(0x18, 4);
    rec_lerp(sa.obj(), out, sb.obj(), g);
}

// Each frame step asks this before anything else, so the car stays where it is at the end. 100
// samples at spacing 3 end at clock 297. The product is formed unsigned so that an overflow wraps
// instead of being undefined.
bool target_trail_ended(Obj car) {
    const int32_t end = static_cast<int32_t>(static_cast<uint32_t>(car.i32(0x1C) - 1) * static_cast<uint32_t>(car.i32(0x38)));
    return car.f32(0xF8) >= static_cast<float>(end);
}

void target_move(World& w, Obj car) {
    if (target_trail_ended(car)) return;
    need_drivable(car);
    const Obj A = car.at(0x118), B = car.at(0x318);
    const float t = car.f32(0xF8), g = car.f32(0xA48);
    // 1.
    const float ts = w.image.f32(rva::kTimeScale);
    car.set_f32(0xAC8, ts);
    car.set_f32(0xA80, ts);
    // 2, 3. The trail point and its velocity.
    Sample q1;
    trail_point(car, q1.obj(), t, g);
    // The old trail point has to be saved before set_trail_point_from overwrites it, as their
    // difference gives the direction of travel.
    std::memcpy(car.at(0xA58).data(), car.at(0xA4C).data(), 12);
    advance(w, A, q1.obj());
    set_trail_point_from(car, A);
    const V3 d{f32(car, 0xA4C) - f32(car, 0xA58), f32(car, 0xA50) - f32(car, 0xA5C), f32(car, 0xA54) - f32(car, 0xA60)};
    const Mf len = len3(d);
    if (!(len <= 0.0f)) {
        // The direction comes from the two trail points, the length from the recorded speed: 250
        // moved at a speed of 15000 gives a factor of 60.
        const Mf s = f32(q1.obj(), 0x0C) / len;
        put3(car, 0xA64, {d.x * s, d.y * s, d.z * s});
    } else {
        car.clear(0xA64, 12);
    }
    std::memcpy(car.at(0xA70).data(), q1.obj().at(0x10).data(), 8);
    car.set_i32(0xA78, q1.obj().i32(0x18));
    // 4 to 8.
    Sample q2;
    trail_point(car, q2.obj(), t, g);
    const Mf steer = avoidance_steer(w, car, f32(q2.obj(), 0x04));
    // 9, 10.
    Sample q3;
    trail_point(car, q3.obj(), t, g);
    // 0 up to 5 km/h and 1 from about 60 km/h (16667 mm/s), so steering does not slide a crawling
    // car sideways.
    const Mf P = clamp01((f32(q3.obj(), 0x0C) + -kSlowSpeed) * 6.5454544e-5f) + 0.0f;
    lateral_step(car, steer, P);
    // 11.
    sway_step(car);
    // 12. The position from the trail point and the sway across the road frame.
    float F[16];
    w.traffic.frame(w.traffic.user, B, F);
    const Mf px = f32(car, 0xA90), py = f32(car, 0xA94);
    // The sway, stored as z and x, is split along the road frame's first and third axes; the part
    // along the third counts only a quarter.
    const Mf a = (Mf(F[0]) * py + Mf(F[1]) * 0.0f) + Mf(F[2]) * px;
    const Mf b = ((Mf(F[8]) * py + Mf(F[9]) * 0.0f) + px * F[10]) * 0.25f;
    std::memcpy(car.at(0xAF4).data(), car.at(0xAE8).data(), 12);
    const Mf X = (Mf(F[0]) * a + Mf(F[8]) * b) + f32(car, 0xA4C);
    const Mf Y = (Mf(F[1]) * a + Mf(F[9]) * b) + f32(car, 0xA50);
    const Mf Z = (Mf(F[2]) * a + Mf(F[10]) * b) + f32(car, 0xA54);
    put3(car, 0xAE8, {X, Y, Z});
    // 13.
    car.set_f32(0x518, B.f32(0x1CC));
    car.set_f32(0x51C, B.f32(0x1D0));
    car.set_f32(0x524, car.f32(0x520));
    car.set_f32(0x52C, car.f32(0x528));
    car.set_f32(0x528, B.f32(0x1EC));
    // 14. Tracker B follows, then takes the lateral offset.
    track(w, B, Z, X);
    const Mf S = f32(car, 0xAD4);
    // The offset is added to the tracked lateral position and the point is rebuilt from it: 2000
    // at +0x1AC, 500 at +0x1CC and an S of 300 give 2800, then 800.
    put(B, 0x1C8, f32(B, 0x1AC) + (S + f32(B, 0x1CC)));
    put(B, 0x1CC, f32(B, 0x1C8) - f32(B, 0x1AC));
    put(B, 0x1C0, f32(B, 0x1B8) * f32(B, 0x1C8) + f32(B, 0x1B0));
    put(B, 0x1C4, f32(B, 0x1BC) * f32(B, 0x1C8) + f32(B, 0x1B4));
    B.set_f32(0x1E4, course_bank(B));
    // Replaces the position from step 12, which served to place tracker B; the height is now the
    // banked road plus the sample's own height.
    put3(car, 0xAE8, {f32(B, 0x1C4), Mf(course_bank(B)) + f32(q1.obj(), 0x08), f32(B, 0x1C0)});
    // 15.
    put3(car, 0xB00, {f32(car, 0xA64) + f32(car, 0xA9C), f32(car, 0xA68) + 0.0f, f32(car, 0xA6C) + f32(car, 0xA98)});
    // 16, 17.
    heading_step(car);
    const float zero[3] = {};
    angles_to_matrix(car.as<float>(0xB0C), car.as<int16_t>(0xA70), car.i32(0xA78), zero);
    std::memcpy(car.at(0x7F8).data(), car.at(0x7EC).data(), 12);
    std::memcpy(car.at(0x7EC).data(), car.at(0xAE8).data(), 12);
    std::memcpy(car.at(0x7AC).data(), car.at(0xB0C).data(), 64);
}

void target_post_collide(World& w, Obj car) {
    if (target_trail_ended(car)) return;
    const Obj A = car.at(0x118), B = car.at(0x318), shape = car.at(0x540);
    const V3 n{f32(B, 0x1F4), 0.0f, f32(B, 0x1F0)};
    const V3 d = v3(shape, 0x18), dv = v3(shape, 0x30);
    const Mf dot = (Mf(0.0f) * d.y + n.x * d.x) + d.z * n.z;
    if (shape.u8(0) != 0 && shape.i32(4) == 0 && dot < 0.0f) {
        // A push back along the road: the car slides along it and the clock is set to where it now is.
        const V3 dd{d.x + n.x * dot, d.y + n.y * dot, d.z + n.z * dot};
        add_to(car, 0xA4C, dd);
        add_to(car, 0xAE8, dd);
        add_to(car, 0x7EC, dd);
        track(w, A, f32(car, 0xA54), f32(car, 0xA4C));
        // The trail point was moved, so the clock must follow; otherwise the next frame would put
        // the car back where it was hit.
        put(car, 0xF8, retimed_clock(car, f32(A, 0x1D0)));
        Sample q;
        trail_point(car, q.obj(), car.f32(0xF8), car.f32(0xA48));
        advance(w, A, q.obj());
        set_trail_point_from(car, A);
        const V3 vel = v3(car, 0xB00);
        const Mf vdot = (n.x * vel.x + Mf(0.0f) * vel.y) + n.z * vel.z;
        if (vdot > 0.0f) {
            // Share of the forward speed that survives the push: 20000 with a change of -5000
            // gives 0.75. The velocity is read here before dv is added to it below.
            Mf W = (((n.x * dv.x + Mf(0.0f) * dv.y) + dv.z * n.z) + vdot) / vdot;
            const Mf low = f32(car, 0xA44);
            W = W > 1.0f ? Mf(1.0f) : (W > low ? W : low);
            // A hit during an earlier recovery multiplies with the factor still in force, but the
            // result stays at or above the floor at +0xAB0.
            W = W * f32(car, 0xABC);
            const Mf floor = f32(car, 0xAB0);
            W = W > 1.0f ? Mf(1.0f) : (floor > W ? floor : W);
            put(car, 0xAB8, W);
            put(car, 0xABC, W);
            car.set_f32(0xAC0, 0.0f);
        }
    } else {
        // Any other push becomes sway, which sway_step works off, and the clock is left alone.
        // +0xA90 holds z and +0xA94 holds x.
        put(car, 0xA90, f32(car, 0xA90) + d.z);
        put(car, 0xA94, f32(car, 0xA94) + d.x);
        add_to(car, 0xAE8, d);
        add_to(car, 0x7EC, d);
    }
    put(car, 0xA98, f32(car, 0xA98) + dv.z);
    put(car, 0xA9C, f32(car, 0xA9C) + dv.x);
    add_to(car, 0xB00, dv);
}

void target_walls(World& w, Obj car) {
    if (target_trail_ended(car)) return;
    const Obj shape = car.at(0x540);
    w.traffic.walls(w.traffic.user, shape, car.as<const float>(0x7F8), car.at(0x318));
    const V3 push = v3(shape, 0x6C);
    put(car, 0xAF0, f32(car, 0xAF0) + push.z);
    // Going into the sway as well, the push outlasts this frame: target_move rebuilds the position
    // from the trail point and the sway, and would otherwise undo it.
    put(car, 0xA90, f32(car, 0xA90) + push.z);
    put(car, 0xA94, f32(car, 0xA94) + push.x);
    put(car, 0xAE8, f32(car, 0xAE8) + push.x);
    put(car, 0xAEC, f32(car, 0xAEC) + push.y);
    add_to(car, 0x7EC, push);
}

void target_finish(World& w, Obj car) {
    if (target_trail_ended(car)) return;
    const Obj B = car.at(0x318), dims = car.ptr(0x790);
    // 1. Wheels.
    const V3 pos = v3(car, 0xAE8), prev = v3(car, 0xAF4);
    const Mf dist = len3({pos.x - prev.x, pos.y - prev.y, pos.z - prev.z});
    // The rolled angle is distance over radius: 600 on a wheel of 300 is 2 radians.
    const int32_t turn = trunc32_or0((dist / f32(dims, 0x2C)) * fp::kRadToUnits);
    car.set_u16(0xA0C, static_cast<uint16_t>(car.u16(0xA0C) + static_cast<uint32_t>(turn)));
    w.exec.road_to_world(nullptr, car.at(0x9A8), car.as<float>(0x7AC), car.as<float>(0x7EC), dims.as<float>(), B);
    float lift[4] = {};
    wheels_on_road(car.at(0x798), lift, car.as<const float>(0x9F0));
    wheel_spin(car.at(0x798), 0, car.i16(0xA0C));
    // 2.
    track(w, B, pos.z, pos.x);
    // The furthest distance reached so far; being pushed back does not lower it.
    put(car, 0x520, mmax(f32(B, 0x1D0), f32(car, 0x520)));
    // 3. Recovery from the last collision's slow-down along a raised cosine.
    const Mf fs = w.image.f32(rva::kFrameStep);
    // Elapsed time over recovery time; target_car_load keeps the latter at 0.01 or more, so this
    // does not divide by zero.
    const Mf c = f32(car, 0xAC0) / f32(car, 0xAB4);
    Mf e;
    if (c < 0.0f) e = 0.0f;
    else if (c > 1.0f) e = 1.0f;
    else e = (Mf(1.0f) - cosm(fp::q16(((c * 3.14159274f) * fp::kRadToUnits).v))) * 0.5f;
    // From a slow-down of 0.86, a quarter of the way through e is about 0.146 and the factor about
    // 0.88; at the end it is 1.
    put(car, 0xABC, f32(car, 0xAB8) + e * (Mf(1.0f) - f32(car, 0xAB8)));
    put(car, 0xAC0, fs + f32(car, 0xAC0));
    // 4. The clock at the samples' pace.
    Sample q;
    trail_point(car, q.obj(), car.f32(0xF8), car.f32(0xA48));
    const Mf scale = f32(q.obj(), 0x24);
    Mf H = 1.0f;
    if (!(scale <= 0.0f)) {
        // The recorded scale is inverted and held in 0.3..4, so 2 gives 0.5; zero or less leaves
        // the pace at 1.
        H = Mf(1.0f) / scale;
        H = H < 0.3f ? Mf(0.3f) : (H <= 4.0f ? H : Mf(4.0f));
    }
    // At a frame step of 1/60 with the other factors at 1 the clock gains 1, a third of a sample
    // at spacing 3.
    put(car, 0xF8, f32(car, 0xF8) + ((H * f32(car, 0x784)) * f32(car, 0xABC)) * (fs * 60.0f));
    // 5.
    const V3 vel = v3(car, 0xB00);
    sound_update(car.at(0xA10), car.as<const float>(0xAE8), car.as<const float>(0xB00), len3(vel).v, w.image);
}

}  // namespace vl::sim
