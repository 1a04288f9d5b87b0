/*
 * Moves the traffic cars of a slot pool along the road. traffic_car_init fills a slot from its
 * model and traffic_car_place then sets it on the course. After that the steps build on each
 * other: traffic_lane_keep writes the lane command, traffic_update_cars turns it into speed,
 * position and attitude, traffic_apply_impulse and traffic_integrate add pushes to the position,
 * and traffic_move derives the road coordinates again from the result. Road coordinates run
 * backwards: kRoad is the negated course distance, so a car going forward has a negative kU.
 */
#include "sim/traffic/traffic_car.h"

#include <cstring>

#include "sim/car/car_float.h"
#include "sim/car/car_math.h"
#include "sim/car/car_shapes.h"
#include "sim/course/course_geometry.h"
#include "sim/frame/numerics.h"
#include "sim/traffic/traffic_object.h"
#include "sim/traffic/traffic_sound.h"
#include "sim/traffic/traffic_spawn.h"

namespace vl::sim {

using namespace carf;

namespace {

using namespace tslot;
namespace tm = tmotion;

// Largest angles in radians, about 2.2 degrees for pitch and 4 degrees for roll.
constexpr float kPitchAmplitude = 0.03837778f;
constexpr float kRollAmplitude = 0.06977778f;
constexpr float kAccelerationScale = 1.2755101e-4f;  // 1 / 7840
constexpr float kLaneGain = 6.6666666e-4f;           // full command 1500 from the lane line

Obj tracker(Obj s) { return s.at(kTracker); }
Obj geometry(Obj s) {
    const Obj g = s.ptr(kGeometry);
    if (!g) traffic_refuse("traffic car without its geometry block");
    return g;
}

void copy_words(Obj s, int to, int from, int n) {
    std::memmove(s.data() + to, s.data() + from, 4 * static_cast<size_t>(n));
}

// The position from the tracker's road point (x, y, z).
void road_position(Obj s) {
    s.set_f32(kPos + 0, s.f32(kRoadX));
    s.set_f32(kPos + 4, s.f32(kRoadY));
    s.set_f32(kPos + 8, s.f32(kRoadZ));
}

// Rows (cos a, 0, -sin a, 0), (0, 1, 0, 0), (sin a, 0, cos a, 0), 0.
void yaw_matrix(float* y, int16_t units) {
    const Mf a = Mf(static_cast<float>(units)) * fp::kUnitsToRad;
    const Mf c = cosm(a), sn = sinm(a);
    std::memset(y, 0, 64);
    y[0] = c.v;
    y[2] = (-sn).v;
    y[5] = 1.0f;
    y[8] = sn.v;
    y[10] = c.v;
}

// The road frame turned by the yaw, placed on the road through the road-to-world operation.
void road_contact(Obj s, const float* frame, const TrafficEnv& env) {
    float Y[16], W[16] = {};
    yaw_matrix(Y, s.i16(kYaw));
    mat_mul_rot(frame, W, Y);
    env.road_to_world(env.user, s.at(kContact), W, s.as<const float>(kPos), geometry(s).as<const float>(), tracker(s));
}

void oscillator_rest(Obj o) {
    o.set_i16(0x10, 0);
    o.set_f32(0x14, 0.0f);
    o.set_f32(0x1C, 0.0f);
}

void oscillator_init(Obj o, float frame_time) {
    o.set_f32(0x00, frame_time);
    o.set_f32(0x04, 1.0f);
    o.set_f32(0x08, 1.0f);
    o.set_f32(0x0C, 1.0f);
    oscillator_rest(o);
}

// One damped oscillator step driven by acceleration a: it settles at the angle -c (c at most the amplitude).
void oscillator_step(Obj o, Mf a, Mf amplitude) {
    // Accelerations beyond 7840 either way reach the full amplitude; 3920 gives half of it.
    const Mf x = a * kAccelerationScale;
    const Mf c = x > 1.0f ? amplitude : (x < -1.0f ? Mf(-1.0f) : x) * amplitude;
    const int16_t angle = o.i16(0x10);
    const Mf rate = o.f32(0x14);
    // A spring towards -c with damping: the force is zero when the angle is -c and the rate is 0.
    const Mf force = ((((c + Mf(static_cast<float>(angle)) * fp::kUnitsToRad) * -2.0f) - rate) * 15.0f) * o.f32(0x0C);
    put(o, 0x1C, force);
    const Mf h = Mf(o.f32(0x04)) * o.f32(0x00);
    const Mf rate2 = rate + h * force;
    put(o, 0x14, rate2);
    // The mean of old and new rate moves the angle, cut to whole 16-bit units, so a turn of less
    // than one unit leaves the angle unchanged while the rate still changes.
    const Mf turn = ((h * o.f32(0x08)) * ((rate + rate2) * 0.5f)) * fp::kRadToUnits;
    o.set_i16(0x10, fp::low16(static_cast<int64_t>(angle) + fp::trunc64_or0(turn.v)));
}

template <class F>
void each_active(Obj T, F f) {
    const int32_t n = traffic_slot_count(T);
    for (int32_t i = 0; i < n; ++i)
        if (traffic_active(T, i)) f(i, traffic_slot(T, i));
}

}  // namespace

// Leaves position and road state to traffic_car_place. The geometry pointer taken from the model
// must not be null by then, since road_contact refuses a null one.
void traffic_car_init(Obj s, int32_t index, int32_t serial, Obj M, Obj route, float draw, const TrafficEnv& env) {
    const Obj params = M.ptr(0x08);
    if (!params) traffic_refuse("traffic model without its parameters");
    s.set_i32(kIndex, index);
    s.set_i32(kSerial, serial);
    s.set_i32(kModel, M.i32(0x00));
    for (int k = 0; k < 4; ++k) s.set_u32(kParams + 4 * k, params.u32(4 * k));
    s.set_ptr(kGeometry, M.ptr(0x10));
    // Slot offsets inside the shape record: its outline (+0xA8 of the shape), number and kind.
    s.set_i32(0xD8, serial);
    s.set_ptr(0xD0, M.ptr(0x18));
    s.set_i32(0xDC, M.i32(0x00));
    const Mf ft = *env.frame_time;
    const Obj m = s.at(kMotion);
    put(m, tm::kFrameTime, ft);
    put(m, tm::kScale, 1.0f);
    put(m, tm::kHalf, 1.0f);
    put(m, tm::kMass, 1.0f);
    put(m, tm::kSpeed, 0.0f);
    put(m, tm::kU, 0.0f);
    put(m, tm::kW, 0.0f);
    put(m, tm::kDu, ft * 0.0f);
    put(m, tm::kDw, ft * 0.0f);
    put(m, tm::kAccF, 0.0f);
    put(m, tm::kAccL, 0.0f);
    s.set_ptr(kRoute, route);
    sound_object_init(s.at(kSound), M.i32(0x00), draw, env);
    oscillator_init(s.at(kRoll), ft.v);
    oscillator_init(s.at(kPitch), ft.v);
}

void traffic_car_place(Obj s, Obj L, float V, const TrafficEnv& env) {
    const Obj tr = tracker(s);
    const Mf d0 = env.locate(env.user, tr, L);
    env.advance(env.user, tr, (d0 + s.f32(kAreaStart)).v, L.f32(0x18));
    // History.
    const uint32_t d = s.u32(kDistance), dir = s.u32(kRoadDir);
    // The history starts out equal to the present place, so the first update sees no jump. 0x440
    // holds the farthest distance, which traffic_car_move raises.
    s.set_u32(0x43C, d);
    s.set_u32(0x440, d);
    s.set_u32(0x444, d);
    s.set_u32(0x438, s.u32(kLateral));
    s.set_u32(0x448, dir);
    s.set_u32(0x44C, dir);
    put(s, kRoad, -f32(s, kDistance));
    s.set_u32(kRoad + 4, s.u32(kLateral));
    s.set_f32(kSpeed, V);
    copy_words(s, kPrevRoad, kRoad, 2);
    s.set_f32(kW, 0.0f);
    put(s, kU, -Mf(V));
    s.set_i16(kWheelRoll, 0);
    s.set_i16(0x570, 0);
    s.set_i16(kYaw, 0);
    float F0[16] = {};
    env.frame(env.user, tr, F0);
    road_position(s);
    copy_words(s, kPrevPos, kPos, 3);
    for (int i = 0; i < 3; ++i) s.set_f32(kNormal + 4 * i, F0[4 + i]);
    copy_words(s, kPlanePoint, kPos, 3);
    s.set_f32(0x4B0, 0.0f);
    road_contact(s, F0, env);
    traffic_road_frame(s);
    oscillator_rest(s.at(kRoll));
    oscillator_rest(s.at(kPitch));
    s.set_i16(kWheelRoll, 0);
    traffic_attitude(s);
    traffic_ground_points(s, env);
    // Copied after traffic_attitude, which computes kDisp; the shape below needs the finished pose
    // as well.
    copy_words(s, kPrevDisp, kDisp, 3);
    shape_init(s.at(kShape), s.at(kDispMatrix), s.at(kDisp));
}

void traffic_speed_step(Obj s, float v_target, float k) {
    const Obj m = s.at(kMotion);
    const Mf u = f32(s, kU), w = f32(s, kW), F = f32(s, kForce), v = v_target;
    const Mf speed = msqrt(w * w + u * u);
    // Taken from the velocity before this step; traffic_ground_points uses it to roll the wheels,
    // while the motion block gets the new speed.
    put(s, kSpeed, speed);
    // Drive that falls off with speed below the target, braking at 0.8 F above it; it fades within 2000.
    const Mf A = u > -v ? (Mf(-11111.111f) / (speed + 11111.111f)) * (F * 0.8f) : F * 0.8f;
    // With a target of 3000 and a forward speed of 2000, f is 0.5 and A is about -0.68 F, so the
    // car is driven forward with about 0.34 F. At the target f is 0, which keeps the change of
    // sign in A from causing a jerk.
    Mf f = mabs((-u - v) * 5e-4f);
    if (f > 1.0f) f = 1.0f;
    const Mf dt = f32(m, tm::kScale) * f32(m, tm::kFrameTime);
    const Mf mass = f32(m, tm::kMass);
    const Mf aF = (f * A) * mass;
    // The second term damps side motion: at a held command k the side speed settles where k equals
    // w / 8000, so 0.1 leads to 800.
    const Mf aL = (F * k + (w * -1.25e-4f) * F) * mass;
    const Mf u2 = u + dt * aF, w2 = w + dt * aL;
    const Mf half = dt * f32(m, tm::kHalf);
    put(m, tm::kDu, ((u + u2) * 0.5f) * half);
    put(m, tm::kDw, ((w + w2) * 0.5f) * half);
    put(m, tm::kAccF, aF);
    put(m, tm::kAccL, aL);
    put(m, tm::kU, u2);
    put(m, tm::kW, w2);
    put(m, tm::kSpeed, msqrt(w2 * w2 + u2 * u2));
}

void traffic_car_update(Obj s, float v, float k, const TrafficEnv& env) {
    copy_words(s, kPrevRoad, kRoad, 2);
    const float ts = *env.time_scale;
    s.set_f32(kMotion + tm::kScale, ts);
    s.set_f32(kRoll + 4, ts);
    s.set_f32(kPitch + 4, ts);
    copy_words(s, kPrevPos, kPos, 3);
    copy_words(s, kPrevDisp, kDisp, 3);
    traffic_speed_step(s, v, k);
    const Obj m = s.at(kMotion);
    s.set_u32(kU, m.u32(tm::kU));
    s.set_u32(kW, m.u32(tm::kW));
    put(s, kRoad, f32(s, kRoad) + f32(m, tm::kDu));
    put(s, kRoad + 4, f32(s, kRoad + 4) + f32(m, tm::kDw));
    s.set_i16(kYaw, 0);
    s.set_u32(0x438, s.u32(kLateral));
    s.set_u32(0x43C, s.u32(kDistance));
    s.set_u32(0x444, s.u32(0x440));
    s.set_u32(0x44C, s.u32(0x448));
    s.set_u32(0x448, s.u32(kRoadDir));
    // The sign turns kRoad back into a course distance. This must come before road_position, which
    // reads the tracker's road point.
    env.advance(env.user, tracker(s), (-f32(s, kRoad)).v, s.f32(kRoad + 4));
    road_position(s);
    float F0[16] = {};
    env.frame(env.user, tracker(s), F0);
    road_contact(s, F0, env);
    traffic_road_frame(s);
    traffic_attitude(s);
}

// Builds the road frame from the direction D = (r1, 0, r0) and the normal N: S is D cross N, and
// Fw is S cross N, which points against D. On a flat road with r0 = 1 and r1 = 0, S is (-1, 0, 0)
// and Fw is (0, 0, -1); kU = -1000 then gives a velocity of +1000 in z, along the road.
void traffic_road_frame(Obj s) {
    const Mf r0 = f32(s, kRoadDir + 4), r1 = f32(s, kRoadDir + 8);
    const Mf nx = f32(s, kNormal), ny = f32(s, kNormal + 4), nz = f32(s, kNormal + 8);
    Mf sx = -(r0 * ny) - nz * 0.0f;
    Mf sy = r0 * nx - r1 * nz;
    Mf sz = nx * 0.0f + r1 * ny;
    // D must not be zero or parallel to N, or this divides by zero.
    const Mf inv = Mf(1.0f) / msqrt(sz * sz + (sy * sy + sx * sx));
    sx = sx * inv, sy = sy * inv, sz = sz * inv;
    const Mf fx = nz * sy - ny * sz, fy = nx * sz - nz * sx, fz = ny * sx - nx * sy;
    const Mf S[3] = {sx, sy, sz}, N[3] = {nx, ny, nz}, Fw[3] = {fx, fy, fz};
    for (int c = 0; c < 3; ++c) {
        put(s, kFrame + 4 * c, S[c]);
        put(s, kFrame + 16 + 4 * c, N[c]);
        put(s, kFrame + 32 + 4 * c, Fw[c]);
        s.set_f32(kFrame + 48 + 4 * c, 0.0f);
    }
    // The transpose holds the same axes as columns; traffic_apply_impulse reads them from there.
    for (int r = 0; r < 3; ++r) {
        put(s, kFrameT + 16 * r + 0, S[r]);
        put(s, kFrameT + 16 * r + 4, N[r]);
        put(s, kFrameT + 16 * r + 8, Fw[r]);
        s.set_f32(kFrameT + 16 * r + 12, 0.0f);
    }
    s.clear(kFrameT + 48, 16);
    const Mf u = f32(s, kU), w = f32(s, kW);
    for (int i = 0; i < 3; ++i) put(s, kVel + 4 * i, ((N[i] * 0.0f + S[i] * w) + Fw[i] * u) + 0.0f);
}

void traffic_attitude(Obj s) {
    const Obj m = s.at(kMotion);
    oscillator_step(s.at(kPitch), f32(m, tm::kAccF), kPitchAmplitude);
    oscillator_step(s.at(kRoll), f32(m, tm::kAccL), kRollAmplitude);
    // Roll is negated in the wider type because the negative of -32768 does not fit in 16 bits.
    const int16_t angles[3] = {s.i16(kPitch + 0x10), 0, fp::low16(-static_cast<int64_t>(s.i16(kRoll + 0x10)))};
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    float rot[16], D[16] = {};
    angles_to_matrix(rot, angles, 4, origin);
    mat_mul_rot(s.as<const float>(kFrame), D, rot);
    std::memcpy(s.data() + kDispMatrix, D, 64);
    put(s, kDisp + 0, f32(s, kPos + 0));
    // The display pose differs from the road position by the geometry's value at 0x10, in y alone.
    put(s, kDisp + 4, f32(s, kPos + 4) + f32(geometry(s), 0x10));
    put(s, kDisp + 8, f32(s, kPos + 8));
}

void traffic_ground_points(Obj s, const TrafficEnv& env) {
    const Obj g = geometry(s);
    const Mf nRx = f32(s, kFrame + 16), nRy = f32(s, kFrame + 20), nRz = f32(s, kFrame + 24);
    const Mf Nx = f32(s, kNormal), Ny = f32(s, kNormal + 4), Nz = f32(s, kNormal + 8);
    const Mf Qx = f32(s, kPlanePoint), Qy = f32(s, kPlanePoint + 4), Qz = f32(s, kPlanePoint + 8);
    const Mf den = (nRx * Nx + Ny * nRy) + Nz * nRz;
    const Mf g0 = Mf(f32(g, 0x0)) * 0.5f, g1 = Mf(f32(g, 0x4)) * 0.5f, g2 = f32(g, 0x8), g3 = f32(g, 0xC);
    // Points 0 and 1 lie at -g2 with half width g0, points 2 and 3 at +g3 with half width g1.
    const Mf wx[4] = {-g0, g0, -g1, g1};
    const Mf wz[4] = {-g2, -g2, g3, g3};
    for (int k = 0; k < 4; ++k) {
        Mf h = 0.0f;
        // A frame normal at right angles to the ground normal would divide by zero; the height
        // stays 0 then.
        if (!(den == 0.0f)) {
            const Mf inv = Mf(1.0f) / den;
            const Mf base = Nx * (Qx - wx[k]) + Ny * Qy;
            h = (k < 2 ? base + Nz * (g2 + Qz) : base + Nz * (Qz - g3)) * inv;
        }
        put(s, kHeights + 4 * k, h);
    }
    const Mf nR[3] = {nRx, nRy, nRz};
    for (int k = 0; k < 4; ++k) {
        const Mf h = f32(s, kHeights + 4 * k);
        for (int c = 0; c < 3; ++c) {
            const Mf v = ((((wx[k] * f32(s, kDispMatrix + 4 * c) + Mf(0.0f) * f32(s, kDispMatrix + 16 + 4 * c)) +
                            wz[k] * f32(s, kDispMatrix + 32 + 4 * c)) +
                           f32(s, kDispMatrix + 48 + 4 * c)) +
                          f32(s, kDisp + 4 * c)) +
                         h * nR[c];
            put(s, kWheels + 12 * k + 4 * c, v);
        }
    }
    // The distance rolled divided by the length at 0x2C gives radians: 1000 * 0.016 / 32 is 0.5.
    // Each call adds to the roll, so a second call in a step would turn the wheels twice.
    const Mf spin = ((Mf(*env.frame_step) * f32(s, kSpeed)) / f32(g, 0x2C)) * fp::kRadToUnits;
    s.set_i16(kWheelRoll, fp::low16(static_cast<int64_t>(s.i16(kWheelRoll)) + fp::trunc32_or0(spin.v)));
}

void traffic_car_move(Obj s, const TrafficEnv& env) {
    env.road_to_world(env.user, s.at(kContact), s.as<const float>(kDispMatrix), s.as<const float>(kDisp),
                      geometry(s).as<const float>(), tracker(s));
    traffic_ground_points(s, env);
    const float zx[2] = {s.f32(kPos + 8), s.f32(kPos)};
    env.follow(env.user, tracker(s), zx);
    // This mark moves up only, so a car pushed back keeps its farthest distance.
    if (Mf(s.f32(kDistance)) > s.f32(0x440)) s.set_u32(0x440, s.u32(kDistance));
    // The next update steps on from kRoad, so pushes applied to kPos would be lost without this.
    put(s, kRoad, -f32(s, kDistance));
    s.set_u32(kRoad + 4, s.u32(kLateral));
    sound_object_update(s.at(kSound), s.as<const float>(kDisp), s.as<const float>(kVel), env);
}

void traffic_lane_keep(Obj T) {
    each_active(T, [&](int i, Obj s) {
        const Obj drive = traffic_drive(T, i);
        const int32_t lane = drive.i32(4);
        // A fixed spawn point may name any lane; the lane table has four offsets.
        if (lane < 0 || lane > 3)
            traffic_refuse("lane " + std::to_string(lane) + " of traffic car " + std::to_string(i));
        const Mf x = Mf(s.f32(kDistance)) - s.f32(kAreaStart);
        const Obj area = s.ptr(kArea);
        if (!area) traffic_refuse("traffic car on a null course area");
        const float offset = traffic_lane_lateral(area, x.v, lane);
        const Mf e = Mf(s.f32(kLateral)) - offset;
        const Mf y = e * kLaneGain;
        // The command grows with the square of the offset and points back to the lane: an offset
        // of 750 gives -0.25, -1500 gives 1, and farther out it is clamped.
        Mf k = e < 0.0f ? y * y : -(y * y);
        k = k < -1.0f ? Mf(-1.0f) : (k > 1.0f ? Mf(1.0f) : k);
        put(drive, 8, k);
    });
}

// The drive record holds the target speed at 0 and the lane command at 8, so traffic_lane_keep
// must run first for the command to be current.
void traffic_update_cars(Obj T, const TrafficEnv& env) {
    each_active(T, [&](int i, Obj s) {
        const Obj drive = traffic_drive(T, i);
        traffic_car_update(s, drive.f32(0), drive.f32(8), env);
    });
}

void traffic_update_shapes(Obj T) {
    each_active(T, [](int, Obj s) { shape_update(s.at(kShape), s.at(kDispMatrix), s.at(kDisp), s.at(kVel)); });
}

void traffic_apply_impulse(Obj T) {
    each_active(T, [](int, Obj s) {
        for (int c = 0; c < 3; ++c) {
            // Position and display pose take the same push so that the offset between them is
            // kept.
            const Mf push = Mf(2.1f) * f32(s, kPushPos + 4 * c);
            put(s, kPos + 4 * c, f32(s, kPos + 4 * c) + push);
            put(s, kDisp + 4 * c, f32(s, kDisp + 4 * c) + push);
            put(s, kVel + 4 * c, f32(s, kVel + 4 * c) + Mf(1.1f) * f32(s, kPushVel + 4 * c));
        }
        const Mf vx = f32(s, kVel), vy = f32(s, kVel + 4), vz = f32(s, kVel + 8);
        // Side and forward axes from the transposed frame's first and third columns.
        const Mf sx = f32(s, kFrameT), sy = f32(s, kFrameT + 16), sz = f32(s, kFrameT + 32);
        const Mf fx = f32(s, kFrameT + 8), fy = f32(s, kFrameT + 24), fz = f32(s, kFrameT + 40);
        // Projects the pushed velocity back onto the road axes. traffic_speed_step starts from kU
        // and kW, so without this the push would not carry into the next step. The part along the
        // normal is dropped.
        put(s, kU, Mf(0.0f) + ((vx * fx + vy * fy) + vz * fz));
        put(s, kW, Mf(0.0f) + ((vy * sy + vx * sx) + vz * sz));
    });
}

void traffic_integrate(Obj T, const TrafficEnv& env) {
    each_active(T, [&](int, Obj s) {
        // The wall push is applied right after this call, car by car; traffic_move must follow so
        // that kRoad takes it in.
        env.walls(env.user, s.at(kShape), s.as<const float>(kPrevDisp), tracker(s));
        for (int c = 0; c < 3; ++c) {
            const Mf push = f32(s, kPushWall + 4 * c);
            put(s, kPos + 4 * c, f32(s, kPos + 4 * c) + push);
            put(s, kDisp + 4 * c, f32(s, kDisp + 4 * c) + push);
        }
    });
}

void traffic_move(Obj T, const TrafficEnv& env) {
    each_active(T, [&](int, Obj s) { traffic_car_move(s, env); });
}

}  // namespace vl::sim
