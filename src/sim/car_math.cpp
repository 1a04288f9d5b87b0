/*
 * Converts a row matrix to three 16-bit angles and back, and multiplies row matrices. A full turn
 * is 65536 units, so keeping the low 16 bits wraps an angle. No state is kept between calls.
 */
#include "sim/car_math.h"

#include "sim/module_math.h"
#include "sim/numerics.h"

namespace vl::sim {

namespace {

// The low 16 bits of the 64-bit truncation of x x 10430.378 (0 outside the 64-bit range).
int16_t angle_units(float x) { return fp::low16(fp::trunc64_or0(x * fp::kRadToUnits)); }

}  // namespace

void car_mat_to_angles(int16_t* out, const float* m) {
    const float h = fp::msqrt(m[10] * m[10] + m[8] * m[8]);
    // h is the length of row 2 without its middle element. Near zero, m[8] and m[10] give atan2 no
    // usable direction, so angle 1 becomes 0 and angle 2 takes the remaining turn from m[4] and
    // m[0].
    if (h > 1.6e-5f) {
        out[2] = angle_units(fp::atan2f_(m[1], m[5]));
        out[0] = angle_units(fp::atan2f_(-m[9], h));
        out[1] = angle_units(fp::atan2f_(m[8], m[10]));
    } else {
        out[2] = angle_units(fp::atan2f_(-m[4], m[0]));
        out[0] = angle_units(fp::atan2f_(-m[9], h));
        out[1] = 0;
    }
}

void car_angles_to_matrix(float* m, const int16_t* angles, int order, const float* position) {
    static const int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    const int* ax = kAxes[order >= 0 && order < 6 ? order : 0];
    int16_t a[3] = {angles[0], angles[1], angles[2]};
    // The negation runs in 32 bits because -32768 has no 16-bit opposite; it narrows back to
    // -32768, the same half turn.
    if (order & 1)
        for (int16_t& v : a) v = static_cast<int16_t>(-static_cast<int32_t>(v));
    const int i = ax[0], j = ax[1], k = ax[2];
    const float X = static_cast<float>(a[i]) * fp::kUnitsToRad;
    const float Y = static_cast<float>(a[j]) * fp::kUnitsToRad;
    const float Z = static_cast<float>(a[k]) * fp::kUnitsToRad;
    const float cX = fp::cosf_(X), sX = fp::sinf_(X);
    const float cY = fp::cosf_(Y), sY = fp::sinf_(Y);
    const float cZ = fp::cosf_(Z), sZ = fp::sinf_(Z);
    // Axis numbers serve as row and column indices, so one set of products covers all six orders:
    // order 2 gives i, j, k = 1, 2, 0 and this element is m[5].
    m[4 * i + i] = cY * cZ;
    m[4 * j + i] = (cZ * sX) * sY - cX * sZ;
    m[4 * k + i] = (cX * cZ) * sY + sX * sZ;
    m[4 * i + j] = cY * sZ;
    m[4 * j + j] = cX * cZ + sY * (sX * sZ);
    m[4 * k + j] = sY * (cX * sZ) - cZ * sX;
    m[4 * i + k] = -sY;
    m[4 * j + k] = cY * sX;
    m[4 * k + k] = cX * cY;
    m[12] = position[0];
    m[13] = position[1];
    m[14] = position[2];
}

void mat_mul_rot(const float* a, float* out, const float* b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] = (b[4 * r] * a[c] + b[4 * r + 1] * a[4 + c]) + b[4 * r + 2] * a[8 + c];
    for (int c = 0; c < 3; ++c)
        out[12 + c] = ((b[12] * a[c] + b[13] * a[4 + c]) + b[14] * a[8 + c]) + a[12 + c];
}

}  // namespace vl::sim
