// The rotation product of two row matrices, as the car code forms wheel and camera poses.
#pragma once

namespace vl::sim {

// out rows 0..2 = b[r][0] x a row 0 + b[r][1] x a row 1 + b[r][2] x a row 2 (first three columns); out row 3 =
// b row 3 applied the same way plus a row 3. The fourth column of out is not written. out may not alias a or b.
void mat_mul_rot(const float* a, float* out, const float* b);

}  // namespace vl::sim
