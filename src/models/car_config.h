// The description of one car on screen: which model, colour, dress-up parts, wheel, GT wing and plate.
#pragma once

#include <cstdint>
#include <string>

#include "models/plate.h"

namespace vl {

struct CarConfig {
    // GT wing: kind (0 none, 1 or 2), mount 1..3, stay, flap 1..7, end plate 1..4, colour group.
    struct GtWing {
        int32_t kind = 0, mount = 1, stay = 0, flap = 1, end_plate = 1, color = 0;
    };

    std::string car = "PLC_CP9A6_GSR";  // model key
    int32_t color = 0;
    int32_t aero = 0;
    int32_t bonnet = 0;
    int32_t custom_color = 0;  // 1-based; 0 none
    int32_t rollbar = 0;       // -1 none
    PlateConfig plate;
    int32_t neon = 0;
    int32_t wing = 0;
    int32_t mirror = 0;
    int32_t trunk = 0;
    int32_t wheel = 0;
    int32_t wheel_color = 0;
    GtWing gt_wing;

    // Every number of the text, truncated toward zero, fills the GT-wing values in order (at most six);
    // values the text does not reach keep what they were.
    void parse_gt_wing(const std::string& text);
};

}  // namespace vl
