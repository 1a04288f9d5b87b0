/*
 * Turns a car's motion, contacts and controls into voice levels, pitches, positions and trigger
 * bytes, written back into the car's own record. sound_setup resets that state and picks gains and
 * tables from two part levels; update_sound then advances it one step per call, so its filters,
 * histories and countdowns depend on being called once per frame. It steps the blow-off and boost
 * machines first and reads their results later in the same call. zone_sound is separate: it hands
 * six voice slots to sources that lie ahead on a looping one-million-unit course.
 */
#include "sim/car_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/car_camera.h"
#include "sim/car_params.h"
#include "sim/globals.h"
#include "sim/numerics.h"
#include "sim/world.h"

namespace vl::sim {

namespace {

constexpr int64_t kLevelCurve = 0x596B0;
constexpr int64_t kZoneSources = 0x591D0;
constexpr int64_t kRouteTable = 0x65838;
constexpr int kRoutes = 305;
// The tables lie 72 bytes apart, which is 18 floats. boost_step reads entries 0 to 17, the last
// with weight 0 when its input is 1, so a replacement table needs all 18.
constexpr int64_t kBoostTables[4] = {0x5A910, 0x5A958, 0x5A9A0, 0x5A9E8};
constexpr float kSpeedFraction = 1.09090915e-05f;  // 1 at 91666.664 mm/s

float mmax(float a, float b) { return a > b ? a : b; }
float mmin(float a, float b) { return a < b ? a : b; }
float clamp01(float x) { return fp::clamp01(x); }
float sin_half_pi(float x) { return fp::sinf_(fp::quantised(x * 0.5f * 3.1415927f)); }

struct V3 {
    float x, y, z;
};
V3 v3(Obj o, int off) { return {o.f32(off), o.f32(off + 4), o.f32(off + 8)}; }
void put(Obj o, int off, V3 v) {
    o.set_f32(off, v.x);
    o.set_f32(off + 4, v.y);
    o.set_f32(off + 8, v.z);
}
float dot(V3 a, V3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// A sample-rate value x (already scaled) into the pitch table.
int32_t table_pitch(Obj t, float x) {
    // k stops at 255 but k + 1 is read too, so the table needs 257 floats. The largest rate
    // pitch_of lets through, 44099, scales to about 255.99 and stays inside the last interval.
    const int32_t k = std::clamp(fp::trunc32(x), 0, 255);
    const float a = t.f32(4 * k);
    return fp::trunc32(a + (x - static_cast<float>(k)) * (t.f32(4 * (k + 1)) - a));
}

int32_t pitch_of(Obj image, int32_t f) {
    f = std::max(std::min(f, 44099), 0);
    return table_pitch(image.at(rva::kPitchTable), static_cast<float>(f) * 0.0058049886f);
}

// base - trunc(q): a q outside the 32-bit range reads the table's first sample.
int32_t pitch_minus(Obj image, int32_t base, float q) {
    if (!fp::fits32(q)) return table_pitch(image.at(rva::kPitchTable), 0.0f);
    // The subtraction is done unsigned so that an extreme q wraps instead of overflowing a signed
    // integer. Callers pass a negative q to raise the pitch: base 11000 with q = -4000 gives 15000
    // before the table lookup.
    return pitch_of(image, static_cast<int32_t>(static_cast<uint32_t>(base) - static_cast<uint32_t>(static_cast<int32_t>(q))));
}

// trunc(q): the same rule.
int32_t pitch_trunc(Obj image, float q) {
    if (!fp::fits32(q)) return table_pitch(image.at(rva::kPitchTable), 0.0f);
    return pitch_of(image, static_cast<int32_t>(q));
}

// The crash jolt: a stronger hit restarts it.
void jolt(Obj c, float M) {
    // The amplitude at 0xBCC shrinks on each update, so a weaker hit is ignored at first but can
    // start a new jolt once the old one has faded below it.
    if (!(c.f32(0xBCC) < M)) return;
    c.set_f32(0xBCC, M);
    c.set_f32(0xBD0, M * 0.5f);
    c.set_f32(0xBD4, 0.9f);
    // This one write sets four 16-bit values: phase steps 0x1555 (about 30 degrees) at 0xBC4 and
    // 0x071C (about 10 degrees) at 0xBC6, then both phases at 0xBC8 and 0xBCA to zero.
    c.set_u64(0xBC4, 0x00000000071C1555ull);
}

// World points to body coordinates and back, through the attitude block's matrix and position copy.
V3 to_body(Obj c, V3 p) {
    // The rows at 0x48C are used as the inverse rotation by taking dot products with them, so
    // to_body and to_world undo each other only while those rows stay orthonormal. Points are
    // taken relative to Q before T is removed.
    const V3 Q = v3(c, 0x4CC), T = v3(c, 0x4BC), d = sub(p, Q);
    float l[3];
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

// The effective throttle of the boost and blow-off machines: held for nine frames after an upshift.
float held_throttle(Obj count, Obj held, float h, float hold_factor, bool upshift) {
    // On an upshift the reduced throttle is returned at once and stored. The next eight calls
    // count 9 down to 1 and return the stored value; the ninth reaches 0 and returns the live h. A
    // new upshift during the hold restarts it.
    if (upshift) {
        held.set_f32(0, h * hold_factor);
        count.set_i32(0, 9);
        return h * hold_factor;
    }
    if (count.i32(0) <= 0) {
        count.set_i32(0, 0);
        return h;
    }
    count.set_i32(0, count.i32(0) - 1);
    return count.i32(0) == 0 ? h : held.f32(0);
}

}  // namespace

float curve129(Obj curve, float x) {
    const int32_t i = fp::trunc32(x * 128.0f);
    // An x below 1/128 gives sample 0 without interpolation, and 1 or more gives sample 128, so
    // the curve needs exactly 129 floats. In between, x = 0.253 gives i = 32 and t = 0.384.
    if (i <= 0) return curve.f32(0);
    if (i >= 128) return curve.f32(4 * 128);
    const float t = (x + static_cast<float>(i) * -0.0078125f) * 128.0f;
    return (1.0f - t) * curve.f32(4 * i) + t * curve.f32(4 * (i + 1));
}

float ease_out(float x) { return x > 1.0f ? 1.0f : sin_half_pi(x); }

int32_t sound_pitch(Obj image, int32_t f) { return pitch_of(image, f); }

// Keeps a smoothed boost level at 0x08 that closes 30% of its gap on each call. The goal is the
// table value at a, blended back towards entry 0 as the held throttle falls.
void boost_step(Obj B, float a, float h, bool upshift) {
    const float hp = held_throttle(B.at(0x0C), B.at(0x10), h, 0.6f, upshift);
    const Obj T = B.ptr(0);
    const float x = a > 1.0f ? 1.0f : (a < 0.0f ? 0.0f : a);
    const int32_t i = std::clamp(fp::trunc32(x * 16.0f), 0, 16);
    const float t = x * 16.0f - static_cast<float>(i);
    const float L = T.f32(4 * (i + 1)) * t + T.f32(4 * i) * (1.0f - t);
    const float T0 = T.f32(0);
    B.set_f32(0x08, B.f32(0x08) + ((T0 + hp * (L - T0)) - B.f32(0x08)) * 0.3f);
    // Six levels are kept, oldest at 0x14 and newest at 0x28. The ranges overlap, hence memmove.
    // After the shift, h0 is the level from five calls ago.
    std::memmove(B.data() + 0x14, B.data() + 0x18, 20);
    B.set_f32(0x28, B.f32(0x08));
    B.set_u8(0x2D, B.u8(0x2C));
    const float h0 = B.f32(0x14), n = B.f32(0x28);
    // The flag at 0x2C rises when the level has dropped by more than 0.27 over five calls from
    // above 0.2. Its previous value at 0x2D lets update_sound detect the rising edge, so it must
    // be copied before this test.
    if (B.u8(0x2D)) {
        if (n < 0.0f || n - h0 < -0.05f) B.set_u8(0x2C, 0);
    } else if (h0 > 0.2f && n - h0 < -0.27f) {
        B.set_u8(0x2C, 1);
    }
}

void blowoff_step(Obj W, float a, float h, bool upshift) {
    // A hold factor of 0 makes an upshift look like a fully closed throttle, so changing up from a
    // high throttle can start the countdown although the driver never lifted.
    const float hp = held_throttle(W.at(0x34), W.at(0x38), h, 0.0f, upshift);
    const int32_t countdown = W.i32(0x30);
    std::memmove(W.data() + 0x00, W.data() + 0x04, 20);
    std::memmove(W.data() + 0x18, W.data() + 0x1C, 20);
    W.set_f32(0x2C, a);
    W.set_f32(0x14, hp);
    // Both histories were shifted above, before this early return, so they are current when the
    // countdown ends. No new release can start while it runs.
    if (countdown != 0) {
        W.set_i32(0x30, countdown - 1);
        return;
    }
    const float A0 = W.f32(0x00), R0 = W.f32(0x18);
    if (R0 <= 0.7f) return;
    // update_sound fires the voice when the countdown equals 26, so a start of 38 sounds 12 calls
    // later and a start of 35 sounds 9 calls later. Changing either number shifts that delay.
    if (A0 > 0.8f && A0 - hp > 0.5f) W.set_i32(0x30, 38);
    else if (R0 - a > 0.5f) W.set_i32(0x30, 35);
}

void sound_setup(Obj c, Obj params, Obj image) {
    const Obj P = params.at(-0x30);
    const int32_t L = P.i32(0xA8), H = P.i32(0xAC);
    // 1.
    c.clear(0xB20, 0xB49 - 0xB20);
    // The cleared ranges leave gaps: the jolt block at 0xBC4 to 0xBE7 and the bytes at 0xC74 to
    // 0xC8B keep their old contents.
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
    c.set_f32(0xC14, 0.0f);
    c.set_u8(0xC18, 1);
    c.set_u8(0xC19, 1);
    c.clear(0xC1C, 0xC34 - 0xC1C);
    c.set_i32(0xC34, -1755);
    c.clear(0xC38, 0xC5C - 0xC38);
    // 2.
    const float e0 = L <= 1 ? 0.99f : (L <= 7 ? 0.95f : 0.86f);
    // The levels step with L and H rather than blend. For L = 5 the picks are e0 = 0.95, e1 =
    // 0.65, e2 = 0.47, e3 = 0.63 and e4 = 0.65, and boost table 2 further down.
    const float e1 = L < 1 ? 0.0f : L <= 3 ? 0.75f : L <= 6 ? 0.65f : 1.0f;
    const float e2 = L <= 2 ? 0.0f : L <= 5 ? 0.47f : 0.92f;
    const float e3 = L < 2 ? 0.33f : L <= 7 ? 0.63f : 0.96f;
    const float e4 = L < 3 ? 0.0f : 0.65f;
    const float e5 = H < 1 ? 0.0f : H <= 8 ? 0.59f : 0.98f;
    const int32_t variant = H < 1 ? 0 : H <= 8 ? 1 : 2;
    // 3.
    const Obj E = ModuleView(image).target(rva::kEngineCurvePtr, 4 * 129);
    // If the module has no engine curve, the four gains that pass through here become 0. e0 and e1
    // are stored directly and do not depend on it.
    const auto engine = [&](float x) { return E ? curve129(E, x) : 0.0f; };
    c.set_f32(0xBF0, e0);
    c.set_f32(0xBF8, e1);
    c.set_i32(0xC0C, variant);
    c.set_f32(0xBF4, engine(e4));
    c.set_f32(0xBFC, engine(e3));
    c.set_f32(0xC00, engine(e2));
    c.set_f32(0xC04, engine(e5));
    // 4.
    const float x = L < 2 ? 81.26984f : (L < 8 ? 18000.0f : 24000.0f) * 0.0058049886f;
    // x is a rate already multiplied by the pitch table's scale; 81.26984 is 14000 x 0.0058049886.
    // That is why table_pitch is called directly and not pitch_of, which would scale it again.
    c.set_i32(0xC08, table_pitch(image.at(rva::kPitchTable), x));
    // 5.
    const int table = L < 1 ? 0 : L <= 3 ? 1 : L <= 6 ? 2 : 3;
    c.set_ptr(0x3F8, image.at(kBoostTables[table]));
    // The clear starts at 0x400, just past the 8-byte table pointer stored at 0x3F8, so the boost
    // machine restarts with its table in place.
    c.clear(0x400, 0x426 - 0x400);
    c.clear(0x428, 60);
}

void update_sound(Obj c, const ExecEnv& env) {
    const Obj img = env.image;
    const Obj C = img.at(kLevelCurve);
    const float s = c.f32(0xAE8);
    const float sf = s * kSpeedFraction;
    const float h = c.f32(0xB10), b = c.f32(0xB14), steer = c.f32(0xB0C);
    const int32_t g = c.i32(0x3A8), gp = c.i32(0x3AC);
    const bool up = gp < g;
    const float lvA = c.f32(0xAF0), lvB = c.f32(0xAF4), K = c.f32(0xAF8);
    const bool wall = c.u8(0x114) != 0, wall_prev = c.u8(0x115) != 0;
    const bool car = c.u8(0xC0) != 0;
    const int32_t D = fp::trunc32(c.f32(0x958));
    const V3 pos = v3(c, 0xA94), v = v3(c, 0xAAC), Z = v3(c, 0xA24);
    const auto level = [&](float x) { return curve129(C, x); };
    // 1.
    if (s > 20000.0f) {
        // Contact jolts need a speed above 20000. They start at 0.7 and grow with the hit: a value
        // of 10000 gives 1.7.
        if (wall) jolt(c, c.f32(0x150) * 0.0001f + 0.7f);
        if (car) jolt(c, c.f32(0xFC) * 0.0001f + 0.7f);
    }
    // 2.
    float a = c.f32(0x364) * 9.549296f / c.ptr(0x358).f32(0x8C);
    a = a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
    // 3-6.
    const Obj area = c.ptr(0x918);
    const float d = c.f32(0x958) - c.f32(0x908), d_prev = c.f32(0x98C) - c.f32(0x908), lateral = c.f32(0x954);
    const int side = env.side(env.user, area, d, lateral);
    // Both machines must step before the one-shot voices are set, because those read the countdown
    // at 0x458 and the flags at 0x424 and 0x425.
    blowoff_step(c.at(0x428), a, h, up);
    boost_step(c.at(0x3F8), a, h, up);
    const int marker = env.marker(env.user, area, d, d_prev);
    const int joint = env.joint(env.user, area, d, d_prev, lateral);
    // 7. Reactive inputs.
    const float m = c.f32(0xAEC) * 1.6f + -0.6f;
    c.set_f32(0xDD8, 0.4962222f);
    c.set_f32(0xDDC, 0.0f);
    float r0 = (K * c.f32(0x74)) * 0.75f;
    // The cap joins smoothly, since 1.6 x 0.53 = 0.848. The last factor weakens the result as K
    // moves away from 0 in either direction.
    c.set_f32(0xDD4, (m > 1.6f ? 0.848f : (m < 0.0f ? 0.0f : m) * 0.53f) * (std::fabs(K) * -0.32f + 1.0f));
    const float noise = s > 88888.89f ? 0.037f : s > 81666.664f ? 0.03f : 0.0f;
    // The 1024 weave samples repeat every 650000 units of distance (0.001 / 650 x 1024 per unit).
    // The mask also brings a negative index back into 0 to 1023.
    const int32_t wi = fp::trunc32_or0((c.f32(0x958) * 0.001f) * 0.0015384615f * 1024.0f) & 1023;
    r0 = r0 + noise * img.f32(rva::kWeaveTable + 4 * wi);
    c.set_f32(0xDD0, r0);
    float r3 = 0.0f;
    // 8.
    put(c, 0xC5C, v);
    put(c, 0xC68, pos);
    // 9. Throttle switch.
    const bool old_on = c.u8(0xC18) != 0;
    // The two thresholds give hysteresis: a throttle of 0.4 leaves the switch as it was, so small
    // movements do not retrigger the edge bytes at 0xC94 and 0xC95.
    const bool on = h > (old_on ? 0.3f : 0.5f);
    c.set_u8(0xC19, c.u8(0xC18));
    c.set_u8(0xC18, on ? 1 : 0);
    c.set_u8(0xC94, (on && !old_on) ? 1 : 0);
    c.set_u8(0xC95, (old_on && !on) ? 1 : 0);
    c.set_f32(0xC8C, (a * 0.7f + a * (a * 0.3f)) * 8999.0f);
    c.set_f32(0xC90, s * 0.0036f);
    c.set_u8(0xC97, up ? 1 : 0);
    c.set_u8(0xC96, (gp > g && g != 0) ? 1 : 0);
    // 10, 11, 12. Engine.
    const float r = a > c.f32(0xC20) ? c.f32(0xC20) + (a - c.f32(0xC20)) * 0.07f : a;
    // r follows a fall at once but closes only 7% of a rise per call: from 0.2 towards 1.0 the
    // next value is 0.256.
    c.set_f32(0xC20, r);
    c.set_i32(0xC98, pitch_minus(img, 11000, r * -8000.0f));
    const float u = (r + -0.1f) / 0.79999995f;
    const float e = u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : sin_half_pi(u);
    c.set_f32(0xC9C, (h * 0.25f + 0.75f) * (e * c.f32(0xBF8)));
    c.set_i32(0xCA0, -3);
    // 13. Surge.
    const float dh = h - c.f32(0xC24);
    // Surge energy fades by 1.4% per call and is refilled by throttle jumps above 0.05. A jump
    // from 0 to 1 adds 1.3, enough for a full target; as it fades, the target sinks towards a
    // third of the throttle.
    float energy = c.f32(0xC30) * 0.986f + (dh > 0.05f ? dh * 1.3f : 0.0f);
    energy = energy > 2.0f ? 2.0f : energy < 0.0f ? 0.0f : energy;
    c.set_f32(0xC30, energy);
    const float target = h * clamp01(energy * 0.66f + 0.33f);
    c.set_f32(0xC2C, target);
    const float sv = c.f32(0xC28);
    // The surge level moves at most 0.05 per call, in both directions, and lands exactly on the
    // target once within that distance.
    c.set_f32(0xC28, target > sv + 0.05f ? sv + 0.05f : sv - 0.05f > target ? sv - 0.05f : target);
    c.set_f32(0xCA4, c.f32(0xC28) * c.f32(0xBF4));
    // Storing 0 on an upshift makes the next call see the whole throttle as a fresh jump, which
    // feeds the surge again after the change.
    c.set_f32(0xC24, up ? 0.0f : h);
    // 14. Full-throttle hold (voice 0).
    const int16_t slip = c.i16(0xB00);
    bool held = false;
    // The factor is 360 / 65536, so this asks for less than 5 degrees of slip. One call outside
    // the condition resets the timer to 0.
    if (a > 0.86f && std::fabs(static_cast<float>(slip) * 0.0054931640625f) < 5.0f) {
        c.set_u8(0xC12, 1);
        c.set_f32(0xC14, c.f32(0xC14) + *env.frame_step);
        held = true;
    } else {
        c.set_u8(0xC12, 0);
        c.set_f32(0xC14, 0.0f);
    }
    // The level stays at 0.45 until the timer passes 0.3, then falls by 0.16 per unit and settles
    // at 0.13 from 2.3 on.
    float w = (c.f32(0xC14) + -0.3f) * -0.16f + 0.45f;
    w = w > 0.45f ? 0.45f : w < 0.13f ? 0.13f : w;
    c.set_f32(0xCAC, level(held ? level(w) : 0.0f));
    put(c, 0xCB0, {pos.x + Z.x * -700.0f, pos.y + Z.y * -700.0f, pos.z + Z.z * -700.0f});
    // 15, 16. Road voice and brake.
    c.set_i32(0xCBC, pitch_minus(img, 23500, sf * -3000.0f));
    c.set_f32(0xC3C, b);
    c.set_f32(0xC38, b > c.f32(0xC38) + 0.07f ? c.f32(0xC38) + 0.07f : b);
    const float bite = b - c.f32(0xC1C);
    // A rise in braking of more than 0.05 in one call adds ten times itself, so 0.1 already fills
    // this to 1. It then fades by 1.6% per call. 0xC1C must be updated after the comparison.
    c.set_f32(0xC40, clamp01(c.f32(0xC40) * 0.984f + (bite > 0.05f ? bite * 10.0f : 0.0f)));
    c.set_f32(0xC1C, b);
    c.set_f32(0xCC0, clamp01((s + -2777.7778f) / 25000.0f) * (c.f32(0xC38) * (c.f32(0xC04) * (c.f32(0xC40) * 0.2f + 0.8f))));
    put(c, 0xCC4, {pos.x - Z.x * 1500.0f, pos.y - Z.y * 1500.0f, pos.z - Z.z * 1500.0f});
    // 17, 18. Squeal.
    float y = static_cast<float>(slip) * 3.0517578e-05f * 2.0f;
    // y is 1 at a quarter turn, and larger angles are folded back: 24576 units give 1.5, which
    // becomes 0.5. So q peaks when the car is sideways and returns to 0 when it travels backwards.
    if (y > 1.0f) y = 2.0f - y;
    if (y < -1.0f) y = -2.0f - y;
    const float q = std::fabs(y);
    float sq = level(clamp01((q + -0.015f) / 0.155f));
    const int32_t f1 = fp::trunc32(clamp01((q + -0.025f) / 0.18499999f) * 9000.0f);
    const float t3 = clamp01((q + -0.35f) / 0.15f);
    uint32_t target_pitch = static_cast<uint32_t>(22050) - static_cast<uint32_t>(fp::trunc32(q * -1500.0f));
    // The products are negative and are subtracted, so they raise the pitch. The throttle term
    // enters only as q goes from 0.35 to 0.5.
    target_pitch = target_pitch - static_cast<uint32_t>(fp::trunc32((h * -14000.0f) * t3)) + static_cast<uint32_t>(f1);
    int32_t sp = static_cast<int32_t>(target_pitch);
    if (g == 1) {
        const float p = c.f32(0xB04);
        // With g at 1, p below -0.15 adds squeal even without slip angle, reaching the full 0.75
        // at p = -0.6.
        const float bq = fp::clamp((-0.15f - p) * 1.6666666f + 0.0f, 0.0f, 0.75f);
        sq = lvB * (sq + bq);
        const int32_t extra = fp::trunc32(fp::clamp((p * -12400.0f) + 1600.0f, 1600.0f, 14000.0f));
        sp = std::min(std::max(static_cast<int32_t>(static_cast<uint32_t>(sp) + static_cast<uint32_t>(extra)), 0), 29000);
    }
    sp = pitch_of(img, sp);
    c.set_i32(0xC34, sp);
    const int32_t v2 = c.i32(0xCD0);
    // The pitch closes a tenth of its gap per call: from 20000 towards 21000 it becomes 20100.
    // Truncation makes the step 0 once the gap is below 10, so it can rest slightly off the
    // target.
    c.set_i32(0xCD0, static_cast<int32_t>(static_cast<uint32_t>(v2) -
                                          static_cast<uint32_t>(fp::trunc32(
                                              static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(sp) -
                                                                                      static_cast<uint32_t>(v2))) *
                                              -0.1f))));
    c.set_f32(0xCD4, level(fp::clamp(sq * 0.87f, 0.0f, 0.87f) * lvB));
    // 19. Skid and slide levels.
    const float p = c.f32(0xB04);
    const float w1 = clamp01((-0.15f - p) / 0.049999997f) * 0.3f;
    const float dd = c.f32(0x6B8) * 0.2f;
    const int32_t kind = c.i32(0x68);
    const float lon = kind > 1 ? p * -2500.0f : 0.0f;
    {
        const V3 X = v3(c, 0xA04), Y = v3(c, 0xA14), T = v3(c, 0xA34);
        const float xs = dd * 1000.0f;
        put(c, 0xCD8, {pos.x + (T.x + ((X.x * xs + Y.x * 0.0f) + Z.x * lon)),
                       pos.y + (T.y + ((X.y * xs + Y.y * 0.0f) + Z.y * lon)),
                       pos.z + (T.z + ((X.z * xs + Y.z * 0.0f) + Z.z * lon))});
    }
    const float R = (q + -0.05f) * 9.0f + w1;
    // For kind above 1, wheels 0 and 1 use a much gentler slope than wheels 2 and 3: at q = 0.15,
    // F is 0.1 while R is 0.9 plus w1.
    const float F = kind > 1 ? (q + -0.1f) + (q + -0.1f) : R;
    const auto on_road = [&](int i) { return c.u8(0x650 + i) != 0; };
    const auto ground = [&](int i) { return c.i32(0x9D4 + 4 * i); };
    const auto plain = [&](int i) { return on_road(i) && ground(i) == 0; };
    c.set_f32(0xB20, plain(0) ? clamp01((dd + 1.0f) * F) : 0.0f);
    c.set_f32(0xB24, plain(1) ? clamp01((1.0f - dd) * F) : 0.0f);
    c.set_f32(0xB28, plain(2) ? clamp01((dd + 1.0f) * R) : 0.0f);
    c.set_f32(0xB2C, plain(3) ? clamp01((1.0f - dd) * R) : 0.0f);
    const float l = clamp01((-0.17f - p) / 0.45999998f);
    const float cap = clamp01(static_cast<float>(c.i32(0x6C)) * 0.055555556f * 0.9f + 0.1f);
    const float lp = s < 2777.7778f ? 0.0f : mmin(l, cap);
    c.set_f32(0xB30, plain(2) ? clamp01((dd + 1.0f) * lp) : 0.0f);
    c.set_f32(0xB34, plain(3) ? clamp01((1.0f - dd) * lp) : 0.0f);
    c.set_f32(0xB40, on_road(2) && ground(2) == 1 ? lvA : 0.0f);
    c.set_f32(0xB44, on_road(3) && ground(3) == 1 ? lvA : 0.0f);
    c.set_f32(0xB38, on_road(2) && ground(2) == 2 ? lvA : 0.0f);
    c.set_f32(0xB3C, on_road(3) && ground(3) == 2 ? lvA : 0.0f);
    // 20. Ground voices.
    c.set_f32(0xCFC, 0.0f);
    c.set_f32(0xD10, 0.0f);
    {
        const Obj t = img.at(rva::kPitchTable);
        const int32_t base = fp::trunc32(t.f32(0) + (t.f32(4) - t.f32(0)) * 0.0f);
        c.set_i32(0xCF8, base);
        c.set_i32(0xD0C, base);
    }
    const int32_t Gb = c.i32(0x9E4);
    if (Gb != 0) {
        const int32_t gpitch =
            pitch_trunc(img, fp::clamp((s + -13888.889f) * 0.16363636f + 10000.0f, 10000.0f, 15000.0f));
        const int voice = Gb == 2 ? 0xCF4 : 0xD08;
        c.set_i32(voice + 4, gpitch);
        c.set_f32(voice + 8, s > 1388.8889f ? lvA : 0.0f);
        put(c, voice + 12, pos);
    }
    // 21. Road seam kick.
    const float k2 = static_cast<float>(fp::trunc32(c.f32(0x958) / 2500.0f)) * 2500.0f;
    // k2 is the last multiple of 2500 reached. Moving from 7400 to 7600 gives k2 = 7500, which
    // lies between the two, so the seam kicks once.
    if (k2 > c.f32(0x98C) && c.f32(0x958) > k2) {
        const float mm = (sf + -0.1f) * 4.0f;
        const float mk = mm < 0.0f ? 0.19f : mmin(mm, 1.0f) * 0.1f + 0.19f;
        r3 = (steer > 0.0f ? mk : -mk) + 0.0f;
    }
    // 22. One-shot voices 0 and 1.
    put(c, 0xD2C, pos);
    // The voice starts only on the call where the boost flag has just risen, not for as long as it
    // stays set.
    c.set_u8(0xD20, (c.u8(0x425) == 0 && c.u8(0x424) == 1) ? 1 : 0);
    c.set_f32(0xD28, c.f32(0xC00));
    put(c, 0xD44, pos);
    const uint8_t blow = c.i32(0x458) == 26 ? 1 : 0;
    c.set_u8(0xD38, blow);
    c.set_u8(0xB48, blow);
    c.set_i32(0xD3C, c.i32(0xC08));
    c.set_f32(0xD40, c.f32(0xBFC));
    c.set_i32(0xDC8, (D & 1) == 0 ? 1 : 0);
    c.set_u8(0xD50, 0);
    // 23. Passing voice.
    if (c.u8(0x684) == 0 && (joint != 0 || marker != 0)) {
        float dir, gain, capv, offset, slope;
        int32_t base;
        if (joint != 0) {
            // A joint takes precedence over a marker. Its value 1 places the sound 1500 along Z,
            // any other nonzero value 1500 the opposite way.
            dir = joint == 1 ? 1500.0f : -1500.0f, base = 13000, gain = -8000.0f, capv = 0.71f, offset = 0.22f,
            slope = 0.78f;
        } else {
            dir = -1500.0f, base = 11000, gain = -15000.0f, capv = 1.0f, offset = 0.31f, slope = 0.37f;
        }
        put(c, 0xD5C, {pos.x + Z.x * dir, pos.y + Z.y * dir, pos.z + Z.z * dir});
        c.set_u8(0xD50, 1);
        c.set_f32(0xD58, level(fp::clamp(sf * slope + offset, 0.0f, capv)));
        c.set_i32(0xD54, pitch_minus(img, base, sf * gain));
    }
    // 24. Marker and joint kicks.
    const float mj = (sf + -0.3f) / 0.39999998f;
    const float km = mj < 0.0f ? 0.2f : mmin(mj, 1.0f) * 0.11f + 0.2f;
    if (marker != 0) {
        const float n = (sf + -0.3f) + (sf + -0.3f);
        r3 = r3 + (steer > 0.0f ? 1.0f : -1.0f) * (n < 0.0f ? 0.21f : mmin(n, 1.0f) * 0.07f + 0.21f);
    } else if (joint != 0) {
        r3 = r3 + (steer > 0.0f ? km : -km);
    }
    if (joint != 0) jolt(c, sf * 0.15f + 0.15f);
    if (marker != 0) jolt(c, sf * 0.17f + 0.18f);
    // 25. Wall scrape.
    const V3 wp = v3(c, 0x120);
    put(c, 0xCEC, wp);
    c.set_f32(0xCE8, level((wall && wall_prev) ? lvA * 0.32f : 0.0f));
    c.set_i32(0xCE4, pitch_trunc(img, fp::clamp(sf * 25714.287f + 21000.0f, 21000.0f, 30000.0f)));
    // 26. Wall point.
    {
        const V3 R1 = v3(c, 0x49C), Q = v3(c, 0x4CC);
        // H moves the contact point along R1 until its height above Q on that axis is the field at
        // 0x94 plus 450.
        const float H = (c.f32(0x94) + 450.0f) - dot(R1, sub(wp, Q));
        put(c, 0xB4C, {wp.x + R1.x * H, wp.y + R1.y * H, wp.z + R1.z * H});
        const float k = c.f32(0x304) * c.f32(0x98);
        put(c, 0xB64, {v.x * k, v.y * k, v.z * k});
        c.set_f32(0xB70, (side != 0 && wall) ? lvA : 0.0f);
        // During contact the point is saved in body coordinates; afterwards the world point is
        // rebuilt from it, so the sound keeps travelling with the car. The car contact and bump
        // points below work the same way.
        if (wall) put(c, 0xB58, to_body(c, v3(c, 0xB4C)));
        else put(c, 0xB4C, to_world(c, v3(c, 0xB58)));
        if (c.u8(0x40)) c.set_f32(0xB70, 0.0f);
    }
    // 27. Car contact.
    if (car) {
        put(c, 0xB74, v3(c, 0xCC));
        c.set_f32(0xB98, lvA);
        V3 n = v3(c, 0x100);
        put(c, 0xB80, to_body(c, v3(c, 0xB74)));
        const float dv = dot(v, n);
        // Comparing squares avoids roots: the level is cut when the cosine between velocity and
        // normal is under 0.8, that is, more than about 37 degrees apart. The normal is then
        // turned to point along the motion.
        if (dot(v, v) * dot(n, n) * 0.64000005f > dv * dv) c.set_f32(0xB98, 0.0f);
        if (dv < 0.0f) n = {-n.x, -n.y, -n.z};
        put(c, 0xB8C, n);
    } else {
        c.set_f32(0xB98, 0.0f);
        put(c, 0xB74, to_world(c, v3(c, 0xB80)));
    }
    // 28. Bump point.
    c.set_f32(0xBC0, 0.0f);
    if (c.u8(0x686)) {
        // The draw advances a random state owned by the environment, so it must happen only in
        // this branch; an extra draw would change every later number taken from it.
        const float x = lcg_draw(*env.random_state);
        const float rr = x * 0.6f + 0.2f;
        const int w0 = (c.u8(0x652) || c.u8(0x653)) ? 2 : 0;
        const V3 A = v3(c, 0x620 + 12 * w0), Bp = v3(c, 0x620 + 12 * (w0 + 1));
        put(c, 0xB9C, {A.x + rr * (Bp.x - A.x), A.y + rr * (Bp.y - A.y), A.z + rr * (Bp.z - A.z)});
        const float k = c.f32(0x304) * c.f32(0x98);
        put(c, 0xBB4, {v.x * k * 0.5f, v.y * k * 0.5f, v.z * k * 0.5f});
        c.set_f32(0xBC0, 0.85f);
        put(c, 0xBA8, to_body(c, v3(c, 0xB9C)));
    } else {
        put(c, 0xB9C, to_world(c, v3(c, 0xBA8)));
    }
    // 29. Landing.
    put(c, 0xD74, pos);
    if (c.u8(0x338)) {
        c.set_u8(0xD68, c.u8(0x339) == 0 ? 1 : 0);
        const float j = c.f32(0xAD4) * -0.0005f;
        // A fall of -1000 gives j = 0.5 and a level input of 0.57. The cap of 0.82 equals the
        // value at j = 1, so there is no jump.
        c.set_f32(0xD70, level(clamp01(j > 1.0f ? 0.82f : mmax(j, 0.0f) * 0.5f + 0.32f)));
        c.set_i32(0xD6C, 698);
    } else {
        c.set_u8(0xD68, 0);
    }
    // 30. Crashes.
    put(c, 0xD8C, wp);
    put(c, 0xDA4, wp);
    put(c, 0xDBC, wp);
    c.set_u8(0xD80, 0);
    c.set_u8(0xD98, 0);
    c.set_u8(0xDB0, 0);
    c.set_f32(0xDB8, 0.0f);
    c.set_i32(0xD84, pitch_minus(img, 31000, sf * -6000.0f));
    const int32_t hard = pitch_minus(img, 17000, sf * -9000.0f);
    c.set_i32(0xD9C, hard);
    c.set_i32(0xDB4, hard);
    if (wall) {
        // A hit above 20000 comes first and leaves a pending request at 0xC54 untouched; the
        // request is served and cleared on a later wall call without such a hit. Otherwise the
        // ordinary contact voice plays.
        if (c.f32(0x150) > 20000.0f) {
            c.set_u8(0xD98, 1);
            c.set_f32(0xDA0, 1.0f);
        } else if (c.i32(0xC54) != 0) {
            c.set_u8(0xD80, 1);
            c.set_f32(0xD88, level(lerp_clamp(c.f32(0xC58), 0.0f, 1.0f, 0.68f, 0.95f)));
            c.set_i32(0xC54, 0);
            c.set_f32(0xC58, 0.0f);
        } else {
            const float x = c.f32(0x150) / 15000.0f;
            c.set_u8(0xDB0, 1);
            c.set_f32(0xDB8, level((x < 0.0f ? 0.3f : ease_out(x) * 0.7f + 0.3f) * lvA));
            c.set_i32(0xDCC, side != 0 ? ((D & 3) != 0 ? 1 : 0) : 2);
        }
    }
    c.set_i32(0xC44, c.i32(0xC44) + 1);
    if (car) {
        c.set_u8(0xDB0, 1);
        const float x = c.f32(0xFC) / 13000.0f;
        const float mv = x < 0.0f ? 0.45f : x > 1.0f ? 1.0999999f : sin_half_pi(x) * 0.65f + 0.45f;
        const float cv = level(mv);
        const int32_t frame = c.i32(0xC44);
        // A contact series restarts when the value at 0xC4 changes or more than 45 calls pass
        // without contact. Within a series the level fades by 1/45 per call and stops at 0.4 after
        // 27.
        if (c.i32(0xC50) != c.i32(0xC4) || c.i32(0xC4C) + 45 < frame) c.set_i32(0xC48, frame);
        float f = static_cast<float>(frame - c.i32(0xC48)) * -0.022222223f + 1.0f;
        f = f > 1.0f ? 1.0f : f < 0.4f ? 0.4f : f;
        c.set_i32(0xC4C, frame);
        c.set_i32(0xC50, c.i32(0xC4));
        // The wall branch may already have filled this voice, so the car contact replaces its
        // level, pitch and position only when louder.
        if (cv * f > c.f32(0xDB8)) {
            c.set_f32(0xDB8, cv * f);
            c.set_i32(0xDB4, pitch_minus(img, 16000, sf * -4000.0f));
            put(c, 0xDBC, v3(c, 0xCC));
        }
    }
    // 31. Hit kicks.
    const auto lat = [&](V3 u) {
        return c.f32(0xA74) + ((c.f32(0xA44) * u.x + c.f32(0xA54) * u.y) + c.f32(0xA64) * u.z);
    };
    if (c.u8(0x114) == 1) {
        const float L = lat(v3(c, 0x144));
        // The kick pushes away from the side that was hit, with 0.5 on the first contact call and
        // 0.2 while contact lasts.
        r3 = (c.u8(0x115) == 0 ? (L > 0.0f ? -0.5f : 0.5f) : (L > 0.0f ? -0.2f : 0.2f)) * lvA + r3;
    }
    if (c.u8(0xC0) == 1) {
        const float L = lat(v3(c, 0xF0));
        if (c.u8(0xC1)) {
            r0 = (L > 0.0f ? 0.02f : -0.02f) + r0;
            r3 = (L > 0.0f ? 0.2f : -0.2f) + r3;
        } else {
            r3 = (L > 0.0f ? 0.47f : -0.47f) + r3;
        }
    }
    c.set_f32(0xDD0, r0);
    c.set_f32(0xDDC, r3);
    // 32. Jolt.
    const int16_t pb = fp::low16(static_cast<int32_t>(c.i16(0xBCA)) + c.i16(0xBC6));
    const int16_t pa = fp::low16(static_cast<int32_t>(c.i16(0xBC8)) + c.i16(0xBC4));
    c.set_i16(0xBCA, pb);
    c.set_i16(0xBC8, pa);
    const float sa = fp::sinf_(static_cast<float>(pa) * fp::kUnitsToRad);
    const float sb = fp::sinf_(static_cast<float>(pb) * fp::kUnitsToRad);
    // Squared sines keep both outputs from changing sign. With M = 1 and 30-degree steps the first
    // three values are 0.25, 0.675 and 0.81, because the amplitudes decay only after being used.
    c.set_f32(0xBD8, sa * sa * c.f32(0xBCC));
    c.set_f32(0xBDC, sb * sb * c.f32(0xBD0));
    c.set_f32(0xBCC, c.f32(0xBCC) * c.f32(0xBD4));
    c.set_f32(0xBD0, c.f32(0xBD0) * c.f32(0xBD4));
}

void zone_sound(World& w, uint32_t route, float value) {
    const Obj img = w.image;
    const Obj Z = img.ptr(0x29B468);
    if (!Z) return;
    // 1, 2.
    float phase = Z.f32(0x1C) + *w.exec.frame_step * -38888.887f;
    // The phase runs backwards and wraps into the million-unit loop, so the sources seem to move
    // even when value stands still.
    if (phase < 0.0f) phase = phase + 1000000.0f;
    Z.set_f32(0x1C, phase);
    Z.set_u32(0x28, route);
    Z.set_f32(0x2C, value);
    const float V = value - static_cast<float>(fp::trunc32(value / 1000000.0f)) * 1000000.0f;
    float P = Z.f32(0x1C) + V;
    if (!(P < 1000000.0f)) P = P - 1000000.0f;
    Z.set_f32(0x20, V);
    Z.set_f32(0x24, P);
    const Obj current = Z.ptr(0x08), previous = Z.ptr(0x10);
    const int32_t n = Z.i32(0x18);
    const auto busy = [&](int32_t j, uint8_t v) {
        // The range check keeps a stored index outside 0 to 5 from overwriting the bytes behind
        // the six slot flags.
        if (j >= 0 && j < 6) Z.set_u8(j, v);
    };
    // 3.
    if (route == 0) {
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
    float length = 0.0f;
    if (route < static_cast<uint32_t>(kRoutes)) {
        const Obj list = view.target(kRouteTable + 24 * static_cast<int64_t>(route), 8);
        if (list)
            for (int i = 0; view.has(static_cast<int64_t>(list.addr() - img.addr()) + 8 * i, 8); ++i) {
                // The list ends at a null pointer or at the edge of the module, whichever comes
                // first.
                const Obj area = list.ptr(8 * i);
                if (!area) break;
                length = length + area.f32(0x40);
            }
    }
    Z.set_f32(0x30, length);
    // 5. Voices for the sources within 350000 ahead.
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = current.i32(4 * i);
        previous.set_i32(4 * i, j);
        float e = view.f32(kZoneSources + 12 * static_cast<int64_t>(i)) - P;
        // Distance is measured forwards around the loop: with P = 900000 and a source at 100000, e
        // is -800000 and becomes 200000, which is in range.
        if (e < 0.0f) e = e + 1000000.0f;
        if (e < 350000.0f) {
            if (j != -1) continue;
            // The first free slot is taken. If all six are busy the source stays at -1 and tries
            // again next call; a slot freed earlier in this pass can be reused.
            for (int32_t k = 0; k < 6; ++k)
                if (Z.u8(k) == 0) {
                    Z.set_u8(k, 1);
                    current.set_i32(4 * i, k);
                    break;
                }
        } else if (j != -1) {
            busy(j, 0);
            current.set_i32(4 * i, -1);
        }
    }
}

}  // namespace vl::sim
