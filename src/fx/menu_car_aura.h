// The menus' car aura: two scaled copies of a pair of glowing shell models around a menu car, scrolling,
// fading in and coloured by the car's aura value, and a stream of rising sprite particles. Owned by the
// menu car view (up to four car slots), stepped once per menu frame, drawn into the view's targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/vec.h"
#include "fx/fx_layer.h"
#include "gpu/draw_items.h"
#include "gpu/texture_lib.h"

namespace vl {

class MenuAura {
public:
    struct Entry {
        int32_t slot = 0;
        int32_t level = 0;  // 1..7
        int32_t rough = 0, wild = 0;  // 0..8: the colour row and column
        bool ready = false;  // the car's centre has been read
        bool special = false;  // car ids 123..126
        std::string name;
        float front = 0, rear = 0;
        float slope = 0;
        float emit = 0;
        uint32_t seed = 0;
    };
    struct Particle {
        int32_t slot = 0, rough = 0, wild = 0;
        float age = 0;
        float x = 0, y = 0, z = 0;  // car model space
    };

    // Tables, models and textures of the game's common effect folder, once; true when ready.
    bool load();
    // Applies the tables' numbers (MODEL, PARTICLE, MODEL_COLOR, PARTICLE_COLOR); false when too short.
    bool set_tables(const std::vector<float>& model, const std::vector<float>& particle,
                    const std::vector<float>& model_color, const std::vector<float>& particle_color);
    void disp(int slot, int value, const std::string& name);
    void step();
    void draw(const DMat4& view_proj, const std::vector<const Mat4*>& poses, const Vec3& right, const Vec3& up);

    bool assets_ready = false;
    float ref_length = 1, spread = 0, outer_scale = 0, inner_scale = 0, phase_wrap = 0, fade_len = 1;
    float level_height[8] = {}, level_alpha[8] = {}, level_speed[8] = {};
    float special_width = 1;
    float particle_size = 0, particle_alpha = 0, particle_rise = 0, particle_life = 0;
    float level_lift[8] = {}, level_period[8] = {};
    float model_color[9][9][3] = {}, particle_color[9][9][3] = {};
    std::vector<DrawItem> cw_models, ccw_models;
    TextureLib lib;
    const GpuTexture* texture = nullptr;
    FxBatch batch;
    std::vector<Entry> entries;  // at most 4
    float phase_a[4] = {}, phase_b[4] = {};
    std::vector<Particle> particles;

    bool tables_ready = false;  // the numbers are in (models and textures may still be missing)
};

// Makes every menu car view made from now on own a MenuAura (called once at start-up).
void install_menu_aura();

// The aura's colour field of an aura value's 4-bit field: 0 below 4, else k - 4 up to 8.
int aura_field(int k);
// One draw of an entry's generator (xorshift 13, 17, 5), 0..1.
float aura_random(uint32_t& seed);

}  // namespace vl
