// Glow sprites over the tail lamps of racing and traffic cars: one additive billboard per lamp, sized and
// faded by the angle at which the viewer looks at the car's rear and by distance, smaller by day.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx/fx_layer.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

class TailLampHalos {
public:
    // One car of a frame.
    struct CarIn {
        Mat4 pose;            // model to world; the third column is the car's forward axis
        std::string car;      // model name (a racing car or a traffic model such as "OTH_NZE121")
        int32_t variant = 0;  // lamp variant of a racing car
        bool lit = false;
        uint8_t kind = 0;     // 0 racing car, 1 traffic car
    };

    bool loaded = false;
    TextureLib lib;
    FxBatch batch;
    float disp_range = 1000;
    float alpha_range = 600;
    float cos_angle = 0.17364818f;        // cos 80 degrees
    float cos_alpha_angle = 0.34202015f;  // cos 70 degrees
    float slide = 9;
    float scale_max[2] = {3.6f, 4.0f};
    float day_rate[2] = {0.7f, 0.8f};

    // Parameters (TailLampHaloParam.lua) and textures (car_light.nut) once; later calls do nothing.
    void load();
    // Builds and draws the halos of the cars for one view; nothing before load.
    void draw(const std::vector<CarIn>& cars, const DMat4& view_proj, const DMat4& view, const Vec3& eye,
              bool night);
    // The vertex lists of texture cells 0 (racing cars), 1 (traffic) and 2 (two traffic models).
    void build(const std::vector<CarIn>& cars, const DMat4& view, const Vec3& eye, bool night,
               std::vector<FxVertex> cells[3]) const;

private:
    std::vector<FxVertex> cells_[3];
    std::vector<FxVertex> joined_;
};

}  // namespace vl
