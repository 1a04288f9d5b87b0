// The pool of light each head lamp throws on the road ahead of its car: one additive textured quad per
// lamp just above the ground, bright at the lamp end and fading out at the far end, drawn in the early
// pass before cars and course parts. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx/fx_layer.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

class HeadLightSpotlights {
public:
    // One car of a picture.
    struct CarIn {
        Mat4 pose;  // model to world: columns side axis, up, forward axis, position
        std::string car;
        int32_t variant = 0;  // lamp variant
        bool lit = false;     // lamps on; an unlit car's quads are fully transparent
        bool own = false;     // the car the camera belongs to
    };

    bool loaded = false;
    TextureLib lib;
    FxBatch batch;
    uint64_t count = 0;  // quads of the last draw
    float half_size = 70;
    float alpha = 0.5f;
    float slide_forward = 3.5f;
    float first_forward = 9.5f;
    float first_side = 8;
    float height = -2.5f;  // above the lamp's model origin
    float rise = 2;        // of the far edge, in world y
    float source_u = 0.72f;
    float source_v = 0;
    std::vector<FxVertex> vertices;  // the last draw's quads

    // Parameters, texture and batch once; later calls do nothing.
    void load();
    // Builds and draws the quads of all cars; `first_person` while the camera is the driver's own view.
    void draw(const std::vector<CarIn>& cars, const DMat4& view_proj, bool night, bool first_person);
};

}  // namespace vl
