#include "sim/rules/input_latch.h"

#include "sim/car/car_object.h"
#include "sim/course/junction.h"
#include "sim/frame/obj_float.h"
#include "sim/rules/rules_view.h"

namespace vl::sim {

namespace {

using namespace view_rva;
using namespace view;

constexpr int kTracker = 0x788;
constexpr int kHistory = 10000;  // a gear run long enough never to count as a burst

using objf::f32;
using objf::put;

// The latch's clamps: above the top first, then below the bottom (a NaN passes through).
Mf clamp_hi_lo(Mf x, Mf lo, Mf hi) { return x > hi ? hi : (x < lo ? lo : x); }

// deg12(x): the 16-bit angle of x x 12 degrees, 0 when it leaves the 32-bit range.
int32_t deg12(Mf x) { return fp::trunc32_or0(((x * 12.0f) * 0.017453292f * fp::kRadToUnits).v); }

// B of the start lines: w = |u| / 800, 2w - 1 above 1 else w squared, with the sign of u.
Mf start_pull(Mf u) {
    const Mf w = mabs(u) / 800.0f;
    Mf B = w > 1.0f ? (Mf(2.0f) * w + -1.0f) : w * w;
    if (u < 0.0f) B = -B;
    return B;
}

void sum_test(Obj X, int32_t g, int32_t& effective) {
    const int32_t sum = X.i32(latch_f::kRuns) + X.i32(latch_f::kRuns + 4) + X.i32(latch_f::kRuns + 8) +
                        X.i32(latch_f::kRuns + 12);
    if (sum <= 59) {
        X.set_i32(latch_f::kLock, 1);
        effective = 0;
    } else {
        effective = g;
    }
}

// The player's start record: lateral position and speed.
Mf start_lateral(Obj img) { return f32(img, kStartRecords + 4); }
Mf start_speed(Obj img) { return f32(img, kStartRecords + 8); }
// Rival slot k's (0..2).
Mf slot_lateral(Obj img, int k) { return f32(img, kStartRecords + 12 + 12 * k + 4); }
Mf slot_speed(Obj img, int k) { return f32(img, kStartRecords + 12 + 12 * k + 8); }

}  // namespace

float ramp_sin(float xf) {
    const Mf x = xf;
    if (x < 0.0f) return 0.0f;
    if (x > 1.0f) return 1.0f;
    return fp::sinf_(fp::q16(((x * 0.5f) * 3.1415927f * fp::kRadToUnits).v));
}

float smooth_sign_ramp(float a, float g, float h) {
    const Mf r = ramp_sin(((mabs(a) - h) / (Mf(g) - h)).v);
    return (Mf(a) < 0.0f ? -r : r).v;
}

void latch_input(Obj X, Obj I) {
    using namespace latch_f;
    if (!X) throw SeqMissing("input latch without the input state");
    // 1. Gear selection, held for 30 frames without one.
    int32_t g;
    const int32_t sel = I.i32(20);
    if (sel != -1) {
        g = sel + 1;
        X.set_i32(kLast, g);
        X.set_i32(kIdle, 0);
    } else {
        const int32_t c = X.i32(kIdle);
        if (c > 29) {
            g = 0;
            X.set_i32(kLast, 0);
        } else {
            g = X.i32(kLast);
        }
        X.set_i32(kIdle, c + 1);
    }
    int32_t effective;
    if (g == X.i32(kPrevGear)) {
        // 2. The same gear: the run grows; a lock releases on the run's 51st frame.
        const int32_t r = X.i32(kRun);
        X.set_i32(kRun, r + 1);
        if (X.i32(kLock) != 0) {
            if (r >= 50) {
                X.set_i32(kLock, 0);
                X.set_i32(kRuns + 12, kHistory);
                X.set_i32(kRuns + 16, kHistory);
                X.set_i32(kIdle, 30);
                X.set_i32(kRuns, kHistory);
                X.set_i32(kRuns + 4, kHistory);
                X.set_i32(kRuns + 8, kHistory);
                effective = g;
            } else {
                effective = 0;
            }
        } else {
            sum_test(X, g, effective);
        }
    } else {
        // 3. A change ends the run: a burst of short runs locks the gear at 0.
        for (int i = 0; i < 4; ++i) X.set_i32(kRuns + 4 * i, X.i32(kRuns + 4 * (i + 1)));
        X.set_i32(kRuns + 16, X.i32(kRun));
        X.set_i32(kRun, 1);
        if (X.i32(kLock) != 0) effective = 0;
        else sum_test(X, g, effective);
    }
    // 5.
    X.set_i32(kGear, effective);
    X.set_i32(kLockAfter, X.i32(kLock));
    X.set_i32(kPrevGear, g);
    put(X, kSteer, -Mf(I.f32(8)));
    X.set_u32(kAccel, I.u32(0));
    X.set_u32(kBrake, I.u32(4));
}

void pedal_deadzone(Obj X) {
    if (!X) throw SeqMissing("input latch without the input state");
    const auto zone = [&](int off, float shift, float scale) {
        const Mf a = (f32(X, off) + shift) * scale;
        Mf v = a > 1.0f ? Mf(1.0f) : (a < 0.0f ? Mf(0.0f) : a);
        if (v == 0.0f) v = 0.0f;  // a negative zero latches as +0
        put(X, off, v);
    };
    zone(latch_f::kAccel, -0.2f, 1.25f);
    zone(latch_f::kBrake, -0.26f, 1.3513514f);
}

void exec_post_latch(const RulesEnv& env, Obj I) {
    const Obj img = env.image;
    const Obj X = input_state_of(img);
    // 1, 2.
    img.set_u32(kLatchedGear, X.u32(latch_f::kGear));
    const int32_t e = emode5(img);
    X.set_u8(latch_f::kHeld, (e == 4 || e == 8) && I.u8(12) != 0 ? 1 : 0);
    // 3. The one-step press flips the display toggle, except in the start countdown.
    if ((race_state(img) & 0x1F) != 1 && I.u8(13) != 0) img.set_i32(kToggle, img.i32(kToggle) == 0 ? 1 : 0);
    // 4, 5. Junctions.
    if (img.ptr(kFixedProc)) jct_update(env);
    if (img.ptr(kBranchProc)) branch_choice(env);
    // 6. A player who never moves off: after 10 s the rivals are forced to pace.
    if (f32(X, latch_f::kAccel) > 0.3f) {
        img.set_u8(kIdleStart, 0);
    } else if (img.u8(kIdleStart) != 0 &&
               Mf(static_cast<float>(img.i32(rva::kExecFrame))) * f32(img, rva::kFrameTime) > 10.0f) {
        for (int k = 0; k < 3; ++k)
            if (const Obj car = triple(img, rva::kRivalCar1, k)) car.set_u8(0x944, 1);
    }
}

void auto_drive(const RulesEnv& env) {
    using namespace auto_f;
    const Obj img = env.image;
    const Obj P = player_of(img);
    const Obj A = need(img.ptr(kAutoDrive), "automatic drive without its record");
    const Mf fr = f32(img, rva::kFrameRate);
    // 1. Gear: the first whose upshift speed lies above the forward velocity.
    const int32_t n = need(P.ptr(0x390), "automatic drive without the gear table").i32(0x1C);
    int32_t gear = n;
    if (n >= 1) {
        // The upshift speeds lie in the car object; a gear count beyond it is none the module has.
        if (static_cast<int64_t>(n) * 4 + 0x3AC + 4 > kCarBytes) throw SeqMissing("gear count " + std::to_string(n));
        const Mf u = f32(P, 0xAE4);
        for (int32_t i = 1; i <= n; ++i) {
            if (f32(P, 0x3AC + 4 * i) > u) {
                gear = i;
                break;
            }
        }
    }
    A.set_i32(kGear, gear);
    // 2. Pedals toward the target speed.
    const Mf v = f32(P, 0x304) * f32(P, 0xAE8);
    put(A, kAccel, clamp_hi_lo((v - (f32(A, kTargetSpeed) + -600.0f)) * -0.001f + 1.0f, 0.0f, 1.0f));
    put(A, kBrake, clamp_hi_lo((v - f32(A, kTargetSpeed)) * 0.001f, 0.0f, 1.0f));
    // 3. Lateral history.
    const Mf C = f32(A, kLat0), B = f32(A, kLat1);
    put(A, kLat1, C);
    put(A, kLat2, B);
    const Mf E = f32(P, 0x954);
    put(A, kLat0, E);
    // 4. Predicted lateral position.
    const Mf I = (E - C) * fr;
    const Mf M = (E + I * 0.4f) + (I - fr * (C - B)) * 0.080000006f;
    // 5. The road's heading ahead, farther at speed.
    const Mf F = f32(P, 0xAE8) * 0.0036f;
    Mf H = (F + -30.0f) * 0.17777778f;
    if (H > 150.0f) H = 150.0f;
    if (H < 10.0f) H = 10.0f;
    int16_t heading_out = 0;
    const uint16_t R = static_cast<uint16_t>(env.heading(env.user, P.at(kTracker), &heading_out, (H * 1000.0f).v, 5000.0f));
    // 6. Toward the target lateral position.
    const Mf d = f32(A, kTargetLat) - M;
    Mf O = ramp_sin(((mabs(d) + -300.0f) / 3700.0f).v);
    if (d < 0.0f) O = -O;
    const int32_t S = deg12(O);
    // 7. Away from the road edges.
    const Mf U = ramp_sin(((M - f32(P, 0x964)) / 2000.0f).v);
    const Mf Z = ramp_sin(((f32(P, 0x968) - M) / 2000.0f).v);
    const int32_t Y = deg12(Mf(1.0f) - U), W = deg12(Mf(1.0f) - Z);
    // 8. Heading error in degrees, less half a turn.
    const uint32_t e = ((static_cast<uint32_t>(S) - R) + (static_cast<uint32_t>(Y) + P.u16(0xA8C))) - static_cast<uint32_t>(W);
    const Mf s = Mf(static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(e ^ 0x8000u)))) * 0.005493164f * 0.05f;
    put(A, kSteer, -clamp_hi_lo(s, -1.0f, 1.0f));
}

void exec_pre_rules(const RulesEnv& env) {
    const Obj img = env.image;
    const Obj P = player_of(img);
    const Obj X = input_state_of(img);
    const int32_t state = race_state(img);
    const uint32_t m = state_mask(state);
    // 1. Clutch: free at a standing start, else engaged into the current gear once.
    if (state == 1 && start_speed(img) == 0.0f) {
        P.set_i32(0x3A4, 0);
    } else if (P.i32(0x3A4) == 0) {
        P.set_i32(0x3A4, P.i32(0x3A8) >= 1 ? 2 : 1);
    }
    // 2. Automatic drive in the countdown and at the goal.
    if (m & 0x302u) {
        using namespace auto_f;
        const Obj A = need(img.ptr(kAutoDrive), "automatic drive without its record");
        if (state != img.i32(kPrevState)) {
            put(A, kTargetLat, 0.0f);
            put(A, kTargetSpeed, 27777.777f);
            A.set_u32(kLat1, P.u32(0x954));
            A.set_u32(kLat2, P.u32(0x954));
            put(A, kSteer, 0.0f);
            put(A, kAccel, 0.0f);
            put(A, kBrake, 0.0f);
            A.set_i32(kGear, 2);
        }
        put(A, kTargetSpeed, state == 1 ? start_speed(img) : Mf(33888.887f));
        put(A, kTargetLat, start_lateral(img));
        auto_drive(env);
        X.set_u32(latch_f::kGear, A.u32(kGear));
        X.set_u32(latch_f::kSteer, A.u32(kSteer));
        X.set_u32(latch_f::kBrake, A.u32(kBrake));
        if (P.i32(0x3A4) != 0) X.set_u32(latch_f::kAccel, A.u32(kAccel));
    }
    // 3. Start lines.
    if (state == 1) {
        const int32_t e = emode5(img);
        static constexpr float kLeave[3] = {0.4f, 0.8f, 1.2f};
        for (int k = 0; k < 3; ++k) {
            const Obj brain = triple(img, rva::kRivalBrain1, k);
            if (!brain || !(e != 3 || f32(img, kCountdown) > kLeave[k])) continue;
            const Obj car = need(triple(img, rva::kRivalCar1, k), "rival brain without its car");
            put(brain, 0x88, slot_speed(img, k));
            const Mf B = start_pull(f32(car, 0x764) - slot_lateral(img, k));
            put(brain, 0x8C, B < -1.0f ? Mf(1.0f) : (B > 1.0f ? Mf(-1.0f) : -B));
        }
        for (int k = 0; k < 3; ++k) {
            const Obj driver = triple(img, rva::kGhostDriver1, k);
            const Obj car = triple(img, rva::kGhostCar1, k);
            if (!driver || !car) continue;
            driver.set_u32(0x14C, driver.u32(0x144));
            driver.set_u8(0x151, 1);
            put(driver, 0x148, slot_lateral(img, k));
            put(driver, 0x15C, slot_lateral(img, k));
            put(driver, 0x158, slot_speed(img, k));
            // The tracker's left edge offset, as the module reads it (not the lateral position).
            const Mf B = start_pull(f32(car, 0x95C) - slot_lateral(img, k));
            put(driver, 0x154, B < -0.7f ? Mf(0.7f) : (B > 0.7f ? Mf(-0.7f) : -B));
        }
    }
    // 4. Throttle cut from time up to the stop.
    if (m & 0x78u) {
        put(X, latch_f::kAccel, 0.0f);
        X.set_u8(latch_f::kStop, 1);
    } else {
        X.set_u8(latch_f::kStop, 0);
    }
}

}  // namespace vl::sim
