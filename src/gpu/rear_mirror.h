// The rear-view mirror pass. Only the state so far; the pass comes with the rest of the GPU subsystem, and
// until then no mirror picture is made.
#pragma once

#include "gpu/lighting.h"
#include "gpu/render_target.h"

namespace vl {

class RearMirror {
public:
    bool has_camera = false;
    int course_draws = 0;
    RenderTarget target, second;
    Lighting lighting = day_lighting();
};

}  // namespace vl
