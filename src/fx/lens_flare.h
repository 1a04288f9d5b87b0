// The sun's lens flare: a row of additive sprites on the line from the sun's point on the screen through the
// screen centre, each larger and fainter with its distance from the centre. Shown only while the player's
// car is in one of the stage's lens-flare zones; on night stages the "sun" sits straight above the eye.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx/fx_layer.h"
#include "fx/shade_zones.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

// The light area of a stage name (its beginning, first match of the table), 0 when none matches.
int light_area_of(const std::string& stage);

class LensFlare {
public:
    struct Flare {
        int32_t texture = 0;
        float pos = 0;    // 0 at the sun, 0.5 at the screen centre, 1 opposite the sun
        float size = 0;   // world units
        float alpha = 0;
    };

    bool loaded = false;
    std::string stage;
    std::vector<Flare> flares;
    TextureLib lib;
    FxBatch batch;
    ShadeZones zones;
    float scale_rate = 4;
    float alpha_max = 1;
    float alpha_min = 0.05f;
    Vec3 light{22800, 2500, 0};
    float screen[2] = {-1, -1};
    std::vector<FxVertex> sprites;
    std::vector<FxPart> parts;
    bool textures_made = false;
    int32_t missing = 0;

    void load(const std::string& stage_name);
    bool zone_on(const Vec3& position, int section) const;
    void update(bool enabled, float fade, const DMat4& view, const DMat4& proj, const Vec3& eye, bool front);
    void draw(const DMat4& view_proj);
    std::string describe() const;
    // Reads the flares and light of a stage without textures or zones (load calls it).
    void read_params(const std::string& stage_name);
};

}  // namespace vl
