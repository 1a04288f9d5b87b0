// The three fixed clamp-to-edge samplers, each made on its first request and kept (made again if the GPU
// layer was set up anew since). Render thread only.
#pragma once

#include "platform/gfx.h"

namespace vl {

gfx::Sampler sampler_clamp_linear();     // linear filters, no mip filtering
gfx::Sampler sampler_clamp_trilinear();  // linear filters, linear between mip levels
gfx::Sampler sampler_clamp_nearest();    // nearest filters, no mip filtering

}  // namespace vl
