// The race's mini map and one picture's input to it. Only the state so far: the piece tables and the map's
// drawing come with the rest of the GPU subsystem, and until then no mini map is drawn.
#pragma once

#include <cstdint>

#include "gpu/render_target.h"
#include "models/vec.h"

namespace vl {

struct NaviInput {
    uint8_t valid = 0;         // 1: use this input
    int32_t road_area = 0;     // the developer option --mini-map writes these three
    int32_t junction_a = 0;
    int32_t junction_b = 0;
    Mat4 matrix = Mat4::identity();
    Vec3 heading;
    Vec3 position;
};

class NaviMap {
public:
    int32_t use = 0;           // 0 none, 1 white pieces, 2 white and grey
    RenderTarget white_target, grey_target;
};

}  // namespace vl
