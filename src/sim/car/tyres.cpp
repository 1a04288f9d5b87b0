/*
 * Works out the forces and yaw acceleration of a car for one frame and integrates its planar
 * velocity and yaw rate. speed_drag_steer leads: tyre_compute_slip writes the slip record at
 * +0xB00, tyre_forces reads it back, the powertrain takes the longitudinal force, and drag,
 * steering, yaw torque and slide thrust are then combined. The longitudinal velocity g is negative
 * when the car rolls the way positive wheel speed drives it, so negative longitudinal forces push
 * forward. Call order matters, because results pass through car fields and *env.grip_assist.
 */
#include "sim/car/tyres.h"

#include <algorithm>

#include "sim/car/car_float.h"
#include "sim/car/powertrain.h"
#include "sim/frame/numerics.h"
#include "sim/frame/race_memory.h"
#include "sim/frame/seq_missing.h"
#include "sim/frame/world.h"

namespace vl::sim {

namespace {

using namespace carf;

// Tyre table (220 bytes): curve A (x at +0x00, count +0x30, y at +0x3C), curve B (x at +0x6C, count +0x9C, y at
// +0xA8), force scale at +0xD8. Twelve points fit each curve.
constexpr int32_t kCurvePoints = 12;

Mf tyre_curve(Obj T, int x_off, int n_off, int y_off, Mf v) {
    // The count is the index of the last point, hence at most 11. Values outside the table are
    // extrapolated along the first or last segment, not clamped.
    const int32_t n = std::clamp(T.i32(n_off), 0, kCurvePoints - 1);
    const int32_t i = curve_find_segment(T.at(x_off), n, v.v);
    const Obj x = T.at(x_off), y = T.at(y_off);
    const Mf x0 = f32(x, 4 * (i - 1)), y0 = f32(y, 4 * (i - 1));
    return y0 + ((v - x0) / (f32(x, 4 * i) - x0)) * (f32(y, 4 * i) - y0);
}

Mf tyre_force(Obj T, Mf load, Mf w, Mf E) {
    return (load * f32(T, 0xD8)) * (tyre_curve(T, 0x00, 0x30, 0x3C, w) * tyre_curve(T, 0x6C, 0x9C, 0xA8, E));
}

// The folded slip-angle fraction: angle over a quarter turn, folded back beyond +-1.
Mf angle_fraction(int16_t angle) {
    // 16384 units are a quarter turn and give 1; 24576 gives 1.5, folded back to 0.5, so an angle
    // of half a turn reads 0 again.
    Mf phi = itof(angle) * 3.0517578e-05f * 2.0f;
    if (phi > 1.0f) phi = Mf(2.0f) - phi;
    else if (phi < -1.0f) phi = Mf(-2.0f) - phi;
    return phi;
}

Mf lin(Mf x, Mf a0, Mf x0, Mf a1, Mf x1) {
    const Mf v = a0 + (a1 - a0) * ((x - x0) / (x1 - x0));
    return clampm(v, mmin(a0, a1), mmax(a0, a1));
}

Mf lin_at(Obj line, Mf x) { return lin(x, f32(line, 0), f32(line, 4), f32(line, 8), f32(line, 12)); }

Mf curvature(const Env& env, Obj car, Mf a, Mf g) {
    return env.course_curvature(env.user, car.at(0x788), a.v, g.v);
}

Mf stepped(Obj curve, Mf x) {
    if (!curve) throw SeqMissing("stepped curve that is not there");
    const int32_t n = curve.i32(0);
    const Obj v = curve.ptr(8);
    need_table(v.addr(), int64_t{n < 0 ? 0 : n} + 1, 4, "stepped curve");  // v[0] .. v[n]
    const Mf step = Mf(1.0f) / itof(n);
    // n intervals cover 0..1: with n = 4, x = 0.6 gives i = 2 and f = 0.4. The exit for i >= n
    // keeps v[i + 1] inside the table.
    const int32_t i = trunc32(x / step);
    if (i <= 0) return f32(v, 0);
    if (i >= n) return f32(v, 4 * n);
    const Mf f = (x - step * itof(i)) / step;
    return (Mf(1.0f) - f) * f32(v, 4 * i) + f * f32(v, 4 * (i + 1));
}

Mf slip_term(Obj term, int16_t angle, Mf x) {
    const Mf phi = angle_fraction(angle);
    Mf v = stepped(term.ptr(0), mabs(phi));
    if (phi < 0.0f) v = -v;
    return v * (f32(term, 8) * x);
}

Mf ramp(int16_t angle) {
    // The first factor turns angle units into degrees: V is 0 up to 5 degrees and 1 from 24. The
    // two parabolas join near 10 degrees; 14.5 degrees gives V = 0.5 and a result of about 0.66.
    const Mf V = clamp01((mabs(itof(angle) * 0.0054931640625f) - 5.0f) * 0.05263158f);
    Mf aF;
    if (V < 0.26315263f) aF = ((V * V) * 0.99999475f) / 0.26315263f;
    else if (V < 0.2631579f) aF = (Mf(2.0f) * V - 0.26315263f) * 0.99999475f;
    else aF = (((Mf(1.0f) - V) * (Mf(1.0f) - V)) * -0.99999475f) / 0.7368421f + 1.0f;
    return angle < 0 ? -aF : aF;
}

Mf clip(Mf aF, Mf Y) {
    // Z comes to 0.8 for a positive Y. Below 0.8 Y the value passes unchanged, up to 1.2 Y a
    // parabola bends it over, and beyond that it stays at Y. With Y = 1, 0.9 becomes 0.8875.
    const Mf Z = (Mf(1.0f) / Y) * (Y * 0.8f);
    Mf a = mabs(aF) * (Mf(1.0f) / Y);
    if (!(Z > a)) {
        if (a < Mf(2.0f) - Z) {
            const Mf m = (Mf(2.0f) - Z) - a;
            a = Mf(1.0f) - (m * m) / (Mf(4.0f) - Z * 4.0f);
        } else {
            a = 1.0f;
        }
    }
    const Mf K = Y * a;
    return aF < 0.0f ? -K : K;
}

Mf shape(Mf steer, Mf U) {
    // Gains above 1.5 rise straight to 0.5, then curve to 1 at x = 1.5 / U: U = 2 and x = 0.5 give
    // 0.875. Gains between about 1.01 and 1.5 stay straight until 2r - 1 and curve to reach 1 at x
    // = 1. The 0.99 limit keeps U - 1 away from zero.
    const Mf r = Mf(1.0f) / U;
    const Mf x = mabs(steer);
    Mf v;
    if (r < 0.6666667f) {
        if (x < r * 0.5f) {
            v = U * x;
        } else if (x < r * 1.5f) {
            const Mf m = Mf(1.5f) - U * x;
            v = (m * m) * -0.5f + 1.0f;
        } else {
            v = 1.0f;
        }
    } else if (r < 0.99f && x >= Mf(2.0f) * r - 1.0f) {
        v = (((U * U) / (U - 1.0f)) * -0.25f) * ((Mf(1.0f) - x) * (Mf(1.0f) - x)) + 1.0f;
    } else {
        v = U * x;
    }
    return steer < 0.0f ? -v : v;
}

Mf torque(Obj Y, Mf steer, Mf yaw_rate, int16_t angle, Mf speed, Mf curvature_factor, Mf gain, Mf lift, Mf f6,
          Mf f7) {
    const Obj A = Y.ptr(0x00), B = Y.ptr(0x18), C = Y.ptr(0x20);
    const Mf phi = angle_fraction(angle);
    const Mf Q = slip_term(Y.ptr(0x08), angle, lift);
    const Mf R = slip_term(Y.ptr(0x10), angle, f6);
    const Mf as = mabs(speed);
    const Mf X = lin(as, f32(A, 16), f32(A, 20), f32(A, 24), f32(A, 28));
    const Mf Yl = lin(as, f32(A, 0), f32(A, 4), f32(A, 8), f32(A, 12));
    const Mf S = (R + (Q + X * ((curvature_factor * gain) * Yl))) + steer;
    const Mf Z = lin(as, f32(C, 0), f32(C, 4), f32(C, 8), f32(C, 12));
    // A yaw-rate error times a gain: the wanted rate fades in between speeds 150 and 6150, so
    // below 150 only the damping by -yaw_rate is left.
    return (clamp01((speed - 150.0f) * 0.00016666666f) * ((f32(C, 16) * f7 + 1.0f) * ((S * f32(C, 20)) * Z)) -
            yaw_rate) *
           lin(mabs(phi), f32(B, 0), f32(B, 4), f32(B, 8), f32(B, 12));
}

void thrust(Obj car, float* out, int16_t angle, Mf blend, Mf force, Mf speed, const Env& env) {
    const Obj t = car.ptr(0x18);
    const Mf level = *env.grip_assist;
    // The angle limit shrinks by up to 45 percent as the grip assist level rises, so
    // speed_drag_steer calls curve_grip_assist before thrust.
    const Mf D = sinm(quantised(f32(t, 20) * (level * -0.45f + 1.0f)));
    const Mf a = itof(angle) * fp::kUnitsToRad;
    const Mf E = clampm(sinm(a), -D, D);
    const Mf b = clamp01(blend);
    const Mf w0 = f32(t, 8) + (f32(t, 0) - f32(t, 8)) * b;
    const Mf w1 = f32(t, 12) + (f32(t, 4) - f32(t, 12)) * b;
    const Mf r = clamp01((w0 - speed) / (w0 - w1));
    out[0] = (-mabs(cosm(a) * ((f32(t, 16) * r * force) * E))).v;
    out[1] = 0.0f;
}

}  // namespace

int32_t curve_find_segment(Obj x, int32_t n, float v) {
    if (n < 2) return 1;
    // x[0] is not tested, so a value below the table still gets segment 1 and the caller's i - 1
    // stays valid.
    for (int32_t i = 1; i <= n - 1; ++i)
        if (x.f32(4 * i) > v) return i;
    return n;
}

float lin2clamp(Obj line, float x) { return lin_at(line, x).v; }
float curve32(Obj curve, float x) { return stepped(curve, x).v; }
float smooth_ramp(int16_t angle) { return ramp(angle).v; }
float soft_clip(float a, float Y) { return clip(a, Y).v; }
float steer_shape(float steer, float U) { return shape(steer, U).v; }
float yaw_slip_angle_term(Obj term, int16_t angle, float x) { return slip_term(term, angle, x).v; }

float yaw_torque(Obj Y, float steer, float yaw_rate, int16_t angle, float speed, float curvature_factor, float gain,
                 float lift, float f6, float f7) {
    return torque(Y, steer, yaw_rate, angle, speed, curvature_factor, gain, lift, f6, f7).v;
}

float yaw_target_rate(Obj e, float g, float h, float r) {
    const Mf H = h;
    return (clamp01((H - 150.0f) * 0.00016666666f) *
            ((f32(e, 16) * r + 1.0f) * (f32(e, 20) * g * lin(mabs(H), f32(e, 0), f32(e, 4), f32(e, 8), f32(e, 12)))))
        .v;
}

void slide_thrust(Obj car, float* out, int16_t angle, float blend, float force, float speed, const Env& env) {
    thrust(car, out, angle, blend, force, speed, env);
}

void tyre_forces(Obj tyres, float* out, Obj in) {
    const int16_t angle = in.i16(0);
    const Mf E = f32(in, 4), load = f32(in, 8);
    const Mf w = mabs(itof(angle) * fp::kUnitsToRad) * 0.63661975f;
    const Mf lat = tyre_force(tyres.ptr(0), load, w, E);
    const Mf lon = tyre_force(tyres.ptr(8), load, w, E);
    out[0] = (angle < 0 ? lat : -lat).v;
    out[1] = load.v;
    out[2] = (in.u8(2) == 1 ? lon : -lon).v;
}

void tyre_compute_slip(Obj c, float load) {
    const Mf g = f32(c, 0xAD8), h = f32(c, 0xAD0);
    const Mf u = f32(c, 0xAE4);
    const Mf fade = f32(c, 0x354);
    // Slip angle.
    int16_t C = fp::low16(trunc32_or0(atan2m(h, g) * fp::kRadToUnits));
    // Folds the angle to at most a quarter turn either side and keeps its sign: 32000 becomes 768
    // and -32000 becomes -768.
    if (C >= 1) {
        if (C >= 16384) C = fp::low16(-32768 - C);
    } else if (C <= -16384) {
        C = fp::low16(-(C & 0x7FFF));
    }
    if (mabs(u) <= fade) C = fp::low16(trunc32(mabs(u) / fade * itof(C)));
    // Slip ratio.
    const Mf B = f32(c, 0x384) * f32(c.ptr(0x370), 0);
    uint8_t flag;
    Mf D, Bp, E;
    if (!(B == 0.0f)) {
        flag = B > 0.0f ? 1 : 0;
        D = mmax(flag ? -g : g, 0.0f);
        Bp = mabs(B);
        // 0 is free rolling, negative is wheelspin and positive is a wheel slower than the ground:
        // ground speed 80 and wheel speed 100 give -0.2. A car moving against the wheel's rotation
        // has D = 0, hence -1.
        E = (D - Bp) / mmax(Bp, D);
    } else {
        Bp = 0.0f;
        D = mabs(g);
        flag = g > 0.0f ? 0 : 1;
        E = g == 0.0f ? Mf(0.0f) : Mf(1.0f);
    }
    const Mf H = mmax(mabs(D), mabs(Bp));
    if (H <= fade) E = E * (H / fade);
    c.set_i16(0xB00, C);
    c.set_u8(0xB02, flag);
    put(c, 0xB04, E);
    put(c, 0xB08, load);
}

float curve_grip_assist(Obj c, const Env& env) {
    const Obj k = c.ptr(0x20);
    const Mf k0 = f32(k, 0), k1 = f32(k, 4), k2 = f32(k, 8), k3 = f32(k, 12);
    const Mf cv = curvature(env, c, k1 * 0.5f, k0);
    // On a nearly straight course the factor is 1 and *env.grip_assist keeps its previous value.
    if (mabs(cv) < 1e-6f) return 1.0f;
    Mf p = f32(c, 0x954);
    Mf d;
    if (p < 0.0f) {
        p = -p;
        d = f32(c, 0x964);
    } else {
        d = f32(c, 0x968);
    }
    Mf x = p / d;
    x = (Mf(1.0f) / cv > 0.0f) ? mmax(x, 0.0f) : (x < 0.0f ? -x : Mf(0.0f));
    x = x / 0.3f;
    Mf f = k2 / mabs(Mf(1.0f) / cv) * (x > 1.0f ? Mf(0.4f) : mmax(x, 0.0f) * 0.4f) + 1.0f;
    // The level stored below is the used share of the range up to k3: f = 1.2 with k3 = 1.4 gives
    // 0.5.
    if (f > k3) f = k3;
    *env.grip_assist = clamp01((f - 1.0f) / (k3 - 1.0f)).v;
    return f.v;
}

void speed_drag_steer(Obj c, float load, float load_ratio, const Env& env) {
    const Mf dt = *env.frame_step;
    // 1. Speeds.
    Mf g = f32(c, 0xAD8), h = f32(c, 0xAD0);
    const Mf u = msqrt(g * g + h * h);
    // Has to be stored before tyre_compute_slip, which reads +0xAE4 for its low-speed fade.
    put(c, 0xAE4, u);
    const Mf s = u * f32(c, 0x98);
    put(c, 0xAE8, s);
    put(c, 0xAF0, clamp01(s * 5.538462e-5f));
    put(c, 0xAF4, clamp01(s * 0.00051428576f));
    // 2-4. Slip and tyre forces.
    tyre_compute_slip(c, load);
    const int16_t angle = c.i16(0xB00);
    const Mf E = f32(c, 0xB04);
    float F[3];
    tyre_forces(c.at(0x340), F, c.at(0xB00));
    const Mf Fy = F[0], Fx = F[2];
    // 5. Radius of the road's curvature.
    const Mf c0 = mabs(curvature(env, c, 0.0f, 100000.0f));
    const Mf c1 = mabs(curvature(env, c, 40000.0f, 100000.0f));
    const Mf c2 = mabs(curvature(env, c, -40000.0f, 100000.0f));
    const Mf M = mmax(mmax(c0, c1), c2);
    put(c, 0xAFC, M > 0.0f ? Mf(1.0f) / M : Mf(100000000.0f));
    // 6. Brake torque.
    const Obj br = c.ptr(0x3F0);
    const Mf m = f32(c.ptr(0x60), 0x14);
    const Mf accel = f32(c, 0xB10), brake = f32(c, 0xB14), steer = f32(c, 0xB0C);
    const Mf N = (s - f32(br, 0)) / (f32(br, 4) - f32(br, 0));
    // Np runs from 2 at the lower speed to 0 at the upper one. The next line turns that into a
    // weight between the two coefficients: 0 at Np = 2, 0.375 halfway at Np = 1, and 1 at Np = 0.
    const Mf Np = N > 1.0f ? Mf(0.0f) : (Mf(1.0f) - mmax(N, 0.0f)) * 2.0f;
    const Mf bc = f32(br, 8) + ((f32(br, 12) - f32(br, 8)) * (Mf(1.0f) / (Np * Np + 1.0f) - 0.2f)) * 1.25f;
    // The powertrain takes this torque with the current Fx, then changes the wheel speed at
    // +0x384. The slip above was therefore worked out with the wheel speed from before this step.
    const Mf Tb = f32(c, 0xA4) * ((m * f32(c, 0x4C) * brake) * bc);
    // 7.
    powertrain_step(c.at(0x358), (-Fx).v, Tb.v, c.at(0xB0C), c.f32(0x74C));
    // 8. Drag.
    const Obj d = c.ptr(0x310);
    Mf R = 0.0f, Qp = 0.0f;
    if (!(u == 0.0f)) {
        const Mf Q = f32(d, 0) + u * (u * f32(d, 8) + f32(d, 4));
        R = Q * (g * (Mf(1.0f) / u));
        Qp = Q * (h * (Mf(1.0f) / u));
    }
    // 9, 10.
    const Mf aO = clamp01(u / f32(c, 0x50));
    // Only wheelspin beyond a ratio of -0.2 counts, with full effect from -0.45; E = -0.3 gives
    // 0.4.
    Mf W = Mf(-0.2f) - E;
    W = W > 1.0f ? Mf(4.0f) : mmax(W, 0.0f) * 4.0f;
    W = clamp01(W);
    // 11-13. Yaw term K.
    const Mf aF = ramp(angle);
    // The limit falls from 1.6 at a radius of 150000 to 0.4 at 550000, so K can grow larger in
    // tight bends.
    const Mf Y = clampm((f32(c, 0xAFC) - 150000.0f) * -3e-6f + 1.6f, 0.4f, 1.6f);
    const Mf K = clip(aF, Y);
    put(c, 0xAF8, K);
    // 14. Steering shape.
    const Obj sh = c.ptr(0x08);
    const Mf U = (brake * f32(sh, 8) + f32(sh, 0)) + (Mf(1.0f) - accel) * f32(sh, 4);
    put(c, 0xAE0, shape(steer, U));
    // 15. Yaw torque.
    const Mf T = torque(c.at(0x6F8), f32(c, 0xAE0), f32(c, 0x778), angle, s, K, f32(c, 0x74), W, 0.0f, 0.0f) *
                 load_ratio;
    // 16. Yaw-rate reference.
    const Obj r = c.ptr(0x10);
    const Mf q = ((Mf(1.0f) - accel) + brake) * 0.13f;
    const Mf ah = (q > 0.07f ? Mf(1.07f) : mmax(q, 0.0f) + 1.0f) *
                  (((f32(c, 0x4C) * f32(r, 4)) / (mmax(f32(r, 0), u) * f32(r, 8) + f32(r, 12))) * 57.295776f);
    const Mf y = f32(c, 0x778) * 57.295776f;
    // Headroom to the reference on the side T pushes towards: with ah = 100 and positive T, a rate
    // of 92.5 gives x = 0.5 and ai of about 0.71, and 100 gives 0. Torque against the rotation
    // keeps its full strength.
    const Mf x = T > 0.0f ? (ah - y) / (ah * 0.15f) : (y + ah) / (ah + ah * -0.85f);
    const Mf ai = x < 0.0f ? Mf(0.0f) : x > 1.0f ? Mf(1.0f) : sinm(quantised(x * 0.5f * 3.1415927f));
    // 17, 18.
    const Mf aj = accel < 0.0f ? Mf(0.0f) : accel > 1.0f ? Mf(1.0f) : accel * (accel * 1.5f) + accel * -0.5f;
    // Closed throttle raises the lateral force by 10 percent; half throttle gives aj = 0.125 and a
    // factor of 1.0875.
    Mf aV = Fy * ((Mf(1.0f) - aj) * 0.1f + 1.0f);
    // 19. Grip assist.
    aV = aV * curve_grip_assist(c, env);
    // 20. Slide thrust.
    float out[2];
    thrust(c, out, angle, f32(c, 0x84) + (f32(c, 0x80) - f32(c, 0x84)) * accel, aV, s, env);
    // 21. Scaling and the top-speed factor.
    Mf Fxp = Fx * f32(c, 0xA0), Rp = R * f32(c, 0xA0), Sp = f32(c, 0x9C) * out[0];
    // Only forward drive is cut near top speed, in steps, and drag and slide thrust are cut with
    // it. At s = 86000 the factor is 0.65.
    if (Fxp < 0.0f) {
        const Mf f = s > 87222.22f ? 0.5f : s > 85555.555f ? 0.65f : s > 83888.89f ? 0.8f : 1.0f;
        Fxp = Fxp * f;
        Rp = Rp * f;
        Sp = Sp * f;
    }
    // 22. Stop request.
    if (c.u8(0xB1C) != 0) {
        // Takes 27777.777 off s per second, converted to the units of u. Once n is 1388.8889 or
        // less, the velocity loses 4 percent a frame instead, which also avoids dividing by a zero
        // u.
        const Mf n = u + (dt * -27777.777f) / f32(c, 0x98);
        if (n <= 1388.8889f) {
            g = g * 0.96f;
            h = h * 0.96f;
        } else {
            g = (g * (Mf(1.0f) / u)) * n;
            h = (h * (Mf(1.0f) / u)) * n;
        }
    }
    // 23. Yaw drive.
    Mf Yd, factor;
    if (c.u8(0x40) != 0) {
        const Mf a = clampm((s - 50000.0f) * -1.0466668e-5f + 1.3955556f, 1.0466667f, 1.3955556f);
        Yd = f32(c, 0xAF4) * ((a * steer) * f32(c, 0xAF4)) - f32(c, 0x778);
        factor = 3.2f;
    } else {
        Yd = T * ai;
        factor = 0.4f;
    }
    // 24. Planar forces.
    const Mf G = f32(c, 0x4C) * m;
    const Mf c9C = f32(c, 0x9C);
    // aO is 0 at rest, so the terms in G add no force to a standing car.
    const Mf Az = (((aV * c9C - Qp * c9C) - G * f32(c, 0xA54) * aO * f32(c, 0xA8)) + c9C * 0.0f) * f32(c, 0x748);
    const Mf Ax = (Sp + ((Fxp - Rp) - f32(c, 0xA5C) * G * aO * f32(c, 0xA8) * f32(c, 0x7C))) * f32(c, 0x748);
    const Mf kt = f32(c, 0x740) * f32(c, 0x73C);
    const Mf kd = kt * f32(c, 0x744);
    put(c, 0x760, Ax);
    put(c, 0x764, Az);
    const Mf ng = g + Ax * kt, nh = h + Az * kt;
    put(c, 0x750, ng);
    put(c, 0x754, nh);
    // Displacement uses the mean of old and new velocity: going from 10 to 12 moves the car by 11
    // times kd. The old g and h already include the stop request.
    put(c, 0x758, kd * ((g + ng) * 0.5f));
    put(c, 0x75C, kd * ((h + nh) * 0.5f));
    put(c, 0x74C, msqrt(nh * nh + ng * ng));
    // 25. Yaw.
    const Mf acc = (Yd * factor) * f32(c, 0x774);
    put(c, 0x780, acc);
    const Mf old_rate = f32(c, 0x778);
    // Yaw follows the same scheme as the planar motion: the rate first, then the turn from the
    // mean of both rates.
    const Mf new_rate = old_rate + acc * (f32(c, 0x76C) * f32(c, 0x768));
    put(c, 0x778, new_rate);
    put(c, 0x77C, (f32(c, 0x76C) * f32(c, 0x768) * f32(c, 0x770)) * ((old_rate + new_rate) * 0.5f));
}

}  // namespace vl::sim
