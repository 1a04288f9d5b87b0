// Float fields of module objects read and written as Mf, so that the formulas over them keep the module's
// NaN rules and their grouping.
#pragma once

#include <cstddef>

#include "sim/course/course_float.h"
#include "sim/frame/obj.h"

namespace vl::sim::objf {

inline Mf f32(Obj o, std::ptrdiff_t off) { return o.f32(off); }
inline void put(Obj o, std::ptrdiff_t off, Mf v) { o.set_f32(off, v.v); }

// Three floats side by side (x, y, z), as the module keeps positions, velocities and normals.
struct V3 {
    Mf x, y, z;
};
inline V3 v3(Obj o, std::ptrdiff_t off) { return {f32(o, off), f32(o, off + 4), f32(o, off + 8)}; }
inline void put3(Obj o, std::ptrdiff_t off, V3 v) {
    put(o, off, v.x);
    put(o, off + 4, v.y);
    put(o, off + 8, v.z);
}

}  // namespace vl::sim::objf
