// The scene's light values: one plain record that every draw of cars, course, traffic and effects reads,
// with its day and night values, the stage's mean fog from its fog table, the night kinds of course
// materials, the course shader's time-of-day constants and the player car's headlight projectors. Plain
// computation; nothing here holds GPU objects. Render thread (the readers may run anywhere).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/vec.h"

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

// The fog every shader computes for a vertex at view depth w: t = (w - start) / (end - start) clamped to
// 0..1; colour = mix(fog_near, fog_far, t); amount = clamp(t * growth + amount at start, 0, 1). A fog range
// of zero width switches from 0 to 1 at its start instead of dividing by zero.
float fog_at(const Lighting& lighting, float w, float rgb[3]);

// The same in GLSL 330, for every program that fogs: `vec4 vl_fog(vec4 fog_near, vec4 fog_far, vec4
// fog_param, float w)` answers the colour in rgb and the amount in a.
extern const char* const kGlslFog;

// The night values of the seven light vectors, sun_col and sun_amb; fog and `night` stay.
void night_car_lighting(Lighting& lighting);
// sun_col = (0.8, 0.8, 0.8, 1) and sun_amb = (0.34, 0.34, 0.34, 1) only.
void night_sun(Lighting& lighting);

// The stage's most common fog of its fog table (data/course/stage/S/COMMON/env_param/FOG_S_COMMON.lua):
// FOG_NEAR and FOG_FAR give the fog range, the most frequent colour-and-amount row of the table's
// 11-number lines the colours and amounts (equal counts: the smaller row). False, with `lighting`
// unchanged, when the table is missing, lacks either distance or holds no usable row.
bool read_stage_fog(const std::string& stage, Lighting& lighting);
// The same from the table's text.
bool stage_fog_from_text(const std::string& text, Lighting& lighting);

// The night kind (1..11, 11 water) of a course material's flags; 0 for materials that are not lit at
// night (flags outside 0x10000000..0x2FFFFFFF or a shader id not in the table).
int night_kind_for(uint32_t flags);
// The six time-of-day constants of the course shader.
const float* course_time_consts(bool night);
// The stage name contains "_NGT_".
bool stage_is_night(const std::string& stage);

// The player car's two headlight projectors: world-to-texture matrices of the left and right lamp (all
// zero for a lamp that is off). `on` tells a block that holds projectors from an all-zero one.
struct Headlights {
    bool on = false;
    Mat4 left;
    Mat4 right;
};

// The projectors of a car placed by `car` (model to world) with headlight group 0..3 (others count as 0);
// bit 0 of `lamps` lights the left lamp, bit 1 the right. A lamp aimed straight up or down has no side
// axis and stays dark.
Headlights headlights_from_car(const Mat4& car, int group, int lamps);
// The lamp mask of a car from its headlight points: exactly two points light one side (2 when the first
// point's x is above 0, else 1); any other count lights both (3).
int headlight_lamps(const std::string& car, int variant);
int headlight_lamps_of(const std::vector<Vec3>& points);

}  // namespace vl
