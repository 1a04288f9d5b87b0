/*
 * Turns a car's throttle, brake and gear into new engine and drive-wheel speeds. powertrain_step
 * saves the old speeds, picks the gear and updates the clutch state at +0x4C; engine_torque then
 * supplies the torque, and the state decides whether engine and wheel turn apart, through a
 * slipping clutch or as one body. clutch_synced ends the slipping phase. The automatic branch
 * reads its shift speeds from the same record, so powertrain_thresholds has to fill them
 * beforehand.
 */
#include "sim/car/powertrain.h"

#include <algorithm>

#include "sim/car/car_float.h"
#include "sim/frame/numerics.h"

namespace vl::sim {

namespace {

using namespace carf;

constexpr float kTopSpeed = 277777760.0f;
constexpr float kRadPerSecToRpm = 9.549296f;
// Upshift speeds of gears 1..7 at +0x58.., downshift speeds at +0x70 + 4g: seven forward gears fit the record.
constexpr int32_t kMaxGears = 7;

// Engine record (parameter block +0xDC).
constexpr int kTorqueCount = 0x84, kTorqueScale = 0x88, kRevLimit = 0x8C, kFriction0 = 0x90, kFriction1 = 0x94,
              kInertia = 0x98;
constexpr int kTorqueSamples = 0x9C / 4;  // floats the record holds

// Valid from g = 1: g = 0 would read +0x54, where powertrain_step keeps the previous gear as an
// integer.
Mf up(Obj pt, int32_t g) { return f32(pt, 0x54 + 4 * g); }
Mf down(Obj pt, int32_t g) { return f32(pt, 0x70 + 4 * g); }

Mf ratio(Obj q, int32_t g) {
    if (g == 0) return 0.0f;
    if (g < 0) return -(f32(q, 32) * f32(q, 0));
    return g <= 12 ? f32(q, 4 * (g - 1)) * f32(q, 32) : Mf(0.0f);
}

}  // namespace

int32_t gear_count(Obj gears) { return std::clamp(gears.i32(28), 0, kMaxGears); }

float gear_ratio(Obj q, int32_t g) { return ratio(q, g).v; }

void powertrain_thresholds(Obj pt) {
    const Obj q = pt.ptr(0x38);
    const Obj engine = pt.ptr(0x00);
    const Mf k = f32(engine, kRevLimit);
    const Mf radius = f32(q, 48);
    const int32_t n = gear_count(q);
    for (int32_t g = 1; g <= n - 1; ++g)
        put(pt, 0x54 + 4 * g, radius * (f32(q, 40) * k * 0.016666668f * 6.2831855f) / (f32(q, 32) * f32(q, 4 * (g - 1))));
    if (n >= 1) pt.set_f32(0x54 + 4 * n, kTopSpeed);
    for (int32_t g = 2; g <= n; ++g) {
        const float margin = g == 2 ? 3055.5554f : 2222.2222f;
        const Mf by_revs = radius * (f32(q, 44) * k * 0.016666668f * 6.2831855f) / (f32(q, 4 * (g - 1)) * f32(q, 32));
        // Keeps the downshift speed at least the margin below the lower gear's upshift speed, so
        // that an upshift is not undone at once.
        put(pt, 0x70 + 4 * g, mmin(by_revs, up(pt, g - 1) - margin));
    }
    // Must come after the loop above, which needs the computed up(1) for down(2). With two or more
    // gears, automatic mode then tries gear 2 from gear 1 each frame, and down(2) alone decides
    // between them.
    pt.set_f32(0x58, -kTopSpeed);
}

float engine_torque(Obj pt, float* throttle) {
    const Obj e = pt.ptr(0x00);
    const Mf w = f32(pt, 0x0C);
    Mf H = *throttle;
    Mf rpm = w * kRadPerSecToRpm;
    const Mf L = f32(e, kRevLimit);
    // The latch gives hysteresis: with a limit of 8000 the throttle is cut above 7920 and comes
    // back only below 7720.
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
    const Mf Q = rpm > 0.0f ? rpm : Mf(0.0f);
    const Mf step = L / itof(e.i32(kTorqueCount));
    // With a limit of 8000 and a count of 16 a step is 500, so 3200 rpm gives i = 6 and f = 0.4.
    const int32_t i = trunc32(Q / step);
    const Mf f = (Q - step * itof(i)) / step;
    Mf Fr = mabs(w) * f32(e, kFriction1) + f32(e, kFriction0);
    if (!(w > 0.0f)) Fr = -Fr;
    // The samples read stay inside the engine record even for an index the module's tables never give.
    const int32_t k = std::clamp(i, 0, kTorqueSamples - 2);
    const Mf T = f32(e, 4 * k) * (Mf(1.0f) - f) + f32(e, 4 * (k + 1)) * f;
    *throttle = H.v;
    // Zero throttle leaves pure friction, -Fr; at full throttle the friction cancels and scale
    // times T remains.
    return (H * (Fr + f32(e, kTorqueScale) * T) - Fr).v;
}

bool clutch_synced(Obj pt, float old_engine, float old_wheel) {
    const Mf P = ratio(pt.ptr(0x38), pt.i32(0x50));
    // Takes the new speeds from the record, so the caller has to store them first.
    return (f32(pt, 0x0C) < P * f32(pt, 0x2C)) == (old_engine < Mf(old_wheel) * P);
}

void powertrain_step(Obj pt, float road_force, float brake_torque, Obj input, float speed_f) {
    const Obj q = pt.ptr(0x38);
    const int32_t n = gear_count(q);
    const Mf speed = speed_f;
    // 1.
    const Mf old_w = f32(pt, 0x0C), old_ww = f32(pt, 0x2C);
    put(pt, 0x10, old_w);
    put(pt, 0x30, old_ww);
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
        // State 0 ignores gear changes; in the others a new gear starts the slipping phase and
        // neutral uncouples the engine.
        if (gear != pt.i32(0x54)) state = gear != 0 ? 2 : 1;
        pt.set_i32(0x4C, state);
        if (state == 2) H = 0.0f;
    }
    // 4.
    const Mf O = engine_torque(pt, &H);
    if (state < 0) return;
    // 5.
    const Obj e = pt.ptr(0x00);
    const Obj wheel = pt.ptr(0x18);
    const Mf S = f32(e, kInertia);
    const Mf kd = f32(pt, 0x44) * f32(pt, 0x40);
    const Mf kw = f32(pt, 0x24) * f32(pt, 0x20);
    const Mf R = f32(wheel, 0), U = f32(wheel, 4);
    const Mf A = R * road_force, B = R * brake_torque;
    const Mf P = ratio(q, gear);
    Mf w = f32(pt, 0x0C);
    Mf ww = old_ww;
    // Integrates the wheel with drive term X over inertia I; false on the standstill exit (wheel held).
    const auto integrate = [&](Mf X, Mf I) {
        if (ww == 0.0f && mabs(B) > mabs(X)) {
            ww = 0.0f;
            return false;
        }
        const Mf Z = ww == 0.0f ? X : ww;
        Mf next = ww + kw * ((X + (Z > 0.0f ? -B : B)) / I);
        // A brake stronger than the drive stops the wheel at zero instead of reversing it: 0.2
        // with a change of -0.5 gives 0, not -0.3.
        if (next * ww < 0.0f && mabs(B) > mabs(X)) next = 0.0f;
        ww = next;
        return true;
    };
    bool turn = false;
    if (state == 0 || state == 1) {
        w = w + kd * (O / S);
        turn = integrate(-A, U);
    } else if (state == 2) {
        // The clutch torque pulls the engine towards ww * P, and the wheel receives the opposite
        // torque times P.
        const Mf V = w < ww * P ? f32(q, 36) : -f32(q, 36);
        w = w + kd * ((O + V) / S);
        turn = integrate(-(V * P) - A, U);
        put(pt, 0x0C, w);
        put(pt, 0x2C, ww);
        if (!clutch_synced(pt, old_w.v, old_ww.v)) pt.set_i32(0x4C, 4);
    } else if (state == 4) {
        // When locked, the engine's inertia counts at the wheel times P squared: P = 10, S = 0.2
        // and U = 2 give 22.
        turn = integrate(O * P - A, P * P * S + U);
        if (!turn) w = 0.0f;
    } else {
        return;
    }
    put(pt, 0x2C, ww);
    // 6.
    if (turn) pt.set_i16(0x28, fp::low16(pt.i16(0x28) + trunc32_or0(kw * ww * fp::kRadToUnits)));
    if (state == 4 && turn) w = P * ww;
    put(pt, 0x0C, w);
}

}  // namespace vl::sim
