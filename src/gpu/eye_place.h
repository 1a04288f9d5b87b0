// Placing the shell's free eye over a loaded course's road: the eye is kept when it already hovers over a
// flat road piece, else put on the stage's recorded camera paths near the road, or above the biggest road
// piece. The course hands over its main-pass items; Course::place_eye calls this.
#pragma once

#include <string>
#include <vector>

#include "gpu/draw_items.h"
#include "base/vec.h"

namespace vl {

struct EyeItem {
    const DrawItem* item = nullptr;  // object name, box, centroid
    Mat4 world = Mat4::identity();
    bool sky = false;
};

struct CourseEye {
    std::string stage;
    std::vector<EyeItem> items;
    Vec3 centre;  // the course's centre (its y places the eye when nothing better is found)
};

// True when it placed a new eye (and yaw: radians, atan2 of the x and z differences of the view); false
// leaves both untouched (the eye is over the road already, or the course has no road candidates).
bool place_course_eye(const CourseEye& course, Vec3& eye, float& yaw);
// The line the scene preparation prints after a placement.
std::string eye_placed_line(const Vec3& eye, float yaw, const std::string& stage);

}  // namespace vl
