/*
 * Advances a car's planar and yaw motion by one step from tyre, brake, drag and steering forces.
 * speed_drag_steer drives it: it stores the speed, has the slip record at +0xB00 filled, turns
 * that into tyre forces, feeds the powertrain, then builds the yaw term and integrates both
 * motions. The car object is the shared state and the helpers read fields written earlier in the
 * same step, so the numbered order matters. The grip-assist level passes through the environment
 * from curve_grip_assist to slide_thrust.
 */
#include "sim/tyres.h"

#include <algorithm>
#include <cmath>

#include "sim/numerics.h"
#include "sim/powertrain.h"
#include "sim/world.h"

namespace vl::sim {

namespace {

// The module's max and min (the second operand when either is a NaN, as the x86 instructions).
float mmax(float a, float b) { return a > b ? a : b; }
float mmin(float a, float b) { return a < b ? a : b; }
float clamp01(float x) { return fp::clamp01(x); }

// Tyre table (220 bytes): curve A (x at +0x00, count +0x30, y at +0x3C), curve B (x at +0x6C, count +0x9C, y at
// +0xA8), force scale at +0xD8. Twelve points fit each curve.
constexpr int32_t kCurvePoints = 12;

// Linear interpolation in which the stored count acts as the last index, held to 11 so that reads
// stay within twelve points. A v outside the curve is not clamped: it continues the first or last
// segment.
float tyre_curve(Obj T, int x_off, int n_off, int y_off, float v) {
    const int32_t n = std::clamp(T.i32(n_off), 0, kCurvePoints - 1);
    const int32_t i = curve_find_segment(T.at(x_off), n, v);
    const Obj x = T.at(x_off), y = T.at(y_off);
    const float x0 = x.f32(4 * (i - 1)), y0 = y.f32(4 * (i - 1));
    return y0 + ((v - x0) / (x.f32(4 * i) - x0)) * (y.f32(4 * i) - y0);
}

// The two curves multiply, so a zero from either the angle curve or the slip-ratio curve cancels
// the force.
float tyre_force(Obj T, float load, float w, float E) {
    return (load * T.f32(0xD8)) * (tyre_curve(T, 0x00, 0x30, 0x3C, w) * tyre_curve(T, 0x6C, 0x9C, 0xA8, E));
}

// The folded slip-angle fraction: angle over a quarter turn, folded back beyond +-1.
float angle_fraction(int16_t angle) {
    // 16384 units make 1.0, a quarter turn. 24576 gives 1.5 and folds to 0.5, so sliding backwards
    // counts like the mirrored forward angle.
    float phi = static_cast<float>(angle) * 3.0517578e-05f * 2.0f;
    if (phi > 1.0f) phi = 2.0f - phi;
    else if (phi < -1.0f) phi = -2.0f - phi;
    return phi;
}

// Line through (x0, a0) and (x1, a1), held between the two values; either may be the larger.
float lin(float x, float a0, float x0, float a1, float x1) {
    const float v = a0 + (a1 - a0) * ((x - x0) / (x1 - x0));
    return fp::clamp(v, mmin(a0, a1), mmax(a0, a1));
}

float curvature(const Env& env, Obj car, float a, float g) { return env.course_curvature(env.user, car.at(0x788), a, g); }

}  // namespace

// Index of the right end of v's segment, at least 1 so that i - 1 is a valid point. For x = 0, 10,
// 20 and n = 2, v = 5 gives 1, while v = 10 already gives 2.
int32_t curve_find_segment(Obj x, int32_t n, float v) {
    if (n < 2) return 1;
    for (int32_t i = 1; i <= n - 1; ++i)
        if (x.f32(4 * i) > v) return i;
    return n;
}

float lin2clamp(Obj line, float x) { return lin(x, line.f32(0), line.f32(4), line.f32(8), line.f32(12)); }

// Curve over 0 to 1 with n equal steps and n + 1 values. For n = 4, x = 0.6 gives i = 2 and f =
// 0.4, so 0.6 of value 2 plus 0.4 of value 3. An x below one step returns the first value
// unblended.
float curve32(Obj curve, float x) {
    const int32_t n = curve.i32(0);
    const Obj v = curve.ptr(8);
    const float step = 1.0f / static_cast<float>(n);
    const int32_t i = fp::trunc32(x / step);
    if (i <= 0) return v.f32(0);
    if (i >= n) return v.f32(4 * n);
    const float f = (x - step * static_cast<float>(i)) / step;
    return (1.0f - f) * v.f32(4 * i) + f * v.f32(4 * (i + 1));
}

// Reads the record that tyre_compute_slip writes: angle, direction flag, slip ratio, load. The
// lateral force opposes the sign of the angle, and the flag alone sets the sign of the
// longitudinal one.
void tyre_forces(Obj tyres, float* out, Obj in) {
    const int16_t angle = in.i16(0);
    const float E = in.f32(4), load = in.f32(8);
    const float w = std::fabs(static_cast<float>(angle) * fp::kUnitsToRad) * 0.63661975f;
    const float lat = tyre_force(tyres.ptr(0), load, w, E);
    const float lon = tyre_force(tyres.ptr(8), load, w, E);
    out[0] = angle < 0 ? lat : -lat;
    out[1] = load;
    out[2] = in.u8(2) == 1 ? lon : -lon;
}

// Relies on the speed at +0xAE4 being current, so the caller stores it first. Both slip values are
// scaled down below the fade speed, which keeps a nearly standing car from getting full slip from
// tiny velocities.
void tyre_compute_slip(Obj c, float load) {
    const float g = c.f32(0xAD8), h = c.f32(0xAD0);
    const float u = c.f32(0xAE4);
    const float fade = c.f32(0x354);
    // 2. Slip angle.
    int16_t C = fp::low16(fp::trunc32_or0(fp::atan2f_(h, g) * fp::kRadToUnits));
    // Folds angles beyond a quarter turn: 20000 becomes 12768 and -20000 becomes -12768, the angle
    // measured from straight back.
    if (C >= 1) {
        if (C >= 16384) C = fp::low16(-32768 - C);
    } else if (C <= -16384) {
        C = fp::low16(-(C & 0x7FFF));
    }
    if (std::fabs(u) <= fade) C = fp::low16(fp::trunc32(std::fabs(u) / fade * static_cast<float>(C)));
    // 3. Slip ratio.
    const float B = c.f32(0x384) * c.ptr(0x370).f32(0);
    uint8_t flag;
    float D, Bp, E;
    // The ratio runs from -1, where D is zero, towards 1 as Bp gets small beside D. D = 20 and Bp
    // = 25 give -0.2. D counts g only when its sign is opposite to B's, and is zero otherwise.
    if (B != 0.0f) {
        flag = B > 0.0f ? 1 : 0;
        D = mmax(flag ? -g : g, 0.0f);
        Bp = std::fabs(B);
        E = (D - Bp) / mmax(Bp, D);
    } else {
        // With B at zero the division above could be 0 / 0, so the ratio is set directly: 1 while
        // g is nonzero, 0 at rest.
        Bp = 0.0f;
        D = std::fabs(g);
        flag = g > 0.0f ? 0 : 1;
        E = g == 0.0f ? 0.0f : 1.0f;
    }
    const float H = mmax(std::fabs(D), std::fabs(Bp));
    if (H <= fade) E = E * (H / fade);
    c.set_i16(0xB00, C);
    c.set_u8(0xB02, flag);
    c.set_f32(0xB04, E);
    c.set_f32(0xB08, load);
}

// Zero up to 5 degrees and 1 from 24 degrees on, with two parabolas that meet at equal slope. At
// 14.5 degrees V is 0.5 and the result about 0.66.
float smooth_ramp(int16_t angle) {
    const float V = clamp01((std::fabs(static_cast<float>(angle) * 0.0054931640625f) - 5.0f) * 0.05263158f);
    float aF;
    if (V < 0.26315263f) aF = ((V * V) * 0.99999475f) / 0.26315263f;
    else if (V < 0.2631579f) aF = (2.0f * V - 0.26315263f) * 0.99999475f;
    else aF = (((1.0f - V) * (1.0f - V)) * -0.99999475f) / 0.7368421f + 1.0f;
    return angle < 0 ? -aF : aF;
}

// Passes aF through up to 0.8 Y, rounds it off until 1.2 Y and holds it at Y beyond. With Y = 1,
// an input of 1 gives 1 - 0.04 / 0.8 = 0.95.
float soft_clip(float aF, float Y) {
    const float Z = (1.0f / Y) * (Y * 0.8f);
    float a = std::fabs(aF) * (1.0f / Y);
    if (!(Z > a)) {
        if (a < 2.0f - Z) {
            const float m = (2.0f - Z) - a;
            a = 1.0f - (m * m) / (4.0f - Z * 4.0f);
        } else {
            a = 1.0f;
        }
    }
    const float K = Y * a;
    return aF < 0.0f ? -K : K;
}

float steer_shape(float steer, float U) {
    const float r = 1.0f / U;
    const float x = std::fabs(steer);
    float v;
    // A gain above 1.5 runs straight to 0.5, then curves into 1 at x = 1.5 / U: U = 2 and x = 0.5
    // give 0.875.
    if (r < 0.6666667f) {
        if (x < r * 0.5f) {
            v = U * x;
        } else if (x < r * 1.5f) {
            const float m = 1.5f - U * x;
            v = (m * m) * -0.5f + 1.0f;
        } else {
            v = 1.0f;
        }
    } else if (r < 0.99f && x >= 2.0f * r - 1.0f) {
        // For gains from just over 1 to 1.5 the line bends at x = 2r - 1 and reaches 1 at full
        // steer. U = 1.25 bends at x = 0.6, where both forms give 0.75. The 0.99 limit keeps U - 1
        // away from zero.
        v = (((U * U) / (U - 1.0f)) * -0.25f) * ((1.0f - x) * (1.0f - x)) + 1.0f;
    } else {
        v = U * x;
    }
    return steer < 0.0f ? -v : v;
}

// The curve is read by magnitude and the sign put back, so left and right slides give mirrored
// terms.
float yaw_slip_angle_term(Obj term, int16_t angle, float x) {
    const float phi = angle_fraction(angle);
    float v = curve32(term.ptr(0), std::fabs(phi));
    if (phi < 0.0f) v = -v;
    return v * (term.f32(8) * x);
}

float yaw_torque(Obj Y, float steer, float yaw_rate, int16_t angle, float speed, float curvature_factor, float gain,
                 float lift, float f6, float f7) {
    const Obj A = Y.ptr(0x00), B = Y.ptr(0x18), C = Y.ptr(0x20);
    const float phi = angle_fraction(angle);
    const float Q = yaw_slip_angle_term(Y.ptr(0x08), angle, lift);
    const float R = yaw_slip_angle_term(Y.ptr(0x10), angle, f6);
    const float as = std::fabs(speed);
    const float X = lin(as, A.f32(16), A.f32(20), A.f32(24), A.f32(28));
    const float Yl = lin(as, A.f32(0), A.f32(4), A.f32(8), A.f32(12));
    const float S = (R + (Q + X * ((curvature_factor * gain) * Yl))) + steer;
    const float Z = lin(as, C.f32(0), C.f32(4), C.f32(8), C.f32(12));
    // The wanted rate fades in between speeds 150 and 6150, then the current yaw rate is
    // subtracted, so the torque vanishes once the car turns at the wanted rate. Negative speed
    // leaves only the damping.
    return (clamp01((speed - 150.0f) * 0.00016666666f) * ((C.f32(16) * f7 + 1.0f) * ((S * C.f32(20)) * Z)) -
            yaw_rate) *
           lin(std::fabs(phi), B.f32(0), B.f32(4), B.f32(8), B.f32(12));
}

float yaw_target_rate(Obj e, float g, float h, float r) {
    return clamp01((h - 150.0f) * 0.00016666666f) *
           ((e.f32(16) * r + 1.0f) * (e.f32(20) * g * lin(std::fabs(h), e.f32(0), e.f32(4), e.f32(8), e.f32(12))));
}

// Longitudinal push from the sideways force in a slide. out[0] is never positive, whichever way
// the car slides.
void slide_thrust(Obj car, float* out, int16_t angle, float blend, float force, float speed, const Env& env) {
    const Obj t = car.ptr(0x18);
    const float level = *env.grip_assist;
    // The sine limit belongs to an angle that shrinks by up to 45 percent as the grip-assist level
    // rises, so curve_grip_assist has to run first for this step's level to count.
    const float D = fp::sinf_(fp::quantised(t.f32(20) * (level * -0.45f + 1.0f)));
    const float a = static_cast<float>(angle) * fp::kUnitsToRad;
    const float E = fp::clamp(fp::sinf_(a), -D, D);
    const float b = clamp01(blend);
    const float w0 = t.f32(8) + (t.f32(0) - t.f32(8)) * b;
    const float w1 = t.f32(12) + (t.f32(4) - t.f32(12)) * b;
    // Full thrust at speed w1, falling to none at w0; the blend moves both limits between two
    // pairs of table values.
    const float r = clamp01((w0 - speed) / (w0 - w1));
    out[0] = -std::fabs(fp::cosf_(a) * ((t.f32(16) * r * force) * E));
    out[1] = 0.0f;
}

// Raises lateral grip by a factor of at least 1 when the car is on the side of the road that
// matches the bend.
float curve_grip_assist(Obj c, const Env& env) {
    const Obj k = c.ptr(0x20);
    const float k0 = k.f32(0), k1 = k.f32(4), k2 = k.f32(8), k3 = k.f32(12);
    const float cv = curvature(env, c, k1 * 0.5f, k0);
    // On a practically straight road the factor is 1 and the stored level keeps its last value.
    // The exit also keeps 1 / cv from dividing by zero.
    if (std::fabs(cv) < 1e-6f) return 1.0f;
    float p = c.f32(0x954);
    float d;
    if (p < 0.0f) {
        p = -p;
        d = c.f32(0x964);
    } else {
        d = c.f32(0x968);
    }
    float x = p / d;
    x = (1.0f / cv > 0.0f) ? mmax(x, 0.0f) : (x < 0.0f ? -x : 0.0f);
    x = x / 0.3f;
    // The side ratio counts fully from 0.3 on. With k2 times the curvature at 0.5 and a ratio of
    // 0.15, x is 0.5 and the factor 1 + 0.5 * 0.2 = 1.1, unless k3 caps it.
    float f = k2 / std::fabs(1.0f / cv) * (x > 1.0f ? 0.4f : mmax(x, 0.0f) * 0.4f) + 1.0f;
    if (f > k3) f = k3;
    *env.grip_assist = clamp01((f - 1.0f) / (k3 - 1.0f));
    return f;
}

// Performs one whole step. Velocities, forces and rates are written back to the car, and several
// are read again in the next step.
void speed_drag_steer(Obj c, float load, float load_ratio, const Env& env) {
    const float dt = *env.frame_step;
    // 1. Speeds.
    float g = c.f32(0xAD8), h = c.f32(0xAD0);
    const float u = fp::msqrt(g * g + h * h);
    c.set_f32(0xAE4, u);
    const float s = u * c.f32(0x98);
    c.set_f32(0xAE8, s);
    c.set_f32(0xAF0, clamp01(s * 5.538462e-5f));
    c.set_f32(0xAF4, clamp01(s * 0.00051428576f));
    // 2-4. Slip and tyre forces.
    tyre_compute_slip(c, load);
    const int16_t angle = c.i16(0xB00);
    const float E = c.f32(0xB04);
    float F[3];
    tyre_forces(c.at(0x340), F, c.at(0xB00));
    const float Fy = F[0], Fx = F[2];
    // 5. Radius of the road's curvature.
    const float c0 = std::fabs(curvature(env, c, 0.0f, 100000.0f));
    // Samples 40000 ahead and behind let the sharpest nearby bend set the radius; a straight road
    // gets 100000000 instead of a division by zero.
    const float c1 = std::fabs(curvature(env, c, 40000.0f, 100000.0f));
    const float c2 = std::fabs(curvature(env, c, -40000.0f, 100000.0f));
    const float M = mmax(mmax(c0, c1), c2);
    c.set_f32(0xAFC, M > 0.0f ? 1.0f / M : 100000000.0f);
    // 6. Brake torque.
    const Obj br = c.ptr(0x3F0);
    const float m = c.ptr(0x60).f32(0x14);
    const float accel = c.f32(0xB10), brake = c.f32(0xB14), steer = c.f32(0xB0C);
    const float N = (s - br.f32(0)) / (br.f32(4) - br.f32(0));
    // Np falls from 2 to 0 over the speed range, which moves bc from the third table value to the
    // fourth along a smooth curve. Halfway, Np is 1 and 0.375 of the difference applies.
    const float Np = N > 1.0f ? 0.0f : (1.0f - mmax(N, 0.0f)) * 2.0f;
    const float bc = br.f32(8) + ((br.f32(12) - br.f32(8)) * (1.0f / (Np * Np + 1.0f) - 0.2f)) * 1.25f;
    const float Tb = c.f32(0xA4) * ((m * c.f32(0x4C) * brake) * bc);
    // 7.
    powertrain_step(c.at(0x358), -Fx, Tb, c.at(0xB0C), c.f32(0x74C));
    // 8. Drag.
    const Obj d = c.ptr(0x310);
    float R = 0.0f, Qp = 0.0f;
    // Drag is quadratic in speed and split along the direction of travel; at rest there is no
    // direction, so it stays zero.
    if (u != 0.0f) {
        const float Q = d.f32(0) + u * (u * d.f32(8) + d.f32(4));
        R = Q * (g * (1.0f / u));
        Qp = Q * (h * (1.0f / u));
    }
    // 9, 10.
    const float aO = clamp01(u / c.f32(0x50));
    // Starts once the slip ratio falls below -0.2 and is full at -0.45; -0.3 gives 0.4.
    float W = -0.2f - E;
    W = W > 1.0f ? 4.0f : mmax(W, 0.0f) * 4.0f;
    W = clamp01(W);
    // 11-13. Yaw term K.
    const float aF = smooth_ramp(angle);
    // The limit is 1.6 for radii up to 150000 and drops to 0.4 at 550000, so wide bends allow less
    // of the slide term.
    const float Y = fp::clamp((c.f32(0xAFC) - 150000.0f) * -3e-6f + 1.6f, 0.4f, 1.6f);
    const float K = soft_clip(aF, Y);
    c.set_f32(0xAF8, K);
    // 14. Steering shape.
    const Obj sh = c.ptr(0x08);
    const float U = (brake * sh.f32(8) + sh.f32(0)) + (1.0f - accel) * sh.f32(4);
    c.set_f32(0xAE0, steer_shape(steer, U));
    // 15. Yaw torque.
    const float T = yaw_torque(c.at(0x6F8), c.f32(0xAE0), c.f32(0x778), angle, s, K, c.f32(0x74), W, 0.0f, 0.0f) *
                    load_ratio;
    // 16. Yaw-rate reference.
    const Obj r = c.ptr(0x10);
    const float q = ((1.0f - accel) + brake) * 0.13f;
    // Reference yaw rate in degrees per second, raised by at most 7 percent when the throttle is
    // lifted or the brake applied.
    const float ah = (q > 0.07f ? 1.07f : mmax(q, 0.0f) + 1.0f) *
                     (((c.f32(0x4C) * r.f32(4)) / (mmax(r.f32(0), u) * r.f32(8) + r.f32(12))) * 57.295776f);
    const float y = c.f32(0x778) * 57.295776f;
    // Headroom before the reference in the torque's direction: 1 up to 85 percent of it, 0 on
    // reaching it. With ah = 20 and y = 18.5, x is 0.5, which the sine below turns into about
    // 0.71.
    const float x = T > 0.0f ? (ah - y) / (ah * 0.15f) : (y + ah) / (ah + ah * -0.85f);
    const float ai = x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : fp::sinf_(fp::quantised(x * 0.5f * 3.1415927f));
    // 17, 18.
    const float aj = accel < 0.0f ? 0.0f : accel > 1.0f ? 1.0f : accel * (accel * 1.5f) + accel * -0.5f;
    float aV = Fy * ((1.0f - aj) * 0.1f + 1.0f);
    // 19. Grip assist.
    aV = aV * curve_grip_assist(c, env);
    // 20. Slide thrust.
    float thrust[2];
    slide_thrust(c, thrust, angle, c.f32(0x84) + (c.f32(0x80) - c.f32(0x84)) * accel, aV, s, env);
    // 21. Scaling and the top-speed factor.
    float Fxp = Fx * c.f32(0xA0), Rp = R * c.f32(0xA0), Sp = c.f32(0x9C) * thrust[0];
    // Negative is the driving direction here. Above 302, 308 and 314 km/h the force drops to 0.8,
    // 0.65 and 0.5, and drag and slide thrust shrink with it.
    if (Fxp < 0.0f) {
        const float f = s > 87222.22f ? 0.5f : s > 85555.555f ? 0.65f : s > 83888.89f ? 0.8f : 1.0f;
        Fxp = Fxp * f;
        Rp = Rp * f;
        Sp = Sp * f;
    }
    // 22. Stop request.
    if (c.u8(0xB1C) != 0) {
        // Takes off 100 km/h per second, converted to the units of u. Under 1388.8889 both
        // components shrink by 4 percent a step instead; either way the direction of travel is
        // kept.
        const float n = u + (dt * -27777.777f) / c.f32(0x98);
        if (n <= 1388.8889f) {
            g = g * 0.96f;
            h = h * 0.96f;
        } else {
            g = (g * (1.0f / u)) * n;
            h = (h * (1.0f / u)) * n;
        }
    }
    // 23. Yaw drive.
    float Yd, factor;
    // With this flag set, steering commands the yaw rate directly and the tyre-based torque and
    // its headroom are left out.
    if (c.u8(0x40) != 0) {
        const float a = fp::clamp((s - 50000.0f) * -1.0466668e-5f + 1.3955556f, 1.0466667f, 1.3955556f);
        Yd = c.f32(0xAF4) * ((a * steer) * c.f32(0xAF4)) - c.f32(0x778);
        factor = 3.2f;
    } else {
        Yd = T * ai;
        factor = 0.4f;
    }
    // 24. Planar forces.
    const float G = c.f32(0x4C) * m;
    const float c9C = c.f32(0x9C);
    const float Az = (((aV * c9C - Qp * c9C) - G * c.f32(0xA54) * aO * c.f32(0xA8)) + c9C * 0.0f) * c.f32(0x748);
    const float Ax = (Sp + ((Fxp - Rp) - c.f32(0xA5C) * G * aO * c.f32(0xA8) * c.f32(0x7C))) * c.f32(0x748);
    const float kt = c.f32(0x740) * c.f32(0x73C);
    const float kd = kt * c.f32(0x744);
    c.set_f32(0x760, Ax);
    c.set_f32(0x764, Az);
    const float ng = g + Ax * kt, nh = h + Az * kt;
    c.set_f32(0x750, ng);
    c.set_f32(0x754, nh);
    // Displacement uses the mean of the old and new velocity, so g and h must still hold the
    // values from before the forces were added.
    c.set_f32(0x758, kd * ((g + ng) * 0.5f));
    c.set_f32(0x75C, kd * ((h + nh) * 0.5f));
    // Kept for the next step, whose powertrain call reads it before this line renews it.
    c.set_f32(0x74C, fp::msqrt(nh * nh + ng * ng));
    // 25. Yaw.
    const float acc = (Yd * factor) * c.f32(0x774);
    c.set_f32(0x780, acc);
    const float old_rate = c.f32(0x778);
    // Yaw follows the same scheme: new rate first, then the turned angle from the mean of both
    // rates.
    const float new_rate = old_rate + acc * (c.f32(0x76C) * c.f32(0x768));
    c.set_f32(0x778, new_rate);
    c.set_f32(0x77C, (c.f32(0x76C) * c.f32(0x768) * c.f32(0x770)) * ((old_rate + new_rate) * 0.5f));
}

}  // namespace vl::sim
