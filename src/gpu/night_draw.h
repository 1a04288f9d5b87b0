// Night drawing of the course's lit materials (windows, lamps, signs, wet road, water): the night shader,
// with eleven branches chosen by the item's night kind and the player car's headlight pattern projected
// onto the scene, and the night water shader. The course drawing applies a pipeline made from these
// shaders and hands each night item over as one NightDraw; night_draw binds, fills both blocks and draws.
// Render thread only.
#pragma once

#include <vector>

#include "gpu/draw_items.h"
#include "gpu/lighting.h"
#include "gpu/texture.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"
#include "platform/gfx.h"

namespace vl {

// One night item's draw; every pointer is borrowed for the call.
struct NightDraw {
    const DrawItem* item = nullptr;  // buffers, material and index count
    int kind = 0;                    // night kind 1..11 (11 water)
    bool no_glow = false;            // the material's top flag bits are 1: no glow texture
    Mat4 world;                      // model to world
    Mat4 mvp;                        // view-projection times world
    Vec3 eye;
    const Lighting* lighting = nullptr;      // its three fog vectors
    const Headlights* headlights = nullptr;  // the player car's lamps, may be null
    float glow_boost = 1;            // the first time-of-day constant: 1 by day, 15 by night
    float time = 0;                  // texture-scroll time in frames
    const GpuTexture* reflection = nullptr;  // the filtered reflection picture, may be null
    int pass_kind = 0;               // 0 colour picture, 3 item-id picture
    float item_id = 0;               // the item's number plus 1 (id picture)
    const TextureLib* lib = nullptr;
    const GpuTexture* white = nullptr;
    const GpuTexture* black = nullptr;
    const GpuTexture* clear = nullptr;
    const GpuTexture* flat_normal = nullptr;
    const GpuTexture* grey_cube = nullptr;
};

// The programs, made once per set-up of the GPU layer: vertex block 0 `night_vs_params` (368 bytes),
// fragment block 1 `night_ps_params` (80 bytes); vertex inputs 0 position, 1 normal, 2 colour, 3 and 4 the
// texture coordinates, 5 and 6 the record's values at bytes 44 and 56; outputs colour, glow and fogged
// colour. The night shader samples eight textures (slot 3 a cube map), the water shader five.
gfx::Shader night_shader();
gfx::Shader night_water_shader();
void night_draw(const NightDraw& d);
// The index of the material texture reference that holds the cube map: kinds 3..7 give 2 without glow
// and 3 with; others -1.
int night_cube_index(int kind, bool no_glow);
// The material texture role of each reference, in order (0 diffuse, 1 glow, 2 mask, 3 cube, 4 layer, 5
// second mask or water glow), before the reference count cuts the list.
std::vector<int> night_roles(int kind, bool no_glow);
// The process-wide headlight pattern library (data/shader/tex/shader.nut, kept past every arena); the
// pattern is its texture 1.
const TextureLib& headlight_pattern();

}  // namespace vl
