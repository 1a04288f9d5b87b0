// A full-screen layout-movie layer (the developer option --ui names its movie): the movie's root sprite
// played by time alone (no scripts, no instance changes), drawn over the whole picture. The shell gives it
// a target of its own when there is no scene behind it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/render_target.h"
#include "ui/ui_renderer.h"

namespace vl {

class UiLayer {
public:
    std::string name;          // the movie: a path that opens as given, else a file under data_jp/flash
    int32_t frame = 0;         // the timeline frame shown at time 0 (--ui-frame)
    bool reference = false;    // --ui-ref: masks, blend modes and the exact rules off
    float frame_rate = 60;
    int32_t stage_w = 1360, stage_h = 768;
    bool own_target = false;   // drawn into a target of its own (cleared every picture)
    RenderTarget target;
    UiRenderer renderer;
    std::vector<UiDraw> items;
    double elapsed = 0;        // seconds drawn so far

    // Loads the movie and, with `offscreen`, makes the layer's own target from the render resolution;
    // false when the movie cannot be loaded.
    bool init(bool offscreen);
    // Draws the frame the elapsed time reaches into `into`, then adds `seconds` to the elapsed time.
    void draw(const RenderTarget& into, double seconds);
    // The frame the next draw shows.
    int64_t current_frame() const;
};

// The path init loads for a movie name.
std::string ui_layer_path(const std::string& name);
// The size of the layer's own target for a render resolution and a stage size.
void ui_layer_target_size(int render_w, int render_h, int stage_w, int stage_h, int& width, int& height);

}  // namespace vl
