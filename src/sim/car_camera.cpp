/*
 * Builds the camera of the player's car as an 80-byte record: the inverted pose, then field of
 * view, near distance and the speed effect. get_car_camera decides whether there is a camera,
 * refreshes the shake values in the car object and hands over to one of three views, two of which
 * read that shake. Each view composes a pose from the car's axes, scales the eye position by 0.01
 * and ends in write_record. When the result is false, the output has not been touched.
 */
#include "sim/car_camera.h"

#include <cmath>
#include <cstring>

#include "sim/car_math.h"
#include "sim/course_geometry.h"
#include "sim/globals.h"
#include "sim/numerics.h"
#include "sim/seq_missing.h"
#include "sim/world.h"

namespace vl::sim {

namespace {

constexpr uint32_t kMapRunner = 0x29B4D0;
constexpr uint32_t kViewSelect = 0x29ADB4;
constexpr uint32_t kGoalHold = 0x29B4F4;
constexpr float kDeg = 0.017453292f;

struct V3 {
    float x, y, z;
};
V3 v3(Obj o, int off) { return {o.f32(off), o.f32(off + 4), o.f32(off + 8)}; }
V3 scaled(V3 v, float k) { return {v.x * k, v.y * k, v.z * k}; }
// v x (1 / sqrt(z^2 + (x^2 + y^2))).
V3 normalised(V3 v) { return scaled(v, 1.0f / fp::msqrt(v.z * v.z + (v.x * v.x + v.y * v.y))); }

// Truncates towards zero and wraps to 16 bits, so angles beyond half a turn come out with the
// opposite sign.
int16_t units(float x) { return fp::low16(fp::trunc32_or0(x)); }

void put_row(float* m, int r, V3 v) {
    m[4 * r] = v.x;
    m[4 * r + 1] = v.y;
    m[4 * r + 2] = v.z;
}

// The record: the inverse of the pose, field of view, near distance, the speed effect twice.
void write_record(uint8_t* out, const float* pose, float fov, float near, float effect) {
    float view[16];
    mat_inverse(view, pose);
    const float tail[4] = {fov, near, effect, effect};
    std::memcpy(out, view, 64);
    std::memcpy(out + 64, tail, 16);
}

}  // namespace

float lerp_clamp(float a, float x0, float x1, float y0, float y1) {
    // Extrapolates first and clamps afterwards, with the bounds swapped for a falling range. x0
    // and x1 must differ. For the in-car speed effect, 75000 lies halfway between 72222.22 and
    // 77777.77 and gives 0.48.
    const float v = y0 + (a - x0) * ((y1 - y0) / (x1 - x0));
    return y0 < y1 ? fp::clamp(v, y0, y1) : fp::clamp(v, y1, y0);
}

void mat_inverse(float* out, const float* m) {
    // Determinant of the upper 3x3 part. The fourth column of m is not read: the matrix is taken
    // as rotation and scale with the translation in elements 12 to 14.
    const float det = (((((m[6] * m[1]) * m[8] + (m[5] * m[0]) * m[10]) + (m[4] * m[2]) * m[9]) - m[8] * (m[5] * m[2])) -
                       m[10] * (m[1] * m[4])) -
                      (m[6] * m[0]) * m[9];
    if (det == 0.0f) {
        // A singular matrix is passed through unchanged. Only this branch tolerates overlap; the
        // code below writes out while it still reads m, so the two must be separate there.
        std::memmove(out, m, 64);
        return;
    }
    const float i = 1.0f / det;
    out[4] = (m[6] * m[8] - m[10] * m[4]) * i;
    out[0] = i * (m[10] * m[5] - m[9] * m[6]);
    out[8] = i * (m[9] * m[4] - m[8] * m[5]);
    out[1] = i * (m[9] * m[2] - m[1] * m[10]);
    out[5] = i * (m[10] * m[0] - m[2] * m[8]);
    out[9] = i * (m[8] * m[1] - m[9] * m[0]);
    out[2] = i * (m[6] * m[1] - m[2] * m[5]);
    out[6] = i * (m[4] * m[2] - m[6] * m[0]);
    out[10] = i * (m[5] * m[0] - m[4] * m[1]);
    out[3] = out[7] = out[11] = i * 0.0f;
    // The inverse translation is the negated old translation multiplied by the inverted 3x3 part,
    // which is why those nine elements are finished first.
    out[12] = ((-(m[13] * out[4]) - out[0] * m[12]) - out[8] * m[14]) + 0.0f;
    out[13] = ((-(m[13] * out[5]) - out[1] * m[12]) - out[9] * m[14]) + 0.0f;
    out[14] = ((-(m[13] * out[6]) - out[2] * m[12]) - out[10] * m[14]) + 0.0f;
    out[15] = ((-(m[13] * out[3]) - out[3] * m[12]) - out[3] * m[14]) + 1.0f;
}

void camera_shake(Obj image, Obj c) {
    const Obj q = c.ptr(0xBE0);
    const float s = c.f32(0xAE8);
    // Picks the shake strength from the speed by steps. The tests run from the highest threshold
    // down, so q + 0, + 4 and + 8 need to be in descending order for each band to be reachable.
    const float h = s > q.f32(0) ? q.f32(12) : s > q.f32(4) ? q.f32(16) : s <= q.f32(8) ? 0.0f : q.f32(20);
    // The phase follows 0x958 and not a clock, so the shake freezes while that value stands still.
    // The mask wraps it into 1024 entries: u = 1280 reads entry 256, and the second channel,
    // 337.92 further on, reads entry 593.
    const float u = c.f32(0x958) * q.f32(24) * 1024.0f;
    const Obj weave = image.at(rva::kWeaveTable);
    c.set_f32(0xBEC, h * weave.f32(4 * (fp::trunc32_or0(u) & 1023)));
    c.set_f32(0xBE8, h * weave.f32(4 * (fp::trunc32_or0(u + 337.92f) & 1023)));
}

void camera_in_car(Obj c, uint8_t* out) {
    const float u = c.f32(0xA04), w = c.f32(0xA08), b = c.f32(0xA0C);
    const float I = c.f32(0x4AC), L = c.f32(0x4B0), M = c.f32(0x4B4);
    const V3 up = v3(c, 0xA14), fwd = v3(c, 0xA24);
    // 1.
    const float cp = b * 0.0f + u * -0.0f, d = w * 0.0f;
    // The zero products drop out, leaving the level direction (-b, 0, u) measured against the
    // road's up and forward axes. On a 10 degree climb e is -10 degrees, and t2 below becomes +5,
    // half the slope.
    const float e = fp::atan2f_((cp * up.y + (d - b) * up.x) + (u - d) * up.z,
                                (cp * fwd.y + (d - b) * fwd.x) + (u - d) * fwd.z);
    // 2.
    const int32_t t1 = fp::trunc32_or0(c.f32(0xBEC) * 0.5f * kDeg * fp::kRadToUnits + c.f32(0xBD8) * kDeg * fp::kRadToUnits);
    const int32_t t2 = fp::trunc32_or0(static_cast<float>(units(e * fp::kRadToUnits)) * -0.5f);
    const int16_t ang[3] = {
        fp::low16(static_cast<int64_t>(t1) + t2),
        units((c.f32(0xAF8) * kDeg + c.f32(0xBDC) * kDeg + c.f32(0xBE8) * 0.05f * kDeg) * fp::kRadToUnits),
        units(c.f32(0xAF8) * -5.5f * kDeg * fp::kRadToUnits)};
    float am[16] = {};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    angles_to_matrix(am, ang, 4, zero);
    // 3.
    float basis[16] = {};
    // Row 0 is the road's side axis and row 2 the body's third axis, with row 1 as their cross
    // product, so the view takes its sideways tilt from the road and its direction from the body.
    put_row(basis, 0, {u, w, b});
    put_row(basis, 1, {b * L - w * M, u * M - b * I, w * I - u * L});
    put_row(basis, 2, {I, L, M});
    float pose[16] = {};
    mat_mul_rot(basis, pose, am);
    // 4. Eye.
    const V3 r0 = v3(c, 0x48C), ru = v3(c, 0x49C), r2 = v3(c, 0x4AC), r3 = v3(c, 0x4BC), Q = v3(c, 0x4CC);
    const float h = c.f32(0x90);
    // The eye sits at (0, h, 600) in the body's own axes, carried to world space by the matrix at
    // 0x48C and the position at 0x4CC.
    pose[12] = (r3.x + (((ru.x * h) + r0.x * 0.0f) + r2.x * 600.0f) + Q.x) * 0.01f;
    pose[13] = (r3.y + (((h * ru.y) + r0.y * 0.0f) + r2.y * 600.0f) + Q.y) * 0.01f;
    pose[14] = (r3.z + (((h * ru.z) + r0.z * 0.0f) + r2.z * 600.0f) + Q.z) * 0.01f;
    pose[15] = 1.0f;
    // 5.
    write_record(out, pose, 0.9075712f, 5.0f, lerp_clamp(c.f32(0xAE8), 72222.22f, 77777.77f, 0.0f, 0.96f));
}

void camera_third_person(Obj c, uint8_t* out) {
    const V3 side = v3(c, 0xA04), up = v3(c, 0xA14), fwd = v3(c, 0xA24);
    // 1. Offset matrix.
    const int16_t oa[3] = {units(c.f32(0xBD8) * kDeg * fp::kRadToUnits),
                           units((c.f32(0xBDC) + c.f32(0xAF8) * -1.5f) * kDeg * fp::kRadToUnits), 0};
    float om[16] = {};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    angles_to_matrix(om, oa, 4, zero);
    // 2, 3. Horizontal reference and pitch blend.
    const V3 h = normalised({side.y * 0.0f - side.z, side.z * 0.0f - side.x * 0.0f, side.x - side.y * 0.0f});
    const float p = fp::masin(fwd.y);
    const float pu = p * fp::kRadToUnits;
    // The share of levelling falls as the climb steepens: up to 4.8 degrees the clamp holds it at
    // 0.4, at 6.4 it is about 0.35, and from 8.3 it stays at 0.29. The fallback equals the formula
    // at zero pitch, so it also clamps to 0.4.
    float o = fp::fits32(pu)
                  ? (static_cast<float>(fp::low16(static_cast<int32_t>(pu))) * fp::kUnitsToRad * 57.295776f - 4.8f) *
                            -0.031428576f +
                        0.4f
                  : 0.5508572f;
    o = fp::clamp(o, 0.29f, 0.4f);
    const V3 f = normalised({fwd.x + (h.x - fwd.x) * o, fwd.y + (h.y - fwd.y) * o, fwd.z + (h.z - fwd.z) * o});
    // 4. Side blend.
    const V3 k = normalised({fwd.z - fwd.y * 0.0f, fwd.x * 0.0f - fwd.z * 0.0f, fwd.y * 0.0f - fwd.x});
    // Halfway between the road's side axis and a level one, so the camera takes on about half of
    // the road's bank. The two cross products that follow restore perpendicular unit axes.
    const V3 s2{side.x + (k.x - side.x) * 0.5f, side.y + (k.y - side.y) * 0.5f, side.z + (k.z - side.z) * 0.5f};
    V3 u2{f.y * s2.z - f.z * s2.y, f.z * s2.x - f.x * s2.z, f.x * s2.y - f.y * s2.x};
    u2 = scaled(u2, 1.0f / fp::msqrt(u2.z * u2.z + (u2.y * u2.y + u2.x * u2.x)));
    const V3 w{f.z * u2.y - f.y * u2.z, f.x * u2.z - f.z * u2.x, f.y * u2.x - f.x * u2.y};
    // 5. Ground under the wheels.
    V3 g{0.0f, 0.0f, 0.0f};
    {
        // The four wheel contact points, at 0x1A8 in the attitude block; wheels_on_road must have
        // placed them before the camera is built.
        const V3 p0 = v3(c, 0x620), p1 = v3(c, 0x62C), p2 = v3(c, 0x638), p3 = v3(c, 0x644);
        g = {((((p0.x + 0.0f) + p1.x) + p2.x) + p3.x) * 0.25f, ((((p0.y + 0.0f) + p1.y) + p2.y) + p3.y) * 0.25f,
             ((((p0.z + 0.0f) + p1.z) + p2.z) + p3.z) * 0.25f};
    }
    const V3 P = v3(c, 0x4CC);
    // Height of the body above the mean contact point beyond its resting value. The eye follows
    // only three quarters of it, so a rise of 100 lifts the camera by 75 and the car visibly moves
    // in the picture.
    const float e = ((up.y * (P.y - g.y) + up.x * (P.x - g.x)) + up.z * (P.z - g.z)) - c.ptr(0x60).f32(0x10);
    // 6. Camera offset.
    const float c8C = c.f32(0x8C), c88 = c.f32(0x88);
    const V3 oo{om[12] + ((om[4] * c8C + om[0] * 0.0f) + om[8] * c88), om[13] + ((om[5] * c8C + om[1] * 0.0f) + om[9] * c88),
                om[14] + ((om[6] * c8C + om[2] * 0.0f) + om[10] * c88)};
    // 7. Eye and basis.
    const V3 eye{(g.x + (up.x * e) * 0.75f) + (((w.x * oo.x + u2.x * oo.y) + f.x * oo.z) + 0.0f),
                 (g.y + (up.y * e) * 0.75f) + (((w.y * oo.x + u2.y * oo.y) + f.y * oo.z) + 0.0f),
                 (g.z + (up.z * e) * 0.75f) + (((w.z * oo.x + u2.z * oo.y) + f.z * oo.z) + 0.0f)};
    float basis[16] = {};
    put_row(basis, 0, {-w.x, -w.y, -w.z});
    put_row(basis, 1, u2);
    put_row(basis, 2, {-f.x, -f.y, -f.z});
    // 8. Look and flip.
    const int16_t la[3] = {units(fp::atan2f_((c8C - 1400.0f) + c.f32(0xBEC) * -40.0f, c88) * fp::kRadToUnits),
                           units(fp::atan2f_(c.f32(0xBE8) * 15.0f, c88) * fp::kRadToUnits), 0};
    float lm[16] = {};
    angles_to_matrix(lm, la, 4, zero);
    float rot[16] = {};
    mat_mul_rot(basis, rot, lm);
    // Half a turn about the second axis, undoing the negated first and third rows of the basis.
    const float flip[16] = {-1.0f, 0.0f, -8.742278e-08f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                            8.742278e-08f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float pose[16] = {};
    mat_mul_rot(rot, pose, flip);
    pose[12] = eye.x * 0.01f;
    pose[13] = eye.y * 0.01f;
    pose[14] = eye.z * 0.01f;
    pose[15] = 1.0f;
    // 10. Near distance: grows only while the camera sits beyond a road edge.
    const float a = static_cast<float>(c.i16(0x980)) * fp::kUnitsToRad;
    // For a level forward axis this is the sine of the angle between course and car, and it turns
    // the distance c88 into a sideways offset on the course.
    const float across = fp::sinf_(a) * fwd.z - fp::cosf_(a) * fwd.x;
    const float d = std::fabs(across);
    float near = 500.0f;
    if (d > 0.001f) {
        const float l = c.f32(0x954) + c88 * across;
        // Both branches meet at 0.68 and the second reaches 1 at d = 1. An eye 300 past an edge
        // with d = 0.5 gives 300 / 0.4 = 750, written as 7.5. The test on d keeps the divisor away
        // from zero.
        const float kk = d < 0.85f ? d * 0.8f : (d - 0.85f) / 0.14999998f * 0.32f + 0.68f;
        near = l < c.f32(0x964) ? (c.f32(0x964) - l) / kk : 500.0f;
        if (l > c.f32(0x968)) near = (l - c.f32(0x968)) / kk;
        near = near > 500.0f ? near : 500.0f;
    }
    // 9.
    write_record(out, pose, 1.012291f,
                 near * 0.01f, fp::clamp((c.f32(0xAE8) - 72222.22f) * 0.00017280002f, 0.0f, 0.96f));
}

void camera_bonnet(Obj c, uint8_t* out) {
    const float* A = c.as<const float>(0x48C);
    // A quarter turn about the second axis. This view reads neither the shake nor the speed, and
    // its effect is zero.
    const float flip[16] = {-4.371139e-08f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                            1.0f, 0.0f, -4.371139e-08f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float pose[16] = {};
    mat_mul_rot(A, pose, flip);
    pose[3] = pose[7] = pose[11] = 0.0f;
    const V3 Q = v3(c, 0x4CC);
    for (int i = 0; i < 3; ++i) {
        const float q = i == 0 ? Q.x : i == 1 ? Q.y : Q.z;
        pose[12 + i] = (q + (A[12 + i] + ((A[i] * 3700.0f + A[4 + i] * -200.0f) + A[8 + i] * 0.0f))) * 0.01f;
    }
    pose[15] = 1.0f;
    write_record(out, pose, 1.3089969f, 5.0f, 0.0f);
}

bool get_car_camera(const World& w, uint8_t* out) {
    const Obj img = w.image;
    // 1. The map runner has a camera of its own.
    if (img.ptr(kMapRunner)) throw SeqMissing("map runner camera");
    // 2, 3.
    const Obj car = img.ptr(rva::kPlayerCar);
    if (!car) return false;
    const Obj cfg = img.ptr(rva::kConfig);
    // Without a configuration the mode is -1, which matches none of the modes tested below, so the
    // view is still built.
    const int32_t mode = cfg ? (cfg.i32(0x70) & 31) : -1;
    if ((mode == 3 || mode == 4 || mode == 6 || mode == 8) && (img.i32(rva::kRaceState) & 31) == 8 &&
        img.i32(kGoalHold) != 0)
        return false;
    // 4, 5.
    camera_shake(img, car);
    // The shake is recomputed from the car's current values and not accumulated, so repeated calls
    // in one frame agree. Any selector other than 0 or 1 gives the bonnet view.
    const int32_t view = img.i32(kViewSelect);
    if (view == 0) camera_in_car(car, out);
    else if (view == 1) camera_third_person(car, out);
    else camera_bonnet(car, out);
    return true;
}

}  // namespace vl::sim
