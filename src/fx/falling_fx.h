// Leaves (kind 1) or cherry petals (kind 0) drifting down around the player's car while it drives through
// the stage zones that call for them. Every random value is a hash of frame, particle slot and draw index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx/fx_layer.h"
#include "fx/shade_zones.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

class FallingFx {
public:
    struct Particle {
        TiltBillboard b;
        Vec3 velocity;
        float running = 0;
        float spin = 0;
        int32_t age = 0;
        int32_t life = 0;
        int32_t special = 0;
    };
    struct Params {
        float size = 1.5f;
        float bright = 1;       // leaves: brightness; petals: peak alpha
        float night = 0.6f;     // leaves only
        int32_t most = 64;
        float frames_per = 1.4f;
        int32_t life = 60;
        int32_t momiji_pct = 80;  // leaves only
        int32_t old_pct = 45;     // leaves only
        float fade_in = 10;
        float fade_out = 20;
        float fall_max = 2.6f;
        float fall_min = 1.2f;
        float spin_max = 8 * 0.017453292f;
        float spin_min = 1.1f * 0.017453292f;
        float tilt = 75 * 0.017453292f;
        float radius = 45;
        float height = 57;
        float lead = 1.5f;
    };

    explicit FallingFx(int kind_in) : kind(kind_in) {}

    int32_t kind;  // 0 petals, 1 leaves
    bool loaded = false;
    std::string area;
    bool area_set = false;
    Params p;
    TextureLib lib;
    ShadeZones zones[2];  // petals: [0]; leaves: Momiji, then old leaves
    FxBatch batch;
    std::vector<Particle> particles;
    float acc = 0;
    int32_t last_kind = 0;  // leaves: zone kind of the last frame in a zone
    bool prev_valid = false;
    uint8_t in_zone = 0;
    int32_t zone_kind = 0;
    Vec3 prev, velocity;
    std::vector<FxVertex> vertices;

    // Reads the parameters of a block into p; false (p unchanged) when it holds too few numbers.
    static bool apply_block(int kind, const std::vector<float>& block, Params& p);

    void load(const std::string& area_name);
    void reset();
    void step(int frame, bool has_car, const Vec3& car, const Vec3& eye, int section, bool night);
    void draw(const DMat4& view_projection, const DMat4& view);
    std::string describe() const;
    uint64_t zone_triangles() const { return zones[0].triangles + zones[1].triangles; }
};

}  // namespace vl
