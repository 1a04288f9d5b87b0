/*
 * Turns the car's state into pitches, levels, positions and start flags for its sound voices, and
 * into the kick and jolt values that go with hits and road joints. sound_setup has to run first,
 * since it sets the level factors and the table pointer that boost_step reads. update_sound then
 * advances the boost and blow-off machines before it fills the voices, keeping its history in the
 * car object. zone_sound stands apart: it shares six voice slots among sources along a looping
 * course distance.
 */
#include "sim/car/car_sound.h"

#include <algorithm>
#include <cstring>

#include "sim/car/car_camera.h"
#include "sim/car/car_float.h"
#include "sim/car/car_params.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/world.h"

namespace vl::sim {

namespace {

constexpr int64_t kLevelCurve = 0x596B0;
constexpr int64_t kZoneSources = 0x591D0;
constexpr int64_t kRouteTable = 0x65838;
constexpr int kRoutes = 305;
// The tables lie 0x48 bytes or 18 floats apart. boost_step interpolates up to index 17, so all of
// a table is in use.
constexpr int64_t kBoostTables[4] = {0x5A910, 0x5A958, 0x5A9A0, 0x5A9E8};
constexpr Mf kSpeedFraction = 1.09090915e-05f;  // 1 at 91666.664 mm/s

using namespace carf;

// A quarter sine that rises fast and flattens towards 1: 0.5 gives about 0.71.
Mf sin_half_pi(Mf x) { return sinm(quantised(x * 0.5f * 3.1415927f)); }

Mf dot(V3 a, V3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// A sample-rate value x (already scaled) into the pitch table.
int32_t table_pitch(Obj t, Mf x) {
    // Entry k + 1 is read too, so the table needs 257 floats. An x of 1.5 gives the middle of
    // entries 1 and 2.
    const int32_t k = std::clamp(trunc32(x), 0, 255);
    const Mf a = f32(t, 4 * k);
    return trunc32(a + (x - static_cast<float>(k)) * (f32(t, 4 * (k + 1)) - a));
}

int32_t pitch_of(Obj image, int32_t f) {
    // The limit keeps the scaled value just under 256, within the table; 22050 maps to about 128.
    f = std::max(std::min(f, 44099), 0);
    return table_pitch(image.at(rva::kPitchTable), static_cast<float>(f) * 0.0058049886f);
}

// base - trunc(q): a q outside the 32-bit range reads the table's first sample.
int32_t pitch_minus(Obj image, int32_t base, Mf q) {
    if (!fp::fits32(q.v)) return table_pitch(image.at(rva::kPitchTable), 0.0f);
    // The unsigned subtraction wraps where a signed one would be undefined.
    return pitch_of(image, static_cast<int32_t>(static_cast<uint32_t>(base) - static_cast<uint32_t>(static_cast<int32_t>(q.v))));
}

// trunc(q): the same rule.
int32_t pitch_trunc(Obj image, Mf q) {
    if (!fp::fits32(q.v)) return table_pitch(image.at(rva::kPitchTable), 0.0f);
    return pitch_of(image, static_cast<int32_t>(q.v));
}

// The crash jolt: a stronger hit restarts it.
void jolt(Obj c, Mf M) {
    // Written so that an equal or weaker hit leaves the running jolt alone.
    if (!(f32(c, 0xBCC) < M)) return;
    put(c, 0xBCC, M);
    put(c, 0xBD0, M * 0.5f);
    put(c, 0xBD4, 0.9f);
    // One write sets four 16-bit fields: the steps 0x1555 at 0xBC4 and 0x071C at 0xBC6, and both
    // phases at 0xBC8 and 0xBCA to zero.
    c.set_u64(0xBC4, 0x00000000071C1555ull);
}

// World points to body coordinates and back, through the attitude block's matrix and position copy.
V3 to_body(Obj c, V3 p) {
    // The matrix is inverted by using its rows as they are, which holds only for a pure rotation.
    // to_world undoes it with the same rows, position and offset.
    const V3 Q = v3(c, 0x4CC), T = v3(c, 0x4BC), d = sub(p, Q);
    Mf l[3];
    for (int i = 0; i < 3; ++i) {
        const V3 R = v3(c, 0x48C + 16 * i);
        l[i] = dot(R, d) - (dot(R, T) + 0.0f);
    }
    return {l[0], l[1], l[2]};
}
V3 to_world(Obj c, V3 l) {
    const V3 Q = v3(c, 0x4CC), T = v3(c, 0x4BC), R0 = v3(c, 0x48C), R1 = v3(c, 0x49C), R2 = v3(c, 0x4AC);
    return {Q.x + (T.x + ((R0.x * l.x + R1.x * l.y) + R2.x * l.z)),
            Q.y + (T.y + ((R0.y * l.x + R1.y * l.y) + R2.y * l.z)),
            Q.z + (T.z + ((R0.z * l.x + R1.z * l.y) + R2.z * l.z))};
}

Mf curve129m(Obj curve, Mf x) {
    const int32_t i = trunc32(x * 128.0f);
    // The two end cases keep i + 1 within the 129 samples. In between, x = 0.5 gives i = 64 and t
    // = 0, so sample 64 itself.
    if (i <= 0) return f32(curve, 0);
    if (i >= 128) return f32(curve, 4 * 128);
    const Mf t = (x + itof(i) * -0.0078125f) * 128.0f;
    return (Mf(1.0f) - t) * f32(curve, 4 * i) + t * f32(curve, 4 * (i + 1));
}

// Only the upper end is limited; callers deal with negative values themselves.
Mf ease_out_m(Mf x) { return x > 1.0f ? Mf(1.0f) : sin_half_pi(x); }

// The effective throttle of the boost and blow-off machines: held for nine frames after an upshift.
Mf held_throttle(Obj count, Obj held, Mf h, Mf hold_factor, bool upshift) {
    // The upshift call stores and returns the scaled throttle and sets the count to nine. The next
    // eight calls return the stored value, and the ninth reaches zero and returns the real
    // throttle again.
    if (upshift) {
        put(held, 0, h * hold_factor);
        count.set_i32(0, 9);
        return h * hold_factor;
    }
    if (count.i32(0) <= 0) {
        count.set_i32(0, 0);
        return h;
    }
    count.set_i32(0, count.i32(0) - 1);
    return count.i32(0) == 0 ? h : f32(held, 0);
}

}  // namespace

float curve129(Obj curve, float x) { return curve129m(curve, x).v; }

float ease_out(float x) { return ease_out_m(x).v; }

int32_t sound_pitch(Obj image, int32_t f) { return pitch_of(image, f); }

// Follows a level read from the table by a and weighted with the throttle, and raises the flag at
// 0x2C when that level falls quickly. The level's last six values are kept from 0x14 (oldest) to
// 0x28 (newest).
void boost_step(Obj B, float a, float h, bool upshift) {
    const Mf hp = held_throttle(B.at(0x0C), B.at(0x10), h, 0.6f, upshift);
    const Obj T = B.ptr(0);
    const Mf x = a > 1.0f ? 1.0f : (a < 0.0f ? 0.0f : a);
    const int32_t i = std::clamp(trunc32(x * 16.0f), 0, 16);
    const Mf t = x * 16.0f - static_cast<float>(i);
    const Mf L = f32(T, 4 * (i + 1)) * t + f32(T, 4 * i) * (1.0f - t);
    const Mf T0 = f32(T, 0);
    // Each call closes 30 percent of the gap to the target: from 0 towards 1 the level goes 0.3,
    // 0.51 and so on.
    put(B, 0x08, f32(B, 0x08) + ((T0 + hp * (L - T0)) - f32(B, 0x08)) * 0.3f);
    std::memmove(B.data() + 0x14, B.data() + 0x18, 20);
    put(B, 0x28, f32(B, 0x08));
    // The old flag is saved before it can change, so that update_sound can see the step at which
    // it turns on.
    B.set_u8(0x2D, B.u8(0x2C));
    const Mf h0 = f32(B, 0x14), n = f32(B, 0x28);
    if (B.u8(0x2D)) {
        // A raised flag drops once the level is negative or still more than 0.05 below its value
        // of five calls ago.
        if (n < 0.0f || n - h0 < -0.05f) B.set_u8(0x2C, 0);
    } else if (h0 > 0.2f && n - h0 < -0.27f) {
        B.set_u8(0x2C, 1);
    }
}

// Watches the last six values of throttle and a, and starts a countdown when either drops sharply
// from a high value. update_sound fires the voice when the countdown passes 26.
void blowoff_step(Obj W, float a, float h, bool upshift) {
    const Mf hp = held_throttle(W.at(0x34), W.at(0x38), h, 0.0f, upshift);
    const int32_t countdown = W.i32(0x30);
    // The histories move on even during a countdown, so that the comparison is up to date when it
    // ends.
    std::memmove(W.data() + 0x00, W.data() + 0x04, 20);
    std::memmove(W.data() + 0x18, W.data() + 0x1C, 20);
    put(W, 0x2C, a);
    put(W, 0x14, hp);
    if (countdown != 0) {
        W.set_i32(0x30, countdown - 1);
        return;
    }
    const Mf A0 = f32(W, 0x00), R0 = f32(W, 0x18);
    // Nothing starts unless a was above 0.7 five calls ago.
    if (R0 <= 0.7f) return;
    // A start at 38 reaches 26 after 12 calls, one at 35 after 9. After an upshift hp is held at
    // zero, so a shift at high throttle counts as a drop.
    if (A0 > 0.8f && A0 - hp > 0.5f) W.set_i32(0x30, 38);
    else if (R0 - a > 0.5f) W.set_i32(0x30, 35);
}

void sound_setup(Obj c, Obj params, Obj image) {
    // The builders return the block address plus 0x30; this goes back to the start, from which the
    // offsets count.
    const Obj P = params.at(-0x30);
    const int32_t L = P.i32(0xA8), H = P.i32(0xAC);
    // 1.
    c.clear(0xB20, 0xB49 - 0xB20);
    c.clear(0xB4C, 0xBC4 - 0xB4C);
    c.clear(0xBE8, 8);
    c.clear(0xC5C, 0xC74 - 0xC5C);
    c.clear(0xC8C, 0xD20 - 0xC8C);
    for (int j = 0; j < 7; ++j) {
        c.set_u8(0xD20 + 0x18 * j, 0);
        c.clear(0xD24 + 0x18 * j, 0x14);
    }
    c.clear(0xDC8, 8);
    c.set_u16(0xC10, P.u16(0xA6));
    c.set_u8(0xC12, 0);
    put(c, 0xC14, 0.0f);
    c.set_u8(0xC18, 1);
    c.set_u8(0xC19, 1);
    c.clear(0xC1C, 0xC34 - 0xC1C);
    c.set_i32(0xC34, -1755);
    c.clear(0xC38, 0xC5C - 0xC38);
    // 2.
    const Mf e0 = L <= 1 ? 0.99f : (L <= 7 ? 0.95f : 0.86f);
    const Mf e1 = L < 1 ? 0.0f : L <= 3 ? 0.75f : L <= 6 ? 0.65f : 1.0f;
    const Mf e2 = L <= 2 ? 0.0f : L <= 5 ? 0.47f : 0.92f;
    const Mf e3 = L < 2 ? 0.33f : L <= 7 ? 0.63f : 0.96f;
    const Mf e4 = L < 3 ? 0.0f : 0.65f;
    const Mf e5 = H < 1 ? 0.0f : H <= 8 ? 0.59f : 0.98f;
    const int32_t variant = H < 1 ? 0 : H <= 8 ? 1 : 2;
    // 3.
    const Obj E = ModuleView(image).target(rva::kEngineCurvePtr, 4 * 129);
    // Without the engine curve in the image these levels are zero.
    const auto engine = [&](Mf x) { return E ? curve129m(E, x) : Mf(0.0f); };
    // e0 and e1 are stored as they are; the other four go through the engine curve.
    put(c, 0xBF0, e0);
    put(c, 0xBF8, e1);
    c.set_i32(0xC0C, variant);
    put(c, 0xBF4, engine(e4));
    put(c, 0xBFC, engine(e3));
    put(c, 0xC00, engine(e2));
    put(c, 0xC04, engine(e5));
    // 4.
    const Mf x = L < 2 ? 81.26984f : (L < 8 ? 18000.0f : 24000.0f) * 0.0058049886f;
    // x is already a table position: 81.26984 is 14000 on the scale that the other two cases
    // apply.
    c.set_i32(0xC08, table_pitch(image.at(rva::kPitchTable), x));
    // 5.
    const int table = L < 1 ? 0 : L <= 3 ? 1 : L <= 6 ? 2 : 3;
    // The table follows the same bands of L as e1. boost_step reads through this pointer without a
    // test, so it must be set before the first step.
    c.set_ptr(0x3F8, image.at(kBoostTables[table]));
    // Resets the boost machine behind its pointer, then the whole blow-off machine.
    c.clear(0x400, 0x426 - 0x400);
    c.clear(0x428, 60);
}

// Works in a fixed order: state machines first, then the voices, then kicks and jolt. r0 and r3
// gather the kicks along the way and are written near the end. Voice start flags are set anew in
// each call, so a one-shot lasts one step.
void update_sound(Obj c, const ExecEnv& env) {
    const Obj img = env.image;
    const Obj C = img.at(kLevelCurve);
    const Mf s = f32(c, 0xAE8);
    const Mf sf = s * kSpeedFraction;
    const Mf h = f32(c, 0xB10), b = f32(c, 0xB14), steer = f32(c, 0xB0C);
    const int32_t g = c.i32(0x3A8), gp = c.i32(0x3AC);
    const bool up = gp < g;
    const Mf lvA = f32(c, 0xAF0), lvB = f32(c, 0xAF4), K = f32(c, 0xAF8);
    // The player's shape starts at 0xC0, so 0x114 and 0x115 are its hit flags of this frame and
    // the last, 0x120 the contact point and 0x150 the impact.
    const bool wall = c.u8(0x114) != 0, wall_prev = c.u8(0x115) != 0;
    const bool car = c.u8(0xC0) != 0;
    const int32_t D = trunc32(f32(c, 0x958));
    const V3 pos = v3(c, 0xA94), v = v3(c, 0xAAC), Z = v3(c, 0xA24);
    const auto level = [&](Mf x) { return curve129m(C, x); };
    // 1.
    if (s > 20000.0f) {
        // An impact of 5000 gives a strength of 0.5 + 0.7 = 1.2.
        if (wall) jolt(c, f32(c, 0x150) * 0.0001f + 0.7f);
        if (car) jolt(c, f32(c, 0xFC) * 0.0001f + 0.7f);
    }
    // 2.
    Mf a = f32(c, 0x364) * 9.549296f / f32(c.ptr(0x358), 0x8C);
    // The lookup and the drop thresholds of the two machines work on this 0 to 1 range.
    a = a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
    // 3-6.
    const Obj area = c.ptr(0x918);
    const Mf d = f32(c, 0x958) - f32(c, 0x908), d_prev = f32(c, 0x98C) - f32(c, 0x908), lateral = f32(c, 0x954);
    const int side = env.side(env.user, area, d.v, lateral.v);
    // Both machines must step before the one-shot voices below read the countdown at 0x458 and the
    // flags at 0x424 and 0x425.
    blowoff_step(c.at(0x428), a.v, h.v, up);
    boost_step(c.at(0x3F8), a.v, h.v, up);
    const int marker = env.marker(env.user, area, d.v, d_prev.v);
    const int joint = env.joint(env.user, area, d.v, d_prev.v, lateral.v);
    // 7. Reactive inputs.
    const Mf m = f32(c, 0xAEC) * 1.6f + -0.6f;
    put(c, 0xDD8, 0.4962222f);
    put(c, 0xDDC, 0.0f);
    Mf r0 = (K * f32(c, 0x74)) * 0.75f;
    // 0.848 is 1.6 x 0.53, so the value joins its upper limit without a jump. A K of 1 or -1 takes
    // off 32 percent.
    put(c, 0xDD4, (m > 1.6f ? 0.848f : (m < 0.0f ? 0.0f : m) * 0.53f) * (mabs(K) * -0.32f + 1.0f));
    const Mf noise = s > 88888.89f ? 0.037f : s > 81666.664f ? 0.03f : 0.0f;
    // The mask wraps the index into 1024 entries; the pattern repeats after a distance of about
    // 650000.
    const int32_t wi = trunc32_or0((f32(c, 0x958) * 0.001f) * 0.0015384615f * 1024.0f) & 1023;
    r0 = r0 + noise * f32(img, rva::kWeaveTable + 4 * wi);
    put(c, 0xDD0, r0);
    Mf r3 = 0.0f;
    // 8.
    put3(c, 0xC5C, v);
    put3(c, 0xC68, pos);
    // 9. Throttle switch.
    const bool old_on = c.u8(0xC18) != 0;
    // Two thresholds stop the switch from flickering: it turns on above 0.5 and stays on down to
    // 0.3, so 0.4 keeps whatever state it had.
    const bool on = h > (old_on ? 0.3f : 0.5f);
    c.set_u8(0xC19, c.u8(0xC18));
    c.set_u8(0xC18, on ? 1 : 0);
    c.set_u8(0xC94, (on && !old_on) ? 1 : 0);
    c.set_u8(0xC95, (old_on && !on) ? 1 : 0);
    put(c, 0xC8C, (a * 0.7f + a * (a * 0.3f)) * 8999.0f);
    put(c, 0xC90, s * 0.0036f);
    c.set_u8(0xC97, up ? 1 : 0);
    c.set_u8(0xC96, (gp > g && g != 0) ? 1 : 0);
    // 10, 11, 12. Engine.
    const Mf r = a > f32(c, 0xC20) ? f32(c, 0xC20) + (a - f32(c, 0xC20)) * 0.07f : a;
    // r follows a rise by 7 percent of the gap per step but takes a fall at once.
    put(c, 0xC20, r);
    // The negative q raises the pitch: r = 0.5 gives 11000 + 4000 = 15000.
    c.set_i32(0xC98, pitch_minus(img, 11000, r * -8000.0f));
    // Zero up to r = 0.1 and 1 from 0.9, eased in between.
    const Mf u = (r + -0.1f) / 0.79999995f;
    const Mf e = u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : sin_half_pi(u);
    put(c, 0xC9C, (h * 0.25f + 0.75f) * (e * f32(c, 0xBF8)));
    c.set_i32(0xCA0, -3);
    // 13. Surge.
    const Mf dh = h - f32(c, 0xC24);
    // A throttle rise of more than 0.05 in one step feeds the energy, which loses 1.4 percent per
    // step and is kept within 0 to 2.
    Mf energy = f32(c, 0xC30) * 0.986f + (dh > 0.05f ? dh * 1.3f : 0.0f);
    energy = energy > 2.0f ? 2.0f : energy < 0.0f ? 0.0f : energy;
    put(c, 0xC30, energy);
    // Without energy the target is a third of the throttle; from an energy of about 1 it is all of
    // it.
    const Mf target = h * clamp01(energy * 0.66f + 0.33f);
    put(c, 0xC2C, target);
    const Mf sv = f32(c, 0xC28);
    // The level moves at most 0.05 per step in either direction.
    put(c, 0xC28, target > sv + 0.05f ? sv + 0.05f : sv - 0.05f > target ? sv - 0.05f : target);
    put(c, 0xCA4, f32(c, 0xC28) * f32(c, 0xBF4));
    // Storing zero on an upshift makes the throttle of the next step count as a fresh rise, which
    // feeds the surge again.
    put(c, 0xC24, up ? 0.0f : h);
    // 14. Full-throttle hold (voice 0).
    const int16_t slip = c.i16(0xB00);
    bool held = false;
    // The factor is 360 / 65536, so the slip angle must stay within five degrees.
    if (a > 0.86f && mabs(static_cast<float>(slip) * 0.0054931640625f) < 5.0f) {
        c.set_u8(0xC12, 1);
        put(c, 0xC14, f32(c, 0xC14) + *env.frame_step);
        held = true;
    } else {
        c.set_u8(0xC12, 0);
        put(c, 0xC14, 0.0f);
    }
    // The longer the hold, the quieter the voice: 0.45 for the first 0.3 of hold time, 0.29 at 1.3
    // and 0.13 from 2.3 on.
    Mf w = (f32(c, 0xC14) + -0.3f) * -0.16f + 0.45f;
    w = w > 0.45f ? 0.45f : w < 0.13f ? 0.13f : w;
    put(c, 0xCAC, level(held ? level(w) : 0.0f));
    put3(c, 0xCB0, {pos.x + Z.x * -700.0f, pos.y + Z.y * -700.0f, pos.z + Z.z * -700.0f});
    // 15, 16. Road voice and brake.
    c.set_i32(0xCBC, pitch_minus(img, 23500, sf * -3000.0f));
    put(c, 0xC3C, b);
    // The smoothed brake rises by at most 0.07 per step and falls at once.
    put(c, 0xC38, b > f32(c, 0xC38) + 0.07f ? f32(c, 0xC38) + 0.07f : b);
    const Mf bite = b - f32(c, 0xC1C);
    // Only a sudden increase of the brake adds bite, ten times its size; otherwise it fades by 1.6
    // percent per step. The old brake value at 0xC1C may be replaced only after this.
    put(c, 0xC40, clamp01(f32(c, 0xC40) * 0.984f + (bite > 0.05f ? bite * 10.0f : 0.0f)));
    put(c, 0xC1C, b);
    // Silent up to a speed of 2777.7778 and free of speed influence from 27777.778. Bite makes up
    // the last fifth of the level.
    put(c, 0xCC0, clamp01((s + -2777.7778f) / 25000.0f) * (f32(c, 0xC38) * (f32(c, 0xC04) * (f32(c, 0xC40) * 0.2f + 0.8f))));
    put3(c, 0xCC4, {pos.x - Z.x * 1500.0f, pos.y - Z.y * 1500.0f, pos.z - Z.z * 1500.0f});
    // 17, 18. Squeal.
    Mf y = static_cast<float>(slip) * 3.0517578e-05f * 2.0f;
    // Folds the angle so that sideways is the peak: a slip of 8192 gives 0.5, 16384 gives 1, and
    // 24576 gives 1.5, which folds back to 0.5.
    if (y > 1.0f) y = 2.0f - y;
    if (y < -1.0f) y = -2.0f - y;
    const Mf q = mabs(y);
    Mf sq = level(clamp01((q + -0.015f) / 0.155f));
    const int32_t f1 = trunc32(clamp01((q + -0.025f) / 0.18499999f) * 9000.0f);
    const Mf t3 = clamp01((q + -0.35f) / 0.15f);
    // The subtracted terms are negative, so each raises the pitch. With q = 0.1 it is 22050 + 150
    // + 3648 = 25848; the throttle term starts only above q = 0.35.
    uint32_t target_pitch = static_cast<uint32_t>(22050) - static_cast<uint32_t>(trunc32(q * -1500.0f));
    target_pitch = target_pitch - static_cast<uint32_t>(trunc32((h * -14000.0f) * t3)) + static_cast<uint32_t>(f1);
    int32_t sp = static_cast<int32_t>(target_pitch);
    // In this gear a p below -0.15 adds squeal even without slip, up to 0.75 at p = -0.6, and the
    // pitch is raised by 1600 to 14000 but capped at 29000.
    if (g == 1) {
        const Mf p = f32(c, 0xB04);
        const Mf bq = clampm((-0.15f - p) * 1.6666666f + 0.0f, 0.0f, 0.75f);
        sq = lvB * (sq + bq);
        const int32_t extra = trunc32(clampm((p * -12400.0f) + 1600.0f, 1600.0f, 14000.0f));
        sp = std::min(std::max(static_cast<int32_t>(static_cast<uint32_t>(sp) + static_cast<uint32_t>(extra)), 0), 29000);
    }
    sp = pitch_of(img, sp);
    c.set_i32(0xC34, sp);
    const int32_t v2 = c.i32(0xCD0);
    // Moves the stored pitch a tenth of the way to the new one. The step is truncated, so a gap
    // under ten is no longer closed.
    c.set_i32(0xCD0, static_cast<int32_t>(static_cast<uint32_t>(v2) -
                                          static_cast<uint32_t>(trunc32(
                                              static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(sp) -
                                                                                      static_cast<uint32_t>(v2))) *
                                              -0.1f))));
    put(c, 0xCD4, level(clampm(sq * 0.87f, 0.0f, 0.87f) * lvB));
    // 19. Skid and slide levels.
    const Mf p = f32(c, 0xB04);
    const Mf w1 = clamp01((-0.15f - p) / 0.049999997f) * 0.3f;
    const Mf dd = f32(c, 0x6B8) * 0.2f;
    const int32_t kind = c.i32(0x68);
    const Mf lon = kind > 1 ? p * -2500.0f : 0.0f;
    {
        const V3 X = v3(c, 0xA04), Y = v3(c, 0xA14), T = v3(c, 0xA34);
        const Mf xs = dd * 1000.0f;
        put3(c, 0xCD8, {pos.x + (T.x + ((X.x * xs + Y.x * 0.0f) + Z.x * lon)),
                       pos.y + (T.y + ((X.y * xs + Y.y * 0.0f) + Z.y * lon)),
                       pos.z + (T.z + ((X.z * xs + Y.z * 0.0f) + Z.z * lon))});
    }
    const Mf R = (q + -0.05f) * 9.0f + w1;
    // With kind above 1, wheels 0 and 1 lose the share from p and rise more slowly with slip;
    // wheels 2 and 3 keep R.
    const Mf F = kind > 1 ? (q + -0.1f) + (q + -0.1f) : R;
    const auto on_road = [&](int i) { return c.u8(0x650 + i) != 0; };
    const auto ground = [&](int i) { return c.i32(0x9D4 + 4 * i); };
    const auto plain = [&](int i) { return on_road(i) && ground(i) == 0; };
    // dd shifts the level between the two wheels of a pair: 0.2 gives wheel 0 a factor of 1.2 and
    // wheel 1 one of 0.8.
    put(c, 0xB20, plain(0) ? clamp01((dd + 1.0f) * F) : 0.0f);
    put(c, 0xB24, plain(1) ? clamp01((1.0f - dd) * F) : 0.0f);
    put(c, 0xB28, plain(2) ? clamp01((dd + 1.0f) * R) : 0.0f);
    put(c, 0xB2C, plain(3) ? clamp01((1.0f - dd) * R) : 0.0f);
    const Mf l = clamp01((-0.17f - p) / 0.45999998f);
    // The cap grows with the counter at 0x6C from 0.1 to 1, which it reaches at 18.
    const Mf cap = clamp01(static_cast<float>(c.i32(0x6C)) * 0.055555556f * 0.9f + 0.1f);
    const Mf lp = s < 2777.7778f ? 0.0f : mmin(l, cap);
    put(c, 0xB30, plain(2) ? clamp01((dd + 1.0f) * lp) : 0.0f);
    put(c, 0xB34, plain(3) ? clamp01((1.0f - dd) * lp) : 0.0f);
    // Ground kinds 1 and 2 have their own levels, so a wheel on them is silent in the plain ones
    // above.
    put(c, 0xB40, on_road(2) && ground(2) == 1 ? lvA : 0.0f);
    put(c, 0xB44, on_road(3) && ground(3) == 1 ? lvA : 0.0f);
    put(c, 0xB38, on_road(2) && ground(2) == 2 ? lvA : 0.0f);
    put(c, 0xB3C, on_road(3) && ground(3) == 2 ? lvA : 0.0f);
    // 20. Ground voices.
    put(c, 0xCFC, 0.0f);
    // Both ground voices are silenced first, since at most one of them is set below and the other
    // would keep its old level.
    put(c, 0xD10, 0.0f);
    {
        const Obj t = img.at(rva::kPitchTable);
        const int32_t base = trunc32(f32(t, 0) + (f32(t, 4) - f32(t, 0)) * 0.0f);
        c.set_i32(0xCF8, base);
        c.set_i32(0xD0C, base);
    }
    const int32_t Gb = c.i32(0x9E4);
    if (Gb != 0) {
        // The pitch is 10000 up to a speed of 13888.889 and reaches 15000 at about 44444.
        const int32_t gpitch =
            pitch_trunc(img, clampm((s + -13888.889f) * 0.16363636f + 10000.0f, 10000.0f, 15000.0f));
        const int voice = Gb == 2 ? 0xCF4 : 0xD08;
        c.set_i32(voice + 4, gpitch);
        put(c, voice + 8, s > 1388.8889f ? lvA : 0.0f);
        put3(c, voice + 12, pos);
    }
    // 21. Road seam kick.
    const Mf k2 = static_cast<float>(trunc32(f32(c, 0x958) / 2500.0f)) * 2500.0f;
    // k2 is the last multiple of 2500 behind the car. Going from 4990 to 5010 passes 5000 and
    // kicks once; the kick's sign follows the steering.
    if (k2 > f32(c, 0x98C) && f32(c, 0x958) > k2) {
        const Mf mm = (sf + -0.1f) * 4.0f;
        const Mf mk = mm < 0.0f ? 0.19f : mmin(mm, 1.0f) * 0.1f + 0.19f;
        r3 = (steer > 0.0f ? mk : -mk) + 0.0f;
    }
    // 22. One-shot voices 0 and 1.
    put3(c, 0xD2C, pos);
    // Starts on the step at which boost_step raises its flag.
    c.set_u8(0xD20, (c.u8(0x425) == 0 && c.u8(0x424) == 1) ? 1 : 0);
    put(c, 0xD28, f32(c, 0xC00));
    put3(c, 0xD44, pos);
    // The countdown passes 26 once per run, so this is a single start.
    const uint8_t blow = c.i32(0x458) == 26 ? 1 : 0;
    c.set_u8(0xD38, blow);
    c.set_u8(0xB48, blow);
    c.set_i32(0xD3C, c.i32(0xC08));
    put(c, 0xD40, f32(c, 0xBFC));
    c.set_i32(0xDC8, (D & 1) == 0 ? 1 : 0);
    c.set_u8(0xD50, 0);
    // 23. Passing voice.
    if (c.u8(0x684) == 0 && (joint != 0 || marker != 0)) {
        // A joint takes precedence over a marker when both are crossed in one step.
        float dir, gain, capv, offset, slope;
        int32_t base;
        if (joint != 0) {
            dir = joint == 1 ? 1500.0f : -1500.0f, base = 13000, gain = -8000.0f, capv = 0.71f, offset = 0.22f,
            slope = 0.78f;
        } else {
            dir = -1500.0f, base = 11000, gain = -15000.0f, capv = 1.0f, offset = 0.31f, slope = 0.37f;
        }
        put3(c, 0xD5C, {pos.x + Z.x * dir, pos.y + Z.y * dir, pos.z + Z.z * dir});
        c.set_u8(0xD50, 1);
        put(c, 0xD58, level(clampm(sf * slope + offset, 0.0f, capv)));
        // The negative gain raises the pitch with speed: a joint at sf = 0.5 gives 13000 + 4000 =
        // 17000.
        c.set_i32(0xD54, pitch_minus(img, base, sf * gain));
    }
    // 24. Marker and joint kicks.
    const Mf mj = (sf + -0.3f) / 0.39999998f;
    const Mf km = mj < 0.0f ? 0.2f : mmin(mj, 1.0f) * 0.11f + 0.2f;
    if (marker != 0) {
        const Mf n = (sf + -0.3f) + (sf + -0.3f);
        r3 = r3 + (steer > 0.0f ? 1.0f : -1.0f) * (n < 0.0f ? 0.21f : mmin(n, 1.0f) * 0.07f + 0.21f);
    } else if (joint != 0) {
        r3 = r3 + (steer > 0.0f ? km : -km);
    }
    if (joint != 0) jolt(c, sf * 0.15f + 0.15f);
    // After a joint and a marker in one step, jolt keeps the stronger of the two.
    if (marker != 0) jolt(c, sf * 0.17f + 0.18f);
    // 25. Wall scrape.
    const V3 wp = v3(c, 0x120);
    put3(c, 0xCEC, wp);
    // Scraping needs contact in this frame and the last, so a single touch stays silent here.
    put(c, 0xCE8, level((wall && wall_prev) ? lvA * 0.32f : 0.0f));
    c.set_i32(0xCE4, pitch_trunc(img, clampm(sf * 25714.287f + 21000.0f, 21000.0f, 30000.0f)));
    // 26. Wall point.
    {
        const V3 R1 = v3(c, 0x49C), Q = v3(c, 0x4CC);
        // H lifts the contact point along the body's second axis to a set height: if 0x94 holds
        // 300 and the point is at 200, it moves by 550.
        const Mf H = (f32(c, 0x94) + 450.0f) - dot(R1, sub(wp, Q));
        put3(c, 0xB4C, {wp.x + R1.x * H, wp.y + R1.y * H, wp.z + R1.z * H});
        const Mf k = f32(c, 0x304) * f32(c, 0x98);
        put3(c, 0xB64, {v.x * k, v.y * k, v.z * k});
        put(c, 0xB70, (side != 0 && wall) ? lvA : 0.0f);
        // During contact the point is also stored in body coordinates. Afterwards its world
        // position is rebuilt from them, so the sound travels on with the car.
        if (wall) put3(c, 0xB58, to_body(c, v3(c, 0xB4C)));
        else put3(c, 0xB4C, to_world(c, v3(c, 0xB58)));
        if (c.u8(0x40)) put(c, 0xB70, 0.0f);
    }
    // 27. Car contact.
    if (car) {
        put3(c, 0xB74, v3(c, 0xCC));
        put(c, 0xB98, lvA);
        V3 n = v3(c, 0x100);
        put3(c, 0xB80, to_body(c, v3(c, 0xB74)));
        const Mf dv = dot(v, n);
        // Silent unless the motion runs within a cosine of 0.8 of the contact direction; comparing
        // squares avoids roots and the sign.
        if (dot(v, v) * dot(n, n) * 0.64000005f > dv * dv) put(c, 0xB98, 0.0f);
        // The direction is turned to point along the car's motion.
        if (dv < 0.0f) n = {-n.x, -n.y, -n.z};
        put3(c, 0xB8C, n);
    } else {
        put(c, 0xB98, 0.0f);
        put3(c, 0xB74, to_world(c, v3(c, 0xB80)));
    }
    // 28. Bump point.
    put(c, 0xBC0, 0.0f);
    if (c.u8(0x686)) {
        // The random state advances only on a bump, so moving this draw out of the branch would
        // change all later draws.
        const Mf x = lcg_draw(*env.random_state);
        const Mf rr = x * 0.6f + 0.2f;
        // Uses wheels 2 and 3 if either has its flag set, otherwise wheels 0 and 1; the point lies
        // on the line between the two.
        const int w0 = (c.u8(0x652) || c.u8(0x653)) ? 2 : 0;
        const V3 A = v3(c, 0x620 + 12 * w0), Bp = v3(c, 0x620 + 12 * (w0 + 1));
        put3(c, 0xB9C, {A.x + rr * (Bp.x - A.x), A.y + rr * (Bp.y - A.y), A.z + rr * (Bp.z - A.z)});
        const Mf k = f32(c, 0x304) * f32(c, 0x98);
        put3(c, 0xBB4, {v.x * k * 0.5f, v.y * k * 0.5f, v.z * k * 0.5f});
        put(c, 0xBC0, 0.85f);
        put3(c, 0xBA8, to_body(c, v3(c, 0xB9C)));
    } else {
        put3(c, 0xB9C, to_world(c, v3(c, 0xBA8)));
    }
    // 29. Landing.
    put3(c, 0xD74, pos);
    if (c.u8(0x338)) {
        // Starts only on the first step on which the flag is set.
        c.set_u8(0xD68, c.u8(0x339) == 0 ? 1 : 0);
        const Mf j = f32(c, 0xAD4) * -0.0005f;
        // A falling speed of 1000 gives j = 0.5 and 0.57 before the curve; 0.82 is the value at j
        // = 1, so the limit causes no jump.
        put(c, 0xD70, level(clamp01(j > 1.0f ? 0.82f : mmax(j, 0.0f) * 0.5f + 0.32f)));
        c.set_i32(0xD6C, 698);
    } else {
        c.set_u8(0xD68, 0);
    }
    // 30. Crashes.
    put3(c, 0xD8C, wp);
    put3(c, 0xDA4, wp);
    put3(c, 0xDBC, wp);
    c.set_u8(0xD80, 0);
    c.set_u8(0xD98, 0);
    c.set_u8(0xDB0, 0);
    put(c, 0xDB8, 0.0f);
    c.set_i32(0xD84, pitch_minus(img, 31000, sf * -6000.0f));
    const int32_t hard = pitch_minus(img, 17000, sf * -9000.0f);
    c.set_i32(0xD9C, hard);
    c.set_i32(0xDB4, hard);
    if (wall) {
        // One wall voice per step: the hard crash above 20000, else the crash that update_0c0
        // reported, else the ordinary hit scaled by impact.
        if (f32(c, 0x150) > 20000.0f) {
            c.set_u8(0xD98, 1);
            put(c, 0xDA0, 1.0f);
        } else if (c.i32(0xC54) != 0) {
            c.set_u8(0xD80, 1);
            put(c, 0xD88, level(lerp_clamp(c.f32(0xC58), 0.0f, 1.0f, 0.68f, 0.95f)));
            // The report is used up here, so that it does not sound again on the next step.
            c.set_i32(0xC54, 0);
            put(c, 0xC58, 0.0f);
        } else {
            const Mf x = f32(c, 0x150) / 15000.0f;
            c.set_u8(0xDB0, 1);
            put(c, 0xDB8, level((x < 0.0f ? Mf(0.3f) : ease_out_m(x) * 0.7f + 0.3f) * lvA));
            c.set_i32(0xDCC, side != 0 ? ((D & 3) != 0 ? 1 : 0) : 2);
        }
    }
    c.set_i32(0xC44, c.i32(0xC44) + 1);
    if (car) {
        c.set_u8(0xDB0, 1);
        const Mf x = f32(c, 0xFC) / 13000.0f;
        const Mf mv = x < 0.0f ? 0.45f : x > 1.0f ? 1.0999999f : sin_half_pi(x) * 0.65f + 0.45f;
        const Mf cv = level(mv);
        const int32_t frame = c.i32(0xC44);
        // A different contact number, or more than 45 steps without contact, starts a new contact
        // at full level.
        if (c.i32(0xC50) != c.i32(0xC4) || c.i32(0xC4C) + 45 < frame) c.set_i32(0xC48, frame);
        // A lasting contact grows quieter: 0.8 after 9 steps, and 0.4 from 27 steps on.
        Mf f = static_cast<float>(frame - c.i32(0xC48)) * -0.022222223f + 1.0f;
        f = f > 1.0f ? 1.0f : f < 0.4f ? 0.4f : f;
        c.set_i32(0xC4C, frame);
        c.set_i32(0xC50, c.i32(0xC4));
        // Wall and car hits share this voice. The louder one wins and brings its own pitch and
        // position along.
        if (cv * f > f32(c, 0xDB8)) {
            put(c, 0xDB8, cv * f);
            c.set_i32(0xDB4, pitch_minus(img, 16000, sf * -4000.0f));
            put3(c, 0xDBC, v3(c, 0xCC));
        }
    }
    // 31. Hit kicks.
    const auto lat = [&](V3 u) {
        // Projects a world vector onto the car's first axis; only its sign is used, to pick the
        // side of the kick.
        return f32(c, 0xA74) + ((f32(c, 0xA44) * u.x + f32(c, 0xA54) * u.y) + f32(c, 0xA64) * u.z);
    };
    if (c.u8(0x114) == 1) {
        const Mf L = lat(v3(c, 0x144));
        // A new hit kicks with 0.5, a lasting one with 0.2.
        r3 = (c.u8(0x115) == 0 ? (L > 0.0f ? -0.5f : 0.5f) : (L > 0.0f ? -0.2f : 0.2f)) * lvA + r3;
    }
    if (c.u8(0xC0) == 1) {
        const Mf L = lat(v3(c, 0xF0));
        if (c.u8(0xC1)) {
            r0 = (L > 0.0f ? 0.02f : -0.02f) + r0;
            r3 = (L > 0.0f ? 0.2f : -0.2f) + r3;
        } else {
            r3 = (L > 0.0f ? 0.47f : -0.47f) + r3;
        }
    }
    // Written a second time because a car contact may have changed r0 since.
    put(c, 0xDD0, r0);
    put(c, 0xDDC, r3);
    // 32. Jolt.
    const int16_t pb = fp::low16(static_cast<int32_t>(c.i16(0xBCA)) + c.i16(0xBC6));
    const int16_t pa = fp::low16(static_cast<int32_t>(c.i16(0xBC8)) + c.i16(0xBC4));
    // Keeping 16 bits lets the phases wrap around.
    c.set_i16(0xBCA, pb);
    c.set_i16(0xBC8, pa);
    const Mf sa = fp::sinf_(static_cast<float>(pa) * fp::kUnitsToRad);
    const Mf sb = fp::sinf_(static_cast<float>(pb) * fp::kUnitsToRad);
    // The squared sine keeps the jolt from going negative.
    put(c, 0xBD8, sa * sa * f32(c, 0xBCC));
    put(c, 0xBDC, sb * sb * f32(c, 0xBD0));
    // The strength fades by the factor 0.9 per step, which also lowers the bar for the next hit to
    // restart the jolt.
    put(c, 0xBCC, f32(c, 0xBCC) * f32(c, 0xBD4));
    put(c, 0xBD0, f32(c, 0xBD0) * f32(c, 0xBD4));
}

// Moves a phase around a loop of 1000000, adds the given distance and hands voice slots to the
// sources in range. Slot numbers in the current list match the busy bytes at 0 to 5; -1 means no
// voice.
void zone_sound(World& w, uint32_t route, float value) {
    const Obj img = w.image;
    const Obj Z = img.ptr(0x29B468);
    if (!Z) return;
    // 1, 2.
    Mf phase = f32(Z, 0x1C) + Mf(*w.exec.frame_step) * -38888.887f;
    // The phase runs backwards, so it re-enters the loop from its upper end.
    if (phase < 0.0f) phase = phase + 1000000.0f;
    put(Z, 0x1C, phase);
    Z.set_u32(0x28, route);
    put(Z, 0x2C, value);
    const Mf val = value;
    // Keeps the remainder within the loop: 2350000 becomes 350000.
    const Mf V = val - itof(trunc32(val / 1000000.0f)) * 1000000.0f;
    Mf P = f32(Z, 0x1C) + V;
    if (!(P < 1000000.0f)) P = P - 1000000.0f;
    put(Z, 0x20, V);
    put(Z, 0x24, P);
    const Obj current = Z.ptr(0x08), previous = Z.ptr(0x10);
    const int32_t n = Z.i32(0x18);
    const auto busy = [&](int32_t j, uint8_t v) {
        // A slot number outside the six is ignored, so that it cannot write over other fields.
        if (j >= 0 && j < 6) Z.set_u8(j, v);
    };
    // 3.
    if (route == 0) {
        // Route 0 releases all voices and forgets both lists.
        for (int32_t i = 0; i < n; ++i) {
            const int32_t j = current.i32(4 * i);
            if (j != -1) busy(j, 0);
            current.set_i32(4 * i, -1);
            previous.set_i32(4 * i, -1);
        }
        return;
    }
    // 4. The route's length (a route the module's table does not hold has none).
    const ModuleView view(img);
    Mf length = 0.0f;
    if (route < static_cast<uint32_t>(kRoutes)) {
        const Obj list = view.target(kRouteTable + 24 * static_cast<int64_t>(route), 8);
        if (list)
            for (int i = 0; view.has(static_cast<int64_t>(list.addr() - img.addr()) + 8 * i, 8); ++i) {
                // A null area pointer ends the list; the view check also stops the walk at the end
                // of the image.
                const Obj area = list.ptr(8 * i);
                if (!area) break;
                length = length + f32(area, 0x40);
            }
    }
    put(Z, 0x30, length);
    // 5. Voices for the sources within 350000 ahead.
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = current.i32(4 * i);
        // The slot from before this call stays readable next to the new one.
        previous.set_i32(4 * i, j);
        Mf e = view.f32(kZoneSources + 12 * static_cast<int64_t>(i)) - P;
        // Sources behind the position count as ahead on the next lap: a source at 100000 seen from
        // 900000 is 200000 away and in range.
        if (e < 0.0f) e = e + 1000000.0f;
        if (e < 350000.0f) {
            if (j != -1) continue;
            // Takes the first free slot. When all six are busy the source stays at -1 and tries
            // again on the next call.
            for (int32_t k = 0; k < 6; ++k)
                if (Z.u8(k) == 0) {
                    Z.set_u8(k, 1);
                    current.set_i32(4 * i, k);
                    break;
                }
        } else if (j != -1) {
            // Out of range, the slot is released at once, so a later source in this same loop can
            // take it.
            busy(j, 0);
            current.set_i32(4 * i, -1);
        }
    }
}

}  // namespace vl::sim
