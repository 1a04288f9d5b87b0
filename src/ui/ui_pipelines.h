// The one shader and the pipelines of every layout-movie draw (menus, HUD, cut-ins, the full-screen layer).
// Pipelines differ only in blending and stencil; each (blend, stencil, reference, sample count) is made on
// first request and kept for the run (made again after the GPU layer is set up anew). Render thread only.
#pragma once

#include <cstdint>

#include "platform/gfx.h"
#include "ui/display_list.h"

namespace vl {

// 64 bytes: position in stage units, texture coordinates, colour multipliers (1 = unchanged), colour
// additions (1 = full), and the texel rectangle of a glyph quad for crisp sampling (zero otherwise).
struct UiVertex {
    float pos[2] = {0, 0};
    float uv[2] = {0, 0};
    float mult[4] = {1, 1, 1, 1};
    float add[4] = {0, 0, 0, 0};
    float rect[4] = {0, 0, 0, 0};
};
static_assert(sizeof(UiVertex) == 64);

// Uniform slots: the vertex block (scale x, y, offset x, y from stage units to clip space) and the
// fragment block (mode: multiply preparation, exact alpha, alpha test, text colouring, each 0 or 1; crisp:
// the sampling mode 0 plain, 1 crisp, 2 pixel).
constexpr int kUiVsSlot = 0;
constexpr int kUiFsSlot = 1;
struct UiVsParams {
    float stage[4] = {1, -1, 0, 0};
};
struct UiFsParams {
    float mode[4] = {0, 0, 0, 0};
    float crisp[4] = {0, 0, 0, 0};
};
static_assert(sizeof(UiVsParams) == 16 && sizeof(UiFsParams) == 32);

// blend | stencil << 8 | reference << 16 (the sample count is kept apart).
uint32_t ui_pipeline_key(UiBlend blend, UiStencil stencil, uint8_t reference);
// The pipeline description for a key (shader left 0), for tests and the cache.
gfx::PipelineDesc ui_pipeline_desc(UiBlend blend, UiStencil stencil, uint8_t reference, int samples);
// The cached pipeline; id 0 when the GPU layer is not set up or the shader cannot be made.
gfx::Pipeline ui_pipeline(UiBlend blend, UiStencil stencil, uint8_t reference, int samples = 1);
// Pipelines made since the GPU layer was set up (for tests).
size_t ui_pipeline_count();

}  // namespace vl
