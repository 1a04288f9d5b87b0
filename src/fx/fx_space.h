// The small vector helpers and the camera frame the effects share, and their one-number reads of the
// effect parameter files.
#pragma once

#include <cmath>
#include <string>

#include "data/lua_params.h"
#include "base/vec.h"

namespace vl::fx_space {

// The point p moved by m (column order, translation in elements 12 to 14).
inline Vec3 transform(const Mat4& m, const Vec3& p) {
    return {m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12],
            m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
            m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]};
}

inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(const Vec3& v) { return std::sqrt(dot(v, v)); }
inline Vec3 normalised(const Vec3& v) {
    const float l = length(v);
    return l > 0 ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}

// The eye and the view's right, up and facing axes, for billboards turned towards the eye.
struct Camera {
    Vec3 eye, right, up, facing;
    bool mirror = false;
};

inline Camera camera_of(const DMat4& m, const Vec3& eye, bool mirror) {
    return {eye,
            {float(m.m[0]), float(m.m[4]), float(m.m[8])},
            {float(m.m[1]), float(m.m[5]), float(m.m[9])},
            normalised({float(m.m[8]), float(m.m[9]), float(-m.m[10])}),
            mirror};
}

// The number under `key` in the file, when it has one; `out` keeps its default otherwise.
inline void read_param(const std::string& path, const char* key, float& out) {
    float v = 0;
    if (read_lua_number(path, key, v)) out = v;
}

}  // namespace vl::fx_space
