// The post-processing chain's state and one picture's strengths. The chain's programs and passes come with
// the rest of the GPU subsystem; until then the targets stay empty and nothing is post-processed.
#pragma once

#include <cstdint>

#include "gpu/render_target.h"

namespace vl {

// One picture's post-processing strengths, p0..p10.
struct PostParams {
    float p[11] = {0.6f, 0.5f, 5.0f, 0.04f, 200.0f, 5.0f, 0.55f, 2.0f, 0.0f, 0.0f, 0.37f};
};

// The values of --night.
constexpr PostParams kNightPost{{1.04f, 0.11f, 40.0f, 0.04f, 200.0f, 40.0f, 0.55f, 1.38f, 0.09f, 0.5f, 0.37f}};

class Post {
public:
    static constexpr int kTargets = 13;
    RenderTarget targets[kTargets];  // the pass targets; the result is in the last
    RenderTarget filter_target;      // the screen filters' target, made on first use
    float stage_width = 1360;        // the stage's width in the picture's units
    int64_t frame = 0;               // set by the picture drawer before each run
    double time = 0;
};

}  // namespace vl
