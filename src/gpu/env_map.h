// The environment map and the reflection pass. Only the state so far; the passes come with the rest of
// the GPU subsystem, and until then nothing is reflected.
#pragma once

#include <string>
#include <vector>

#include "gpu/render_target.h"

namespace vl {

class EnvMap {
public:
    std::string stage;                 // the stage the map was made for
    std::vector<std::string> draws;    // what the last environment pass drew, for the developer dump
    RenderTarget env, reflect, reflect_finish;
    int env_draws = 0, reflect_draws = 0;
};

}  // namespace vl
