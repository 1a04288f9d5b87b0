/*
 * Moves a rival car in road coordinates and rebuilds its world pose from them. rival_car_move
 * takes the command, steps ride height and road-plane speed, advances the tracker and derives
 * basis, position and world velocity. The collision functions then shift that position, and
 * rival_post_collide may also change the road speeds. rival_car_finish tracks the shifted position
 * back to distance and lateral offset, so the next frame starts from the pushed place. State
 * passes between these functions through fixed offsets in the car object. Forward travel has a
 * negative along-road speed, and the distance at +0x8B8 is negated likewise.
 */
#include "sim/others/rival_motion.h"

#include <cstring>

#include "sim/car/body_step.h"
#include "sim/car/car_float.h"
#include "sim/car/car_math.h"
#include "sim/car/car_shapes.h"
#include "sim/car/wheel_contact.h"
#include "sim/course/course_ops.h"
#include "sim/frame/module_math.h"
#include "sim/frame/numerics.h"

namespace vl::sim {

using namespace carf;

namespace {

constexpr std::ptrdiff_t kTracker = 0x598;
constexpr std::ptrdiff_t kAttitude = 0x2D0;
constexpr std::ptrdiff_t kRoadRecord = 0x7B0;
constexpr std::ptrdiff_t kNormal = 0x7F8;
constexpr std::ptrdiff_t kRoadPoint = 0x804;
constexpr std::ptrdiff_t kSide = 0x814, kUp = 0x824, kForward = 0x834;
constexpr std::ptrdiff_t kPos = 0x8D0, kVel = 0x8E8;
constexpr std::ptrdiff_t kHold = 0x945;
constexpr float kTaper = 14.285716f;  // 1 / 0.07: the drive fades over the last 7 %

bool held(Obj car) { return car.u8(kHold) != 0; }
Obj body_record(Obj car) { return car.ptr(0x28); }
Mf pace_speed(Obj car) { return f32(car, 0x940) * f32(car, 0x030); }
int16_t wrap16(int64_t v) { return fp::low16(v); }

void copy_f32s(Obj car, std::ptrdiff_t to, std::ptrdiff_t from, int n) {
    std::memmove(car.data() + to, car.data() + from, static_cast<size_t>(n) * 4);
}

// Length as the module forms it: sqrt((x^2 + y^2) + z^2).
Mf length3(Mf x, Mf y, Mf z) { return msqrt((x * x + y * y) + z * z); }

}  // namespace

// The yaw rotation Y(a) of the road frame, a given in angle units.
void rival_yaw_matrix(float* y, int16_t units) {
    // The fourth column stays zero, element 15 included, so callers copy that column from the road
    // frame before they multiply.
    const Mf a = fp::q16(static_cast<float>(units));
    const Mf c = cosm(a), s = sinm(a);
    std::memset(y, 0, 16 * sizeof(float));
    y[0] = c.v;
    y[2] = (-s).v;
    y[5] = 1.0f;
    y[8] = s.v;
    y[10] = c.v;
}

// The side, up and forward unit vectors of the road at normal n and horizontal direction t (x, z), as rows and
// as columns.
void rival_store_basis(Obj car, const float* normal, float tx, float tz) {
    // The normal must have unit length, because only the side vector is divided by its length
    // here. On a flat road with n = (0, 1, 0) and t = (0, 1), side becomes (-1, 0, 0) and forward
    // (0, 0, -1). Forward thus points against t, which is why a negative along-road speed carries
    // the car down the road.
    const Mf n[3] = {normal[0], normal[1], normal[2]};
    const Mf t[3] = {tx, 0.0f, tz};
    Mf s[3] = {-t[2] * n[1], t[2] * n[0] - n[2] * t[0], t[0] * n[1]};
    const Mf len = length3(s[0], s[1], s[2]);
    for (Mf& v : s) v = v / len;
    const Mf f[3] = {n[2] * s[1] - n[1] * s[2], n[0] * s[2] - n[2] * s[0], n[1] * s[0] - n[0] * s[1]};
    for (int i = 0; i < 3; ++i) {
        put(car, kSide + 4 * i, s[i]);
        put(car, kUp + 4 * i, n[i]);
        put(car, kForward + 4 * i, f[i]);
        put(car, 0x844 + 4 * i, 0.0f);
        put(car, 0x854 + 16 * i, s[i]);
        put(car, 0x858 + 16 * i, n[i]);
        put(car, 0x85C + 16 * i, f[i]);
        put(car, 0x884 + 4 * i, 0.0f);
    }
}

float rival_drive_force(Obj curve, float target, float uf) {
    const Mf A = f32(curve, 0), B = f32(curve, 4), C = f32(curve, 8), D = f32(curve, 12), E = f32(curve, 16);
    const Mf T = target, u = uf;
    // A car at rest or rolling backwards bypasses the curve and is pushed forward with the full E.
    if (u <= 0.0f) return (-E).v;
    Mf w;
    if (u > T) {
        w = E;
    } else {
        w = -mmin(mmax(B / mmax(u, 1.0f) + D, 0.0f), A);
        // Drive fades to zero at top speed C: with C = 60000 and u = 57900, 1 - u / C is 0.035 and
        // the factor 0.5. A C below 1 turns this fade off.
        w = w * (C < 1.0f ? Mf(1.0f) : clamp01((Mf(1.0f) - u / C) * kTaper));
    }
    if (T < 1.0f) return w.v;
    // Drive and brake both shrink within 7 % of the target, so the speed settles on it: 96.5 % and
    // 103.5 % of T each give half the force.
    return (w * mabs(clampm((Mf(1.0f) - u / T) * kTaper, -1.0f, 1.0f))).v;
}

// Steps the height above the road, measured along its normal. The road's movement, left at +0x8B4
// by rival_car_finish, is added to the height and, times the frame rate, becomes the starting
// speed; the previous step's speed is not carried in. A road that drops by 10 raises the height by
// 10.
void rival_vertical(Obj car, const RivalEnv& env) {
    const Obj body = body_record(car);
    const Mf h = f32(car, 0x8AC) + f32(car, 0x8B4);
    put(car, 0x8AC, h);
    const Mf w = f32(car, 0x8B4) * *env.env->frame_rate;
    put(car, 0x8B0, w);
    const Mf f = spring_force(car.at(0x2A8), (h - f32(body, 0x10)).v, w.v);
    // +0x868 is the normal's second component from the last stored basis, since rival_store_basis
    // runs later in the move; it reduces the weight on a slope. +0x55C holds 1 / (body +0x14),
    // which turns force into acceleration.
    const Mf acc = (f - (f32(car, 0x868) * f32(car, 0x014)) * f32(body, 0x14)) * f32(car, 0x55C);
    put(car, 0x564, acc);
    const Mf k = f32(car, 0x554) * f32(car, 0x550);
    const Mf w2 = w + k * acc;
    put(car, 0x560, w2);
    const Mf disp = (k * f32(car, 0x558)) * ((w + w2) * 0.5f);
    put(car, 0x568, disp);
    put(car, 0x8B0, w2);
    put(car, 0x8AC, h + disp);
    // A body far above the road that is still rising stops climbing.
    if (w2 > 0.0f && f32(car, 0x8AC) > 4000.0f) {
        put(car, 0x560, 0.0f);
        put(car, 0x8B0, 0.0f);
    }
}

// Reads the road speeds at +0x8CC and +0x8C8 but does not change them: new speeds go to +0x584 and
// +0x580, distances to +0x58C and +0x588, and rival_car_move adopts them. +0x8FC and +0x900
// describe the speed before the step.
void rival_long_speed(Obj car, float target, float steering, const RivalEnv& env) {
    const Mf vx = f32(car, 0x8CC), vz = f32(car, 0x8C8), S = f32(car, 0x030);
    const Mf m = msqrt(vx * vx + vz * vz);
    put(car, 0x8FC, m);
    put(car, 0x900, m * S);
    // The response in the next line weakens from 3.8 to 3.2 along a quarter sine. Past a side
    // speed of 2700 it is pinned, because the sine would fall again.
    const Mf side = mabs(vx) / 2700.0f;
    const Mf r = side > 1.0f ? Mf(0.5999999f) : sinm(quantised((side * 0.5f) * 3.1415927f)) * 0.5999999f;
    // Pulls the side speed toward 5000 * steering * gain. With gain 0.5, steering 1 and no side
    // speed, the result is 2500 * 3.8 = 9500.
    const Mf F1 = -((vx + (f32(car, 0x908) * steering) * -5000.0f) * (Mf(3.8f) - r));
    const Mf u = -(S * vz);
    const Mf F2 = rival_drive_force(car.ptr(0x2C8), target, u.v);
    const Mf k3 = f32(car, 0x570) * f32(car, 0x56C);
    const Mf k5 = k3 * f32(car, 0x574);
    const Mf a2 = (F1 * f32(car, 0x034)) * f32(car, 0x578);
    const Mf a1 = (F2 * f32(car, 0x038)) * f32(car, 0x578);
    put(car, 0x594, a2);
    put(car, 0x590, a1);
    const Mf vx2 = vx + a2 * k3, vz2 = vz + a1 * k3;
    put(car, 0x584, vx2);
    put(car, 0x580, vz2);
    put(car, 0x58C, ((vx + vx2) * 0.5f) * k5);
    put(car, 0x588, ((vz + vz2) * 0.5f) * k5);
    put(car, 0x57C, msqrt(vx2 * vx2 + vz2 * vz2));
    const Mf spin = ((Mf(*env.env->frame_step) * f32(car, 0x900)) / f32(body_record(car), 0x2C)) * fp::kRadToUnits;
    car.set_u16(0x8F4, static_cast<uint16_t>(car.u16(0x8F4) + static_cast<uint32_t>(trunc32_or0(spin))));
}

void rival_car_move(Obj car, Obj c, const RivalEnv& env) {
    const Env& e = *env.env;
    // 1.
    car.set_u8(kHold, c.u8(0x00));
    car.set_u8(0x93C, c.u8(0x12));
    car.set_u8(0x93D, c.u8(0x13));
    if (held(car)) return;
    // 2. The pace factor scales every step size.
    const Mf p = car.u8(0x944) ? Mf(2.0f) : f32(car, 0x29C) * f32(c, 0x0C);
    put(car, 0x940, p);
    const Mf s = p * *e.time_scale;
    put(car, 0x570, s * f32(car, 0x044));
    put(car, 0x554, s * f32(car, 0x050));
    put(car, 0x4F4, s * f32(car, 0x054));
    put(car, 0x52C, s * f32(car, 0x054));
    // 3.
    copy_f32s(car, 0x8C0, 0x8B8, 2);
    copy_f32s(car, 0x8DC, 0x8D0, 3);
    // Saves the normal and, right behind it, the road point before step 12 recomputes them;
    // rival_car_finish measures the road's rise against these copies.
    copy_f32s(car, 0x894, kNormal, 6);
    // 4 to 6.
    rival_vertical(car, env);
    rival_long_speed(car, c.f32(0x04), c.f32(0x08), env);
    copy_f32s(car, 0x8C8, 0x580, 1);
    copy_f32s(car, 0x8CC, 0x584, 1);
    put(car, 0x8B8, f32(car, 0x8B8) + f32(car, 0x588));
    put(car, 0x8BC, f32(car, 0x8BC) + f32(car, 0x58C));
    // 7. Steering gain.
    const Mf v = f32(car, 0x900);
    const Mf g = clamp01((v - 555.55554f) * 4.8e-5f);
    // Zero up to about 556 and full from about 21389; at 10972 the ramp is 0.5 and the gain 0.25.
    // rival_long_speed has already run, so this gain acts in the next frame.
    put(car, 0x908, g * g);
    // 8. Heading change of the road ahead, from where the tracker still stands.
    const Mf ahead = v * 1.2e-5f;
    const Mf look = ahead > 1.0f ? Mf(36000.0f) : max0(ahead) * 36000.0f;
    const Obj tr = car.at(kTracker);
    const uint16_t h0 = car.u16(0x790);
    // Wrapping to 16 bits gives the short way round: heading 100 against 65500 is -65400, which
    // becomes 136.
    const int16_t diff = wrap16(static_cast<int64_t>(env.heading(e.user, tr, look.v, 20000.0f)) - h0);
    // 9. Drift angle.
    const Mf along = f32(car, 0x8C8);
    // Forward speed counts as at least 1000, so a crawling car is not swung round: 1000 across at
    // 100 along gives 45 degrees instead of about 84.
    const Mf x = along < -1000.0f ? -along : Mf(1000.0f);
    const Mf D = itof(wrap16(trunc32_or0(atan2m(-f32(car, 0x8CC), x) * fp::kRadToUnits)));
    // 10. Yaw and the wheels' steer angle.
    const int64_t yaw = static_cast<int64_t>(c.i16(0x10)) + diff + trunc32_or0(D * 1.3f);
    car.set_i16(0x8F8, wrap16(yaw));
    // The wheels take twice the drift less 0.67 of the bend. With no drift and a heading change of
    // 100, the yaw gains 100 and the steer angle is -67.
    const Mf counter = Mf(0.67f) * itof(wrap16(-static_cast<int64_t>(diff)));
    car.set_i16(0x8F6, wrap16(fp::trunc64_or0((D + D).v) + fp::trunc64_or0(counter.v)));
    // 11. Tracker bookkeeping, then the move to the new road position.
    copy_f32s(car, 0x798, 0x764, 2);
    copy_f32s(car, 0x7A4, 0x7A0, 1);
    // +0x7A8 has to move on to +0x7AC before the next line overwrites it.
    copy_f32s(car, 0x7AC, 0x7A8, 1);
    copy_f32s(car, 0x7A8, 0x784, 1);
    env.move(e.user, tr, (-f32(car, 0x8B8)).v, f32(car, 0x8BC).v);
    // 12. Road frame turned by the body yaw.
    // Zeroed: the road frame leaves elements 3, 7, 11 and 15 unwritten, and the matrix is copied on whole.
    float Y[16] = {}, F[16] = {}, G[16] = {};
    rival_yaw_matrix(Y, car.i16(0x8F8));
    env.frame(e.user, tr, F);
    // mat_mul_rot writes its second argument, so G starts as a copy of F to keep the column the
    // product leaves alone.
    std::memcpy(G, F, sizeof G);
    mat_mul_rot(F, G, Y);
    const float P[3] = {tr.f32(0x1C4), tr.f32(0x1E4), tr.f32(0x1C0)};
    env.road_to_world(e.user, car.at(kRoadRecord), G, P, body_record(car).as<const float>(), tr);
    // 13. Basis from the road normal and the road's horizontal direction.
    const Mf n[3] = {f32(car, kNormal), f32(car, kNormal + 4), f32(car, kNormal + 8)};
    rival_store_basis(car, car.as<const float>(kNormal), tr.f32(0x1F4), tr.f32(0x1F0));
    // 14. World position.
    const Mf h = f32(car, 0x8AC);
    for (int i = 0; i < 3; ++i) put(car, kPos + 4 * i, Mf(P[i]) + h * n[i]);
    // 15. World velocity (internal units).
    const Mf vy = f32(car, 0x8B0), vx = f32(car, 0x8CC), vz = f32(car, 0x8C8);
    for (int i = 0; i < 3; ++i) {
        const Mf w = ((f32(car, kUp + 4 * i) * vy + f32(car, kSide + 4 * i) * vx) + f32(car, kForward + 4 * i) * vz);
        put(car, kVel + 4 * i, w + 0.0f);
    }
    // 16. Body orientation; the fourth column stays the road frame's.
    float B[16];
    std::memcpy(B, F, sizeof B);
    mat_mul_rot(car.as<const float>(kSide), B, Y);
    // 17. Accelerations turned into the body frame for the attitude.
    const Mf b = fp::q16(static_cast<float>(wrap16(-static_cast<int64_t>(car.i16(0x8F8)))));
    const Mf cb = cosm(b), sb = sinm(b);
    const Mf a1 = f32(car, 0x590), a2 = f32(car, 0x594);
    const Mf Pa = ((a1 * cb - a2 * sb) + 0.0f) * 0.7f;
    const Mf Qa = ((a1 * sb + a2 * cb) + 0.0f) * 0.7f;
    e.attitude(e.user, car.at(kAttitude), B, car.as<const float>(kPos), car.as<const float>(kNormal), Pa.v, Qa.v);
}

void rival_pre_collide(Obj car) {
    const Mf k = pace_speed(car);
    float v[3];
    for (int i = 0; i < 3; ++i) v[i] = (f32(car, kVel + 4 * i) * k).v;
    shape_update(car.at(0x58), car.at(0x2E4), car.at(0x324), Obj(static_cast<void*>(v)));
}

void rival_post_collide(Obj car) {
    if (held(car)) return;
    for (int i = 0; i < 3; ++i) {
        // Both positions must shift together: rival_car_finish samples the road at +0x324 but
        // re-tracks from +0x8D0.
        const Mf push = Mf(2.1f) * f32(car, 0x70 + 4 * i);
        put(car, kPos + 4 * i, f32(car, kPos + 4 * i) + push);
        put(car, 0x324 + 4 * i, f32(car, 0x324 + 4 * i) + push);
    }
    // Slots above 3 (traffic, obstacles) push without an impulse.
    if (car.i32(0x5C) > 3) return;
    // Dividing by the pace and speed scale brings the impulse into the units of the stored
    // velocity.
    const Mf r = (Mf(1.0f) / pace_speed(car)) * 1.1f;
    Mf w[3];
    for (int i = 0; i < 3; ++i) {
        w[i] = f32(car, kVel + 4 * i) + r * f32(car, 0x88 + 4 * i);
        put(car, kVel + 4 * i, w[i]);
    }
    auto dot = [&](std::ptrdiff_t axis) {
        return ((w[0] * f32(car, axis) + w[1] * f32(car, axis + 4)) + w[2] * f32(car, axis + 8)) + 0.0f;
    };
    // The next frame starts from these two road speeds, so the changed world velocity is projected
    // back onto the axes. The vertical speed at +0x8B0 takes no share of the impulse.
    put(car, 0x8C8, dot(kForward));
    put(car, 0x8CC, dot(kSide));
}

void rival_shape_walls(Obj car, const ExecEnv& env) {
    if (held(car)) return;
    shape_collide(car.at(0x58), car.as<const float>(0x330), car.at(kTracker), env);
    for (int i = 0; i < 3; ++i) {
        const Mf push = f32(car, 0xC4 + 4 * i);
        put(car, kPos + 4 * i, f32(car, kPos + 4 * i) + push);
        put(car, 0x324 + 4 * i, f32(car, 0x324 + 4 * i) + push);
    }
}

void sound_emitter(Obj R, const float* position, const float* velocity, int32_t value, Obj image) {
    const Mf d[3] = {Mf(position[0]) - f32(image, 0x29B598), Mf(position[1]) - f32(image, 0x29B59C),
                     Mf(position[2]) - f32(image, 0x29B5A0)};
    const Mf x = (f32(image, 0x29B620) +
                  ((d[1] * f32(image, 0x29B600) + d[0] * f32(image, 0x29B5F0)) + d[2] * f32(image, 0x29B610))) *
                 3.0f;
    const Mf z = (f32(image, 0x29B628) +
                  ((d[0] * f32(image, 0x29B5F8) + d[1] * f32(image, 0x29B608)) + d[2] * f32(image, 0x29B618))) *
                 4.0f;
    for (int i = 0; i < 3; ++i) {
        const std::ptrdiff_t row = 0x29B5B0 + 16 * i;
        const Mf placed = ((x * f32(image, row) + Mf(0.0f) * f32(image, row + 4)) + z * f32(image, row + 8)) +
                          f32(image, 0x29B5E0 + 4 * i);
        put(R, 4 * i, f32(image, 0x29B598 + 4 * i) + placed);
        const Mf prev = f32(image, 0x29B630 + 4 * i);
        // The result lies 4 % of the way from the image's vector to the given velocity: 1000 and
        // 2000 give 1040. The starting vector is not updated here, so equal calls give equal
        // results.
        put(R, 0x0C + 4 * i, prev + (Mf(velocity[i]) - prev) * 0.04f);
    }
    R.set_i32(0x18, value);
}

void sound_update(Obj R, const float* position, const float* velocity, float speed, Obj image) {
    const Mf x = f32(R, 0x24) * speed;
    int32_t g = R.i32(0x28);
    R.set_i32(0x2C, g);
    auto up = [&](int32_t gear) { return f32(image, 0x58F18 + 4 * gear); };
    if (f32(image, 0x58F78 + 4 * g) > x) {
        g = g - 1 < 0 ? 0 : g - 1;
        R.set_i32(0x28, g);
    } else if (x > up(g)) {
        g = g + 1 > 4 ? 4 : g + 1;
        R.set_i32(0x28, g);
    }
    // Uses the gear just chosen. At half of that gear's end ratio, P is 0.5 * 17000 + 11000 =
    // 19500.
    const Mf P = (x / up(g)) * 17000.0f + 11000.0f;
    Mf y = 0.0f;
    if (fp::fits32(P.v)) {
        int32_t i = static_cast<int32_t>(P.v);
        i = i < 0 ? 0 : (i > 44099 ? 44099 : i);
        // Maps 0..44099 to just below 256, so the lookup of j + 1 reaches entry 256 at most. 19500
        // gives about 113.2: entry 113 plus a fifth of the step to 114. A P outside the integer
        // range leaves y at 0, the first entry.
        y = itof(i) * 0.0058049886f;
    }
    const int32_t j = trunc32(y);
    const Mf t0 = f32(image, 0x59290 + 4 * j), t1 = f32(image, 0x59290 + 4 * (j + 1));
    sound_emitter(R, position, velocity, trunc32(t0 + (t1 - t0) * (y - itof(j))), image);
}

void rival_car_finish(Obj car, const RivalEnv& env) {
    if (held(car)) return;
    const Env& e = *env.env;
    const Obj body = body_record(car), tr = car.at(kTracker);
    // 1. Floor at the bump stop.
    const Mf floor = f32(car.ptr(0x2B8), 0x0C) + f32(body, 0x10);
    if (f32(car, 0x8AC) <= floor) {
        put(car, 0x8AC, floor);
        put(car, 0x8B0, mmax(f32(car, 0x8B0), -f32(car.ptr(0x2A8), 0x108)));
    }
    // 2, 3. The new road point and how far it rose along the previous normal.
    env.road_to_world(e.user, car.at(kRoadRecord), car.as<const float>(0x2E4), car.as<const float>(0x324),
                      body.as<const float>(), tr);
    Mf rise = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const Mf term = (f32(car, kRoadPoint + 4 * i) - f32(car, 0x8A0 + 4 * i)) * f32(car, 0x894 + 4 * i);
        rise = i == 0 ? term : rise + term;
    }
    // A road that rose by 10 is stored as -10, and the next rival_vertical lowers the height by
    // 10, so the body keeps its place while the road comes up.
    put(car, 0x8B4, -rise);
    // 4 to 6. Wheels on the road, their turn, and the lift they give the body.
    float lift[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    env.body(e.user, car.at(kAttitude), lift, car.as<const float>(kNormal));
    wheel_spin(car.at(kAttitude), car.i16(0x8F6), car.i16(0x8F4));
    for (int i = 0; i < 3; ++i) put(car, kPos + 4 * i, f32(car, kPos + 4 * i) + f32(car, 0x4D0 + 4 * i));
    // 7, 8. Re-track below the body centre: world pushes carry into the road position.
    const Mf h = f32(car, 0x8AC);
    // Stepping back by h along the normal undoes step 14 of rival_car_move, so the remaining
    // difference is the pushes and the wheel lift. The tracker takes z before x.
    const float below[2] = {(f32(car, kPos + 8) - h * f32(car, kNormal + 8)).v,
                            (f32(car, kPos) - h * f32(car, kNormal)).v};
    env.track(e.user, tr, below);
    put(car, 0x7A0, mmax(f32(car, 0x768), f32(car, 0x7A0)));
    put(car, 0x8B8, -f32(car, 0x768));
    copy_f32s(car, 0x8BC, 0x764, 1);
    // 9, 10.
    const Mf k = pace_speed(car);
    float v[3];
    for (int i = 0; i < 3; ++i) v[i] = (f32(car, kVel + 4 * i) * k).v;
    sound_update(car.at(0x90C), car.as<const float>(kPos), v, f32(car, 0x900).v, env.image);
    // Ends the doubled pace that this byte selects in rival_car_move; a held car has returned
    // above and keeps the byte.
    car.set_u8(0x944, 0);
}

}  // namespace vl::sim
