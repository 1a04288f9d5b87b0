/*
 * Plays one layout movie as a layer. init loads the movie and, for an offscreen layer, makes a
 * target sized from the render resolution; draw then collects the current frame's items, renders
 * them and adds the elapsed time. init must succeed before draw.
 */
#include "ui/ui_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/paths.h"
#include "config/render_res.h"
#include "data/folders.h"
#include "gpu/resolution.h"

namespace vl {

std::string ui_layer_path(const std::string& name) {
    if (std::FILE* f = fopen_read(name)) {
        std::fclose(f);
        return name;
    }
    return game_root() + "/data_jp/flash/" + name;
}

void ui_layer_target_size(int w, int h, int stage_w, int stage_h, int& width, int& height) {
    if (w < 1 || h < 1 || is_stage_aspect(w, h)) {
        // Adding half the divisor rounds to nearest: a 680-wide stage at 1920 gives 960.
        width = static_cast<int>((int64_t(w) * stage_w + 680) / 1360);
        height = static_cast<int>((int64_t(h) * stage_h + 384) / 768);
    } else {
        // The smaller ratio fits the stage inside the window: 1600x1200 gives 1600x904 for a full
        // stage.
        const float s = std::min(h / 768.0f, w / 1360.0f);
        width = static_cast<int>(std::lround(s * 1360 * stage_w / 1360));
        height = static_cast<int>(std::lround(s * 768 * stage_h / 768));
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
}

bool UiLayer::init(bool offscreen) {
    if (!renderer.load(ui_layer_path(name))) return false;
    frame_rate = renderer.movie.frame_rate;
    stage_w = static_cast<int32_t>(renderer.movie.stage_width);
    stage_h = static_cast<int32_t>(renderer.movie.stage_height);
    own_target = offscreen;
    if (offscreen) {
        int w = 0, h = 0;
        ui_layer_target_size(render_res().width, render_res().height, stage_w, stage_h, w, h);
        // The old target goes first, so init can be repeated.
        destroy_render_target(target);
        target = make_render_target(w, h, gfx::PixelFormat::rgba8, false, 1);
    }
    return true;
}

int64_t UiLayer::current_frame() const {
    const double f = std::floor(elapsed * renderer.movie.frame_rate);
    return frame + static_cast<int64_t>(std::clamp(f, 0.0, 1e15));
}

void UiLayer::draw(const RenderTarget& into, double seconds) {
    const bool exact = !reference;
    items.clear();
    ui_collect(renderer.movie, current_frame(), exact, items);
    renderer.draw_items(into, items, own_target, exact);
    // Time advances after drawing, so the first draw shows the starting frame.
    elapsed += seconds;
}

}  // namespace vl
