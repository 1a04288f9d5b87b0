#include "sim/car/car_math.h"

#include "sim/car/car_float.h"

namespace vl::sim {

void mat_mul_rot(const float* af, float* out, const float* bf) {
    Mf a[16], b[16];
    for (int i = 0; i < 16; ++i) a[i] = af[i], b[i] = bf[i];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] = ((b[4 * r] * a[c] + b[4 * r + 1] * a[4 + c]) + b[4 * r + 2] * a[8 + c]).v;
    for (int c = 0; c < 3; ++c) out[12 + c] = (((b[12] * a[c] + b[13] * a[4 + c]) + b[14] * a[8 + c]) + a[12 + c]).v;
}

}  // namespace vl::sim
