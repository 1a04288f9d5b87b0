// Body matrix <-> 16-bit angles and the spring model that tilts a car body.
//
// Attitude axis object (one for pitch, one for roll): +0x00 parameters {+0 input gain, +4 angle limit (radians),
// +0x10 spring factor, +0x14 output factor, +0x18 rate scale}; +0x08 response curve {i32 n, +8 n + 1 samples};
// +0x10, +0x14, +0x18, +0x1C factors B, C, D, K; +0x20 i16 angle; +0x24 angular rate; +0x2C last drive;
// +0x30 output.
// Attitude object: +0x00 four weights (V, W, Y, Z); +0x14 body attitude matrix (4 x 4); +0x54 offset (3 f32);
// +0x60 previous offset; +0x20C u8 frozen; +0x210 pitch axis; +0x248 roll axis.
#include <cstring>
#include <string>

#include "sim/course/course_float.h"
#include "sim/course/course_geometry.h"
#include "sim/course/course_ops.h"
#include "sim/frame/module_math.h"
#include "sim/frame/obj_float.h"
#include "sim/frame/race_memory.h"
#include "sim/frame/seq_missing.h"

namespace vl::sim {

namespace {

constexpr int kAxisParams = 0x00, kAxisCurve = 0x08, kAxisB = 0x10, kAxisC = 0x14, kAxisD = 0x18, kAxisK = 0x1C;
constexpr int kAxisAngle = 0x20, kAxisRate = 0x24, kAxisDrive = 0x2C, kAxisOutput = 0x30;
constexpr int kParGain = 0x00, kParLimit = 0x04, kParSpring = 0x10, kParOutput = 0x14, kParRateScale = 0x18;
constexpr int kAttWeights = 0x00, kAttMatrix = 0x14, kAttOffset = 0x54, kAttPrevious = 0x60, kAttFrozen = 0x20C;
constexpr int kAttPitch = 0x210, kAttRoll = 0x248;
constexpr int16_t kAngleLimit = 11832;  // about 65 degrees

// The module's six axis orders.
constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

// Only the low 16 bits are kept, so angles wrap round the circle: 40000 units come out as -25536.
int16_t angle_of(float radians) { return fp::low16(fp::trunc64_or0(radians * fp::kRadToUnits)); }

using objf::f32;

}  // namespace

// Inverts the matrix that angles_to_matrix builds with order 4. There m[9] is minus the sine of
// angle 0, and h, the length of (m[8], m[10]), is the size of its cosine.
void mat_to_angles(int16_t* out, const float* m) {
    const Mf h = msqrt(Mf(m[10]) * m[10] + Mf(m[8]) * m[8]);
    if (h > 1.6e-5f) {
        out[2] = angle_of(fp::atan2f_(m[1], m[5]));
        out[0] = angle_of(fp::atan2f_((-Mf(m[9])).v, h.v));
        out[1] = angle_of(fp::atan2f_(m[8], m[10]));
    } else {
        // With that cosine near 0, m[1], m[5], m[8] and m[10] all vanish and the other two angles
        // turn about the same axis. Angle 1 is set to 0 and angle 2 takes the whole turn, read
        // from m[4] and m[0].
        out[2] = angle_of(fp::atan2f_((-Mf(m[4])).v, m[0]));
        out[0] = angle_of(fp::atan2f_((-Mf(m[9])).v, h.v));
        out[1] = 0;
    }
}

void mat_to_angle_rec(Obj record, const float* m) {
    int16_t a[3];
    mat_to_angles(a, m);
    for (int i = 0; i < 3; ++i) record.set_i16(2 * i, a[i]);
    // The same number that attitude passes as order when it turns such angles back into a matrix.
    record.set_i32(8, 4);
}

// Writes the nine rotation elements and m[12] to m[14]. Elements 3, 7, 11 and 15 are left as they
// are, so the caller must have set them.
void angles_to_matrix(float* m, const int16_t* angles, int order, const float* position) {
    if (order < 0 || order > 5) throw SeqMissing("angle order " + std::to_string(order));
    int16_t a[3] = {angles[0], angles[1], angles[2]};
    // The odd orders are the odd permutations of the axes; negating their angles lets one set of
    // formulas serve all six. The value -32768 has no positive counterpart and stays itself.
    if (order & 1)
        for (int16_t& v : a) v = static_cast<int16_t>(static_cast<uint16_t>(-static_cast<int32_t>(v)));
    const int i = kOrders[order][0], j = kOrders[order][1], k = kOrders[order][2];
    auto rad = [](int16_t v) { return static_cast<float>(v) * fp::kUnitsToRad; };
    const float X = rad(a[i]), Y = rad(a[j]), Z = rad(a[k]);
    const Mf cX = fp::cosf_(X), sX = fp::sinf_(X), cY = fp::cosf_(Y), sY = fp::sinf_(Y);
    const Mf cZ = fp::cosf_(Z), sZ = fp::sinf_(Z);
    m[4 * i + i] = (cY * cZ).v;
    m[4 * j + i] = ((cZ * sX) * sY - cX * sZ).v;
    m[4 * k + i] = ((cX * cZ) * sY + sX * sZ).v;
    m[4 * i + j] = (cY * sZ).v;
    m[4 * j + j] = (cX * cZ + sY * (sX * sZ)).v;
    m[4 * k + j] = (sY * (cX * sZ) - cZ * sX).v;
    m[4 * i + k] = (-sY).v;
    m[4 * j + k] = (cY * sX).v;
    m[4 * k + k] = (cX * cY).v;
    m[12] = position[0];
    m[13] = position[1];
    m[14] = position[2];
}

// Reads the curve by linear interpolation over 0 to 1 in n equal steps and extends the first and
// last slopes beyond that range. With n = 4 and x = 0.6, q is 2 and w is 0.4, giving 0.6 of sample
// 2 plus 0.4 of sample 3.
float curve_n(Obj curve, float x_in) {
    if (!curve) throw SeqMissing("response curve that is not there");
    const int32_t n = curve.i32(0);
    if (n < 1) throw SeqMissing("response curve with " + std::to_string(n) + " steps");
    const Obj s = curve.ptr(8);
    need_table(s.addr(), int64_t{n} + 1, 4, "response curve");
    auto at = [&](int32_t q) { return Mf(s.f32(4 * q)); };
    const Mf x = x_in;
    const Mf step = Mf(1.0f) / static_cast<float>(n);
    const int32_t q = fp::trunc32((x / step).v);
    if (q < 1) return (at(0) + x * ((at(1) - at(0)) / step)).v;
    if (q < n) {
        const Mf w = (x - step * static_cast<float>(q)) / step;
        return ((Mf(1.0f) - w) * at(q) + w * at(q + 1)).v;
    }
    return (at(n) + (x - 1.0f) * ((at(n) - at(n - 1)) / step)).v;
}

// Advances one axis by a step: a spring term w and a damping term u give the drive, the drive
// changes the rate, and the rate moves the angle. Frozen drops the spring and keeps a plain
// damping of a tenth of the rate.
void attitude_axis(Obj O, int16_t target, bool frozen, float x) {
    const Obj P = O.ptr(kAxisParams);
    const Mf limit = f32(P, kParLimit), rate = f32(O, kAxisRate);
    const Mf gx = fp::clamp((Mf(f32(P, kParGain)) * x).v, -1.0f, 1.0f);
    Mf w, u;
    if (frozen) {
        w = 0.0f;
        u = rate * 0.1f;
    } else {
        const int64_t sum = fp::add64(static_cast<int64_t>(O.i16(kAxisAngle) - target),
                                      fp::trunc64((gx * limit * fp::kRadToUnits).v));
        // Taking the low 16 bits makes the error go the short way round: angle 32000 against
        // target -32000 differs by 64000, which becomes -1536.
        const Mf e = Mf(static_cast<float>(fp::low16(sum))) * fp::kUnitsToRad;
        const Mf spring = f32(P, kParSpring);
        // The spring grows with the error up to the limit and stays constant beyond it, keeping
        // the error's sign.
        w = mabs(e) > limit ? limit * (e < 0.0f ? -spring : spring) : e * spring;
        const Mf scale = f32(P, kParRateScale);
        const Mf ratio = rate / scale;
        // The curve is read for the size of the rate only and the sign is put back afterwards, so
        // damping is equal in both directions.
        const Mf v = ratio < 0.0f ? -Mf(curve_n(O.ptr(kAxisCurve), (-ratio).v)) : Mf(curve_n(O.ptr(kAxisCurve), ratio.v));
        u = scale * v;
    }
    const Mf drive = ((-w - u) * f32(P, kParOutput)) * f32(O, kAxisK);
    O.set_f32(kAxisDrive, drive.v);
    const Mf cb = Mf(f32(O, kAxisC)) * f32(O, kAxisB);
    const Mf next = rate + cb * drive;
    // The angle moves by the mean of the old and the new rate. Truncation drops movement smaller
    // than one unit.
    const int32_t step = fp::trunc32_or0(((cb * f32(O, kAxisD)) * ((rate + next) * 0.5f) * fp::kRadToUnits).v);
    int16_t angle = fp::low16(static_cast<int64_t>(O.i16(kAxisAngle)) + step);
    if (angle < -kAngleLimit) angle = -kAngleLimit;
    else if (angle > kAngleLimit) angle = kAngleLimit;
    O.set_i16(kAxisAngle, angle);
    O.set_f32(kAxisRate, next.v);
    const Mf off = static_cast<float>(fp::low16(static_cast<int32_t>(angle) - target));
    // The output is the offset from the target as a share of the limit: with a limit of 0.5, an
    // offset of 2607 units (about 0.25 radians) gives 5214 units, or about 0.5.
    O.set_f32(kAxisOutput, (Mf(static_cast<float>(fp::low16(fp::trunc32_or0((off / limit).v)))) * fp::kUnitsToRad).v);
}

void attitude(Obj O, const float* m, const float* p, const float* b, float g, float h) {
    // Must come before the new offset is written at the end, or the previous one would be lost.
    for (int i = 0; i < 3; ++i) O.set_u32(kAttPrevious + 4 * i, O.u32(kAttOffset + 4 * i));
    int16_t a[3];
    mat_to_angles(a, m);
    const bool frozen = O.u8(kAttFrozen) != 0;
    const Obj pitch = O.at(kAttPitch), roll = O.at(kAttRoll);
    // The pitch axis follows angle 2 and the roll axis angle 0; angle 1 goes into the new matrix
    // unsprung.
    attitude_axis(pitch, a[2], frozen, (-Mf(h)).v);
    attitude_axis(roll, a[0], frozen, g);
    const int16_t angles[3] = {roll.i16(kAxisAngle), a[1], pitch.i16(kAxisAngle)};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    float* A = O.as<float>(kAttMatrix);
    float Am[16];
    // Brings in the elements that angles_to_matrix does not write, so they survive the copy back.
    std::memcpy(Am, A, sizeof Am);
    angles_to_matrix(Am, angles, 4, zero);
    std::memcpy(A, Am, sizeof Am);
    const Obj wt = O.ptr(kAttWeights);
    const Mf V = f32(wt, 0), W = f32(wt, 4), Y = f32(wt, 8), Z = f32(wt, 12);
    // The vector from b[3..5] to p, projected on b[0..2].
    const Mf ab = ((Mf(p[1]) - b[4]) * b[1] + (Mf(p[0]) - b[3]) * b[0]) + (Mf(p[2]) - b[5]) * b[2];
    const Mf g1 = (Mf(f32(roll.ptr(kAxisParams), kParGain)) * g) * 0.5f;
    // At g1 = 0 the factor is the mean of W and V weighted by Y and Z; their sum is a divisor and
    // must not be 0.
    const Mf h1 = ((Mf(f32(pitch.ptr(kAxisParams), kParGain)) * h) * 0.5f) *
                  (g1 * (g1 < 0.0f ? V : W) + (Mf(1.0f) - g1) * ((W * Y + V * Z) / (Y + Z)));
    const Mf g2 = g1 * (g1 < 0.0f ? Y : Z);
    // Places the local point (h1, ab, g2) once with m and p and once with the tilted matrix. The
    // difference is the offset that keeps this point where it was, so the body tilts about it.
    const Mf o0 = (Mf(p[0]) + (Mf(m[12]) + ((ab * m[4] + h1 * m[0]) + g2 * m[8]))) -
                  (Mf(Am[12]) + ((Mf(Am[4]) * ab + h1 * Am[0]) + g2 * Am[8]));
    const Mf o1 = ((Mf(m[13]) + ((ab * m[5] + h1 * m[1]) + g2 * m[9])) + p[1]) -
                  (Mf(Am[13]) + ((h1 * Am[1] + ab * Am[5]) + g2 * Am[9]));
    const Mf o2 = ((Mf(m[14]) + ((ab * m[6] + h1 * m[2]) + g2 * m[10])) + p[2]) -
                  (Mf(Am[14]) + ((h1 * Am[2] + ab * Am[6]) + g2 * Am[10]));
    O.set_f32(kAttOffset, o0.v);
    O.set_f32(kAttOffset + 4, o1.v);
    O.set_f32(kAttOffset + 8, o2.v);
}

// Copies the inputs first because attitude writes to O before it has finished reading them; they
// may therefore point into O.
void native_attitude(void*, Obj O, const float* m, const float* p, const float* b, float g, float h) {
    float lm[16], lp[3], lb[6];
    std::memcpy(lm, m, sizeof lm);
    std::memcpy(lp, p, sizeof lp);
    std::memcpy(lb, b, sizeof lb);
    attitude(O, lm, lp, lb, g, h);
}

}  // namespace vl::sim
