#include "sim/car/car_math.h"

#include "sim/car/car_float.h"

namespace vl::sim {

namespace {

float value(float x) { return x; }
float value(Mf x) { return x.v; }

// The product in T: float for the bare IEEE operations, Mf for the module's (the NaN a result holds).
template <class T>
void mul_rot(const float* af, const float* bf, float* o) {
    T a[16], b[16];
    for (int i = 0; i < 16; ++i) a[i] = af[i], b[i] = bf[i];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) o[3 * r + c] = value((b[4 * r] * a[c] + b[4 * r + 1] * a[4 + c]) + b[4 * r + 2] * a[8 + c]);
    for (int c = 0; c < 3; ++c) o[9 + c] = value(((b[12] * a[c] + b[13] * a[4 + c]) + b[14] * a[8 + c]) + a[12 + c]);
}

}  // namespace

// Both forms round every operation alike and differ only in which NaN comes out, so the module's form is
// needed only when a result is a NaN.
void mat_mul_rot(const float* af, float* out, const float* bf) {
    float o[12];
    mul_rot<float>(af, bf, o);
    bool nan = false;
    for (float x : o) nan |= x != x;
    if (nan) mul_rot<Mf>(af, bf, o);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) out[4 * r + c] = o[3 * r + c];
}

}  // namespace vl::sim
