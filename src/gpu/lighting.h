// The scene's light values: one plain record that every draw of cars, course, traffic and effects reads.
#pragma once

namespace vl {

struct Lighting {
    float light_dir[4] = {};   // main light direction (x, y, z used)
    float light_col[4] = {};   // main light colour, after per-car shading
    float light_amb[4] = {};   // ambient colour
    float light_dir1[4] = {};  // second light
    float light_col1[4] = {};
    float light_dir2[4] = {};  // third light
    float light_col2[4] = {};
    float fog_near[4] = {};    // fog colour at the fog start
    float fog_far[4] = {};     // fog colour at the fog end
    float fog_param[4] = {};   // start, end, amount at the start, growth to the end
    float sun_col[4] = {};     // the stage's light colour before per-car shading
    float sun_amb[4] = {};     // the stage's ambient before per-car shading
    bool night = false;
};

// The day values the scene starts with and returns to at every scene reset.
Lighting day_lighting();

}  // namespace vl
