// Fallen leaves thrown up behind the wheels of fast cars driving over the tyre-leaf zones of the one stage
// area that has them (the Turnpike). Leaves follow their wheel for a share of its motion, rise, slow, then
// fall spinning; all randomness is a hash of frame and indices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx/fx_layer.h"
#include "fx/shade_zones.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

class TireLeaves {
public:
    struct CarIn {
        int32_t slot = 0;
        uint8_t has_effect = 0;  // the car effect frame is present
        uint8_t main = 0;        // the player's car
        Vec3 position;           // pose translation raised by 0.5
        Vec3 velocity;           // the effect frame's velocity
        Mat4 wheels[4];          // world poses, translations raised by 0.5
    };
    struct Leaf {
        float age = 0;
        Vec3 velocity, displacement, spawn;
        int32_t car = 0, wheel = 0;
        int32_t cell = 0;
        float angle = 0, spin = 0;
        Vec3 rows[3];
        TiltBillboard billboard;
    };

    static constexpr size_t kParams = 23;
    static constexpr uint32_t kBatch = 3072;

    bool active = false;
    std::string area;
    bool params_read = false;
    float p[kParams] = {500 * 500.0f, 1.85f, 3.8f, 19, 80, 45, 3.5f, 4.5f, 1.5f, 2.7f, 190, 30,
                        0.9f, 2.6f, 0.6f, 5, 9, 0.15f, 0.04f, 0.20943952f, 0.06981317f, 0.6f, 0.75f};
    TextureLib lib;
    ShadeZones zones;
    FxBatch batch;
    std::vector<Leaf> leaves;
    float accum[4][4] = {};
    int32_t spawned = 0;
    std::vector<FxVertex> vertices;
    std::vector<FxPart> parts;

    void load(const std::string& area_name);
    void reset();
    void step(int frame, const std::vector<CarIn>& cars, const Vec3& eye, int section, bool first_person, bool night);
    // The billboards of the live leaves into `out` with their parts (special leaves, then the others).
    void build(const DMat4& view, std::vector<FxVertex>& out, std::vector<FxPart>& out_parts) const;
    void draw(const DMat4& view_projection, const DMat4& view);
    std::string describe() const;
    // The zone kind at a spawn point: 1 Momiji, 2 old leaves, 0 none.
    int zone_kind(const Vec3& point, int section) const;

private:
    void read_params();
    void spawn_leaf(int frame, int n, int car, int wheel, const Mat4& pose, float speed, int kind);
};

}  // namespace vl
