// A full-screen layout-movie layer (the developer option --ui names its movie). Only the state so far:
// loading, playing and drawing movies come with the rest of the UI subsystem, and until then the layer
// never has a target of its own and draws nothing.
#pragma once

#include <cstdint>
#include <string>

#include "gpu/render_target.h"

namespace vl {

class UiLayer {
public:
    std::string name;          // the movie under data_jp/flash
    int32_t frame = 0;         // the frame shown (--ui-frame)
    bool reference = false;    // --ui-ref
    float frame_rate = 60;
    int32_t stage_w = 1360, stage_h = 768;
    bool own_target = false;   // drawn into a target of its own
    RenderTarget target;
};

}  // namespace vl
