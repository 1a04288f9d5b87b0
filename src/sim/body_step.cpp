/*
 * Advances one car by one frame, working in place on its raw record through byte offsets.
 * update_dynamics latches the input, scales the rates, gets the suspension force from
 * vertical_step, shapes it into a tyre load for speed_drag_steer, then moves, turns and wall-tests
 * the car. Much of the state passes between steps in record fields, so their order matters: the
 * rates come before the suspension, and the old pose is saved before the move. Road alignment,
 * walls and attitude come in as hooks on Env.
 */
#include "sim/body_step.h"

#include <algorithm>
#include <cstring>

#include "sim/numerics.h"
#include "sim/tyres.h"
#include "sim/world.h"

namespace vl::sim {

namespace {

// Lengths are in millimetres: 50 km/h is 13.888889 m/s, times 1000.
constexpr float kWallSpeed = 13888.889f;  // 50 km/h
constexpr int32_t kDamperSamples = 64;    // a damper curve holds 65 samples

// A NaN in a fails the comparison and gives b, so spring_force returns 0 for it.
float mmax(float a, float b) { return a > b ? a : b; }

// A damper curve's value at s >= 0.
float damper_value(Obj curve, float s) {
    const int32_t n = curve.i32(0x104);
    const float step = curve.f32(0x108) / static_cast<float>(n);
    // With n = 64 and a span of 640 the step is 10, so s = 25 gives i = 2 and f = 0.5, halfway
    // between samples 2 and 3.
    const int32_t i = fp::trunc32(s / step);
    // From the end of the span on, the curve stays flat at its last sample.
    if (i >= n) return curve.f32(4 * std::clamp(n, 0, kDamperSamples));
    const float f = (s - step * static_cast<float>(i)) / step;
    // A NaN speed gives the most negative index; the samples read stay inside the curve.
    const int32_t k = std::clamp(i, 0, kDamperSamples - 1);
    return (1.0f - f) * curve.f32(4 * k) + f * curve.f32(4 * (k + 1));
}

// Row r of the car's rotation (side 0, up 1, forward 2, translation 3), component i.
float row(Obj c, int r, int i) { return c.f32(0xA04 + 16 * r + 4 * i); }

}  // namespace

float spring_curve(Obj curve, float v) { return v < 0.0f ? 0.0f : damper_value(curve, v); }

float spring_force(Obj spring, float x, float v) {
    const Obj k = spring.ptr(16);
    if (k.f32(16) < x) return 0.0f;
    // Bytes 25 and 27 keep the previous call's flags, so the copies must come before 24 and 26 are
    // cleared.
    spring.set_u8(25, spring.u8(24));
    spring.set_u8(24, 0);
    spring.set_u8(27, spring.u8(26));
    spring.set_u8(26, 0);
    if (x < k.f32(12)) {
        spring.set_u8(24, 1);
        x = k.f32(12);
    }
    const float e = k.f32(8) - x;
    // The spring stiffens as it is compressed: e = 40 with k(0) = 2 and k(4) = 0.1 gives 40 x (4 +
    // 2) = 240.
    const float u = e * (e * k.f32(4) + k.f32(0));
    // Closing (v < 0) adds the curve at 0, opening subtracts the curve at 8. The floor below keeps
    // the spring from pulling the body down.
    const float damper = v < 0.0f ? damper_value(spring.ptr(0), -v) : -damper_value(spring.ptr(8), v);
    return mmax(u + damper, 0.0f);
}

void timer_step(Obj t, bool trigger, float dt) {
    if (t.u8(0xC)) {
        const float elapsed = t.f32(4);
        // The pulse is on for the first 0.4 of each of the first three 0.22 periods: elapsed 0.25
        // is 1.14 periods and on, 0.35 is 1.59 and off.
        const float periods = elapsed / 0.22f;
        const int32_t n = fp::trunc32(periods);
        t.set_u8(0xD, (n <= 2 && periods - static_cast<float>(n) < 0.4f) ? 1 : 0);
        const float next = elapsed + dt;
        t.set_f32(4, next);
        if (next >= t.f32(0)) t.set_u8(0xC, 0);
    } else {
        t.set_u8(0xD, 0);
        if (trigger) {
            t.set_i32(8, t.i32(8) + 1);
            t.set_u8(0xC, 1);
            t.set_f32(4, 0.0f);
        }
    }
}

// Needs 0x724 already scaled for this frame, which step 3 of update_dynamics does. The unshaped
// force is returned because step 7 derives the tyre load from it.
float vertical_step(Obj c, const Env& env) {
    // 4.
    std::memmove(c.data() + 0xAA0, c.data() + 0xA94, 12);
    std::memmove(c.data() + 0xAB8, c.data() + 0xAAC, 12);
    c.clear(0xE10, 0x18);
    // 6. Suspension (the downforce of step 5 is the caller's).
    const Obj body = c.ptr(0x60);
    const float mass = body.f32(0x14);
    const float B = spring_force(c.at(0x320), c.f32(0xA84) - body.f32(0x10),
                                 *env.frame_rate * c.f32(0xA88) + c.f32(0xAD4));
    c.set_f32(0x734, (B - c.f32(0xA58) * c.f32(0x4C) * mass) * c.f32(0x72C));
    c.set_f32(0x730, c.f32(0xAD4) + c.f32(0x724) * c.f32(0x720) * c.f32(0x734));
    // The displacement uses the mean of the old and new vertical speeds: 100 and 140 count as 120.
    c.set_f32(0x738, (c.f32(0x724) * c.f32(0x720) * c.f32(0x728)) * ((c.f32(0xAD4) + c.f32(0x730)) * 0.5f));
    return B;
}

void road_edge_push(Obj c, float* out, float dt) {
    const Obj edge = c.ptr(0x28);
    const float P = edge.f32(0);
    const float Q = c.ptr(0x60).f32(4) * 0.5f;
    const float O = c.f32(0x954);
    float S;
    if (O > 0.0f) {
        // U is how far the body's side has entered a strip of width P inside the road edge. With P
        // = 500, half width 900, edge 4000 and offset 2800, the side at 3700 is 200 past 3500, so
        // S = 0.4.
        const float U = (O + Q) + (P - c.f32(0x968));
        S = fp::clamp(U * (1.0f / P), 0.0f, 1.0f);
    } else {
        const float U = (O - Q) - (P + c.f32(0x964));
        S = fp::clamp(U * (1.0f / P), -1.0f, 0.0f);
    }
    const float a = static_cast<float>(c.i16(0x980)) * fp::kUnitsToRad;
    const float Y = S * c.f32(0xAF0) * edge.f32(4);
    out[0] = fp::cosf_(a) * Y * dt;
    out[1] = 0.0f * Y * dt;
    out[2] = Y * fp::sinf_(a) * dt;
}

void update_dynamics(Obj c, Obj input, const Env& env) {
    const float dt = *env.frame_step;
    // 1.
    c.set_i32(0, c.i32(0) + 1);
    // The input record must supply 20 bytes. Its second flag byte lands at 0xB1D and triggers the
    // timer in step 2.
    std::memmove(c.data() + 0xB0C, input.data(), 16);
    std::memmove(c.data() + 0xB1C, input.data() + 16, 4);
    // 2.
    timer_step(c.at(0x464), c.u8(0xB1D) != 0, dt);
    // 3. Rates.
    const float h = *env.time_scale * c.f32(0x304);
    c.set_f32(0x37C, h * c.f32(0xB0));
    c.set_f32(0x39C, h * c.f32(0xB0));
    c.set_f32(0x76C, h * c.f32(0xB4));
    c.set_f32(0x740, h * c.f32(0xAC));
    c.set_f32(0x724, h * c.f32(0xB8));
    c.set_f32(0x69C, h * c.f32(0xBC));
    c.set_f32(0x6D4, h * c.f32(0xBC));
    // 5. Downforce.
    const Obj d = c.ptr(0x318);
    const float speed = c.f32(0x74C);
    const float w = speed * (speed * d.f32(8) + d.f32(4));
    // 4, 6.
    const float B = vertical_step(c, env);
    // 7. Load shape.
    const float G = c.f32(0x4C) * c.ptr(0x60).f32(0x14);
    const float x = B / G;
    const float I = x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : fp::sinf_(fp::quantised(x * 0.5f * 3.1415927f));
    const float L = 1.0f / (G * 1.15f);
    const float a = G * L, b = B * L;
    float Bp;
    if (a > b) {
        Bp = b;
    } else {
        const float m = 2.0f - a;
        // The parabola meets the line at b = a (0.87) and flattens out at 1 where b = 2 - a
        // (1.13), which is B = 1.3 G, so the load has no jump at either end.
        Bp = m <= b ? 1.0f : 1.0f - ((m - b) * (m - b)) / (4.0f - a * 4.0f);
    }
    const float M = G * I + c.f32(0x78) * ((G * 1.15f) * Bp - G * I);
    const float N = M / G;
    c.set_f32(0xAEC, N);
    // 8.
    speed_drag_steer(c, (d.f32(0) + w) + M, fp::clamp(N, 0.0f, 1.6f), env);
    // 9. Road-edge push.
    float push[3];
    road_edge_push(c, push, dt);
    c.set_f32(0xA9C, c.f32(0xA9C) - push[2]);
    c.set_f32(0xA94, c.f32(0xA94) + push[0]);
    c.set_f32(0xA98, c.f32(0xA98) + push[1]);
    // 10. Road alignment.
    float Z = 0.0f;
    if (c.f32(0x968) - c.f32(0x964) < 160000.0f && env.road_align_assist)
        Z = env.road_align_assist(env.user, c, c.f32(0xAFC));
    c.set_f32(0xA90, Z + c.f32(0x77C));
    // 11. Velocity and displacement to world.
    float dv[3];
    for (int i = 0; i < 3; ++i) {
        const float v = ((row(c, 0, i) * c.f32(0x754) + row(c, 1, i) * c.f32(0x730)) + row(c, 2, i) * c.f32(0x750)) +
                        row(c, 3, i);
        dv[i] = ((row(c, 0, i) * c.f32(0x75C) + row(c, 1, i) * c.f32(0x738)) + row(c, 2, i) * c.f32(0x758)) +
                row(c, 3, i);
        c.set_f32(0xAAC + 4 * i, v);
        c.set_f32(0xAC4 + 4 * i, dv[i]);
    }
    // Moves no longer than dt x 240 are not applied, so a nearly stopped car stays put; at dt =
    // 1/60 the limit is 4 mm a frame.
    const float creep = dt * 240.0f;
    if (dv[2] * dv[2] + (dv[0] * dv[0] + dv[1] * dv[1]) > creep * creep)
        for (int i = 0; i < 3; ++i) c.set_f32(0xA94 + 4 * i, c.f32(0xA94 + 4 * i) + dv[i]);
    // 12. Turn about the up axis.
    const float turn = fp::quantised(c.f32(0xA90));
    const float s = fp::sinf_(turn), co = fp::cosf_(turn);
    // The new side and forward rows each need both old ones, so all rows are worked out before any
    // is written back.
    float rows[4][3];
    for (int i = 0; i < 3; ++i) {
        const float sd = row(c, 0, i), up = row(c, 1, i), fw = row(c, 2, i), t = row(c, 3, i);
        rows[0][i] = (up * 0.0f + sd * co) - fw * s;
        rows[1][i] = (sd * 0.0f + up) + fw * 0.0f;
        rows[2][i] = (up * 0.0f + sd * s) + fw * co;
        rows[3][i] = ((sd * 0.0f + up * 0.0f) + fw * 0.0f) + t;
    }
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 3; ++i) c.set_f32(0xA04 + 16 * r + 4 * i, rows[r][i]);
    c.set_u8(0xADD, 0);
    // 13. Walls.
    if (c.u8(0xADC) == 0 && env.wall_collide) {
        float o[3] = {0.0f, 0.0f, 0.0f};
        const float pos[3] = {c.f32(0xA94), c.f32(0xA98), c.f32(0xA9C)};
        const bool hit = env.wall_collide(env.user, c.at(0x788), o, pos, 30000.0f, kWallSpeed);
        c.set_u8(0xADD, hit ? 1 : 0);
        for (int i = 0; i < 3; ++i) {
            c.set_f32(0xA94 + 4 * i, c.f32(0xA94 + 4 * i) + o[i]);
            c.set_f32(0x4CC + 4 * i, c.f32(0x4CC + 4 * i) + o[i]);
        }
        if (hit && c.f32(0x74C) > kWallSpeed) {
            // At 100 km/h k is 0.5 and both planar speeds are halved. k must be taken before 0x74C
            // is overwritten.
            const float k = kWallSpeed / c.f32(0x74C);
            c.set_f32(0x750, c.f32(0x750) * k);
            c.set_f32(0x754, c.f32(0x754) * k);
            c.set_f32(0x74C, kWallSpeed);
            c.set_f32(0x760, 0.0f);
            c.set_f32(0x764, 0.0f);
        }
    }
    // 14. Attitude.
    env.attitude(env.user, c.at(0x478), c.as<const float>(0xA04), c.as<const float>(0xA94),
                 c.as<const float>(0x9E8), c.f32(0x760), c.f32(0x764));
}

}  // namespace vl::sim
