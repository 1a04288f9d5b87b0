// Float fields of module objects read and written as Mf, so that the formulas over them keep the module's
// NaN rules and their grouping.
#pragma once

#include <cstddef>

#include "sim/course/course_float.h"
#include "sim/frame/obj.h"

namespace vl::sim::objf {

inline Mf f32(Obj o, std::ptrdiff_t off) { return o.f32(off); }
inline void put(Obj o, std::ptrdiff_t off, Mf v) { o.set_f32(off, v.v); }

}  // namespace vl::sim::objf
