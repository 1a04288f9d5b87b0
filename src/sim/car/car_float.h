// Field access and small operations of the car code in module floats (Mf: the module's NaN rules on every
// operation), so that the car formulas keep their grouping and their NaN results on any processor.
#pragma once

#include "sim/course/course_float.h"
#include "sim/frame/obj.h"
#include "sim/frame/obj_float.h"

namespace vl::sim::carf {

using objf::f32;
using objf::put;
using objf::put3;
using objf::v3;
using objf::V3;
// max and min as the module's instructions: the second operand when either is a NaN.
inline Mf mmax(Mf a, Mf b) { return a > b ? a : b; }
inline Mf mmin(Mf a, Mf b) { return a < b ? a : b; }
// Clamps tested in the order written (below first): a NaN passes through.
inline Mf clampm(Mf x, Mf lo, Mf hi) { return x < lo ? lo : (x > hi ? hi : x); }
inline Mf clamp01(Mf x) { return clampm(x, 0.0f, 1.0f); }
inline Mf sinm(Mf x) { return fp::sinf_(x.v); }
inline Mf cosm(Mf x) { return fp::cosf_(x.v); }
inline Mf atan2m(Mf y, Mf x) { return fp::atan2f_(y.v, x.v); }
// The angle quantisation of radians before a sine or cosine.
inline Mf quantised(Mf radians) { return fp::quantised(radians.v); }
inline int32_t trunc32(Mf x) { return fp::trunc32(x.v); }
inline int32_t trunc32_or0(Mf x) { return fp::trunc32_or0(x.v); }
inline Mf itof(int64_t v) { return static_cast<float>(v); }

}  // namespace vl::sim::carf
