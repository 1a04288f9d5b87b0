/*
 * Ends a car's frame by fitting it to the road: update_478 rebuilds the road frame, keeps the body
 * above the road, places the four wheels, turns them and then moves the course tracker. The state
 * lives in the car object at byte offsets, and the steps depend on their order: road_floor needs
 * the height and normal left by road_frame, and wheels_on_road needs the road normal and point at
 * 0x9E8. The attitude block at 0x478 keeps a body position of its own beside the one at 0xA94, so
 * a lift has to reach both.
 */
#include "sim/car/wheel_contact.h"

#include <cstring>

#include "sim/car/car_float.h"
#include "sim/car/car_math.h"
#include "sim/car/car_sound.h"
#include "sim/course/course_geometry.h"
#include "sim/frame/numerics.h"
#include "sim/frame/world.h"

namespace vl::sim {

namespace {

using namespace carf;

}  // namespace

void road_frame(Obj c, const ExecEnv& env) {
    // The old axes and road point have to be read before road_to_world refills the block at 0x9A0,
    // which includes 0x9F4.
    const V3 ou = v3(c, 0xA14), of = v3(c, 0xA24), op = v3(c, 0x9F4);
    // 1.
    env.road_to_world(env.user, c.at(0x9A0), c.as<const float>(0x48C), c.as<const float>(0x4CC),
                      c.ptr(0x60).as<const float>(), c.at(0x788));
    const V3 n = v3(c, 0x9E8), p = v3(c, 0x9F4), pos = v3(c, 0xA94);
    // 2.
    const Mf h = (n.y * (pos.y - p.y) + n.x * (pos.x - p.x)) + n.z * (pos.z - p.z);
    put(c, 0xA84, h);
    // The height over the new plane less the height of the same position over the old one: it
    // shows how the road moved, not how the car did.
    put(c, 0xA88, h - ((ou.x * (pos.x - op.x) + ou.y * (pos.y - op.y)) + ou.z * (pos.z - op.z)));
    // 3.
    const Mf O = ((of.x * n.x + of.y * n.y) + of.z * n.z) / ((ou.x * n.x + ou.y * n.y) + ou.z * n.z);
    // Slides the old forward axis along the old up axis into the new road plane; subtracting ou *
    // O brings its dot product with n to zero. The heading carries over while the tilt follows the
    // road. The old up axis must not be perpendicular to n, or O divides by zero.
    V3 f{of.x - ou.x * O, of.y - ou.y * O, of.z - ou.z * O};
    const Mf k = 1.0f / msqrt(f.z * f.z + (f.y * f.y + f.x * f.x));
    f = {f.x * k, f.y * k, f.z * k};
    // 4.
    const V3 s{n.y * f.z - n.z * f.y, n.z * f.x - n.x * f.z, n.x * f.y - n.y * f.x};
    put3(c, 0xA04, s);
    put3(c, 0xA14, n);
    put3(c, 0xA24, f);
    c.clear(0xA34, 12);
    // These rows are the transpose of the side, up and forward axes, so step 6 yields side, normal
    // and forward speed at 0xAD0, 0xAD4 and 0xAD8.
    put3(c, 0xA44, {s.x, n.x, f.x});
    put3(c, 0xA54, {s.y, n.y, f.y});
    put3(c, 0xA64, {s.z, n.z, f.z});
    c.clear(0xA74, 12);
    // 5.
    c.set_i16(0xA8C, fp::low16(trunc32_or0(atan2m(f.x, f.z) * fp::kRadToUnits)));
    // 6.
    const V3 v = v3(c, 0xAAC);
    for (int i = 0; i < 3; ++i)
        put(c, 0xAD0 + 4 * i, f32(c, 0xA74 + 4 * i) + ((v.x * f32(c, 0xA44 + 4 * i) + v.y * f32(c, 0xA54 + 4 * i)) +
                                                         v.z * f32(c, 0xA64 + 4 * i)));
}

void road_floor(Obj c) {
    const Mf floor = f32(c.ptr(0x330), 12) + f32(c.ptr(0x60), 0x10);
    const Mf h = f32(c, 0xA84);
    if (!(h <= floor)) return;
    const Mf g = floor - h;
    for (int i = 0; i < 3; ++i) put(c, 0xA94 + 4 * i, f32(c, 0xA94 + 4 * i) + f32(c, 0xA14 + 4 * i) * g);
    // With a positive limit at +0x108 this bounds only the sinking speed; upward motion is left
    // alone.
    put(c, 0xAD4, mmax(f32(c, 0xAD4), -f32(c.ptr(0x320), 0x108)));
}

void wheels_on_road(Obj A, float* out_lift, const float* road) {
    const Obj body = A.ptr(0);
    const V3 s = v3(A, 0x14), u = v3(A, 0x24), f = v3(A, 0x34);
    V3 P = v3(A, 0x54);
    const V3 n{road[0], road[1], road[2]}, p{road[3], road[4], road[5]};
    const Mf ride = f32(body, 0x10);
    // 1.
    const Mf un = (u.y * n.y + u.x * n.x) + u.z * n.z;
    // Dividing n by its dot product with u makes each h a distance along the body's up axis, so pt
    // - h * u lies on the road plane.
    const Mf k = 1.0f / un;
    const V3 nk{n.x * k, n.y * k, n.z * k};
    // 2.
    const Mf af = f32(body, 0x08), ar = f32(body, 0x0C), tf = f32(body, 0x00), tr = f32(body, 0x04);
    const V3 F{P.x - af * f.x, P.y - af * f.y, P.z - af * f.z};
    const V3 R{P.x + ar * f.x, P.y + ar * f.y, P.z + ar * f.z};
    const Mf half[4] = {tf * -0.5f, tf * 0.5f, tr * -0.5f, tr * 0.5f};
    V3 pt[4];
    Mf h[4];
    for (int i = 0; i < 4; ++i) {
        const V3 axle = i < 2 ? F : R;
        pt[i] = {axle.x + s.x * half[i], axle.y + s.y * half[i], axle.z + s.z * half[i]};
        h[i] = (nk.y * (pt[i].y - p.y) + nk.x * (pt[i].x - p.x)) + nk.z * (pt[i].z - p.z);
    }
    // 3. Lift.
    const Mf clear = f32(A, 0x08) + ride;
    Mf m = 100000.0f;
    for (Mf v : h)
        if (v < m) m = v;
    V3 lift{0.0f, 0.0f, 0.0f};
    if (clear > m) {
        const Mf d = clear - m;
        // A push of d * un along n raises every h by d: with un = 0.8 and d = 10 the body moves 8
        // and the heights grow by 10. One shift serves all wheels, so the body does not tilt.
        const Mf t = d * un;
        lift = {n.x * t, n.y * t, n.z * t};
        for (int i = 0; i < 4; ++i) {
            h[i] = h[i] + d;
            pt[i] = {pt[i].x + lift.x, pt[i].y + lift.y, pt[i].z + lift.z};
        }
        P = {P.x + lift.x, P.y + lift.y, P.z + lift.z};
        put3(A, 0x54, P);
    }
    for (int i = 0; i < 4; ++i) put(A, 0x1EC + 4 * i, h[i]);
    // 4. Contact points and wheels on the road.
    const Mf droop = ride + f32(A, 0x0C);
    for (int i = 0; i < 4; ++i) {
        put3(A, 0x1A8 + 12 * i, {pt[i].x - h[i] * u.x, pt[i].y - h[i] * u.y, pt[i].z - h[i] * u.z});
        // Beyond droop the wheel hangs at full travel and counts as off the road; 0x1EC keeps the
        // height before this clamp.
        const bool on = h[i] <= droop;
        if (!on) h[i] = droop;
        A.set_u8(0x1D8 + i, on ? 1 : 0);
        put(A, 0x1DC + 4 * i, h[i]);
    }
    // 5. Suspension arm angles.
    int16_t beta[4];
    Mf o[4];
    for (int i = 0; i < 4; ++i) {
        // The arm is 390 long. At h equal to ride it spans 150 by 360, alpha is about 4117 units,
        // and both beta and the sideways shift o come out at about zero.
        const Mf a = fp::masin((((ride - h[i]) + 150.0f) / 390.0f).v);
        const int32_t alpha = trunc32_or0(a * fp::kRadToUnits);
        beta[i] = fp::low16(trunc32_or0(itof(fp::low16(alpha - 4117)) * -0.45f));
        o[i] = cosm(itof(fp::low16(alpha)) * fp::kUnitsToRad) * -390.0f + 360.0f;
    }
    // 6, 7. Wheel rotations and matrices.
    const int16_t steer = A.i16(0x6C);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        float rot[16] = {};
        if (i < 2) {
            const int16_t ang[3] = {0, steer, i == 0 ? beta[0] : fp::low16(-static_cast<int32_t>(beta[1]))};
            angles_to_matrix(rot, ang, 0, zero);
        } else {
            const int16_t b = i == 2 ? beta[2] : fp::low16(-static_cast<int32_t>(beta[3]));
            const Mf r = itof(b) * fp::kUnitsToRad;
            const Mf cs = cosm(r), sn = sinm(r);
            rot[0] = cs.v, rot[1] = sn.v;
            rot[4] = (-sn).v, rot[5] = cs.v;
            rot[10] = 1.0f;
        }
        float out[16] = {};
        mat_mul_rot(A.as<const float>(0x14), out, rot);
        out[3] = pt[1].x.v;
        out[7] = pt[2].y.v;
        out[11] = pt[3].z.v;
        std::memcpy(A.data() + 0xA0 + 64 * i, out, 60);
    }
    // 8. Wheel centres.
    for (int i = 0; i < 4; ++i) {
        const Mf drop = f32(body, i < 2 ? 0x2C : 0x30);
        // Backing off by drop puts the wheel centre that far above the contact point, and o shifts
        // the two sides in opposite directions.
        const Mf e = h[i] - drop;
        const Mf side = (i == 0 || i == 2) ? o[i] : -o[i];
        put3(A, 0x70 + 12 * i, {(pt[i].x - e * u.x) + side * s.x, (pt[i].y - e * u.y) + side * s.y,
                               (pt[i].z - e * u.z) + side * s.z});
    }
    // 9. Airborne and landing.
    const bool was_airborne = A.u8(0x20C) != 0;
    A.set_u8(0x20D, A.u8(0x20C));
    bool all = true, any = false;
    for (int i = 0; i < 4; ++i) {
        all = all && A.u8(0x1D8 + i);
        any = any || A.u8(0x1D8 + i);
    }
    A.set_u8(0x20C, any ? 0 : 1);
    // The landing flag rises when a wheel touches after a frame with none down, and holds until a
    // later frame has all four on the road.
    if (A.u8(0x20E)) A.set_u8(0x20E, all ? 0 : 1);
    else if (was_airborne && any) A.set_u8(0x20E, 1);
    // 10.
    out_lift[0] = lift.x.v;
    out_lift[1] = lift.y.v;
    out_lift[2] = lift.z.v;
}

void wheel_spin(Obj A, int16_t steer, int16_t drive) {
    const int16_t old = A.i16(0x1FC);
    A.set_i16(0x1FC, drive);
    A.set_i16(0x1FE, old);
    A.set_i16(0x6C, steer);
    const Mf T = Mf(6.2831855f) / itof(A.ptr(0).i32(0x34));
    // The 16-bit wrap takes the short way round: from 32000 to -32000 is a turn of 1536 units.
    const Mf r = itof(fp::low16(static_cast<int32_t>(drive) - old)) * fp::kUnitsToRad;
    Mf u = mabs(r);
    if (u >= T * 0.5f) {
        // A turn close to a whole number of periods T would make the wheel seem to stand still.
        // With a count of 5, T is 72 degrees: a turn of 75 leaves 3 and is shown as 27, while 70
        // is shown as -27.
        u = fp::fmodf_(u.v, T.v);
        if (u < T * 0.15f) u = T * 0.375f;
        else if (u > T * 0.85f) u = T * -0.375f;
    }
    int32_t w = trunc32(u * fp::kRadToUnits);
    if (r < 0.0f) w = static_cast<int32_t>(0u - static_cast<uint32_t>(w));
    for (int i = 0; i < 4; ++i) A.set_i16(0x1A0 + 2 * i, fp::low16(static_cast<int64_t>(A.i16(0x1A0 + 2 * i)) + w));
}

void update_478(Obj c, const ExecEnv& env) {
    // 1, 2.
    road_frame(c, env);
    road_floor(c);
    // 3.
    float lift[3];
    wheels_on_road(c.at(0x478), lift, c.as<const float>(0x9E8));
    // 4.
    const Mf steer = f32(c.ptr(0x60), 0x28) * f32(c, 0xB0C) * fp::kRadToUnits;
    // wheels_on_road has already read 0x6C, so the matrices just built used the steer stored
    // before this call.
    wheel_spin(c.at(0x478), fp::low16(trunc32(steer)), c.i16(0x380));
    // 5.
    for (int i = 0; i < 3; ++i) put(c, 0xA94 + 4 * i, f32(c, 0xA94 + 4 * i) + lift[i]);
    // 6. The previous frame's course values.
    c.set_u64(0x988, c.u64(0x954));
    c.set_u32(0x994, c.u32(0x990));
    c.set_u32(0x99C, c.u32(0x998));
    c.set_u32(0x998, c.u32(0x974));
    // 7, 8.
    const float zx[2] = {c.f32(0xA9C), c.f32(0xA94)};
    env.track(env.user, c.at(0x788), zx);
    // Keeps a running maximum, so 0x990 does not drop when 0x958 falls back.
    put(c, 0x990, mmax(f32(c, 0x958), f32(c, 0x990)));
    // 9.
    update_sound(c, env);
}

}  // namespace vl::sim
