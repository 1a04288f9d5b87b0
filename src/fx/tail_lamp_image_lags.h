// A short-lived glow left at each tail lamp the moment a car's lamp flag switches on; it grows and fades
// over a fixed number of logic frames. Kept in the view space of its spawn frame, like the light trails.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fx/fx_layer.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

class TailLampImageLags {
public:
    struct CarIn {
        Mat4 pose;
        std::string model;
        int32_t variant = 0;
        uint8_t lamp_flag = 0;
    };
    struct Sprite {
        double pos[3] = {};  // view space of the spawn frame
        float life = 0;
    };
    struct Record {
        double pos[3] = {};
        float size = 0;
        float color[4] = {};
    };
    struct Params {
        float disp_range = 3500;
        float cos_angle = 0.34202015f;
        float alpha_day = 0.3f;
        float alpha_night = 0.3f;
        float scale_max = 28;
        float scale_min = 5;
        float life_span = 14;
        int32_t stopper = 300;
    };

    bool loaded = false;
    Params p;
    TextureLib lib;
    FxBatch batch;
    std::deque<Sprite> sprites;  // oldest first
    std::array<int32_t, 5> counters{};  // cars 0..3, then the shared one
    std::vector<FxVertex> step_list, view_list;
    bool view_current = false;
    std::vector<Record> records;

    void load();
    void reset();
    void spawn(const CarIn& car, const DMat4& view, const Vec3& eye);
    void step(const std::vector<CarIn>& cars, const DMat4& view, const Vec3& eye, bool night, bool build_now);
    void build_view(const DMat4& view);
    void draw(const DMat4& view_projection);
    const std::vector<FxVertex>& current() const { return view_current ? view_list : step_list; }
};

}  // namespace vl
