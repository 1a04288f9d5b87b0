// Glow sprites over the head lights of racing and traffic cars, for the main and the rear-mirror camera,
// with a small per-car animation that runs with the logic steps: a passing flash (extra lamps that light up
// and fade when the lamps come on) and a brightness flicker of the racing cars' lamps in the mirror.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx/fx_layer.h"
#include "fx/lamp_halo_view.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

class HeadLightHalos : public LampHaloView {
public:
    // One car of a step.
    struct CarIn {
        Mat4 pose;            // model to world; the third column is the car's forward axis
        std::string car;      // model name
        int32_t variant = 0;  // lamp variant of a racing car
        bool lit = false;
        uint8_t kind = 0;     // 0 racing car, 1 traffic car
        uint32_t slot = 0;    // the low 2 bits select the animation state
    };
    // The rear-mirror camera of a step.
    struct Mirror {
        DMat4 view;  // world to camera
        Vec3 eye;
    };

    bool loaded = false;
    TextureLib lib;
    FxBatch batch, mirror_batch, mirror_tested_batch;
    float center_range = 370;
    float cross_range = 470;
    float scale_max[2] = {14.5f, 14.0f};  // by kind
    float scale_day_rate[2] = {0.5f, 0.9f};
    float scale_mirror_rate[2] = {2.4f, 0.64f};
    float color_other_car[3] = {1.0f, 0.95f, 0.85f};
    float fluc_range = 150;
    float fluc_rate = 0.79f;
    float fluc_variance = 0.45f * 3.1415927f;  // radians
    float passing = 40;                        // steps

    // Animation by slot, and its state before the last update.
    float passing_left[4] = {};
    float phase[4] = {};
    float saved_passing_left[4] = {};
    float saved_phase[4] = {};

    // Groups: 0 racing cars (main), 1 traffic (main), 2 racing cars in the mirror nearer than switch_mat,
    // 3 traffic in the mirror, 4 racing cars in the mirror beyond switch_mat.
    std::vector<FxVertex> groups[5];
    // The first lamp of each slot as last built for the main camera.
    Vec3 lamp_pos[4];
    bool lamp_seen[4] = {};

    // Parameters (HeadLightHaloParam.lua) and texture (car_light.nut) once; later calls do nothing.
    void load();
    // Clears the animation and the sprites (a replay jump or restart).
    void reset();
    // Advances the animation by one logic step; with `build` also rebuilds every sprite. `mirror` may be
    // null. Nothing before load.
    void update(const std::vector<CarIn>& cars, const DMat4& view, const Vec3& eye, bool night, bool build,
                const Mirror* mirror, uint32_t frame);
    // The sprites of the last update's animation seen from other cameras; the animation is left as it was.
    void rebuild(const std::vector<CarIn>& cars, const DMat4& view, const Vec3& eye, bool night,
                 const Mirror* mirror, uint32_t frame);
    void draw(const DMat4& view_proj);
    void draw_mirror(const DMat4& view_proj);

    // The flicker's random source for a logic frame and the running count of racing-car cameras.
    static uint32_t flicker_hash(uint32_t frame, uint32_t i);

private:
    std::vector<FxVertex> joined_, tested_;
};

}  // namespace vl
