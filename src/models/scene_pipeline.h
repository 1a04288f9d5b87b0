// Pipeline set-up shared by the scene's model draws (cars and traffic cars): both draw the same vertex list
// (position, normal, colour, uv; 68 bytes, 32-bit indices) depth-tested into the scene pass's three colour
// targets, and differ only in their programs, culling and blends.
#pragma once

#include <cstdint>

#include "platform/gfx.h"

namespace vl {

// The template of a model program's pipelines: vertex layout, indices, depth test and write, one colour
// target of `colour` at `samples`.
gfx::PipelineDesc model_pipeline_desc(gfx::Shader shader, gfx::PixelFormat colour, int samples, const char* label);

// Points `d` at the scene pass's three colour targets (colour, rgba16f, rgba8), each blended by the material's
// blend number.
void set_scene_targets(gfx::PipelineDesc& d, uint16_t blend);

}  // namespace vl
