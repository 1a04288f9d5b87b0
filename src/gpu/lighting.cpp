#include "gpu/lighting.h"

#include <algorithm>

namespace vl {

namespace {

void set4(float (&v)[4], float a, float b, float c, float d) {
    v[0] = a;
    v[1] = b;
    v[2] = c;
    v[3] = d;
}

}  // namespace

Lighting day_lighting() {
    Lighting l;
    set4(l.light_dir, 0.57866f, 0.57866f, 0.0f, 0.57473f);
    set4(l.light_col, 0.61f, 0.61f, 0.55f, 1.0f);
    set4(l.light_amb, 0.38f, 0.38f, 0.38f, 1.0f);
    set4(l.light_dir1, 0.81838f, 0.53558f, -0.20834f, 0.0f);
    set4(l.light_col1, 0.14073f, 0.14073f, 0.14073f, 0.08485f);
    set4(l.light_dir2, -0.33041f, 0.38071f, 0.86365f, 0.0f);
    set4(l.light_col2, 0.0709f, 0.0709f, 0.0709f, 0.06184f);
    set4(l.fog_near, 0.54f, 0.61f, 0.73f, 0.0f);
    set4(l.fog_far, 0.54f, 0.61f, 0.73f, 0.0f);
    set4(l.fog_param, 1000.0f, 8000.0f, 0.1f, 0.6f);
    std::copy(l.light_col, l.light_col + 4, l.sun_col);
    std::copy(l.light_amb, l.light_amb + 4, l.sun_amb);
    return l;
}

}  // namespace vl
