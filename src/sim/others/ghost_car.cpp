#include "sim/others/ghost_car.h"

#include <cstring>

#include "sim/car/car_collide.h"
#include "sim/car/car_float.h"
#include "sim/car/car_object.h"
#include "sim/car/car_shapes.h"
#include "sim/car/car_sound.h"
#include "sim/frame/globals.h"
#include "sim/others/rival_motion.h"

namespace vl::sim {

namespace {

using carf::f32;
using carf::mmax;
using carf::mmin;
using carf::put;

constexpr float kPi = 3.1415927f;
constexpr int kTracker = 0x788;  // in the car
constexpr int kTrackerSize = 536;

// Ghost fields.
constexpr int kCounter = 0x000, kStep = 0xE30, kGainV = 0xE34, kGainP = 0xE38, kAuthority = 0xE3C;
constexpr int kOffset = 0xE40, kOffsetPrev = 0xE44, kLatSpeed = 0xE48, kLatSpeedPrev = 0xE4C, kLatAccel = 0xE50;
constexpr int kState = 0xE54, kStatePrev = 0xE58, kTargetLatSpeed = 0xE5C, kSnap = 0xE60, kSnapFactor = 0xE64;
constexpr int kEmitter = 0xE8C, kEngineCurve = 0xEA8;
// Fields of the control copy.
constexpr int kHold = kGhostControl + 0x00, kFree = kGhostControl + 0x01;
constexpr int kTargetSpeed = kGhostControl + 0x08, kTargetLat = kGhostControl + 0x0C;
constexpr int kCurveAhead = kGhostControl + 0x18;
constexpr int kSpeedIrregular = kGhostControl + 0x20, kCurveIrregular = kGhostControl + 0x21;
constexpr int kFarBehind = kGhostControl + 0x22;

Obj car_of(Obj g) { return g.at(kGhostCar); }
// c: the scale from rail speed to car speed.
Mf rail_scale(Obj c) { return f32(c, 0x98) * f32(c, 0x304); }
Mf reference_change(Obj c) { return f32(c, 0x974) - f32(c, 0x998); }

void clear_control(Obj g) {
    g.clear(kGhostControl, 36);
    put(g, kGhostControl + 0x08, 1.0f);
}

// The rail offsets, speeds, states and snap-back offset.
void clear_rail(Obj g) {
    for (int off = kOffset; off <= kLatAccel; off += 4) put(g, off, 0.0f);
    g.set_i32(kState, 0);
    g.set_i32(kStatePrev, 0);
    put(g, kTargetLatSpeed, 0.0f);
    put(g, kSnap, 0.0f);
}

// The tracker's road direction interpolated over its segment, not normalised.
V2 road_dir_raw(Obj tr) {
    const Mf t = f32(tr, 0x1A8);
    int first = 0x38, second = 0x98;
    Mf w = t + 0.5f;
    if (!(t < 0.5f)) {
        first = 0x98;
        second = 0xF8;
        w = t - 0.5f;
    }
    const Mf x = w * f32(tr, second) + (Mf(1.0f) - w) * f32(tr, first);
    const Mf z = w * f32(tr, second + 4) + (Mf(1.0f) - w) * f32(tr, first + 4);
    return {x, z};
}

}  // namespace

void ghost_car_ctor(Obj g) {
    car_construct(car_of(g));
    put(g, kStep, 0.016666668f);
    put(g, kGainV, 1.0f);
    put(g, kGainP, 1.0f);
    put(g, kAuthority, 1.0f);
    clear_rail(g);
    put(g, kSnapFactor, 0.0f);
    clear_control(g);
    g.clear(kEmitter, 28);
}

void ghost_car_fields(Obj g, Obj params, const float* time_step, Obj image) {
    g.set_u32(kCounter, 0);
    put(g, kStep, *time_step);
    put(g, kGainV, f32(params, 0x14));
    put(g, kGainP, f32(params, 0x10));
    put(g, kAuthority, 1.0f);
    clear_rail(g);
    put(g, kSnapFactor, 0.5f);
    clear_control(g);
    g.clear(kEmitter, 28);
    put(g, kEngineCurve, curve129(image.ptr(rva::kEngineCurvePtr), 0.73f));
}

void ghost_car_start_fields(Obj g) {
    const Obj c = car_of(g);
    const Mf offset = f32(c, 0x954) - f32(c, 0x974);
    put(g, kOffset, offset);
    put(g, kOffsetPrev, offset);
    put(g, kLatSpeed, 0.0f);
    put(g, kLatSpeedPrev, 0.0f);
    put(g, kLatAccel, 0.0f);
    g.set_i32(kState, 2);
    g.set_i32(kStatePrev, 2);
    put(g, kTargetLatSpeed, 0.0f);
    put(g, kSnap, 0.0f);
    put(g, kSnapFactor, 0.5f);
}

void ghost_speed_offset(Obj g, float bias) {
    const Obj c = car_of(g);
    const Mf gs = f32(g, kLatSpeed);
    const Mf s = mabs(gs) / 2700.0f;
    const Mf r = s > 1.0f ? Mf(0.29999995f) : carf::sinm(carf::quantised(s * 0.5f * kPi)) * 0.29999995f;
    const Mf vc = mmax(f32(c, 0xAE8), 5555.5557f);
    const Mf B = mmin(Mf(5.0173604e9f) / (vc * vc), 1.0f);
    Mf a = -((gs + f32(c, 0xAF0) * bias * -4500.0f) * (Mf(3.3f) - r)) * B;
    const Mf ahead = f32(g, kCurveAhead);
    const Mf limit = mmax(f32(c, 0x4C) * 5.5f - vc * vc * mabs(ahead), 1.5f);
    a = ahead >= 0.0f ? mmax(a, -limit) : mmin(a, limit);
    if (c.u8(0xC0) && c.i32(0xC4) < 4) a = a * 0.8f;
    put(g, kLatSpeedPrev, gs);
    put(g, kOffsetPrev, f32(g, kOffset));
    const Mf D = a * f32(c, 0x9C) * f32(g, kAuthority);
    put(g, kLatAccel, D);
    const Mf H = f32(g, kGainV) * f32(g, kStep);
    const Mf speed = gs + D * H;
    put(g, kLatSpeed, speed);
    put(g, kOffset, f32(g, kOffset) + H * f32(g, kGainP) * ((gs + speed) * 0.5f));
}

void road_dir(Obj tracker, float* out) {
    const V2 d = road_dir_raw(tracker);
    const Mf len = msqrt(d.x * d.x + d.y * d.y);
    out[0] = (d.x / len).v;
    out[1] = (d.y / len).v;
}

bool ghost_braking(Obj c) {
    if (!(f32(c, 0xAF4) >= 0.99f)) return false;
    const Mf V0 = f32(c, 0xAAC), V1 = f32(c, 0xAB0), V2v = f32(c, 0xAB4);
    const Mf A0 = f32(c, 0xAB8), A1 = f32(c, 0xABC), A2 = f32(c, 0xAC0);
    const Mf vv = (V1 * V1 + V0 * V0) + V2v * V2v;
    const Mf av = (A1 * V1 + V0 * A0) + A2 * V2v;
    return vv * (f32(c, 0xAF0) * 0.7f) > av;
}

void ghost_state(Obj g, const GhostEnv& env) {
    const Obj c = car_of(g);
    const Mf s = *env.frame_rate;
    const bool braking = ghost_braking(c);
    const int32_t state = g.i32(kState);
    g.set_i32(kStatePrev, state);
    if (state == 0 || state == 1) {
        const bool stalled = !(f32(c, 0x958) > f32(c, 0x98C));
        if (g.u8(kFree) || c.u8(0xC0) || g.u8(kCurveIrregular) || braking || stalled) {
            const Mf snap = f32(g, kSnap), k = f32(g, kSnapFactor);
            g.set_i32(kState, 2);
            put(g, kOffset, snap + (f32(g, kTargetLat) - f32(c, 0x974)));
            const Mf speed = ((f32(g, kTargetLatSpeed) - reference_change(c) * s) + s * (snap * (Mf(1.0f) - k))) /
                             (f32(c, 0x304) * f32(c, 0x98));
            put(g, kLatSpeed, speed);
            put(g, kLatSpeedPrev, speed);
            put(g, kLatAccel, 0.0f);
            put(g, kOffsetPrev, f32(g, kOffset) - speed * ((f32(g, kGainV) * f32(g, kStep)) * f32(g, kGainP)));
        } else if (state == 1) {
            if (g.u8(kSpeedIrregular)) g.set_i32(kState, 0);
        } else if (!g.u8(kSpeedIrregular)) {
            const Mf gap = f32(g, kTargetSpeed) - f32(c, 0xAE8);
            if (Mf(-222.22221f) < gap && gap < 166.66667f) g.set_i32(kState, 1);
        }
    } else if (state == 2 && !g.u8(kFree)) {
        if (ghost_recover(g, env)) g.set_i32(kState, 0);
    }
}

bool ghost_recover(Obj g, const GhostEnv& env) {
    const Obj c = car_of(g);
    const Mf s = *env.frame_rate;
    const Mf dt = *env.exec->frame_step;
    const Mf gap = f32(g, kOffset) + f32(c, 0x974) - f32(g, kTargetLat);
    const Mf ag = mabs(gap);
    if (!(ag < 1500.0f)) return false;
    const Mf a = f32(c, 0x304) * f32(c, 0x98) * f32(g, kLatSpeed) + reference_change(c) * s - f32(g, kTargetLatSpeed);
    const bool opposite = (a < 0.0f && gap > 0.0f) || (a > 0.0f && gap < 0.0f);
    if (!opposite || !(a * a / ag <= f32(c, 0x4C) * 0.5f)) return false;
    const Mf f = (ag - mabs(a) * dt) / ag;
    if (f < 0.1f || f > 0.995f) return false;
    if (dt * -2.302f / Mf(fp::logf_(f.v)) > 1.0f) return false;
    put(g, kSnapFactor, f);
    put(g, kSnap, gap);
    return true;
}

void ghost_shape_update(Obj g, const GhostEnv& env) {
    const Obj c = car_of(g);
    const Mf s = *env.frame_rate;
    float d[2];
    road_dir(c.at(kTracker), d);
    const Mf dx = d[0], dz = d[1], k = rail_scale(c);
    // The rail's own lateral speed replaces the car's across the road; along the road the car's speed stays.
    Mf w = 0.0f;
    const int32_t state = g.i32(kState);
    if (state == 0 || state == 1)
        w = (Mf(1.0f) - f32(g, kSnapFactor)) * f32(g, kSnap) * s + f32(g, kTargetLatSpeed);
    else if (state == 2)
        w = reference_change(c) * s + k * f32(g, kLatSpeed);
    const Mf u = k * ((dx * f32(c, 0xAAC) + f32(c, 0xAB0) * 0.0f) - dz * f32(c, 0xAB4));
    alignas(4) float v[3] = {(dz * w + dx * u).v, (Mf(0.0f) * w + Mf(0.0f) * u).v, (dx * w - dz * u).v};
    shape_update(c.at(0xC0), c.at(0x48C), c.at(0x4CC), Obj(static_cast<void*>(v)));
}

void ghost_push(Obj g, const GhostEnv& env, int impulse_off) {
    const Obj c = car_of(g);
    alignas(8) uint8_t copy[kTrackerSize];
    std::memcpy(copy, c.at(kTracker).data(), kTrackerSize);
    const Obj tr(copy);
    const float zx[2] = {c.f32(0xA9C), c.f32(0xA94)};
    env.exec->track(env.exec->user, tr, zx);
    put(g, kOffset, f32(tr, 0x954 - kTracker) - f32(tr, 0x974 - kTracker));
    const V2 d = road_dir_raw(tr);
    const Mf n = Mf(1.0f) / msqrt(d.x * d.x + d.y * d.y);
    const Mf i0 = f32(c, impulse_off), i1 = f32(c, impulse_off + 4), i2 = f32(c, impulse_off + 8);
    const Mf across = (i0 * (n * d.y) + i1 * 0.0f) + n * d.x * i2;
    put(g, kLatSpeed, f32(g, kLatSpeed) + across / (f32(c, 0x304) * f32(c, 0x98)));
}

void ghost_impulse(Obj g, const GhostEnv& env) {
    if (g.u8(kHold) || g.u8(kFarBehind)) return;
    const Obj c = car_of(g);
    collision_impulse(c);
    if (c.u8(0xC0)) ghost_push(g, env, 0xE10);
}

void ghost_0c0(Obj g, const GhostEnv& env) {
    if (g.u8(kHold) || g.u8(kFarBehind)) return;
    const Obj c = car_of(g);
    update_0c0(c, *env.exec);
    if (c.u8(0x114)) ghost_push(g, env, 0xE1C);
}

void ghost_sound(Obj g, const GhostEnv& env) {
    const Obj c = car_of(g);
    const Obj image = env.exec->image;
    // sound_pitch clamps to 0..44099; an out-of-range truncation (the most negative integer) lands on 0.
    const int32_t value = sound_pitch(image, carf::trunc32(f32(c, 0xC8C) * 0.00011112346f * 17000.0f + 11000.0f));
    const Mf k = rail_scale(c);
    const float velocity[3] = {(k * f32(c, 0xAAC)).v, (k * f32(c, 0xAB0)).v, (k * f32(c, 0xAB4)).v};
    sound_emitter(g.at(kEmitter), c.as<const float>(0x4CC), velocity, value, image);
}

}  // namespace vl::sim
