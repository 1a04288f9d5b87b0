// The samplers of model drawing: one per distinct setting of a NUD texture reference, made on first use
// and kept for the life of the program; and three fixed clamp-to-edge samplers, each made on its first
// request. All are made again if the GPU layer was set up anew since. Render thread only.
#pragma once

#include <cstdint>

#include "data/nud.h"
#include "platform/gfx.h"

namespace vl {

// The settings of a texture reference that decide its sampler: wrap codes (2 mirrors, 3 clamps, others
// repeat), filter codes A (magnification) and B (minification) and the mip code (above 1 linear, else
// nearest; 0 samples level 0 only), any of the three equal to 3 asks for anisotropic filtering with the
// anisotropy byte clamped to 1..16.
uint64_t sampler_key(const NudTexRef& ref);
gfx::SamplerDesc sampler_desc(const NudTexRef& ref);
// The cached sampler for the reference; null stands for the default reference (wrap 1, 1, filters 2, 2,
// mip code 2, anisotropy 0).
gfx::Sampler sampler_for(const NudTexRef* ref);

gfx::Sampler sampler_clamp_linear();     // linear filters, no mip filtering
gfx::Sampler sampler_clamp_trilinear();  // linear filters, linear between mip levels
gfx::Sampler sampler_clamp_nearest();    // nearest filters, no mip filtering

}  // namespace vl
