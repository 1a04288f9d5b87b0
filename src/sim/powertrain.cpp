/*
 * Advances a car's engine, gearbox and driven wheel by one step. powertrain_thresholds derives the
 * shift speeds that automatic shifting in powertrain_step reads, so it has to run first. A step
 * picks the gear, then the clutch state, then the engine torque; the state decides whether engine
 * and wheel spin apart, are pulled together by the clutch or turn as one. Speeds, state and
 * limiter flag stay in pt between steps.
 */
#include "sim/powertrain.h"

#include <algorithm>
#include <cmath>

#include "sim/numerics.h"

namespace vl::sim {

namespace {

constexpr float kTopSpeed = 277777760.0f;
constexpr float kRadPerSecToRpm = 9.549296f;
// Upshift speeds of gears 1..7 at +0x58.., downshift speeds at +0x70 + 4g: seven forward gears fit the record.
constexpr int32_t kMaxGears = 7;

// Engine record (parameter block +0xDC).
constexpr int kTorqueCount = 0x84, kTorqueScale = 0x88, kRevLimit = 0x8C, kFriction0 = 0x90, kFriction1 = 0x94,
              kInertia = 0x98;
constexpr int kTorqueSamples = 0x9C / 4;  // floats the record holds

float up(Obj pt, int32_t g) { return pt.f32(0x54 + 4 * g); }
float down(Obj pt, int32_t g) { return pt.f32(0x70 + 4 * g); }

float fmin_(float a, float b) { return a < b ? a : b; }

}  // namespace

int32_t gear_count(Obj gears) { return std::clamp(gears.i32(28), 0, kMaxGears); }

// Gear 0 transmits nothing and a negative gear mirrors first gear: a first ratio of 3 and a common
// ratio of 4 give 12 and -12.
float gear_ratio(Obj q, int32_t g) {
    if (g == 0) return 0.0f;
    if (g < 0) return -(q.f32(32) * q.f32(0));
    return g <= 12 ? q.f32(4 * (g - 1)) * q.f32(32) : 0.0f;
}

void powertrain_thresholds(Obj pt) {
    const Obj q = pt.ptr(0x38);
    const Obj engine = pt.ptr(0x00);
    const float k = engine.f32(kRevLimit);
    const float radius = q.f32(48);
    const int32_t n = gear_count(q);
    for (int32_t g = 1; g <= n - 1; ++g)
        pt.set_f32(0x54 + 4 * g, radius * (q.f32(40) * k * 0.016666668f * 6.2831855f) / (q.f32(32) * q.f32(4 * (g - 1))));
    if (n >= 1) pt.set_f32(0x54 + 4 * n, kTopSpeed);
    // Reads the upshift speeds stored above, so it must come second. The margin keeps the gearbox
    // from hunting: for gear 3, an upshift speed of 30000 in gear 2 and 29000 by revs give about
    // 27778.
    for (int32_t g = 2; g <= n; ++g) {
        const float margin = g == 2 ? 3055.5554f : 2222.2222f;
        const float by_revs = radius * (q.f32(44) * k * 0.016666668f * 6.2831855f) / (q.f32(4 * (g - 1)) * q.f32(32));
        pt.set_f32(0x70 + 4 * g, fmin_(by_revs, up(pt, g - 1) - margin));
    }
    pt.set_f32(0x58, -kTopSpeed);
}

// Returns the net torque and writes back the throttle actually used. At full throttle friction
// cancels out and the scaled curve value remains; at zero throttle just -Fr is left, which brakes
// the engine.
float engine_torque(Obj pt, float* throttle) {
    const Obj e = pt.ptr(0x00);
    const float w = pt.f32(0x0C);
    float H = *throttle;
    float rpm = w * kRadPerSecToRpm;
    const float L = e.f32(kRevLimit);
    // The two limits differ so that the cut does not flicker: at a rev limit of 8000 it starts
    // above 7920 and ends below 7720.
    if (pt.u8(0x08)) {
        if (rpm < L * 0.965f) {
            pt.set_u8(0x08, 0);
        } else {
            rpm = L;
            H = 0.0f;
        }
    } else if (rpm > L * 0.99f) {
        pt.set_u8(0x08, 1);
        rpm = L;
        H = 0.0f;
    }
    const float Q = rpm > 0.0f ? rpm : 0.0f;
    // With 16 steps up to 8000, 4250 rpm gives index 8 and f 0.5, midway between samples 8 and 9.
    const float step = L / static_cast<float>(e.i32(kTorqueCount));
    const int32_t i = fp::trunc32(Q / step);
    const float f = (Q - step * static_cast<float>(i)) / step;
    float Fr = std::fabs(w) * e.f32(kFriction1) + e.f32(kFriction0);
    if (!(w > 0.0f)) Fr = -Fr;
    // The samples read stay inside the engine record even for an index the module's tables never give.
    const int32_t k = std::clamp(i, 0, kTorqueSamples - 2);
    const float T = e.f32(4 * k) * (1.0f - f) + e.f32(4 * (k + 1)) * f;
    *throttle = H;
    return H * (Fr + e.f32(kTorqueScale) * T) - Fr;
}

// True while the engine is on the same side of the geared wheel speed as before the step. False
// means the two have crossed, which powertrain_step takes as the moment to lock the clutch.
bool clutch_synced(Obj pt, float old_engine, float old_wheel) {
    const float P = gear_ratio(pt.ptr(0x38), pt.i32(0x50));
    return (pt.f32(0x0C) < P * pt.f32(0x2C)) == (old_engine < old_wheel * P);
}

void powertrain_step(Obj pt, float road_force, float brake_torque, Obj input, float speed) {
    const Obj q = pt.ptr(0x38);
    const int32_t n = gear_count(q);
    // 1.
    const float old_w = pt.f32(0x0C), old_ww = pt.f32(0x2C);
    pt.set_f32(0x10, old_w);
    pt.set_f32(0x30, old_ww);
    // 2. Gear choice.
    if (pt.i32(0x48) != 0 || pt.u8(0x90) != 0) {
        const int32_t D = pt.i32(0x50);
        int32_t g = D > 1 ? D : 1;
        pt.set_i32(0x50, g);
        pt.set_i32(0x54, D);
        bool test_down = D >= 2;
        if (g < n && speed > up(pt, g)) {
            g = g + 1;
            test_down = true;
        }
        if (test_down && g >= 1 && g <= kMaxGears && speed < down(pt, g)) g = g - 1;
        pt.set_i32(0x50, g);
    } else {
        pt.set_i32(0x54, pt.i32(0x50));
        pt.set_i32(0x50, std::min(input.i32(12), n));
    }
    pt.set_u8(0x90, 0);
    // 3. Throttle and clutch state.
    float H = input.f32(4);
    int32_t state = pt.i32(0x4C);
    const int32_t gear = pt.i32(0x50);
    if (state != 0) {
        // A gear change sends an active clutch to slipping (2), or to free (1) in neutral; state 0
        // ignores gear changes.
        if (gear != pt.i32(0x54)) state = gear != 0 ? 2 : 1;
        pt.set_i32(0x4C, state);
        if (state == 2) H = 0.0f;
    }
    // 4.
    const float O = engine_torque(pt, &H);
    if (state < 0) return;
    // 5.
    const Obj e = pt.ptr(0x00);
    const Obj wheel = pt.ptr(0x18);
    const float S = e.f32(kInertia);
    const float kd = pt.f32(0x44) * pt.f32(0x40);
    const float kw = pt.f32(0x24) * pt.f32(0x20);
    const float R = wheel.f32(0), U = wheel.f32(4);
    const float A = R * road_force, B = R * brake_torque;
    const float P = gear_ratio(q, gear);
    float w = pt.f32(0x0C);
    float ww = old_ww;
    // Integrates the wheel with drive term X over inertia I; false on the standstill exit (wheel held).
    const auto integrate = [&](float X, float I) {
        if (ww == 0.0f && std::fabs(B) > std::fabs(X)) {
            ww = 0.0f;
            return false;
        }
        const float Z = ww == 0.0f ? X : ww;
        float next = ww + kw * ((X + (Z > 0.0f ? -B : B)) / I);
        // Brakes may stop the wheel but not reverse it: a step from 2 to -3 under a stronger brake
        // ends at 0.
        if (next * ww < 0.0f && std::fabs(B) > std::fabs(X)) next = 0.0f;
        ww = next;
        return true;
    };
    bool turn = false;
    if (state == 0 || state == 1) {
        w = w + kd * (O / S);
        turn = integrate(-A, U);
    } else if (state == 2) {
        // The clutch torque pulls the engine towards the geared wheel speed, and the wheel
        // receives the opposite torque times P.
        const float V = w < ww * P ? q.f32(36) : -q.f32(36);
        w = w + kd * ((O + V) / S);
        turn = integrate(-(V * P) - A, U);
        // clutch_synced reads both speeds from pt, so they are stored first. The local state stays
        // 2, so locking takes effect in the next step.
        pt.set_f32(0x0C, w);
        pt.set_f32(0x2C, ww);
        if (!clutch_synced(pt, old_w, old_ww)) pt.set_i32(0x4C, 4);
    } else if (state == 4) {
        // Locked, the engine's inertia reaches the wheel times P squared: P 10, S 0.2 and U 1.5
        // give 21.5.
        turn = integrate(O * P - A, P * P * S + U);
        if (!turn) w = 0.0f;
    } else {
        return;
    }
    pt.set_f32(0x2C, ww);
    // 6.
    if (turn) pt.set_i16(0x28, fp::low16(pt.i16(0x28) + fp::trunc32_or0(kw * ww * fp::kRadToUnits)));
    if (state == 4 && turn) w = P * ww;
    pt.set_f32(0x0C, w);
}

}  // namespace vl::sim
