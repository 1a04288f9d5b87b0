/*
 * Drives one rival car for a frame: it sets a target speed, a speed factor, a steering value and a
 * yaw in the brain, from 0x88 on. rival_think takes the speed from the course profile, advances
 * the state machine, and lets the new state choose between the rubber band and a staged failure.
 * It then builds a field of costs across the road and steers down its slope. The brain carries
 * state, band and timer from frame to frame, so rival_brain_init must come first. Single-precision
 * sums run in a fixed order, and regrouping them can change the results.
 */
#include "sim/others/rival_brain.h"

#include <cfloat>
#include <cmath>

#include "sim/car/car_sound.h"
#include "sim/frame/numerics.h"
#include "sim/others/driving_field.h"

namespace vl::sim {

namespace {

using fp::add;
using fp::clamp;
using fp::mul;
using fp::sub;

constexpr float kPi = 3.1415927f;

// Brain fields.
constexpr int kState = 0x00, kPrevState = 0x04, kPattern = 0x08, kPatternAt = 0x0C, kFailure = 0x10,
              kFailureAt = 0x14, kBlockW = 0x1C, kFollowW = 0x20, kObstacle = 0x24, kWeaveAmp = 0x28, kTimerOn = 0x2C,
              kBand = 0x48, kYaw = 0x74, kSide = 0x76, kProgress = 0x78, kGoal = 0x7C, kCount = 0x80, kHold = 0x84,
              kTarget = 0x88, kSteer = 0x8C, kFactor = 0x90, kYawOut = 0x94, kFlash = 0x96, kBlowOut = 0x97,
              kPlayerTracker = 0x98, kCar = 0xA0;
// Band sub-record fields.
constexpr int kPaceLo = 0x00, kPaceHi = 0x04, kGapLo = 0x08, kGapHi = 0x0C, kPace = 0x10, kGap = 0x14, kRest = 0x18;
// Car fields: rival car / player car.
constexpr int kRivalDist = 0x768, kRivalLat = 0x764, kRivalPrev = 0x79C, kRivalAreaStart = 0x718, kRivalArea = 0x728,
              kRivalLeft = 0x774, kRivalRight = 0x778, kRivalTracker = 0x598;
// Both cars hold the same tracker layout at different places: the distance is 0x1D0 past its
// start, so 0x788 + 0x1D0 = 0x958 here and 0x598 + 0x1D0 = 0x768 for a rival.
constexpr int kPlayerDist = 0x958, kPlayerLat = 0x954, kPlayerPrev = 0x98C, kPlayerPrevLat = 0x988,
              kPlayerTrackerAt = 0x788;

float dt_of(const RivalEnv& env) { return *env.env->frame_step; }
float rate_of(const RivalEnv& env) { return *env.env->frame_rate; }

void set_limits(Obj band, float pace_lo, float pace_hi, float gap_lo, float gap_hi) {
    band.set_f32(kPaceLo, pace_lo);
    band.set_f32(kPaceHi, pace_hi);
    band.set_f32(kGapLo, gap_lo);
    band.set_f32(kGapHi, gap_hi);
}

// The 16-bit yaw of an angle in degrees: the low 16 bits of the 64-bit truncation, 0 out of range.
int16_t yaw_units(float degrees_scaled) {
    return fp::low16(fp::trunc64_or0(mul(mul(degrees_scaled, 0.017453292f), fp::kRadToUnits)));
}

// The summary record of a car for the field: the player's or a rival's.
void player_summary(Obj out, Obj P, float rate) {
    // The rival's summary fills all eight bytes here; the player has four, so the upper half is
    // cleared first.
    out.set_u64(0x00, 0);
    out.set_u32(0x00, P.u32(0x38));
    out.set_f32(0x08, P.f32(kPlayerDist));
    // The player's two speeds are the change since the previous frame times the frame rate, while
    // rival_summary derives them from the car's own speed fields.
    out.set_f32(0x0C, mul(rate, sub(P.f32(kPlayerDist), P.f32(kPlayerPrev))));
    out.set_f32(0x10, P.f32(kPlayerLat));
    out.set_f32(0x14, mul(rate, sub(P.f32(kPlayerLat), P.f32(kPlayerPrevLat))));
    const Obj spec = P.ptr(0x168);
    out.set_f32(0x18, spec ? -spec.f32(0x28) : 0.0f);
    out.set_f32(0x1C, spec ? spec.f32(0x08) : 0.0f);
}

void rival_summary(Obj out, Obj c) {
    out.set_u64(0x00, c.u64(0x00));
    out.set_f32(0x08, c.f32(kRivalDist));
    const float v = mul(c.f32(0x940), c.f32(0x30));
    out.set_f32(0x0C, mul(-v, c.f32(0x8C8)));
    out.set_f32(0x10, c.f32(kRivalLat));
    out.set_f32(0x14, mul(v, c.f32(0x8CC)));
    const Obj spec = c.ptr(0x100);
    out.set_f32(0x18, spec ? -spec.f32(0x28) : 0.0f);
    out.set_f32(0x1C, spec ? spec.f32(0x08) : 0.0f);
}

// The target speed from the area's speed profile at x, the columns weighted by the brain in the module's order.
float profile_speed(Obj brain, Obj area, float x) {
    const Obj rows = area ? area.ptr(0xD0) : Obj();
    const int32_t n = area ? area.i32(0xD8) : 0;
    if (!rows || n < 1) return 0.0f;  // an area without a profile gives no speed
    const FieldSegment s = field_segment(rows, n, 32, x);
    const auto w = [&](int off) { return brain.f32(off); };
    // The weights set at init add up to 1, so the result stays a weighted mean of the profile
    // columns.
    float t = add(mul(w(0x34), s.value(0x18)), mul(w(0x30), s.value(0x1C)));
    t = add(t, mul(w(0x38), s.value(0x14)));
    t = add(t, mul(w(0x3C), s.value(0x10)));
    t = add(t, mul(w(0x40), s.value(0x0C)));
    return add(t, mul(w(0x44), s.value(0x08)));
}

// True when x lies in a section of the area flagged edges-only.
bool in_flagged_section(Obj area, float x) {
    const Obj rows = area ? area.ptr(0x100) : Obj();
    const int32_t n = area ? area.i32(0x108) : 0;
    if (!rows || n < 1) return false;
    const Obj row = field_segment(rows, n, 12, x).lo;
    // The start belongs to the section and the end does not, so x in a gap between sections gives
    // false.
    return row.f32(0) <= x && x < row.f32(4) && (row.u8(8) & 1);
}

void clear_samples(Obj F) { F.clear(0, 4 * kFieldSamples); }

// The highest cost between the rival (sample 80) and the player's sample j.
float highest_towards(Obj F, int32_t j) {
    float m = -1000000.0f;
    // The empty range 0 to -1 serves j = 80, where the player is level, and the very low starting
    // value is returned. Sample 80 itself is never scanned: j = 70 covers 70 to 79, and j = 200 is
    // cut to 81 to 160.
    int lo = 0, hi = -1;
    if (j >= 0 && j < 80) lo = j, hi = 79;
    else if (j < 0) lo = 0, hi = 79;
    else if (j > 80) lo = 81, hi = j < 160 ? j : 160;
    for (int i = lo; i <= hi; ++i) m = F.f32(4 * i) > m ? F.f32(4 * i) : m;
    return m;
}

// The flash timer at brain +0x64: duration, elapsed, count, running, output.
void step_flash(Obj T, bool trigger, float dt) {
    if (T.u8(0x0C)) {
        // The light is on for the first 0.4 of each of three periods of 0.22. At 0.30 elapsed, g
        // is 1.36 and it is lit; at 0.70, g is 3.18 and it stays dark until the duration ends. New
        // triggers are ignored while the timer runs.
        const float g = T.f32(0x04) / 0.22f;
        const int32_t whole = fp::trunc32(g);
        T.set_u8(0x0D, (whole <= 2 && sub(g, static_cast<float>(whole)) < 0.4f) ? 1 : 0);
        T.set_f32(0x04, add(T.f32(0x04), dt));
        if (T.f32(0x04) >= T.f32(0x00)) T.set_u8(0x0C, 0);
    } else {
        T.set_u8(0x0D, 0);
        if (trigger) {
            T.set_u8(0x0C, 1);
            T.set_f32(0x04, 0.0f);
            T.set_i32(0x08, T.i32(0x08) + 1);
        }
    }
}

}  // namespace

void rival_brain_init(Obj b, Obj setup8) {
    // The argument points 8 bytes into the setup record, so stepping back makes the offsets below
    // count from its start.
    const Obj s = setup8.at(-8);
    const int32_t pattern = s.i32(0x48C);
    b.set_i32(kPrevState, 0);
    b.set_i32(kPattern, pattern);
    b.set_f32(kPatternAt, s.f32(0x490));
    b.set_i32(kFailure, s.i32(0x494));
    b.set_f32(kFailureAt, s.f32(0x498));
    b.set_i32(0x18, s.i32(0x49C));
    b.set_f32(kBlockW, s.f32(0x47C));
    b.set_f32(kFollowW, s.f32(0x480));
    b.set_u8(kObstacle, s.u8(0x488));
    b.set_f32(kWeaveAmp, s.f32(0x484));
    b.set_u8(kTimerOn, s.u8(0x489));
    // L divides the weight between the profile columns: L = 0.6 gives 0.3 each to the columns at
    // 0x1C and 0x18, and 0.4 to the one at 0x08.
    const float L = s.f32(0x478);
    b.set_f32(0x30, mul(0.5f, L));
    b.set_f32(0x34, mul(0.5f, L));
    b.set_f32(0x38, 0.0f);
    b.set_f32(0x3C, 0.0f);
    b.set_f32(0x40, 0.0f);
    b.set_f32(0x44, sub(1.0f, L));
    const Obj band = b.at(kBand);
    // The chase has a wider band, 0.09 to 2.55 for pace times gap against 0.68 to 1.38 otherwise.
    // It keeps these limits until the rival becomes armed.
    if (pattern == 2) set_limits(band, 0.3f, 1.7f, 0.3f, 1.5f);
    else set_limits(band, 0.8f, 1.2f, 0.85f, 1.15f);
    band.set_f32(kPace, 1.0f);
    band.set_f32(kGap, 1.0f);
    band.set_u8(kRest, 1);
    b.set_f32(0x64, 2.5f);
    b.set_f32(0x68, 0.0f);
    b.set_i32(0x6C, 0);
    b.set_u8(0x70, 0);
    b.set_u8(0x71, 0);
    b.set_i16(kYaw, 0);
    b.set_u8(kSide, 0);
    b.set_f32(kProgress, 0.0f);
    b.set_f32(kGoal, s.f32(0x4A4));
    b.set_i32(kCount, 0);
    b.set_f32(kTarget, 1.0f);
    b.set_f32(kSteer, 0.0f);
    b.set_f32(kFactor, 1.0f);
    b.set_i16(kYawOut, 0);
    b.set_u8(kFlash, 0);
    b.set_u8(kBlowOut, 0);
    // Patterns other than 1, 2 and 3 start racing at once.
    int32_t state = kRivalRacing;
    uint8_t hold = 0;
    if (pattern == 3) state = kRivalWait;
    else if (pattern == 2) state = kRivalChase;
    else if (pattern == 1) state = kRivalAmbush, hold = 1;
    b.set_i32(kState, state);
    b.set_u8(kHold, hold);
}

void rival_update_state(Obj b, const RivalEnv& env) {
    const Obj c = b.ptr(kCar);
    const float P = env.player.f32(kPlayerDist), D = c.f32(kRivalDist);
    const int32_t state = b.i32(kState);
    // Saved before any change, so the two state fields differ just on a frame that made a
    // transition.
    b.set_i32(kPrevState, state);
    const auto go = [&](int32_t next, uint8_t hold) {
        b.set_i32(kState, next);
        b.set_u8(kHold, hold);
    };
    // The switch uses the state read on entry, so a state entered here is first acted on in the
    // next call.
    switch (state) {
    case kRivalAmbush:
        if (P > b.f32(kPatternAt)) go(kRivalRacing, 0);
        break;
    case kRivalChase:
        if (P > b.f32(kPatternAt) || D > add(P, 28000.0f)) go(kRivalRacing, 0);
        break;
    case kRivalRacing: {
        bool armed = false;
        // The player's distance arms the failure and the rival's own starts it: for a failure at
        // 5000000, arming comes once the player passes 3750000, and the failure begins once the
        // rival passes 4750000.
        if (b.i32(kFailure) != 0 && P > sub(b.f32(kFailureAt), 1250000.0f)) {
            b.set_i32(kState, kRivalArmed);
            armed = true;
        }
        // Tested after arming on purpose of order: past the goal the out state replaces the armed
        // one, and the limits are left alone.
        if (D > add(b.f32(kGoal), 500000.0f)) {
            go(kRivalOut, 1);
            break;
        }
        if (armed) set_limits(b.at(kBand), 0.8f, 1.2f, 0.85f, 1.15f);
        break;
    }
    case kRivalArmed: {
        const int32_t type = b.i32(kFailure);
        if (type < 1 || type > 4 || !(D > sub(b.f32(kFailureAt), 250000.0f))) break;
        // The type is added to the armed state, so the four failure states must follow kRivalArmed
        // directly in the enum.
        const int32_t next = kRivalArmed + type;
        b.set_i32(kState, next);
        if (next == kRivalDropout || next == kRivalBlow) {
            // Side 1 means the left edge. These two failures take the side the rival is already
            // on; the spins take it from the curvature of the road ahead.
            b.set_u8(kSide, c.f32(kRivalLat) < 0.0f ? 1 : 0);
        } else {
            const Env& e = *env.env;
            b.set_u8(kSide, e.course_curvature(e.user, c.at(kRivalTracker), 0.0f, 30000.0f) < 0.0f ? 1 : 0);
        }
        break;
    }
    case kRivalBlow:
    case kRivalSpin:
        if (D > b.f32(kFailureAt)) go(kRivalOut, 1);
        break;
    case kRivalDropout:
    case kRivalHalfSpin:
        if (D > b.f32(kFailureAt)) go(kRivalOutSlow, 1);
        break;
    default:
        break;  // 2, 10 and 11 are final
    }
}

void rival_rubber_band(Obj band, const RivalEnv& env, float own_distance, float own_advance, float target_distance,
                       float player_advance) {
    const float dt = dt_of(env);
    band.set_u8(kRest, 0);
    const float pace = band.f32(kPace);
    // Dividing by the gap factor takes its share out of the rival's advance, so pace reacts to the
    // remaining difference alone. The gap is still last frame's value here, and its lower limit
    // keeps the divisor above zero.
    const float u = sub(fp::div(own_advance, band.f32(kGap)), player_advance);
    float next = pace;
    // Pace moves by 0.08 per second, and only if the speeds differ by at least about 278 per
    // second; smaller differences leave it alone.
    if (mul(dt, -277.77777f) >= u) next = add(mul(dt, 0.08f), pace);
    else if (u >= mul(dt, 277.77777f)) next = add(pace, mul(dt, -0.08f));
    band.set_f32(kPace, clamp(next, band.f32(kPaceLo), band.f32(kPaceHi)));
    // A rival 40000 beyond its target distance gets 1 - 0.1 = 0.9, and one 40000 short gets 1.1,
    // before the limits apply.
    band.set_f32(kGap, clamp(add(mul(sub(own_distance, target_distance), -2.5e-6f), 1.0f), band.f32(kGapLo),
                             band.f32(kGapHi)));
}

void rival_rubber_band_reset(Obj band, const RivalEnv& env) {
    const float g = mul(dt_of(env), 0.08f);
    const float pace = band.f32(kPace);
    // Pace returns to 1 first, and the gap starts to move only when pace is there. From 1.2 and
    // 1.15 that takes about 2.5 and then 1.9 seconds. The last partial step snaps to exactly 1,
    // and rest is set when both have arrived.
    if (sub(pace, 1.0f) >= g) {
        band.set_f32(kPace, sub(pace, g));
    } else if (sub(pace, 1.0f) <= -g) {
        band.set_f32(kPace, add(pace, g));
    } else {
        band.set_f32(kPace, 1.0f);
        const float gap = band.f32(kGap);
        if (sub(gap, 1.0f) >= g) {
            band.set_f32(kGap, sub(gap, g));
        } else if (sub(gap, 1.0f) <= -g) {
            band.set_f32(kGap, add(gap, g));
        } else {
            band.set_f32(kGap, 1.0f);
            band.set_u8(kRest, 1);
            return;
        }
    }
    band.set_u8(kRest, 0);
}

float ease_in_out(float u) {
    if (u > 1.0f) return 1.0f;
    // Half a cosine wave: 0 gives 0, 0.5 gives 0.5 and 1 gives 1. Negative input is not clamped
    // here, so the caller has to keep it out.
    return mul(sub(1.0f, fp::cosf_(fp::quantised(mul(kPi, u)))), 0.5f);
}

bool rival_think(Obj b, Obj c, const RivalEnv& env) {
    const Obj P = env.player;
    const float dt = dt_of(env), r = rate_of(env);
    // 1.
    b.set_i32(kCount, b.i32(kCount) + 1);
    b.set_ptr(kPlayerTracker, P.at(kPlayerTrackerAt));
    // rival_update_state reads the car through this pointer, so it must be stored before step 3.
    b.set_ptr(kCar, c);
    // 2.
    alignas(8) uint8_t player_rec[32];
    const Obj pr(static_cast<void*>(player_rec));
    player_summary(pr, P, r);
    const Obj area = c.ptr(kRivalArea);
    const float x = sub(c.f32(kRivalDist), c.f32(kRivalAreaStart));
    // This is the undisturbed speed; a failure scales it in step 4 and obstacles lower it in step
    // 6.
    b.set_f32(kTarget, profile_speed(b, area, x));
    // 3.
    rival_update_state(b, env);
    const int32_t state = b.i32(kState);
    const float Pd = P.f32(kPlayerDist), D = c.f32(kRivalDist);
    const float a_p = sub(Pd, P.f32(kPlayerPrev));
    const float own_advance = sub(D, c.f32(kRivalPrev));
    const Obj band = b.at(kBand);
    // 4.
    float f = 0.0f;
    switch (state) {
    case kRivalRacing:
        rival_rubber_band_reset(band, env);
        break;
    case kRivalArmed:
        // The armed rival is drawn to a point 28000 ahead of the player.
        rival_rubber_band(band, env, D, own_advance, add(Pd, 28000.0f), a_p);
        break;
    case kRivalChase: {
        float H;
        // Until the player is 1400000 short of the pattern distance, the rival aims 300000 behind
        // and the hold byte is set while it is nearer than that. Afterwards it aims 28000 ahead,
        // the same lead beyond which the chase ends.
        if (Pd < sub(b.f32(kPatternAt), 1400000.0f)) {
            H = sub(Pd, 300000.0f);
            b.set_u8(kHold, sub(Pd, D) < 300000.0f ? 1 : 0);
        } else {
            H = add(Pd, 28000.0f);
            b.set_u8(kHold, 0);
        }
        rival_rubber_band(band, env, D, own_advance, H, a_p);
        break;
    }
    case kRivalDropout:
    case kRivalBlow:
    case kRivalSpin:
    case kRivalHalfSpin: {
        // Progress covers the last 250000 before the failure distance, the same length at which
        // the armed state starts a failure: 125000 to go gives 0.5.
        f = clamp(add(mul(sub(b.f32(kFailureAt), D), -4e-6f), 1.0f), 0.0f, 1.0f);
        b.set_f32(kProgress, f);
        float k;
        if (state == kRivalHalfSpin || state == kRivalSpin) {
            int16_t yaw;
            if (state == kRivalHalfSpin) {
                // The swing dies out by f = 0.5 after one and a half waves. At f = 1/12 the sine
                // is 1 and s is 5/6, so the yaw is about 33 degrees.
                const float s = clamp(sub(1.0f, add(f, f)), 0.0f, 1.0f);
                const float a = mul(mul(s, fp::sinf_(fp::quantised(mul(mul(f, 6.0f), kPi)))), 40.0f);
                yaw = yaw_units(a);
            } else {
                // The full spin eases through half a turn and is complete at f = 0.55.
                const float a = ease_in_out(clamp(mul(f, 1.8181818f), 0.0f, 1.0f));
                yaw = fp::low16(fp::trunc64_or0(mul(mul(a, kPi), fp::kRadToUnits)));
            }
            // Negating in 32 bits and casting back avoids overflow when the yaw is -32768, which
            // maps to itself.
            if (b.u8(kSide)) yaw = static_cast<int16_t>(static_cast<uint16_t>(-static_cast<int32_t>(yaw)));
            b.set_i16(kYaw, yaw);
            const float rest = sub(1.0f, f);
            k = rest < 0.0f ? 0.0f : ease_out(rest);
        } else {
            // The slowdown starts gently: f = 0.25 gives v = 0.875 and k of about 0.96.
            const float v = sub(1.0f, mul(f, fp::msqrt(f)));
            k = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : mul(sub(1.0f, fp::cosf_(fp::quantised(mul(v, kPi)))), 0.5f));
        }
        // The added 0.01 keeps a hundredth of the profile speed when k reaches 0.
        b.set_f32(kTarget, mul(add(k, 0.01f), b.f32(kTarget)));
        break;
    }
    default:
        break;
    }
    // 5. The player's relation: 0 none, 1 the player closing on the rival from behind, 2 the rival closing on the
    // player ahead, 3 the same but slowly and near (the rival follows).
    const float d = sub(Pd, D);
    const float a_r = mul(r, own_advance);
    int M = 0;
    if (-20000.0f < d && d < 25000.0f) {
        const float rel = sub(mul(r, a_p), a_r);
        // With d = 6000 and rel = -2000 the gap closes in 3 seconds, which gives 3; at rel = -3000
        // it takes 2 seconds, which gives 2. Testing rel >= 0 first keeps the divisor positive.
        if (d > 0.0f) M = rel >= 0.0f ? 0 : ((fp::div(d, -rel) > 2.5f && d < 7000.0f) ? 3 : 2);
        else M = rel > 0.0f ? 1 : 0;
    }
    // 6. The field.
    Field field;
    const Obj F = field.obj();
    rival_summary(F.at(kFieldOwn), c);
    const float own_lat = c.f32(kRivalLat);
    const bool flagged = in_flagged_section(area, x);
    // The range test needs the failure states to be consecutive. A failing rival considers neither
    // traffic nor other cars, just a well at or 1200 inside the chosen edge.
    if (state >= kRivalDropout && state <= kRivalHalfSpin) {
        const bool side = b.u8(kSide) != 0;
        const float edge = side ? c.f32(kRivalLeft) : c.f32(kRivalRight);
        const float T = side ? add(edge, 1200.0f) : sub(edge, 1200.0f);
        if (state == kRivalDropout && f > 0.4f) field_well(F, T, 400.0f);
        else if (state == kRivalBlow && f > 0.3f) field_well(F, T, 350.0f);
        else if (state == kRivalSpin) field_well(F, edge, 250.0f);
        else if (state == kRivalHalfSpin) field_well(F, T, 100.0f);
    } else if (flagged) {
        field_edges(F, c.f32(kRivalLeft), c.f32(kRivalRight), 1.0f);
        field_lanes(F, area, x, 1.0f);
    } else {
        const Obj lanes = area ? area.ptr(0xE0) : Obj();
        const int32_t n = area ? area.i32(0xE8) : 0;
        if (lanes && n >= 1) {
            const FieldSegment seg = field_segment(lanes, n, 32, x);
            const float left = seg.value(0x10), right = seg.value(0x1C);
            for (int i = 0; i < kFieldSamples; ++i) {
                const float p = field_offset(i);
                // The cost is the distance by which a sample lies outside the lane limits: own_lat
                // = 3000, p = 1500 and a right limit of 4000 give 500.
                const float out_r = add(sub(own_lat, right), p);
                const float out_l = -add(sub(own_lat, left), p);
                F.set_f32(4 * i, add(out_r > 0.0f ? out_r : 0.0f, add(F.f32(4 * i), out_l > 0.0f ? out_l : 0.0f)));
            }
        }
        field_lanes(F, area, x, 0.07f);
        if (env.traffic) field_traffic(F, env.traffic, 0);
        alignas(8) uint8_t other_rec[32];
        const Obj orec(static_cast<void*>(other_rec));
        for (const Obj other : env.rival_car) {
            if (!other || other == c) continue;
            // Rivals at the same speed or faster are left out, as this car is not catching them.
            if (!(mul(r, sub(other.f32(kRivalDist), other.f32(kRivalPrev))) < a_r)) continue;
            rival_summary(orec, other);
            field_car(F, orec, 0, 1.0f);
        }
        if (M == 2 && b.u8(kObstacle)) field_car(F, pr, 0, 1.0f);
        // A cost of 900 straight ahead leaves the speed alone, 1400 takes off about 6944, and from
        // about 1900 the cut is at its cap. It is read before the wells below replace the samples.
        b.set_f32(kTarget, sub(b.f32(kTarget), clamp(mul(sub(F.f32(4 * kFieldMid), 900.0f), 13.888888f), 0.0f, 13888.889f)));
        const float player_lat = P.f32(kPlayerLat);
        if (M == 1) {
            // Samples are 100 apart with the rival at 80, so a player 1000 to the negative side is
            // at j = 70.
            const int32_t j = fp::trunc32(add(mul(sub(player_lat, own_lat), 0.01f), 80.0f));
            if (j == 80 || highest_towards(F, j) < 500.0f) {  // nothing between: block the player
                clear_samples(F);
                field_well(F, player_lat, mul(b.f32(kBlockW), 500.0f));
            }
        }
        // Following needs a low cost straight ahead, because clearing the samples also drops the
        // traffic and edge costs.
        if (M == 3 && F.f32(4 * kFieldMid) < 300.0f) {
            clear_samples(F);
            field_well(F, player_lat, mul(b.f32(kFollowW), 500.0f));
        }
    }
    // 7. Weave while leading on open road.
    float w = 0.0f;
    if (d < 0.0f && !flagged && F.f32(4 * kFieldMid) < 400.0f) {
        // Count times dt is the elapsed time at a steady frame step, so the 1024 table entries
        // take 12 seconds, and the mask then wraps the index.
        const float phase = mul(mul(static_cast<float>(b.i32(kCount)) / 12.0f, dt), 1024.0f);
        const int32_t idx = fp::trunc32_or0(phase) & 1023;
        w = mul(mul(env.weave[idx], b.f32(kWeaveAmp)), c.f32(0x908));
    }
    // 8.
    if (b.u8(kTimerOn)) step_flash(b.at(0x64), M == 3, dt);
    // 9.
    const float s = clamp(field_slope(F), -1.0f, 1.0f);
    b.set_f32(kSteer, clamp(sub(w, s), -1.0f, 1.0f));
    // States that leave the band alone reuse its last pace and gap here.
    b.set_f32(kFactor, mul(band.f32(kGap), band.f32(kPace)));
    b.set_i16(kYawOut, b.i16(kYaw));
    // 0x71 is the output byte of the timer at 0x64, copied even when the timer is switched off.
    b.set_u8(kFlash, b.u8(0x71));
    b.set_u8(kBlowOut, state == kRivalBlow ? 1 : 0);
    return b.u8(kBlowOut) != 0;
}

}  // namespace vl::sim
