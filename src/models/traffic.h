// Traffic cars drawn where the race logic or a developer placement puts them. So far the placement record
// and its reader; models and drawing come with the rest of the model subsystem.
#pragma once

#include <string>
#include <vector>

#include "base/vec.h"
#include "platform/gfx.h"

namespace vl {

struct TrafficSpec {
    std::string name;  // model name, e.g. "OTH_TRUCK"
    int slot = -1;     // the model part to draw, -1 for a whole car
    Mat4 matrix;       // the placement
    float spin = 0;    // tyre turn angle in radians (whole cars only)
};

// "NAME:SUB:16 numbers": SUB "car" (or -1) places a whole car, which may take a 17th number, the spin.
// False for anything else.
bool parse_traffic_spec(const std::string& text, TrafficSpec& spec);

class Traffic {
public:
    // The traffic cars' pipelines for the scene targets' colour format and sample count; made with the
    // traffic models and their drawing, which come with the traffic cars (nothing to make before).
    static void init_pipelines(gfx::PixelFormat colour, int samples);

    std::vector<TrafficSpec> entries;  // the current picture's placements
};

}  // namespace vl
