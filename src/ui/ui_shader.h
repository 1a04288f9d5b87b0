// The layout-movie shader (GLSL 330): the stage transform, colour transforms, multiply preparation, exact
// alpha, alpha test, text colouring from a glyph's coverage, and the crisp and pixel sampling of enlarged
// glyphs. See ui_pipelines.h for its vertex format and uniform blocks.
#pragma once

#include "platform/gfx.h"

namespace vl {

gfx::ShaderDesc ui_shader_desc();

// Its vertex stage (the stage transform of the "ui_vs_params" block; the colour transforms and the glyph
// rectangle passed on), for other programs that draw the same quads.
const char* ui_vertex_source();

}  // namespace vl
