// Small geometry of the car code: the angle conversions of a body matrix (three 16-bit angles and back, in the
// module's order of operations) and the rotation product of two row matrices.
#pragma once

#include <cstdint>

namespace vl::sim {

// out: the three 16-bit angles of the 4 x 4 row matrix m (out[1] = 0 for a near-vertical matrix).
void car_mat_to_angles(int16_t* out, const float* m);
// m: the rotation of three 16-bit angles in the axis order `order` (0..5; odd orders negate the angles), the
// translation `position`; elements outside the rotation and the translation are left as they were.
void car_angles_to_matrix(float* m, const int16_t* angles, int order, const float* position);
// out rows 0..2 = b[r][0] x a row 0 + b[r][1] x a row 1 + b[r][2] x a row 2 (first three columns); out row 3 =
// b row 3 applied the same way plus a row 3. The fourth column of out is not written. out may not alias a or b.
void mat_mul_rot(const float* a, float* out, const float* b);

}  // namespace vl::sim
