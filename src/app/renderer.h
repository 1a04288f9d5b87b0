// The renderer's start: the GPU layer with the program's pool sizes, the presentation's blit shader and
// pipeline, the 16:9 window lock of a play run, the conversion of an old-style render size into a render
// scale, and the small texts of the start-up tools (--menu-open, --menu-car, VL_MENU_CAR_AURA).
//
// The start runs, in this order: quiet window and pixel fix (window control), GPU set-up
// (renderer_setup_gpu), the play run's aspect lock (lock_play_aspect), the pause-menu page of --menu-open
// (parse_menu_open), the car, course and traffic pipelines, then make_blit into the presentation's
// pipelines, the old render size (convert_old_render_res), refit_render_res("start", true), and last the
// picture tool, developer tools or the game.
#pragma once

#include <string>

#include "app/present.h"
#include "config/render_res.h"
#include "platform/gfx.h"

namespace vl {

// The GPU layer's set-up: buffers 16384, images 4096, shaders 64, pipelines 1024, views 8192; the sampler
// pool and everything else at the layer's defaults.
gfx::Desc renderer_gfx_desc(gfx::Backend backend = gfx::Backend::gl);
// Sets the GPU layer up with that description; false (the layer logs why) when it cannot run.
bool renderer_setup_gpu(gfx::Backend backend = gfx::Backend::gl);

// The presentation's shader: one triangle over the whole viewport made from the vertex index (no vertex
// buffer), texture coordinates 0..1 across it with v flipped, sampling one 2D texture and writing its rgb
// with alpha 1. Null for a backend that has no shader language (none). Made once, kept.
const gfx::ShaderDesc* blit_shader_desc(gfx::Backend backend);
// Makes the blit shader and the all-default pipeline for it (the swapchain's formats, one sample) into the
// presentation's pipelines. False when either could not be made.
bool make_blit(PresentPipelines& pipes);

// Locks the window's content to 16:9 for a play run and brings it to the front; then the window's icon.
void lock_play_aspect(bool play);

// The car, course and traffic pipelines, for RGBA8 and one sample, in that order.
void init_model_pipelines();

// --menu-open: "settings" opens the settings panel; "keys", "pad", "wheel" the pause-menu pages 1, 2, 3;
// any other non-empty text the main page (0). Nothing for an empty text.
struct MenuOpen {
    bool open = false;
    bool settings = false;
    int page = 0;
};
MenuOpen parse_menu_open(const std::string& text);

// --menu-car motion[:frame[:drop]]: fields split off from the right, only at a ':' followed by a digit, '-'
// or '.'. frame defaults to 0, drop to -1.
struct MenuCarSpec {
    std::string motion;
    int frame = 0;
    double drop = -1;
};
MenuCarSpec parse_menu_car(const std::string& text);

// VL_MENU_CAR_AURA "N[:steps]": the aura value and how often it is stepped (120 without ":steps"; none
// when steps is below 1). False when the text is empty.
struct MenuCarAura {
    int value = 0;
    int steps = 120;
};
bool parse_menu_car_aura(const std::string& text, MenuCarAura& out);

// The old [window] render_res setting turned into a render scale for an output (window) size: the size the
// setting meant (a fixed size, a percent of the output, else 1360x768), the nearest render-scale step of its
// height against the output's, and the render size that scale gives. `setting` becomes mode 1 at that
// scale; the log line is the one start-up prints.
struct OldRenderRes {
    int scale = 100;
    int width = 1360, height = 768;  // the render size at that scale
    std::string log;
};
OldRenderRes convert_old_render_res(RenderResSetting& setting, const std::string& old_text, int output_w,
                                    int output_h);

}  // namespace vl
