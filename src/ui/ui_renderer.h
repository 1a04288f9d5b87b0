// The UI renderer: one loaded layout movie with the GPU textures of its atlases, drawing lists of UiDraw
// items into a render target. The movie's stage is mapped onto the target, letterboxed (and its full-width
// items stretched into the side margins) when a 1360x768 movie meets a target of another aspect. Items
// that share pipeline, texture, sampler and flags become one draw call; each draw uploads its vertices once
// into a buffer of a per-frame pool, so several layers can draw in one frame. Render thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/render_target.h"
#include "gpu/texture.h"
#include "ui/display_list.h"
#include "ui/lmd.h"
#include "ui/ui_pipelines.h"

namespace vl {

// Where the stage lands in a target: clip = stage position × scale + offset; `left` and `right` are the
// side margins in stage units into which full-width items are stretched (0 when none).
struct UiStageFit {
    float scale[2] = {1, -1};
    float offset[2] = {-1, 1};
    float left = 0, right = 0;
    bool stretch() const { return left > 0 || right > 0; }
};
UiStageFit ui_stage_fit(float stage_w, float stage_h, int target_w, int target_h);

// One draw call of a batch.
struct UiCommand {
    UiBlend blend = UiBlend::normal;
    UiStencil stencil = UiStencil::off;
    uint8_t stencil_ref = 0;
    gfx::View view;
    int sampler = 0;  // bit 0 repeat, bit 1 exact (linear)
    uint8_t multiply = 0, alpha_test = 0, text = 0;
    uint32_t first = 0, count = 0;
    float crisp = 0;
};

struct UiBatch {
    std::vector<UiVertex> vertices;
    std::vector<UiCommand> commands;
};

class UiRenderer;

// Turns items into vertices and draw calls (no GPU work): `self` supplies the white texture and the
// textures and colours of items without a source.
void ui_batch(const UiRenderer& self, const std::vector<UiDraw>& items, bool exact, const UiStageFit& fit,
              float crisp_mode, UiBatch& out);

class UiRenderer {
public:
    struct PoolBuffer {
        uint32_t id = 0;
        uint64_t capacity = 0;
    };

    Lmd movie;
    std::vector<GpuTexture> textures;  // per atlas, as drawn (replace_atlas may put others' textures here)
    std::vector<GpuTexture> owned;     // made from the movie's NUT file
    GpuTexture white;
    std::vector<PoolBuffer> vertex_buffers;
    int32_t pool_frame = -1;
    uint64_t pool_used = 0;
    std::vector<UiDraw> items;

    UiRenderer() = default;
    ~UiRenderer();
    UiRenderer(UiRenderer&& other) noexcept;
    UiRenderer& operator=(UiRenderer&& other) noexcept;
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Loads the movie (a path under data_jp/flash/) with its atlas textures; false, with one "ui: " line,
    // when it cannot be read.
    bool load(const std::string& path);
    // Draws the atlas named `name` with `texture` (not owned) from now on; false when no atlas has it.
    bool replace_atlas(const std::string& name, const GpuTexture& texture);
    // Whether replace_atlas would find an atlas of that name.
    bool has_atlas(const std::string& name) const;
    // Clears to transparent black first with `clear`; `exact` as for the display list.
    void draw_items(const RenderTarget& target, const std::vector<UiDraw>& list, bool clear, bool exact);
    // The root sprite's static display list at `frame`.
    void draw(const RenderTarget& target, int64_t frame, bool clear, bool exact);
    // A rectangle of the colour (r, g, b, a from 0 to 1) over the whole stage.
    void fill(const RenderTarget& target, const std::array<float, 4>& color);
    // The texture over the whole stage, multiplied by the colour.
    void blit(const RenderTarget& target, const GpuTexture& texture, const std::array<float, 4>& color);
    void release();

    // Draw calls of the last draw_items (for tests and benchmarks).
    size_t last_draw_calls = 0;
};

// Depth-stencil attachments kept by the renderers (for tests): live entries.
int ui_depth_cache_live();

}  // namespace vl
