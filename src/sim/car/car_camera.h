// The car cameras: the per-frame camera record (80 bytes: the view matrix, field of view, near distance and the
// speed effect twice) of the map runner or the player car: in-car, third person or bonnet view, with the camera
// shake of the player car.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

struct World;

bool get_car_camera(const World& w, uint8_t* out);
void camera_in_car(Obj car, uint8_t* out);
void camera_third_person(Obj car, uint8_t* out);
void camera_bonnet(Obj car, uint8_t* out);
// The shake offsets of the player car at its speed and course distance (car +0xBE8, +0xBEC).
void camera_shake(Obj image, Obj car);
// out: the inverse of the row matrix m (m copied when it is singular).
void mat_inverse(float* out, const float* m);
// y0 + (a - x0) x ((y1 - y0) / (x1 - x0)), limited to the range between y0 and y1.
float lerp_clamp(float a, float x0, float x1, float y0, float y1);

}  // namespace vl::sim
