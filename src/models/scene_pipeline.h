// Pipeline set-up shared by the scene's model draws (cars and traffic cars): both draw the same vertex list
// (position, normal, colour, uv; 68 bytes, 32-bit indices) through the same vertex stage, depth-tested into
// the scene pass's three colour targets, and differ only in their fragment stages, culling and blends.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx.h"

namespace vl {

// The vertex stage of the model programs, its uniform block named `block` (world, mvp, eye, fog_near,
// fog_far, fog_param; 192 bytes): clip position, vertex colour and uv, world normal, view direction, the
// direction into the flat reflection texture (v_refl) and the per-vertex fog.
std::string scene_model_vs(const char* block);
// That uniform block as the program fills it.
struct SceneVsParams {
    float world[16];
    float mvp[16];
    float eye[4];
    float fog_near[4];
    float fog_far[4];
    float fog_param[4];
};
static_assert(sizeof(SceneVsParams) == 192);

// The start of their fragment stages: the vertex stage's outputs as inputs, and the scene outputs.
std::string scene_model_fs_head();

// The template of a model program's pipelines: the vertex layout of `attrs` model attributes (the course's
// programs take 5), indices, depth test and write, one colour target of `colour` at `samples`.
gfx::PipelineDesc model_pipeline_desc(gfx::Shader shader, gfx::PixelFormat colour, int samples, const char* label,
                                      int attrs = 4);

// Points `d` at the scene pass's three colour targets (colour, rgba16f, rgba8), each blended by the material's
// blend number.
void set_scene_targets(gfx::PipelineDesc& d, uint16_t blend);

}  // namespace vl
