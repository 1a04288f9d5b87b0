/*
 * Runs a car's body through one logic frame, with the arithmetic in Mf and plain floats at most
 * calls and outputs. Force flows from spring_force through vertical_step into update_dynamics,
 * which shapes it into a load ratio for speed_drag_steer and then builds the world displacement
 * from the car's rotation rows. Walls are tested after the move, and the attitude hook runs last,
 * on the corrected position. Later steps read what earlier ones stored in the car record, such as
 * the rates of step 3 and the vertical motion of step 6.
 */
#include "sim/car/body_step.h"

#include <algorithm>
#include <cstring>

#include "sim/car/car_float.h"
#include "sim/car/tyres.h"
#include "sim/frame/numerics.h"
#include "sim/frame/world.h"

namespace vl::sim {

namespace {

using namespace carf;

constexpr float kWallSpeed = 13888.889f;  // 50 km/h
// 65 floats fill the curve up to 0x104, where its interval count begins.
constexpr int32_t kDamperSamples = 64;    // a damper curve holds 65 samples

// A damper curve's value at s >= 0.
Mf damper_value(Obj curve, Mf s) {
    const int32_t n = curve.i32(0x104);
    // The span is cut into n equal intervals: n = 4 over 200 makes steps of 50, and s = 75 lies
    // halfway between samples 1 and 2.
    const Mf step = f32(curve, 0x108) / itof(n);
    const int32_t i = trunc32(s / step);
    if (i >= n) return f32(curve, 4 * std::clamp(n, 0, kDamperSamples));
    const Mf f = (s - step * itof(i)) / step;
    // A NaN speed gives the most negative index; the samples read stay inside the curve.
    const int32_t k = std::clamp(i, 0, kDamperSamples - 1);
    return (Mf(1.0f) - f) * f32(curve, 4 * k) + f * f32(curve, 4 * (k + 1));
}

// Row r of the car's rotation (side 0, up 1, forward 2, translation 3), component i.
Mf row(Obj c, int r, int i) { return f32(c, 0xA04 + 16 * r + 4 * i); }

}  // namespace

float spring_curve(Obj curve, float v) { return v < 0.0f ? 0.0f : damper_value(curve, v).v; }

float spring_force(Obj spring, float xf, float vf) {
    const Obj k = spring.ptr(16);
    Mf x = xf;
    const Mf v = vf;
    if (f32(k, 16) < x) return 0.0f;
    spring.set_u8(25, spring.u8(24));
    spring.set_u8(24, 0);
    spring.set_u8(27, spring.u8(26));
    spring.set_u8(26, 0);
    if (x < f32(k, 12)) {
        spring.set_u8(24, 1);
        // Below the stop the length is held, so the spring part stops growing while the damper
        // still answers to v.
        x = f32(k, 12);
    }
    const Mf e = f32(k, 8) - x;
    const Mf u = e * (e * f32(k, 4) + f32(k, 0));
    // Both curves are read at a positive speed; the sign outside makes the damper oppose the
    // motion.
    const Mf damper = v < 0.0f ? damper_value(spring.ptr(0), -v) : -damper_value(spring.ptr(8), v);
    return mmax(u + damper, 0.0f).v;
}

void timer_step(Obj t, bool trigger, float dt) {
    if (t.u8(0xC)) {
        const Mf elapsed = f32(t, 4);
        // The pulse follows elapsed as it was before dt is added. It is on from 0 to 0.088, 0.22
        // to 0.308 and 0.44 to 0.528.
        const Mf periods = elapsed / 0.22f;
        const int32_t n = trunc32(periods);
        t.set_u8(0xD, (n <= 2 && periods - itof(n) < 0.4f) ? 1 : 0);
        const Mf next = elapsed + dt;
        put(t, 4, next);
        if (next >= f32(t, 0)) t.set_u8(0xC, 0);
    } else {
        t.set_u8(0xD, 0);
        // A trigger counts only while the timer is idle; during a run it is ignored. The first
        // pulse shows on the step after the trigger.
        if (trigger) {
            t.set_i32(8, t.i32(8) + 1);
            t.set_u8(0xC, 1);
            t.set_f32(4, 0.0f);
        }
    }
}

float vertical_step(Obj c, const Env& env) {
    // 4.
    std::memmove(c.data() + 0xAA0, c.data() + 0xA94, 12);
    // 0xAAC still holds last frame's world velocity here; step 11 writes the new one.
    std::memmove(c.data() + 0xAB8, c.data() + 0xAAC, 12);
    c.clear(0xE10, 0x18);
    // 6. Suspension (the downforce of step 5 is the caller's).
    const Obj body = c.ptr(0x60);
    const Mf mass = f32(body, 0x14);
    // The frame rate turns the per-frame change at 0xA88 into a speed before the vertical speed at
    // 0xAD4 is added.
    const Mf B = spring_force(c.at(0x320), (f32(c, 0xA84) - f32(body, 0x10)).v,
                              (Mf(*env.frame_rate) * f32(c, 0xA88) + f32(c, 0xAD4)).v);
    // Net force is the spring force less the weight, which is the G of step 7 scaled by 0xA58.
    put(c, 0x734, (B - f32(c, 0xA58) * f32(c, 0x4C) * mass) * f32(c, 0x72C));
    put(c, 0x730, f32(c, 0xAD4) + f32(c, 0x724) * f32(c, 0x720) * f32(c, 0x734));
    put(c, 0x738, (f32(c, 0x724) * f32(c, 0x720) * f32(c, 0x728)) * ((f32(c, 0xAD4) + f32(c, 0x730)) * 0.5f));
    return B.v;
}

void road_edge_push(Obj c, float* out, float dt) {
    const Obj edge = c.ptr(0x28);
    const Mf P = f32(edge, 0);
    const Mf Q = f32(c.ptr(0x60), 4) * 0.5f;
    const Mf O = f32(c, 0x954);
    Mf S;
    if (O > 0.0f) {
        const Mf U = (O + Q) + (P - f32(c, 0x968));
        S = clampm(U * (Mf(1.0f) / P), 0.0f, 1.0f);
    } else {
        const Mf U = (O - Q) - (P + f32(c, 0x964));
        // This side mirrors the other with negative values: P = 400, half width 800, edge -3500
        // and offset -2500 give -3300 + 3100 = -200, so S = -0.5.
        S = clampm(U * (Mf(1.0f) / P), -1.0f, 0.0f);
    }
    const Mf a = itof(c.i16(0x980)) * fp::kUnitsToRad;
    const Mf Y = S * f32(c, 0xAF0) * f32(edge, 4);
    out[0] = (cosm(a) * Y * dt).v;
    out[1] = (Mf(0.0f) * Y * dt).v;
    out[2] = (Y * sinm(a) * dt).v;
}

void update_dynamics(Obj c, Obj input, const Env& env) {
    const Mf dt = *env.frame_step;
    // 1.
    c.set_i32(0, c.i32(0) + 1);
    std::memmove(c.data() + 0xB0C, input.data(), 16);
    std::memmove(c.data() + 0xB1C, input.data() + 16, 4);
    // 2.
    timer_step(c.at(0x464), c.u8(0xB1D) != 0, dt.v);
    // 3. Rates.
    const Mf h = Mf(*env.time_scale) * f32(c, 0x304);
    put(c, 0x37C, h * f32(c, 0xB0));
    put(c, 0x39C, h * f32(c, 0xB0));
    put(c, 0x76C, h * f32(c, 0xB4));
    put(c, 0x740, h * f32(c, 0xAC));
    put(c, 0x724, h * f32(c, 0xB8));
    put(c, 0x69C, h * f32(c, 0xBC));
    put(c, 0x6D4, h * f32(c, 0xBC));
    // 5. Downforce.
    const Obj d = c.ptr(0x318);
    const Mf speed = f32(c, 0x74C);
    // With d(0) added in step 8 this is a quadratic in speed: speed 10, d(4) = 2 and d(8) = 0.5
    // give 10 x (5 + 2) = 70.
    const Mf w = speed * (speed * f32(d, 8) + f32(d, 4));
    // 4, 6.
    const Mf B = vertical_step(c, env);
    // 7. Load shape.
    const Mf G = f32(c, 0x4C) * f32(c.ptr(0x60), 0x14);
    const Mf x = B / G;
    // The sine lifts light loads: B = G / 3 gives sin 30 degrees, or 0.5.
    const Mf I = x < 0.0f ? Mf(0.0f) : x > 1.0f ? Mf(1.0f) : sinm(quantised(x * 0.5f * 3.1415927f));
    // 1.15 G is the ceiling of the capped curve, so a is 1 / 1.15, about 0.87, for any finite
    // nonzero G.
    const Mf L = Mf(1.0f) / (G * 1.15f);
    const Mf a = G * L, b = B * L;
    Mf Bp;
    if (a > b) {
        Bp = b;
    } else {
        const Mf m = Mf(2.0f) - a;
        Bp = m <= b ? Mf(1.0f) : Mf(1.0f) - ((m - b) * (m - b)) / (Mf(4.0f) - a * 4.0f);
    }
    const Mf M = G * I + f32(c, 0x78) * ((G * 1.15f) * Bp - G * I);
    const Mf N = M / G;
    // The stored ratio is not clamped; only the one passed to speed_drag_steer is held to 0..1.6.
    put(c, 0xAEC, N);
    // 8.
    speed_drag_steer(c, ((f32(d, 0) + w) + M).v, clampm(N, 0.0f, 1.6f).v, env);
    // 9. Road-edge push.
    float push[3];
    road_edge_push(c, push, dt.v);
    // z is subtracted while x is added, so the push runs along (cos a, 0, -sin a).
    put(c, 0xA9C, f32(c, 0xA9C) - push[2]);
    put(c, 0xA94, f32(c, 0xA94) + push[0]);
    put(c, 0xA98, f32(c, 0xA98) + push[1]);
    // 10. Road alignment.
    Mf Z = 0.0f;
    // Only roads narrower than 160 m ask the hook; elsewhere the turn is 0x77C alone.
    if (f32(c, 0x968) - f32(c, 0x964) < 160000.0f && env.road_align_assist)
        Z = env.road_align_assist(env.user, c, c.f32(0xAFC));
    put(c, 0xA90, Z + f32(c, 0x77C));
    // 11. Velocity and displacement to world.
    Mf dv[3];
    for (int i = 0; i < 3; ++i) {
        const Mf v = ((row(c, 0, i) * f32(c, 0x754) + row(c, 1, i) * f32(c, 0x730)) + row(c, 2, i) * f32(c, 0x750)) +
                     row(c, 3, i);
        dv[i] = ((row(c, 0, i) * f32(c, 0x75C) + row(c, 1, i) * f32(c, 0x738)) + row(c, 2, i) * f32(c, 0x758)) +
                row(c, 3, i);
        put(c, 0xAAC + 4 * i, v);
        // The displacement is recorded even when the creep test below leaves the position as it
        // is.
        put(c, 0xAC4 + 4 * i, dv[i]);
    }
    const Mf creep = dt * 240.0f;
    if (dv[2] * dv[2] + (dv[0] * dv[0] + dv[1] * dv[1]) > creep * creep)
        for (int i = 0; i < 3; ++i) put(c, 0xA94 + 4 * i, f32(c, 0xA94 + 4 * i) + dv[i]);
    // 12. Turn about the up axis.
    const Mf turn = quantised(f32(c, 0xA90));
    const Mf s = sinm(turn), co = cosm(turn);
    Mf rows[4][3];
    for (int i = 0; i < 3; ++i) {
        const Mf sd = row(c, 0, i), up = row(c, 1, i), fw = row(c, 2, i), t = row(c, 3, i);
        // At a quarter turn (s = 1, co = 0) side becomes -forward and forward becomes side. The
        // zero products change no finite value but let NaN and infinity through.
        rows[0][i] = (up * 0.0f + sd * co) - fw * s;
        rows[1][i] = (sd * 0.0f + up) + fw * 0.0f;
        rows[2][i] = (up * 0.0f + sd * s) + fw * co;
        rows[3][i] = ((sd * 0.0f + up * 0.0f) + fw * 0.0f) + t;
    }
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 3; ++i) put(c, 0xA04 + 16 * r + 4 * i, rows[r][i]);
    // Cleared first, so the flag reads 0 when 0xADC or an unset hook skips the wall test.
    c.set_u8(0xADD, 0);
    // 13. Walls.
    if (c.u8(0xADC) == 0 && env.wall_collide) {
        float o[3] = {0.0f, 0.0f, 0.0f};
        const float pos[3] = {c.f32(0xA94), c.f32(0xA98), c.f32(0xA9C)};
        const bool hit = env.wall_collide(env.user, c.at(0x788), o, pos, 30000.0f, kWallSpeed);
        c.set_u8(0xADD, hit ? 1 : 0);
        for (int i = 0; i < 3; ++i) {
            // The push goes to 0x4CC as well, so that both positions shift together.
            put(c, 0xA94 + 4 * i, f32(c, 0xA94 + 4 * i) + o[i]);
            put(c, 0x4CC + 4 * i, f32(c, 0x4CC + 4 * i) + o[i]);
        }
        if (hit && f32(c, 0x74C) > kWallSpeed) {
            const Mf k = Mf(kWallSpeed) / f32(c, 0x74C);
            put(c, 0x750, f32(c, 0x750) * k);
            put(c, 0x754, f32(c, 0x754) * k);
            c.set_f32(0x74C, kWallSpeed);
            // The attitude call below takes both values, so they are zeroed before it.
            c.set_f32(0x760, 0.0f);
            c.set_f32(0x764, 0.0f);
        }
    }
    // 14. Attitude.
    env.attitude(env.user, c.at(0x478), c.as<const float>(0xA04), c.as<const float>(0xA94),
                 c.as<const float>(0x9E8), c.f32(0x760), c.f32(0x764));
}

}  // namespace vl::sim
