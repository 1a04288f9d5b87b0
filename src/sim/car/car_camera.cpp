/*
 * Fills the 80-byte camera record for the current view: a world-to-camera matrix, field of view,
 * near distance and speed effect. get_car_camera picks the source, refreshes the shake values on
 * the car and calls one of three view functions. Each of these builds an orientation with mul_rot
 * and an eye position from the car's record, and write_record inverts the resulting pose. Car
 * lengths are multiplied by 0.01 on the way into the record.
 */
#include "sim/car/car_camera.h"

#include <cstring>

#include "sim/car/car_float.h"
#include "sim/course/course_geometry.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/world.h"
#include "sim/others/map_runner.h"

namespace vl::sim {

namespace {

using namespace carf;

constexpr uint32_t kMapRunner = 0x29B4D0;
constexpr uint32_t kViewSelect = 0x29ADB4;
constexpr uint32_t kGoalHold = 0x29B4F4;
constexpr float kDeg = 0.017453292f;

V3 scaled(V3 v, Mf k) { return {v.x * k, v.y * k, v.z * k}; }
// v x (1 / sqrt(z^2 + (x^2 + y^2))).
V3 normalised(V3 v) { return scaled(v, Mf(1.0f) / msqrt(v.z * v.z + (v.x * v.x + v.y * v.y))); }

// Angles wrap to 16 bits instead of saturating: 40000 becomes -25536.
int16_t units(Mf x) { return fp::low16(trunc32_or0(x)); }

// A 4 x 4 row matrix of module floats.
struct M4 {
    Mf m[16];
    M4() = default;
    explicit M4(const float* f) {
        for (int i = 0; i < 16; ++i) m[i] = f[i];
    }
    // The fourth column is left alone; mat_inverse uses it only when it copies a singular matrix.
    void row(int r, V3 v) {
        m[4 * r] = v.x;
        m[4 * r + 1] = v.y;
        m[4 * r + 2] = v.z;
    }
    void to(float* f) const {
        for (int i = 0; i < 16; ++i) f[i] = m[i].v;
    }
};

// out rows 0..2 = b[r][0] x a row 0 + b[r][1] x a row 1 + b[r][2] x a row 2; row 3 likewise plus a row 3; the
// fourth column of out is not written.
void mul_rot(const M4& a, M4& out, const M4& b) {
    // out must be a different matrix from a and b, because it is written while they are still
    // being read.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[4 * r + c] = (b.m[4 * r] * a.m[c] + b.m[4 * r + 1] * a.m[4 + c]) + b.m[4 * r + 2] * a.m[8 + c];
    for (int c = 0; c < 3; ++c)
        out.m[12 + c] = ((b.m[12] * a.m[c] + b.m[13] * a.m[4 + c]) + b.m[14] * a.m[8 + c]) + a.m[12 + c];
}

M4 angle_matrix(int16_t a0, int16_t a1, int16_t a2) {
    float m[16] = {};
    const int16_t a[3] = {a0, a1, a2};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    angles_to_matrix(m, a, 4, zero);
    return M4(m);
}

// The record: the inverse of the pose, field of view, near distance, the speed effect twice.
void write_record(uint8_t* out, const M4& pose, Mf fov, Mf near, Mf effect) {
    float p[16], view[16];
    pose.to(p);
    mat_inverse(view, p);
    // The field of view is in radians; the three views here pass 52, 58 and 75 degrees.
    const float tail[4] = {fov.v, near.v, effect.v, effect.v};
    std::memcpy(out, view, 64);
    std::memcpy(out + 64, tail, 16);
}

Mf lerp_clamp_m(Mf a, Mf x0, Mf x1, Mf y0, Mf y1) {
    // For a = 75000 between 72222.22 and 77777.77, an output range of 0 to 0.96 gives 0.48.
    const Mf v = y0 + (a - x0) * ((y1 - y0) / (x1 - x0));
    // The bounds are swapped for a falling range so that the lower one comes first.
    return y0 < y1 ? clampm(v, y0, y1) : clampm(v, y1, y0);
}

}  // namespace

float lerp_clamp(float a, float x0, float x1, float y0, float y1) { return lerp_clamp_m(a, x0, x1, y0, y1).v; }

void mat_inverse(float* out, const float* mf) {
    const M4 M(mf);
    const Mf* m = M.m;
    const Mf det = (((((m[6] * m[1]) * m[8] + (m[5] * m[0]) * m[10]) + (m[4] * m[2]) * m[9]) - m[8] * (m[5] * m[2])) -
                    m[10] * (m[1] * m[4])) -
                   (m[6] * m[0]) * m[9];
    // A singular matrix has no inverse and is handed back unchanged.
    if (det == 0.0f) {
        std::memmove(out, mf, 64);
        return;
    }
    const Mf i = Mf(1.0f) / det;
    Mf o[16];
    o[4] = (m[6] * m[8] - m[10] * m[4]) * i;
    o[0] = i * (m[10] * m[5] - m[9] * m[6]);
    o[8] = i * (m[9] * m[4] - m[8] * m[5]);
    o[1] = i * (m[9] * m[2] - m[1] * m[10]);
    o[5] = i * (m[10] * m[0] - m[2] * m[8]);
    o[9] = i * (m[8] * m[1] - m[9] * m[0]);
    o[2] = i * (m[6] * m[1] - m[2] * m[5]);
    o[6] = i * (m[4] * m[2] - m[6] * m[0]);
    o[10] = i * (m[5] * m[0] - m[4] * m[1]);
    o[3] = o[7] = o[11] = i * 0.0f;
    // The new translation is the old one negated and turned by the inverse rotation: with no
    // rotation, (5, 0, 0) becomes (-5, 0, 0).
    o[12] = ((-(m[13] * o[4]) - o[0] * m[12]) - o[8] * m[14]) + 0.0f;
    o[13] = ((-(m[13] * o[5]) - o[1] * m[12]) - o[9] * m[14]) + 0.0f;
    o[14] = ((-(m[13] * o[6]) - o[2] * m[12]) - o[10] * m[14]) + 0.0f;
    o[15] = ((-(m[13] * o[3]) - o[3] * m[12]) - o[3] * m[14]) + 1.0f;
    // The input was copied into M at the start, so out may be the same buffer as mf.
    for (int k = 0; k < 16; ++k) out[k] = o[k].v;
}

void camera_shake(Obj image, Obj c) {
    const Obj q = c.ptr(0xBE0);
    const Mf s = f32(c, 0xAE8);
    // The thresholds are tested from q(0) down and need to descend in that order. At or below q(8)
    // there is no shake.
    const Mf h = s > f32(q, 0) ? f32(q, 12) : s > f32(q, 4) ? f32(q, 16) : s <= f32(q, 8) ? Mf(0.0f) : f32(q, 20);
    const Mf u = f32(c, 0x958) * f32(q, 24) * 1024.0f;
    const Obj weave = image.at(rva::kWeaveTable);
    // The mask wraps any index, negative ones too, into the 1024 table entries. The second read is
    // 0.33 of a cycle ahead, so the two axes do not move in step: u = 1000 reads entries 1000 and
    // 313.
    put(c, 0xBEC, h * f32(weave, 4 * (trunc32_or0(u) & 1023)));
    put(c, 0xBE8, h * f32(weave, 4 * (trunc32_or0(u + 337.92f) & 1023)));
}

void camera_in_car(Obj c, uint8_t* out) {
    const Mf u = f32(c, 0xA04), w = f32(c, 0xA08), b = f32(c, 0xA0C);
    const Mf I = f32(c, 0x4AC), L = f32(c, 0x4B0), M = f32(c, 0x4B4);
    const V3 up = v3(c, 0xA14), fwd = v3(c, 0xA24);
    // 1.
    const Mf cp = b * 0.0f + u * -0.0f, d = w * 0.0f;
    // The zero terms leave (-b, 0, u), the level direction at right angles to the side row. Its
    // dot products with up and forward give the car's pitch against the horizon.
    const Mf e = atan2m((cp * up.y + (d - b) * up.x) + (u - d) * up.z, (cp * fwd.y + (d - b) * fwd.x) + (u - d) * fwd.z);
    // 2.
    const int32_t t1 = trunc32_or0(f32(c, 0xBEC) * 0.5f * kDeg * fp::kRadToUnits + f32(c, 0xBD8) * kDeg * fp::kRadToUnits);
    // Half the pitch is taken back out of the view: 10 degrees of pitch gives a 5 degree
    // correction.
    const int32_t t2 = trunc32_or0(itof(units(e * fp::kRadToUnits)) * -0.5f);
    // The sum is made in 64 bits because two 32-bit angles could overflow; low16 then wraps it.
    const M4 am = angle_matrix(fp::low16(static_cast<int64_t>(t1) + t2),
                               units((f32(c, 0xAF8) * kDeg + f32(c, 0xBDC) * kDeg + f32(c, 0xBE8) * 0.05f * kDeg) *
                                     fp::kRadToUnits),
                               units(f32(c, 0xAF8) * -5.5f * kDeg * fp::kRadToUnits));
    // 3.
    M4 basis;
    basis.row(0, {u, w, b});
    // The up row is forward x side. Forward comes from the matrix at 0x48C and side from the one
    // at 0xA04.
    basis.row(1, {b * L - w * M, u * M - b * I, w * I - u * L});
    basis.row(2, {I, L, M});
    M4 pose;
    // basis has no row 3 of its own; the row 3 computed here is replaced by the eye position
    // below.
    mul_rot(basis, pose, am);
    // 4. Eye.
    const V3 r0 = v3(c, 0x48C), ru = v3(c, 0x49C), r2 = v3(c, 0x4AC), r3 = v3(c, 0x4BC), Q = v3(c, 0x4CC);
    // The eye sits at (0, h, 600) in the frame of the matrix at 0x48C, then 0x4CC is added.
    const Mf h = f32(c, 0x90);
    pose.m[12] = (r3.x + (((ru.x * h) + r0.x * 0.0f) + r2.x * 600.0f) + Q.x) * 0.01f;
    pose.m[13] = (r3.y + (((h * ru.y) + r0.y * 0.0f) + r2.y * 600.0f) + Q.y) * 0.01f;
    pose.m[14] = (r3.z + (((h * ru.z) + r0.z * 0.0f) + r2.z * 600.0f) + Q.z) * 0.01f;
    pose.m[15] = 1.0f;
    // 5.
    write_record(out, pose, 0.9075712f, 5.0f, lerp_clamp_m(f32(c, 0xAE8), 72222.22f, 77777.77f, 0.0f, 0.96f));
}

void camera_third_person(Obj c, uint8_t* out) {
    const V3 side = v3(c, 0xA04), up = v3(c, 0xA14), fwd = v3(c, 0xA24);
    // 1. Offset matrix.
    const M4 om = angle_matrix(units(f32(c, 0xBD8) * kDeg * fp::kRadToUnits),
                               units((f32(c, 0xBDC) + f32(c, 0xAF8) * -1.5f) * kDeg * fp::kRadToUnits), 0);
    // 2, 3. Horizontal reference and pitch blend.
    const V3 h = normalised({side.y * 0.0f - side.z, side.z * 0.0f - side.x * 0.0f, side.x - side.y * 0.0f});
    const Mf p = fp::masin(fwd.y.v);
    const Mf pu = p * fp::kRadToUnits;
    // o is how far forward is blended towards the level direction. It is 0.4 up to 4.8 degrees of
    // pitch and falls to 0.29 at 8.3. The fallback is the formula's value at pitch 0, which the
    // clamp also brings to 0.4.
    Mf o = fp::fits32(pu.v) ? (itof(fp::low16(static_cast<int32_t>(pu.v))) * fp::kUnitsToRad * 57.295776f - 4.8f) *
                                      -0.031428576f +
                                  0.4f
                            : Mf(0.5508572f);
    o = clampm(o, 0.29f, 0.4f);
    const V3 f = normalised({fwd.x + (h.x - fwd.x) * o, fwd.y + (h.y - fwd.y) * o, fwd.z + (h.z - fwd.z) * o});
    // 4. Side blend.
    const V3 k = normalised({fwd.z - fwd.y * 0.0f, fwd.x * 0.0f - fwd.z * 0.0f, fwd.y * 0.0f - fwd.x});
    // Going halfway to the level side vector k makes the camera take on only about half of the
    // car's roll.
    const V3 s2{side.x + (k.x - side.x) * 0.5f, side.y + (k.y - side.y) * 0.5f, side.z + (k.z - side.z) * 0.5f};
    // s2 is neither unit length nor square to f, so up is rebuilt as f x s2 and side as up x f to
    // get a proper rotation.
    V3 u2{f.y * s2.z - f.z * s2.y, f.z * s2.x - f.x * s2.z, f.x * s2.y - f.y * s2.x};
    u2 = scaled(u2, Mf(1.0f) / msqrt(u2.z * u2.z + (u2.y * u2.y + u2.x * u2.x)));
    const V3 w{f.z * u2.y - f.y * u2.z, f.x * u2.z - f.z * u2.x, f.y * u2.x - f.x * u2.y};
    // 5. Ground under the wheels.
    const V3 p0 = v3(c, 0x620), p1 = v3(c, 0x62C), p2 = v3(c, 0x638), p3 = v3(c, 0x644);
    const V3 g{((((p0.x + 0.0f) + p1.x) + p2.x) + p3.x) * 0.25f, ((((p0.y + 0.0f) + p1.y) + p2.y) + p3.y) * 0.25f,
               ((((p0.z + 0.0f) + p1.z) + p2.z) + p3.z) * 0.25f};
    const V3 P = v3(c, 0x4CC);
    // e is the body's height above the mean of the four wheel points, measured along up, less the
    // body's own height value. The eye follows three quarters of it, so e = 40 lifts it by 30.
    const Mf e = ((up.y * (P.y - g.y) + up.x * (P.x - g.x)) + up.z * (P.z - g.z)) - f32(c.ptr(0x60), 0x10);
    // 6. Camera offset.
    const Mf c8C = f32(c, 0x8C), c88 = f32(c, 0x88);
    const Mf* m = om.m;
    const V3 oo{m[12] + ((m[4] * c8C + m[0] * 0.0f) + m[8] * c88), m[13] + ((m[5] * c8C + m[1] * 0.0f) + m[9] * c88),
                m[14] + ((m[6] * c8C + m[2] * 0.0f) + m[10] * c88)};
    // 7. Eye and basis.
    const V3 eye{(g.x + (up.x * e) * 0.75f) + (((w.x * oo.x + u2.x * oo.y) + f.x * oo.z) + 0.0f),
                 (g.y + (up.y * e) * 0.75f) + (((w.y * oo.x + u2.y * oo.y) + f.y * oo.z) + 0.0f),
                 (g.z + (up.z * e) * 0.75f) + (((w.z * oo.x + u2.z * oo.y) + f.z * oo.z) + 0.0f)};
    M4 basis;
    // Side and forward are negated here and the half turn in flip_rows negates them again, so the
    // look angles in between act in the turned frame.
    basis.row(0, {-w.x, -w.y, -w.z});
    basis.row(1, u2);
    basis.row(2, {-f.x, -f.y, -f.z});
    // 8. Look and flip.
    const M4 lm = angle_matrix(units(atan2m((c8C - 1400.0f) + f32(c, 0xBEC) * -40.0f, c88) * fp::kRadToUnits),
                               units(atan2m(f32(c, 0xBE8) * 15.0f, c88) * fp::kRadToUnits), 0);
    M4 rot;
    mul_rot(basis, rot, lm);
    const float flip_rows[16] = {-1.0f, 0.0f, -8.742278e-08f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                 8.742278e-08f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    M4 pose;
    mul_rot(rot, pose, M4(flip_rows));
    pose.m[12] = eye.x * 0.01f;
    pose.m[13] = eye.y * 0.01f;
    pose.m[14] = eye.z * 0.01f;
    pose.m[15] = 1.0f;
    // 10. Near distance: grows only while the camera sits beyond a road edge.
    const Mf a = itof(c.i16(0x980)) * fp::kUnitsToRad;
    // across is the sine of the angle between the car's forward and the road direction, so 0 means
    // driving along the road.
    const Mf across = sinm(a) * fwd.z - cosm(a) * fwd.x;
    const Mf d = mabs(across);
    Mf near = 500.0f;
    // Nearly parallel to the road the division by kk would blow up, so the default of 500 stays.
    if (d > 0.001f) {
        const Mf l = f32(c, 0x954) + c88 * across;
        // The two pieces join at 0.68 for d = 0.85 and reach 1 at d = 1. With d = 0.5, kk is 0.4,
        // so an eye 300 beyond the edge gives 750, or 7.5 in the record.
        const Mf kk = d < 0.85f ? d * 0.8f : (d - 0.85f) / 0.14999998f * 0.32f + 0.68f;
        near = l < f32(c, 0x964) ? (f32(c, 0x964) - l) / kk : Mf(500.0f);
        if (l > f32(c, 0x968)) near = (l - f32(c, 0x968)) / kk;
        // 500 is the floor, the same as the fixed 5.0 of the other two views after scaling.
        near = near > 500.0f ? near : Mf(500.0f);
    }
    // 9.
    write_record(out, pose, 1.012291f, near * 0.01f, clampm((f32(c, 0xAE8) - 72222.22f) * 0.00017280002f, 0.0f, 0.96f));
}

void camera_bonnet(Obj c, uint8_t* out) {
    const M4 A(c.as<const float>(0x48C));
    // A quarter turn about the up axis: row 0 becomes -row 2 and row 2 becomes row 0. The tiny
    // terms are what a float cosine of 90 degrees leaves.
    const float flip_rows[16] = {-4.371139e-08f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                 1.0f, 0.0f, -4.371139e-08f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    M4 pose;
    mul_rot(A, pose, M4(flip_rows));
    pose.m[3] = pose.m[7] = pose.m[11] = 0.0f;
    const V3 Q = v3(c, 0x4CC);
    const Mf q[3] = {Q.x, Q.y, Q.z};
    const Mf* a = A.m;
    // The eye is 3700 along row 0 and -200 along row 1; an identity matrix with no translation
    // gives (37, -2, 0).
    for (int i = 0; i < 3; ++i)
        pose.m[12 + i] = (q[i] + (a[12 + i] + ((a[i] * 3700.0f + a[4 + i] * -200.0f) + a[8 + i] * 0.0f))) * 0.01f;
    pose.m[15] = 1.0f;
    write_record(out, pose, 1.3089969f, 5.0f, 0.0f);
}

bool get_car_camera(const World& w, uint8_t* out) {
    const Obj img = w.image;
    // 1. The map runner has a camera of its own.
    if (const Obj runner = img.ptr(kMapRunner)) {
        map_runner_camera(runner, out);
        return true;
    }
    // 2, 3.
    const Obj car = img.ptr(rva::kPlayerCar);
    if (!car) return false;
    const Obj cfg = img.ptr(rva::kConfig);
    // Without a config the mode is -1, which matches none of the modes below.
    const int32_t mode = cfg ? (cfg.i32(0x70) & 31) : -1;
    if ((mode == 3 || mode == 4 || mode == 6 || mode == 8) && (img.i32(rva::kRaceState) & 31) == 8 &&
        img.i32(kGoalHold) != 0)
        return false;
    // 4, 5.
    camera_shake(img, car);
    // camera_shake has to run before this point, because views 0 and 1 read 0xBE8 and 0xBEC. Any
    // view number other than 0 and 1 gets the bonnet view.
    const int32_t view = img.i32(kViewSelect);
    if (view == 0) camera_in_car(car, out);
    else if (view == 1) camera_third_person(car, out);
    else camera_bonnet(car, out);
    return true;
}

}  // namespace vl::sim
