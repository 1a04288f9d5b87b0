// The street lamps of a stage, read from its street-lamp files. So far the lamps and the night flag only:
// their halos and the car lighting come with the rest of the effects subsystem.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx.h"

namespace vl {

class StreetLampHalos {
public:
    struct Lamp {
        float x = 0, y = 0, z = 0;
        float r = 0, g = 0, b = 0;
        uint32_t flags = 0;  // bit 0 lights cars, bit 1 gets a halo
    };

    std::vector<Lamp> lamps;
    bool night = false;

    // Lamps of data/course/street_lamp/<key>/*.bin, the key being the stage name up to and including its
    // "_NGT" (night) or "_DAY"; a stage with neither has none. Records of 28 bytes; records at the origin or
    // with neither flag bit are skipped.
    void load(const std::string& stage);
    // The halo pipelines for the scene target format; none are made yet.
    static void init_pipeline(gfx::PixelFormat colour, int samples);
};

}  // namespace vl
