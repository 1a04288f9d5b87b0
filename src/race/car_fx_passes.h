// The race session's share of the car and weather effects: exhaust flames and engine-blow smoke of slots
// 0..3, the tail-lamp trails and after-images stepped with the lamps, and the falling leaves and petals.
#pragma once

#include <vector>

#include "base/vec.h"
#include "drive/replay_camera.h"

namespace vl {

class ReplayPlayer;
class Course;
class Car;

// After-fire and engine-blow smoke of the drawn slots 0..3 for picture frame f.
void draw_exhaust_fx(ReplayPlayer& rp, const Course& course, Car& fallback, const std::vector<int>& slots, int f,
                     const DMat4& vp, const ReplayCamera& c);
// Loads the trails and after-images and starts them over with the lamp history.
void reset_lamp_fx(ReplayPlayer& rp, bool start_over);
// One logic frame i of the trails and after-images; pictures are built on frame f.
void step_lamp_fx(ReplayPlayer& rp, Car& fallback, int i, int f, bool night, bool first_person_changed);
// The trails and after-images rebuilt for the blended picture camera, or their blended view dropped.
void view_lamp_fx(ReplayPlayer& rp, Car& fallback, int f, const ReplayCamera& pic, bool night, bool blended);
// Draws the trails and after-images.
void draw_lamp_fx(ReplayPlayer& rp, const DMat4& vp);
// Draws the leaves and petals.
void draw_falling_fx(ReplayPlayer& rp, const DMat4& vp, const DMat4& view);

}  // namespace vl
