/*
 * Moves a car that is held to a rail, a lateral place on the road kept apart from the body's own
 * dynamics. ghost_control takes in a command, derives the inputs for update_dynamics, integrates
 * the rail in ghost_speed_offset and finally puts tracker and body on it in ghost_road_move. In
 * states 0 and 1 the rail is the commanded lateral target plus a shrinking snap offset; in state 2
 * it is a free offset from the tracker's reference line. ghost_state switches between them, and
 * collisions push the free rail through ghost_push.
 */
#include "sim/others/ghost_car.h"

#include <cstring>

#include "sim/car/body_step.h"
#include "sim/car/car_collide.h"
#include "sim/car/car_float.h"
#include "sim/car/car_object.h"
#include "sim/car/car_shapes.h"
#include "sim/car/car_sound.h"
#include "sim/course/course_areas.h"
#include "sim/course/course_ops.h"
#include "sim/course/course_tracker.h"
#include "sim/frame/globals.h"
#include "sim/others/rival_motion.h"

namespace vl::sim {

namespace {

using carf::clampm;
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
constexpr int kBias = kGhostControl + 0x04;
constexpr int kTargetSpeed = kGhostControl + 0x08, kTargetLat = kGhostControl + 0x0C;
constexpr int kCurveHere = kGhostControl + 0x10, kHeading = kGhostControl + 0x14;
constexpr int kCurveAhead = kGhostControl + 0x18, kBeside = kGhostControl + 0x1C;
constexpr int kSpeedIrregular = kGhostControl + 0x20, kCurveIrregular = kGhostControl + 0x21;
constexpr int kFarBehind = kGhostControl + 0x22;

Obj car_of(Obj g) { return g.at(kGhostCar); }
// c: the scale from rail speed to car speed.
Mf rail_scale(Obj c) { return f32(c, 0x98) * f32(c, 0x304); }
// The reference line's lateral move over the last frame; callers multiply it by the frame rate to
// get a speed.
Mf reference_change(Obj c) { return f32(c, 0x974) - f32(c, 0x998); }

void clear_control(Obj g) {
    g.clear(kGhostControl, 36);
    put(g, kGhostControl + 0x08, 1.0f);
}

// The rail offsets, speeds, states and snap-back offset.
void clear_rail(Obj g) {
    // Relies on the five floats from kOffset to kLatAccel lying next to each other.
    for (int off = kOffset; off <= kLatAccel; off += 4) put(g, off, 0.0f);
    g.set_i32(kState, 0);
    g.set_i32(kStatePrev, 0);
    put(g, kTargetLatSpeed, 0.0f);
    put(g, kSnap, 0.0f);
}

// The tracker's road direction interpolated over its segment, not normalised.
V2 road_dir_raw(Obj tr) {
    // The three directions are taken as exact at the middles of neighbouring segments. t = 0.25
    // blends 0.75 of the second with 0.25 of the first, t = 0.75 blends 0.25 of the third with
    // 0.75 of the second. At t = 0.5 both branches give the second alone, so the direction does
    // not jump.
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

constexpr float kDegPerUnit = 0.0054931640625f;  // 360 / 65536

Mf sign_of(Mf v, Mf magnitude) { return v < 0.0f ? -magnitude : magnitude; }

// The interpolated left and right limits of the course row at a distance (rows of 40 bytes).
void row_limits(Obj tracker, Mf distance, Obj image, Mf& left, Mf& right) {
    const LocatedPoint lp = course_locate(tracker, distance.v, image);
    const Obj a = segment_at(lp.area, lp.segment).seg, b = segment_at(lp.area, lp.segment + 1).seg;
    const Mf f = lp.fraction;
    left = f32(b, seg_f::kLeft) * f + f32(a, seg_f::kLeft) * (Mf(1.0f) - f);
    right = f32(b, seg_f::kRight) * f + f32(a, seg_f::kRight) * (Mf(1.0f) - f);
}

// The effective target speed (step 3 of the control).
Mf effective_speed(Obj g, Obj c) {
    // Only the free state adapts the speed to the car's line; on the rail, or far behind, the
    // command's speed is used as it is.
    const Mf C = f32(g, kTargetSpeed);
    if (g.i32(kState) != 2 || g.u8(kFarBehind)) return C;
    // The square root of the curve radius at the car's line relative to the target line. Either
    // way off 1 lowers the speed: s = 1.1 gives k = 0.89 and s = 0.9 gives 0.83, with floors of
    // 0.45 and 0.4.
    const Mf s = msqrt(mabs((f32(c, 0x954) - f32(g, kTargetLat)) * f32(g, kCurveHere) + 1.0f));
    const Mf k = s >= 1.0f ? (Mf(1.0f) - mmax(Mf(2.0f) - s, 0.5f)) * -1.1f + 1.0f
                           : mmax((Mf(1.0f) - s) * -1.7f + 1.0f, 0.4f);
    return C * k + f32(g, kBeside) * -13888.889f;
}

// The push away from a road edge that the rail's lateral speed q would reach (step 8 of the control).
Mf edge_guard(Obj g, Obj c, Obj image) {
    // The result has the sign of the rail's lateral speed and lies in -0.4..0.4. It depends on the
    // time left until the car's side reaches the edge: 0.4 at no time left, 0.2 at 0.175, nothing
    // from 0.35 on.
    const Mf q = rail_scale(c) * f32(g, kLatSpeed) + f32(g, kTargetLatSpeed);
    const Obj spec = c.ptr(0x168);
    const Mf hw = Mf(spec ? spec.f32(0x1C) : 0.0f) + 70.0f;
    Mf left, right;
    // The limits are read 30000 ahead of the car, and the tighter of these and the tracker's own
    // limits counts.
    row_limits(c.at(kTracker), f32(c, 0x958) + 30000.0f, image, left, right);
    const Mf wl = mmax(left - 180.0f, f32(c, 0x964));
    const Mf wr = mmin(right + 180.0f, f32(c, 0x968));
    const Mf lat = f32(c, 0x954);
    // The first factor fades the push out at low lateral speed (full from about 3333). Testing the
    // sign of q also keeps the division away from zero.
    if (q > 0.0f)
        return mmin(q * 0.0003f, 1.0f) * clampm(((wr - hw) - lat) / q * -1.1428572f + 0.4f, 0.0f, 0.4f);
    if (q < 0.0f)
        return mmin(q * -0.0003f, 1.0f) * clampm((hw + wl - lat) / q * 1.1428572f - 0.4f, -0.4f, 0.0f);
    return 0.0f;
}

// Adds the tracker's move (course plane: c0 is world z, c1 world x) to the positions the car keeps, so that the
// body, its wheels and its sound sources are carried with the rail.
void carry_positions(Obj c, Mf dx, Mf dz) {
    // Moves x at off and z at off + 8; the height between them stays.
    const auto shift = [&](int off) {
        put(c, off, f32(c, off) + dx);
        put(c, off + 8, f32(c, off + 8) + dz);
    };
    shift(0xA94);  // position
    // Gets the same shift as the position, so the difference between the two, the body's own move,
    // does not include the rail's.
    shift(0xAA0);  // previous position
    shift(0x4CC);  // the attitude's position copy
    for (int i = 0; i < 4; ++i) shift(0x620 + 12 * i);  // wheel contact points
    shift(0xC68);  // the sound state's position copy
    for (int i = 0; i < 6; ++i) shift(0xCA8 + 0x14 * i + 8);  // voices
    for (int j = 0; j < 7; ++j) shift(0xD20 + 0x18 * j + 0xC);  // one-shot voices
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
    // Holds only until ghost_control first runs past its hold test, which then rewrites kGainV on
    // each call.
    put(g, kGainV, f32(params, 0x14));
    put(g, kGainP, f32(params, 0x10));
    put(g, kAuthority, 1.0f);
    clear_rail(g);
    put(g, kSnapFactor, 0.5f);
    clear_control(g);
    g.clear(kEmitter, 28);
    put(g, kEngineCurve, curve129(image.ptr(rva::kEngineCurvePtr), 0.73f));
}

// Starts in the free state with the offset at which the car already stands, so the rail begins
// under the car and the first road move causes no sideways jump.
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

// One frame of driving. The rail is integrated before the road move, so the car is placed with
// this frame's offset.
void ghost_control(Obj g, Obj command, const GhostEnv& env) {
    const Obj c = car_of(g);
    const Obj image = env.exec->image;
    const Mf r = *env.frame_rate;
    // 1.
    g.set_u32(kCounter, g.u32(kCounter) + 1);
    // Must come before the copy below: kTargetLat still holds the previous target here. A move
    // from 1000 to 1010 at 60 frames a second gives 600.
    put(g, kTargetLatSpeed, (f32(command, 0x0C) - f32(g, kTargetLat)) * r);
    std::memmove(g.at(kGhostControl).data(), command.data(), 36);
    // A held ghost still counts frames and takes in its command, but neither its dynamics nor its
    // rail advance.
    if (g.u8(kHold)) return;
    const Mf v = f32(c, 0xAE8), lat = f32(c, 0x954);
    const Mf C = f32(g, kTargetSpeed), E = f32(g, kTargetLat);
    // 2. Look-ahead heading of the road.
    const Mf u = (v * 0.0036f - 30.0f) * 0.2f;
    Mf d = (u < 10.0f ? Mf(10.0f) : u) * 1000.0f;
    if (u > 150.0f) d = 150000.0f;
    const int16_t hd = course_road_heading(c.at(kTracker), d.v, 5000.0f, image);
    // 3, 4.
    const Mf F = effective_speed(g, c);
    // How far the squared speed exceeds what the target allows on the car's line, never below 0.
    // At 10 % over the target speed and on the target line it is 0.21.
    const Mf h = mmax(v * v / (C * C) / ((lat - E) * f32(g, kCurveAhead) + 1.0f) - 1.0f, 0.0f);
    // 5. Heading error, in units of 15 degrees.
    const Mf I = carf::itof(g.i16(kHeading));
    const int32_t k = carf::trunc32_or0(h * I);
    // Headings use 65536 units a turn, so the cast to 16 bits wraps the difference to the shorter
    // way round. The 0x8000 turns the car's heading by half a turn before the comparison.
    const int16_t err = static_cast<int16_t>(static_cast<uint16_t>((c.u16(0xA8C) ^ 0x8000u) - hd - k));
    const Mf e = carf::itof(err) * kDegPerUnit * 0.06666667f;
    const Mf L = -clampm(e, -1.0f, 1.0f);
    // 6.
    const Mf M = g.i32(kState) == 2 ? f32(g, kBias) * -0.7f : Mf(0.0f);
    // 7. Yaw-rate limit.
    const Mf N = clampm(mabs(I * kDegPerUnit * (h + 1.0f)), 10.0f, 33.0f);
    // The limit N follows the commanded heading change within 10..33. The correction starts at N -
    // 3 and is full at N + 11: with N = 10, a yaw rate of 7 gives 0, 14 gives 0.5 and 21 gives 1.
    // It enters the steering twice over, against the turn.
    const Mf y = carf::itof(c.i16(0xB00)) * kDegPerUnit;
    const Mf P = clampm((mabs(y) - (N - 3.0f)) / ((N + 11.0f) - (N - 3.0f)), 0.0f, 1.0f);
    const Mf Ps = sign_of(y, P);
    // 8.
    const Mf Z = edge_guard(g, c, image);
    // 9. Inputs.
    const Mf a = (f32(c, 0xB04) + 0.24f) * 14.285716f;
    const Mf b = clampm((mabs(y) - 9.0f) * 0.11111111f, 0.0f, 1.0f);
    const Mf slip = (a > 1.0f ? Mf(0.0f) : mmax(a, 0.0f) - 1.0f) * b + 1.0f;
    alignas(4) uint8_t input[20] = {};
    const Obj in(static_cast<void*>(input));
    put(in, 0x00, ((L + M) - Ps * 2.0f) + Z);
    // Full up to the target speed F and zero from F + 277.78. The brake below starts only at F +
    // 555.56 and is full at F + 1111.11, so between the two the car coasts and the inputs never
    // overlap.
    put(in, 0x04, clampm(Mf(1.0f) - (v - F) / ((F + 277.77777f) - F), 0.0f, 1.0f) * slip);
    put(in, 0x08, clampm((v - (F + 555.55554f)) * (Mf(1.0f) / ((F + 1111.1111f) - (F + 555.55554f))), 0.0f, 1.0f));
    // 10, 11.
    update_dynamics(c, in, *env.env);
    // Has to be set before ghost_speed_offset, which uses kGainV x kStep as its time step.
    put(g, kGainV, f32(c, 0x304) * Mf(*env.env->time_scale) * f32(c, 0xAC));  // the Env's +0x20
    // 12.
    ghost_speed_offset(g, (Z + f32(g, kBias)).v);
    ghost_road_move(g, env);
}

void ghost_road_move(Obj g, const GhostEnv& env) {
    const Obj c = car_of(g);
    const Obj tracker = c.at(kTracker);
    const Mf s = *env.frame_rate;
    const bool braking = ghost_braking(c);
    // These distances lie inside the tracker, so the advance is taken before course_set_road moves
    // it.
    Mf D0 = f32(c, 0x958);
    const Mf Dp = f32(c, 0x98C);
    const Mf advance = D0 - Dp;
    // 2. The rail's place across the road and its lateral speed.
    Mf C = 0.0f, Ev = 0.0f;
    const int32_t state = g.i32(kState);
    if (state == 0 || state == 1) {
        const Mf snap = f32(g, kSnap), k = f32(g, kSnapFactor);
        // The stored snap shrinks by the factor each frame while this frame still uses the old
        // value: 1000 with a factor of 0.9 goes 1000, 900, 810.
        put(g, kSnap, snap * k);
        Ev = s * (snap * (Mf(1.0f) - k)) + f32(g, kTargetLatSpeed);
        C = snap + f32(g, kTargetLat);
    } else if (state == 2) {
        // The offset is relative to the reference line, so the line's own sideways motion is added
        // to the rail's speed.
        C = f32(c, 0x974) + f32(g, kOffset);
        Ev = rail_scale(c) * f32(g, kLatSpeed) + s * reference_change(c);
    } else {
        if (env.exec->error) env.exec->error(env.exec->user, "ghost_road_move: state outside 0..2");
    }
    // 3. Curve correction of the distance.
    const Mf curve = f32(c, 0x970);
    // In a curve the rail's arc differs in length from that of the target line, and the advance is
    // corrected by the ratio of the radii. With a radius of 100000, target 0 and the rail 1000
    // further out, 1 % of the advance is taken off. The threshold keeps a straight road from
    // dividing by zero.
    if (mabs(curve) > 1e-8f) {
        const Mf sigma = curve < 0.0f ? Mf(-1.0f) : Mf(1.0f);
        const Mf R = Mf(1.0f) / mabs(curve);
        const Mf L = R + sigma * f32(g, kTargetLat);
        D0 = D0 - (D0 - Dp) * ((R + C * sigma - L) / L);
    }
    // 4. The tracker to the rail; the car goes with it.
    const Mf z0 = f32(tracker, trk::kPosition), x0 = f32(tracker, trk::kPosition + 4);
    course_set_road(tracker, D0.v, C.v, env.exec->image);
    carry_positions(c, f32(tracker, trk::kPosition + 4) - x0, f32(tracker, trk::kPosition) - z0);
    // 5. The car's world velocity along the road (x at +0xAAC, z at +0xAB4; the road runs along (dx, -dz) and
    // across along (dz, dx) in world x and z, as in the shape update), then its own-frame velocity from it.
    if (advance <= 0.0f || braking) return;
    float dir[2];
    road_dir(tracker, dir);
    const Mf dx = dir[0], dz = dir[1];
    const Mf scale = f32(c, 0x98);
    // Brings the rail's lateral speed back to the units of the car's velocity.
    const Mf Ep = Ev / (scale * f32(c, 0x304));
    const Mf vx = f32(c, 0xAAC), vz = f32(c, 0xAB4);
    // State 1 imposes the commanded speed; otherwise the car keeps its own speed and only the
    // direction changes.
    const Mf m = state == 1 ? f32(g, kTargetSpeed) : msqrt(vz * vz + vx * vx) * scale;
    // The along-road part of a fixed total: 5 with 3 across leaves 4. Without max0, a lateral
    // speed above the total would take the root of a negative number.
    Mf f = msqrt(max0((m / scale) * (m / scale) - Ep * Ep));
    // A car rolling backwards along the road keeps doing so; the root alone would turn it
    // forwards.
    if (vx * dx < dz * vz) f = -f;
    put(c, 0xAB4, Ep * dx - dz * f);
    put(c, 0xAAC, Ep * dz + dx * f);
    const Mf v[3] = {f32(c, 0xAAC), f32(c, 0xAB0), f32(c, 0xAB4)};
    for (int i = 0; i < 3; ++i)
        put(c, 0xAD0 + 4 * i, f32(c, 0xA74 + 4 * i) + ((v[0] * f32(c, 0xA44 + 4 * i) + v[1] * f32(c, 0xA54 + 4 * i)) +
                                                         v[2] * f32(c, 0xA64 + 4 * i)));
}

// Integrates the free rail: a damped acceleration, steered by bias, changes the lateral speed,
// which in turn changes the offset.
void ghost_speed_offset(Obj g, float bias) {
    const Obj c = car_of(g);
    const Mf gs = f32(g, kLatSpeed);
    const Mf s = mabs(gs) / 2700.0f;
    // Eases the damping gain from 3.3 at rest to 3.0 at a lateral speed of 2700 and above.
    const Mf r = s > 1.0f ? Mf(0.29999995f) : carf::sinm(carf::quantised(s * 0.5f * kPi)) * 0.29999995f;
    const Mf vc = mmax(f32(c, 0xAE8), 5555.5557f);
    // Leaves the response whole up to a speed of about 70833, then lets it fall with the square:
    // twice that speed leaves a quarter. The floor on vc keeps a standing car from dividing by
    // zero.
    const Mf B = mmin(Mf(5.0173604e9f) / (vc * vc), 1.0f);
    Mf a = -((gs + f32(c, 0xAF0) * bias * -4500.0f) * (Mf(3.3f) - r)) * B;
    const Mf ahead = f32(g, kCurveAhead);
    // What remains of the grip term after the curve ahead takes its share, at least 1.5. Only the
    // direction chosen by the curve's sign is limited; the other stays free.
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
    // Uses the mean of the old and new speed, so 100 followed by 120 moves the offset as a steady
    // 110 would.
    put(g, kOffset, f32(g, kOffset) + H * f32(g, kGainP) * ((gs + speed) * 0.5f));
}

void road_dir(Obj tracker, float* out) {
    const V2 d = road_dir_raw(tracker);
    const Mf len = msqrt(d.x * d.x + d.y * d.y);
    out[0] = (d.x / len).v;
    out[1] = (d.y / len).v;
}

// True when the input at +0xAF4 is nearly full and the deceleration really follows. av is velocity
// times acceleration, negative while slowing; comparing it with a multiple of vv avoids a
// division, and a standing car gives 0 > 0, false.
bool ghost_braking(Obj c) {
    if (!(f32(c, 0xAF4) >= 0.99f)) return false;
    const Mf V0 = f32(c, 0xAAC), V1 = f32(c, 0xAB0), V2v = f32(c, 0xAB4);
    const Mf A0 = f32(c, 0xAB8), A1 = f32(c, 0xABC), A2 = f32(c, 0xAC0);
    const Mf vv = (V1 * V1 + V0 * V0) + V2v * V2v;
    const Mf av = (A1 * V1 + V0 * A0) + A2 * V2v;
    return vv * (f32(c, 0xAF0) * 0.7f) > av;
}

// State 2 is the free rail, 0 follows the target line, and 1 follows it at the commanded speed as
// well. kStatePrev is written on each call, so it shows a change for one call only.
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
            // Chosen so that reference plus offset equals target plus snap, the place where the
            // rail was; leaving the line therefore causes no jump.
            put(g, kOffset, snap + (f32(g, kTargetLat) - f32(c, 0x974)));
            const Mf speed = ((f32(g, kTargetLatSpeed) - reference_change(c) * s) + s * (snap * (Mf(1.0f) - k))) /
                             (f32(c, 0x304) * f32(c, 0x98));
            put(g, kLatSpeed, speed);
            put(g, kLatSpeedPrev, speed);
            put(g, kLatAccel, 0.0f);
            // Works the previous offset back from the speed, so that the pair agrees with the
            // motion the free rail starts with.
            put(g, kOffsetPrev, f32(g, kOffset) - speed * ((f32(g, kGainV) * f32(g, kStep)) * f32(g, kGainP)));
        } else if (state == 1) {
            if (g.u8(kSpeedIrregular)) g.set_i32(kState, 0);
        } else if (!g.u8(kSpeedIrregular)) {
            // State 1 sets the car's speed to the target outright, so it is entered only when the
            // two are already close.
            const Mf gap = f32(g, kTargetSpeed) - f32(c, 0xAE8);
            if (Mf(-222.22221f) < gap && gap < 166.66667f) g.set_i32(kState, 1);
        }
    } else if (state == 2 && !g.u8(kFree)) {
        if (ghost_recover(g, env)) g.set_i32(kState, 0);
    }
}

// Decides whether the free rail may return to the target line, and if so sets up the shrinking
// snap. The snap fields are written only on success.
bool ghost_recover(Obj g, const GhostEnv& env) {
    const Obj c = car_of(g);
    const Mf s = *env.frame_rate;
    const Mf dt = *env.exec->frame_step;
    const Mf gap = f32(g, kOffset) + f32(c, 0x974) - f32(g, kTargetLat);
    const Mf ag = mabs(gap);
    if (!(ag < 1500.0f)) return false;
    const Mf a = f32(c, 0x304) * f32(c, 0x98) * f32(g, kLatSpeed) + reference_change(c) * s - f32(g, kTargetLatSpeed);
    // The gap must already be closing. This also rules out a gap of 0, by which the lines below
    // would divide.
    const bool opposite = (a < 0.0f && gap > 0.0f) || (a > 0.0f && gap < 0.0f);
    // a * a / ag is twice the steady deceleration that would end the closing motion exactly on the
    // target, so this bounds how hard the return may be.
    if (!opposite || !(a * a / ag <= f32(c, 0x4C) * 0.5f)) return false;
    // The share of the gap left after one frame at the present closing speed: a gap of 1000
    // closing at 3000 with a step of 1/60 loses 50, giving 0.95.
    const Mf f = (ag - mabs(a) * dt) / ag;
    if (f < 0.1f || f > 0.995f) return false;
    // -2.302 is ln 0.1, so this is the time until a tenth of the gap is left, at most 1. For 0.95
    // at 1/60 it takes about 45 frames, 0.75, and passes. The range test above keeps the logarithm
    // negative and away from 0.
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
    // Turns the across and along speeds back into world x, y and z with the road's unit vectors;
    // the height part is always 0.
    alignas(4) float v[3] = {(dz * w + dx * u).v, (Mf(0.0f) * w + Mf(0.0f) * u).v, (dx * w - dz * u).v};
    shape_update(c.at(0xC0), c.at(0x48C), c.at(0x4CC), Obj(static_cast<void*>(v)));
}

// Takes a collision over into the rail: the offset is measured anew from where the body now is,
// and the part of the impulse across the road is added to the lateral speed.
void ghost_push(Obj g, const GhostEnv& env, int impulse_off) {
    const Obj c = car_of(g);
    alignas(8) uint8_t copy[kTrackerSize];
    // Tracking runs on a copy, so the car's own tracker stays where the last road move put it.
    std::memcpy(copy, c.at(kTracker).data(), kTrackerSize);
    const Obj tr(copy);
    // The tracker's plane order: z first, then x.
    const float zx[2] = {c.f32(0xA9C), c.f32(0xA94)};
    env.exec->track(env.exec->user, tr, zx);
    // These offsets count from the car, so the tracker's start is subtracted for the bare copy.
    put(g, kOffset, f32(tr, 0x954 - kTracker) - f32(tr, 0x974 - kTracker));
    const V2 d = road_dir_raw(tr);
    const Mf n = Mf(1.0f) / msqrt(d.x * d.x + d.y * d.y);
    const Mf i0 = f32(c, impulse_off), i1 = f32(c, impulse_off + 4), i2 = f32(c, impulse_off + 8);
    const Mf across = (i0 * (n * d.y) + i1 * 0.0f) + n * d.x * i2;
    // Divided by the rail scale because kLatSpeed is kept in rail units.
    put(g, kLatSpeed, f32(g, kLatSpeed) + across / (f32(c, 0x304) * f32(c, 0x98)));
}

void ghost_impulse(Obj g, const GhostEnv& env) {
    // A held or far-behind ghost takes no impulse, and its rail stays as it is.
    if (g.u8(kHold) || g.u8(kFarBehind)) return;
    const Obj c = car_of(g);
    collision_impulse(c);
    // The flag and the impulse are read only after collision_impulse has run.
    if (c.u8(0xC0)) ghost_push(g, env, 0xE10);
}

void ghost_0c0(Obj g, const GhostEnv& env) {
    if (g.u8(kHold) || g.u8(kFarBehind)) return;
    const Obj c = car_of(g);
    update_0c0(c, *env.exec);
    // The same push as in ghost_impulse, with this contact's own flag and impulse.
    if (c.u8(0x114)) ghost_push(g, env, 0xE1C);
}

void ghost_sound(Obj g, const GhostEnv& env) {
    const Obj c = car_of(g);
    const Obj image = env.exec->image;
    // sound_pitch clamps to 0..44099; an out-of-range truncation (the most negative integer) lands on 0.
    const int32_t value = sound_pitch(image, carf::trunc32(f32(c, 0xC8C) * 0.00011112346f * 17000.0f + 11000.0f));
    const Mf k = rail_scale(c);
    const float velocity[3] = {(k * f32(c, 0xAAC)).v, (k * f32(c, 0xAB0)).v, (k * f32(c, 0xAB4)).v};
    // The position at +0x4CC is one of those carry_positions moves, so the sound stays with the
    // car on its rail.
    sound_emitter(g.at(kEmitter), c.as<const float>(0x4CC), velocity, value, image);
}

}  // namespace vl::sim
