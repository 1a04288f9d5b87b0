/*
 * Describes and starts the GPU layer, builds what the presentation and the models draw with, and
 * turns start-up texts and an old render size into small structs. The GPU layer has to be up
 * before make_blit, which asks it for the backend, and before the model pipelines. The text
 * parsers touch no shared state and report no malformed number: what atoi or strtod cannot read
 * becomes 0.
 */
#include "app/renderer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "base/switches.h"
#include "data/workers.h"
#include "models/car.h"
#include "models/course.h"
#include "models/traffic.h"
#include "platform/desktop.h"
#include "platform/window.h"

namespace vl {

// Loader contexts follow the worker count up to 4: six workers give 4, none gives 0. With
// VL_GL_SHARE at "0" the field keeps its default.
gfx::Desc renderer_gfx_desc(gfx::Backend backend) {
    gfx::Desc d;
    d.backend = backend;
    d.buffer_pool_size = 16384;
    d.image_pool_size = 4096;
    d.shader_pool_size = 64;
    d.pipeline_pool_size = 1024;
    d.view_pool_size = 8192;
    // Textures and buffers prepared ahead are uploaded on the loading threads through contexts of their own.
    if (!switch_is("VL_GL_SHARE", "0")) d.loader_contexts = std::clamp(worker_count(), 0, 4);
    return d;
}

bool renderer_setup_gpu(gfx::Backend backend) { return gfx::setup(renderer_gfx_desc(backend)); }

const gfx::ShaderDesc* blit_shader_desc(gfx::Backend backend) {
    // Built on the first call, whatever the backend, and kept for the whole run, so callers may
    // hold the returned pointer.
    static const gfx::ShaderDesc desc = [] {
        gfx::ShaderDesc d;
        // Vertex i is (x, y) = ((i << 1) & 2, i & 2): (0,0), (2,0), (0,2), one triangle over the viewport whose
        // texture coordinates run 0..1 over the visible part, v flipped so the picture's top row is on top.
        d.vertex_source =
            "#version 330\n"
            "out vec2 uv;\n"
            "void main() {\n"
            "    float x = float((gl_VertexID << 1) & 2);\n"
            "    float y = float(gl_VertexID & 2);\n"
            "    uv = vec2(x, 1.0 - y);\n"
            "    gl_Position = vec4(2.0 * x - 1.0, 2.0 * y - 1.0, 0.0, 1.0);\n"
            "}\n";
        d.fragment_source = kBlitFragmentSource;
        d.textures[0].stage = gfx::Stage::fragment;
        d.samplers[0].stage = gfx::Stage::fragment;
        // Joins texture 0 and sampler 0 under the name "tex", which the fragment source has to use
        // for its sampler.
        d.texture_samplers[0] = {gfx::Stage::fragment, 0, 0, "tex"};
        d.label = "blit_shader";
        return d;
    }();
    return backend == gfx::Backend::none ? nullptr : &desc;
}

bool make_blit(PresentPipelines& pipes) {
    const gfx::ShaderDesc* desc = blit_shader_desc(gfx::query_backend());
    if (!desc) return false;
    pipes.blit_shader = gfx::make_shader(*desc);
    gfx::PipelineDesc pd;
    pd.shader = pipes.blit_shader;
    pd.label = "blit";
    pipes.blit = gfx::make_pipeline(pd);
    return pipes.blit.id != 0;
}

void lock_play_aspect(bool play) {
    // Through the desktop service, which also brings the window to the front.
    if (play) window_lock_aspect(window::native_window(), 16, 9);
    // Set for every run; only the lock depends on play.
    window_icon(window::native_window());
}

void init_model_pipelines() {
    Car::init_pipelines(gfx::PixelFormat::rgba8, 1);
    Course::init_pipelines(gfx::PixelFormat::rgba8, 1);
    Traffic::init_pipelines(gfx::PixelFormat::rgba8, 1);
}

MenuOpen parse_menu_open(const std::string& text) {
    MenuOpen m;
    if (text.empty()) return m;
    m.open = true;
    if (text == "settings") m.settings = true;
    else if (text == "keys") m.page = 1;
    else if (text == "pad") m.page = 2;
    else if (text == "wheel") m.page = 3;
    return m;
}

namespace {

// Splits the field after the last ':' when the character after it is a digit, '-' or '.'; the text is cut
// before the ':'.
bool split_last(std::string& text, std::string& field) {
    // A colon inside the name survives: "a:b:12" splits into "a:b" and "12", while "a:b" stays
    // whole because b cannot start a number. When the result is false, both strings are unchanged.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) return false;
    const char c = text[colon + 1];
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return false;
    field = text.substr(colon + 1);
    text.resize(colon);
    return true;
}

}  // namespace

MenuCarSpec parse_menu_car(const std::string& text) {
    MenuCarSpec s;
    s.motion = text;
    std::string last, middle;
    if (!split_last(s.motion, last)) return s;
    // What the last field means is known only after this second split: "run:30:-2" gives frame 30
    // and drop -2, "run:30" gives frame 30 and leaves drop at its default.
    if (split_last(s.motion, middle)) {
        s.frame = std::atoi(middle.c_str());
        s.drop = std::strtod(last.c_str(), nullptr);
    } else {
        s.frame = std::atoi(last.c_str());
    }
    return s;
}

bool parse_menu_car_aura(const std::string& text, MenuCarAura& out) {
    if (text.empty()) return false;
    // Reset first, so that a text without a colon gets the default step count and not what the
    // caller's struct held before. An empty text leaves the struct untouched.
    out = MenuCarAura{};
    out.value = std::atoi(text.c_str());
    const size_t colon = text.find(':');
    if (colon != std::string::npos) out.steps = std::max(0, std::atoi(text.c_str() + colon + 1));
    return true;
}

OldRenderRes convert_old_render_res(RenderResSetting& setting, const std::string& old_text, int output_w,
                                    int output_h) {
    // The lower bound of 2 also keeps the division by oh below from dividing by zero.
    const int ow = std::max(output_w, 2), oh = std::max(output_h, 2);
    int meant_w = 1360, meant_h = 768;
    if (setting.mode == 2) {
        meant_w = setting.width;
        meant_h = setting.height;
    } else if (setting.mode == 1) {
        scaled_render_size(ow, oh, setting.percent, meant_w, meant_h);
    }
    OldRenderRes r;
    // Only the heights count: a fixed 1280x720 on a 1920x1080 output is 720 * 100 / 1080 = 66.7
    // percent, which then goes to the nearest step.
    r.scale = nearest_render_scale(static_cast<double>(meant_h) * 100.0 / oh);
    scaled_render_size(ow, oh, r.scale, r.width, r.height);
    char line[256];
    std::snprintf(line, sizeof line,
                  "vorlyn: [window] render_res = %s is now render_scale = %d (%dx%d of the %dx%d output)\n",
                  old_text.c_str(), r.scale, r.width, r.height, ow, oh);
    r.log = line;
    // Replaced last, since the meant size above is read from the old setting.
    setting = RenderResSetting{1, 1360, 768, r.scale};
    return r;
}

}  // namespace vl
