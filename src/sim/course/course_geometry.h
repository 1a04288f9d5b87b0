// Course questions that depend on a tracker's road-point records (road height under a point, the corners of a car
// body on the road, the road's normal and frame, edge and start-wall push, side stretches, markers, joints,
// zones, steering help), and the car-attitude helpers: body matrix <-> three 16-bit angles and the spring model
// that tilts the body. Every sine, cosine and arc tangent is the module's (module_math.h).
//
// The tracker and side-list operations the World reaches (course_road_frame, course_shape_wall, course_side,
// course_marker, course_joint, area_zone and the environment forms) are declared in course_ops.h.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

// Road contact record written by road_to_world.
namespace road_rec {
inline constexpr int kCorners = 0x00;  // 4 x (x, height, z)
inline constexpr int kFlags = 0x30;    // 4 x u8 = 1
inline constexpr int kNormal = 0x48;   // 3 f32
inline constexpr int kAverage = 0x54;  // 3 f32
inline constexpr int kSize = 0x64;
}  // namespace road_rec

// The row search of the course's distance-sorted tables: by halving, the last of `count` rows (`stride` bytes
// each) whose first f32 is below x (a NaN x is below nothing); 0 for fewer than two rows.
int32_t row_search(Obj rows, int32_t count, int stride, float x);

float course_height(Obj tracker, const float* point);
// m: a 4 x 4 body matrix; p: position; e: four extents.
void road_to_world(Obj record, const float* m, const float* p, const float* e, Obj tracker);
void course_road_normal(Obj tracker, float* n);
// The wall behind the place where the tracker was placed (margin a, scale g of the frame step).
bool course_wall(Obj tracker, float* out, const float* position, const Env& env, float margin, float scale);
float road_align_assist(Obj car, float x, const Env& env);
float smooth_step_signed(float a, float g, float h);

// Attitude (module objects: see the field comments in course_attitude.cpp).
void mat_to_angles(int16_t* out, const float* m);
void mat_to_angle_rec(Obj record, const float* m);
// order 0..5 (the module's six axis orders); odd orders negate the angles first.
void angles_to_matrix(float* m, const int16_t* angles, int order, const float* position);
float curve_n(Obj curve, float x);
void attitude_axis(Obj axis, int16_t target, bool frozen, float x);
void attitude(Obj attitude, const float* m, const float* p, const float* b, float g, float h);

}  // namespace vl::sim
