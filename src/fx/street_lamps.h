// The street lamps of a stage, read from its street-lamp files: a glow sprite over each of the nearest
// lamps on night stages, and the two lamps nearest to a car as the car's two further lights. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx/fx_layer.h"
#include "gpu/lighting.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"
#include "platform/gfx.h"

namespace vl {

class StreetLampHalos {
public:
    struct Lamp {
        float x = 0, y = 0, z = 0;
        float r = 0, g = 0, b = 0;
        uint32_t flags = 0;  // bit 0 lights cars, bit 1 gets a halo
    };
    // A lamp that lights a car, with its distance to the car.
    struct CarLamp {
        float pos[3] = {};
        float color[3] = {};
        float distance = 0;
    };

    std::vector<Lamp> lamps;
    bool night = false;
    TextureLib lib;
    FxBatch batch;
    int32_t disp_max = 32;
    float slide = 10;
    float alpha_default = 1;
    float alpha_near = 100;
    float alpha_far = 600;
    float alpha_damp_near = 0.01f;
    float alpha_damp_far = 0.002f;
    float scale_default = 20;
    float scale_max = 50;
    float scale_near = 430;
    float scale_rate_near = 0.16f;
    std::vector<FxVertex> vertices;  // reused by every draw

    // Lamps of data/course/street_lamp/<key>/*.bin, the key being the stage name up to and including its
    // "_NGT" (night) or "_DAY"; a stage with neither has none and keeps its parameters. Records of 28 bytes;
    // records at the origin or with neither flag bit are skipped. Then the halo parameters and course.nut.
    void load(const std::string& stage);
    // Makes the effect pipelines for the scene's colour format and sample count.
    static void init_pipeline(gfx::PixelFormat colour, int samples);
    // Halos of the nearest `disp_max` halo lamps around the eye; nothing by day.
    void draw(const DMat4& view_proj, const DMat4& view, const Vec3& eye);
    // The sprites `draw` draws, whatever the time of day and texture.
    void halo_vertices(const DMat4& view, const Vec3& eye, std::vector<FxVertex>& out) const;
    // The car-lighting lamps not below `position` within 1000, nearest first: how many (at most `max`)
    // were written to `out`.
    int car_lamps(const Vec3& position, int max, CarLamp* out) const;
};

// The street lamps a car is lit by.
struct CarLampLighting {
    int32_t count = 0;
    Vec3 pos[2];
};

// Sets the second and third lights of `lighting` from the two lamps nearest the car (colour 0 for a light
// without lamp). The colour factors come from CAR_STREET_LAMP_RATE of CarAmbient.lua, read once.
CarLampLighting car_lamp_lighting(const StreetLampHalos& lamps, const Vec3& car_position, bool night,
                                  Lighting& lighting);

}  // namespace vl
