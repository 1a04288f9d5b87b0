/*
 * Places a finished render target in the window, draws it there with the brightness setting, and
 * writes pictures to files on request. present works out two rectangles, that of the whole picture
 * and that of the stage inside it, and keeps the second so that window_to_stage can turn pointer
 * positions into stage coordinates. Those positions therefore refer to the picture presented last.
 * fill_stage_edges is a separate step for wide pictures. The shot functions parse a list once and
 * then mark its entries done as pictures go by.
 */
#include "app/present.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/output_files.h"
#include "base/text.h"
#include "gpu/arena.h"
#include "gpu/readback.h"
#include "gpu/samplers.h"
#include "overlay/profiler.h"
#include "platform/window.h"

namespace vl {

// Alpha is written as 1 whatever the source holds, so transparency left in a render target does
// not reach the output.
const char* const kBlitFragmentSource =
    "#version 330\n"
    "in vec2 uv;\n"
    "uniform sampler2D tex;\n"
    "layout(location = 0) out vec4 frag;\n"
    "void main() { frag = vec4(texture(tex, uv).rgb, 1.0); }\n";

namespace {

// The stage's place in the window at the last present, in framebuffer pixels.
PresentRect g_stage_rect;

// The blit shader with its texture coordinates taken from a rectangle of the source: rect.xy + (x, 1 - y) *
// rect.zw, for the stage-edge copy.
const gfx::ShaderDesc& blit_rect_shader_desc() {
    // Built at the first call and kept, so the reference returned stays valid for the whole run.
    static const gfx::ShaderDesc desc = [] {
        gfx::ShaderDesc d;
        // Vertices 0, 1 and 2 give (0,0), (2,0) and (0,2), one triangle that covers the whole
        // viewport without a vertex buffer. A zero in rect.zw makes every pixel sample the same
        // column or row.
        d.vertex_source =
            "#version 330\n"
            "layout(std140) uniform rect_params { vec4 rect; };\n"
            "out vec2 uv;\n"
            "void main() {\n"
            "    float x = float((gl_VertexID << 1) & 2);\n"
            "    float y = float(gl_VertexID & 2);\n"
            "    uv = rect.xy + vec2(x, 1.0 - y) * rect.zw;\n"
            "    gl_Position = vec4(2.0 * x - 1.0, 2.0 * y - 1.0, 0.0, 1.0);\n"
            "}\n";
        d.fragment_source = kBlitFragmentSource;
        // The 16 bytes are the four floats of `rect`; the size here and the array given to
        // apply_uniforms must change together.
        d.uniform_blocks[0] = {gfx::Stage::vertex, 16, "rect_params"};
        d.textures[0].stage = gfx::Stage::fragment;
        d.samplers[0].stage = gfx::Stage::fragment;
        d.texture_samplers[0] = {gfx::Stage::fragment, 0, 0, "tex"};
        d.label = "blit_rect_shader";
        return d;
    }();
    return desc;
}

int rounded(float v) { return static_cast<int>(std::lround(v)); }

// The brightness pipeline for level c (50..150): the blit drawn once more with the blend colour scaling it,
// replacing the picture below 100 and adding to it above.
gfx::Pipeline brightness_pipeline(gfx::Shader shader, int b, int c) {
    gfx::PipelineDesc d;
    d.shader = shader;
    gfx::BlendState& bl = d.colors[0].blend;
    bl.enabled = true;
    bl.src_factor_rgb = gfx::BlendFactor::blend_color;
    bl.dst_factor_rgb = b < 100 ? gfx::BlendFactor::zero : gfx::BlendFactor::one;
    // The alpha factors keep what the window already has, which is the 1 from the clear.
    bl.src_factor_alpha = gfx::BlendFactor::zero;
    bl.dst_factor_alpha = gfx::BlendFactor::one;
    const float v = b < 100 ? static_cast<float>(c) / 100.0f : static_cast<float>(c - 100) / 100.0f;
    d.blend_color[0] = d.blend_color[1] = d.blend_color[2] = v;
    d.blend_color[3] = 1.0f;
    d.label = "brightness";
    return gfx::make_pipeline(d);
}

}  // namespace

PresentRect present_rect(float W, float H, float w, float h, ScaleFilter filter) {
    PresentRect r;
    if (w <= 0 || h <= 0) return r;
    // The smaller ratio lets the whole picture fit. A 640x480 picture in a 1920x1080 window gets
    // min(2.25, 3) = 2.25, so 1440x1080 at x 240; with the integer filter the factor is 2, so
    // 1280x960 at 320,60.
    float u = std::min(H / h, W / w);
    // Below a factor of 1 the floor would be 0 and the picture would vanish, so the integer filter
    // then scales by the fraction without nearest sampling.
    if (filter == ScaleFilter::integer && u >= 1) {
        u = std::floor(u);
        r.nearest = true;
    } else if (filter == ScaleFilter::nearest) {
        r.nearest = true;
    }
    r.width = std::floor(w * u + 0.5f);
    r.height = std::floor(h * u + 0.5f);
    r.x = std::floor((W - r.width) / 2);
    r.y = std::floor((H - r.height) / 2);
    return r;
}

PresentRect picture_in_window(int w, int h, float W, float H, ScaleFilter filter) {
    if (w >= 1 && h >= 1 && filter == ScaleFilter::linear && W > 0 && H > 0) {
        const double aspect = static_cast<double>(w) / h, window = static_cast<double>(W) / H;
        // Within one percent of the window's shape the picture is stretched to fill it, which
        // avoids thin bars from rounding: 1920x1080 in a 1366x768 window takes all of it. The
        // other filters skip this, as they keep the exact proportions.
        if (aspect > 0.99 * window && aspect < 1.01 * window) return {0, 0, W, H, false};
    }
    return present_rect(W, H, static_cast<float>(w), static_cast<float>(h), filter);
}

// Finds the largest centred stage inside the w x h picture and carries it over into the picture's
// window rectangle. If the picture is 1.25 times as wide as the stage's shape, the stage starts a
// tenth of the way in and takes 80 percent of the width.
PresentRect stage_in_window(const PresentRect& pic, int w, int h) {
    if (w <= 0 || h <= 0 || is_stage_aspect(w, h)) return pic;
    const float s = std::min(static_cast<float>(w) / kStageWidth, static_cast<float>(h) / kStageHeight);
    const float sw = kStageWidth * s, sh = kStageHeight * s;
    const float ox = (static_cast<float>(w) - sw) / 2, oy = (static_cast<float>(h) - sh) / 2;
    PresentRect r;
    r.x = pic.x + ox * pic.width / static_cast<float>(w);
    r.y = pic.y + oy * pic.height / static_cast<float>(h);
    r.width = sw * pic.width / static_cast<float>(w);
    r.height = sh * pic.height / static_cast<float>(h);
    r.nearest = pic.nearest;
    return r;
}

void set_picture_rect(const PresentRect& rect) { g_stage_rect = rect; }
PresentRect picture_rect() { return g_stage_rect; }

// The point must be in the pixels of the swapchain, as the stored rectangle is. Outside the stage
// the coordinates are still written, and only the result tells that they are out of range; the
// right and bottom edges count as outside. With no rectangle yet, both become -1.
bool window_to_stage(float x, float y, float& sx, float& sy) {
    const PresentRect& r = g_stage_rect;
    if (r.width <= 0 || r.height <= 0) {
        sx = sy = -1;
        return false;
    }
    sx = (x - r.x) * kStageWidth / r.width;
    sy = (y - r.y) * kStageHeight / r.height;
    return sx >= 0 && sx < kStageWidth && sy >= 0 && sy < kStageHeight;
}

// `pipes.blit` and `pipes.blit_shader` must be set by the caller; the brightness pipeline is made
// here when needed.
void present(const RenderTarget& target, const PresentFrame& frame, PresentPipelines& pipes) {
    prof::Lap lap("present");
    // The layers draw into the target before the window pass begins, so they are part of the
    // picture that the pass samples.
    if (frame.layers) frame.layers(target);

    const gfx::Swapchain sc = window::swapchain();
    gfx::Pass pass;
    pass.swapchain = sc;
    pass.action.colors[0].clear_value[0] = pass.action.colors[0].clear_value[1] = 0;
    pass.action.colors[0].clear_value[2] = 0;
    pass.action.colors[0].clear_value[3] = 1;
    pass.label = "present";
    gfx::begin_pass(pass);
    const PresentRect pic = picture_in_window(target.width, target.height, static_cast<float>(sc.width),
                                              static_cast<float>(sc.height), frame.filter);
    // The viewport limits the draws to the picture's rectangle; what lies outside keeps the black
    // of the clear and forms the bars.
    gfx::apply_viewport(rounded(pic.x), rounded(pic.y), rounded(pic.width), rounded(pic.height));

    pipes.stage = stage_in_window(pic, target.width, target.height);
    // Stored on every present, so pointer positions follow a changed window or render size from
    // this picture on.
    set_picture_rect(pipes.stage);

    const int b = frame.brightness;
    const int c = std::clamp(b, 50, 150);
    // At 100 no brightness pipeline is needed. Otherwise it is made again only for a new clamped
    // level, so going from 160 to 170 keeps the one made for 150.
    if (b != 100 && (gfx::query_pipeline_state(pipes.brightness) != gfx::State::valid ||
                     pipes.brightness_level != c)) {
        gfx::destroy_pipeline(pipes.brightness);
        pipes.brightness = brightness_pipeline(pipes.blit_shader, b, c);
        pipes.brightness_level = c;
    }

    gfx::Bindings bind;
    bind.textures[0] = target.texture_view;
    bind.samplers[0] = pic.nearest ? sampler_clamp_nearest() : sampler_clamp_linear();
    // Below 100 the plain blit is left out, because the brightness draw replaces the pixels by
    // itself. Above 100 it must come first, as the second draw adds to it.
    if (b >= 100) {
        gfx::apply_pipeline(pipes.blit);
        gfx::apply_bindings(bind);
        gfx::draw(0, 3);
    }
    if (b != 100) {
        gfx::apply_pipeline(pipes.brightness);
        gfx::apply_bindings(bind);
        gfx::draw(0, 3);
    }
    gfx::end_pass();
    // This hook runs with the pass closed but the frame not yet committed; the one below runs
    // after the commit and gets the target.
    if (frame.before_commit) frame.before_commit();
    gfx::commit();
    if (frame.after_commit) frame.after_commit(target);
}

// Fills the bars beside the stage of a wide picture by stretching the stage's outermost columns
// into them. It returns `picture` itself when there is nothing to fill, else the target in
// `pipes`, which the next call overwrites. `picture` must not be that target, since it is read
// while the other is drawn.
const RenderTarget& fill_stage_edges(const RenderTarget& picture, PresentPipelines& pipes) {
    const int w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0 || is_stage_aspect(w, h) || static_cast<double>(w) / h < kStageWidth / kStageHeight)
        return picture;
    const float s = std::min(static_cast<float>(w) / kStageWidth, static_cast<float>(h) / kStageHeight);
    const float m = (static_cast<float>(w) - kStageWidth * s) / 2;
    // Bars of less than half a pixel are not worth a copy.
    if (m < 0.5f) return picture;

    RenderTarget& t = pipes.edge_target;
    if (t.width != w || t.height != h || gfx::query_image_state(t.color) != gfx::State::valid) {
        destroy_render_target(t);
        GpuKeep keep;  // the presentation's own target, whatever records now
        t = make_render_target(w, h, gfx::PixelFormat::rgba8, false, 1);
    }
    if (gfx::query_pipeline_state(pipes.stage_edges) != gfx::State::valid) {
        gfx::PipelineDesc d;
        d.shader = gfx::make_shader(blit_rect_shader_desc());
        d.depth.format = gfx::PixelFormat::none;
        d.label = "stage-edges";
        pipes.stage_edges = gfx::make_pipeline(d);
    }
    const float stage_h = kStageHeight * s;
    const float d_top = (static_cast<float>(h) - stage_h) / 2;
    // Both edges are rounded towards the stage, so a column only partly covered by it is
    // overwritten too. A bar of 10.4 pixels gives left_w 11; a stage ending at 100.6 gives right_x
    // 100.
    const int left_w = static_cast<int>(std::ceil(m));
    const int right_x = static_cast<int>(std::floor(kStageWidth * s + m));

    gfx::Pass pass;
    pass.attachments.colors[0] = t.color_view;
    // The old contents need no loading, because the first copy below covers the whole target.
    pass.action.colors[0].load = gfx::LoadAction::dont_care;
    pass.label = "stage-edges";
    gfx::begin_pass(pass);
    gfx::apply_pipeline(pipes.stage_edges);
    gfx::Bindings bind;
    bind.textures[0] = picture.texture_view;
    // Nearest sampling keeps a bar to exactly one source column, with nothing mixed in from its
    // neighbours.
    bind.samplers[0] = sampler_clamp_nearest();
    gfx::apply_bindings(bind);
    auto copy = [&](int vx, int vy, int vw, int vh, float u, float v, float uw, float vh_) {
        if (vw <= 0 || vh <= 0) return;
        gfx::apply_viewport(vx, vy, vw, vh);
        const float rect[4] = {u, v, uw, vh_};
        gfx::apply_uniforms(0, {rect, sizeof rect});
        gfx::draw(0, 3);
    };
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // The whole picture goes first and the bars are drawn over it; the other way round it would
    // cover them.
    copy(0, 0, w, h, 0, 0, 1, 1);
    // The source width of 0 repeats one column across the bar. The half pixel aims at the centre
    // of column left_w, the first one wholly inside the stage; on the right it is column right_x -
    // 1.
    copy(0, rounded(d_top), left_w, rounded(stage_h), (static_cast<float>(left_w) + 0.5f) / fw, d_top / fh, 0,
         stage_h / fh);
    copy(right_x, rounded(d_top), w - right_x, rounded(stage_h), (static_cast<float>(right_x) - 0.5f) / fw,
         d_top / fh, 0, stage_h / fh);
    gfx::end_pass();
    return t;
}

// Frees what this code made. The blit pipeline and its shader are left alone, as they come from
// the caller. The cleared handles make the next present or edge fill build its objects again.
void release_present(PresentPipelines& pipes) {
    gfx::destroy_pipeline(pipes.brightness);
    gfx::destroy_pipeline(pipes.stage_edges);
    destroy_render_target(pipes.edge_target);
    pipes.brightness = {};
    pipes.stage_edges = {};
    pipes.brightness_level = 100;
}

// Reads the target back, encodes it and writes the file; false means that one of these steps
// failed. A failed read or encoding is also reported through output_failed.
bool save_rt(const RenderTarget& target, const std::string& path, bool opaque) {
    std::vector<uint8_t> px;
    std::string png;
    if (!readback_rgba8(target.color, target.width, target.height, px)) {
        std::fprintf(stderr, "could not write %s (the picture could not be read back)\n", path.c_str());
        output_failed();
        return false;
    }
    // Sets every fourth byte, the alpha, so that the PNG shows no transparency left over from
    // drawing.
    if (opaque)
        for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    if (!png_bytes(target.width, target.height, px.data(), png)) {
        std::fprintf(stderr, "could not write %s (the picture could not be made a PNG)\n", path.c_str());
        output_failed();
        return false;
    }
    if (!output_write(path, png, "")) return false;
    std::fprintf(stderr, "wrote %s (%dx%d)\n", path.c_str(), target.width, target.height);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Window shots.

namespace {

bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Reads entries such as "120:a.png", taken at picture 120, and "title#2+30:b.png", taken 30
// pictures after the second entry to the screen "title". The first colon ends the key, so a path
// may contain more of them, but no comma. Malformed entries are dropped without a message.
std::vector<WindowShot> parse_window_shots(const std::string& text) {
    std::vector<WindowShot> shots;
    for (const std::string& entry : split_commas(text)) {
        const size_t colon = entry.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 >= entry.size()) continue;
        WindowShot s;
        const std::string key = entry.substr(0, colon);
        s.path = entry.substr(colon + 1);
        // A key of digits alone is always a picture number, so a screen with such a name needs its
        // "+delay" to be recognised.
        if (all_digits(key)) {
            s.by_picture = true;
            s.picture = std::strtoll(key.c_str(), nullptr, 10);
        } else {
            // The last plus sign counts, so a screen's name may contain one. The delay is
            // required, even if it is 0.
            const size_t plus = key.rfind('+');
            if (plus == std::string::npos || plus == 0 || !all_digits(key.substr(plus + 1))) continue;
            s.delay = std::strtoll(key.c_str() + plus + 1, nullptr, 10);
            std::string screen = key.substr(0, plus);
            const size_t hash = screen.find('#');
            if (hash != std::string::npos) {
                const std::string n = screen.substr(hash + 1);
                // Without a usable number the first entry is meant: "#0" and "#x" both give 1.
                s.occurrence = all_digits(n) ? std::max(1, std::atoi(n.c_str())) : 1;
                screen.resize(hash);
            }
            if (screen.empty()) continue;
            s.screen = screen;
        }
        shots.push_back(s);
    }
    return shots;
}

// `entries` holds, for each screen, the pictures at which it was entered. A shot waits until its
// occurrence exists and then needs that visit to last through the delay. For entries at 100 and
// 400, occurrence 2 and a delay of 30, it is taken at 430.
void serve_screen_shots(std::vector<WindowShot>& shots, const ScreenEntries& entries, const std::string& current,
                        long long picture, const std::function<void(const WindowShot&)>& take) {
    for (WindowShot& s : shots) {
        if (s.done || s.by_picture) continue;
        const auto it = entries.find(s.screen);
        const size_t count = it == entries.end() ? 0 : it->second.size();
        if (count < static_cast<size_t>(s.occurrence)) continue;
        const bool latest = count == static_cast<size_t>(s.occurrence);
        if (current == s.screen && latest) {
            // At or after the due picture is enough, so a shot is not lost if this is not called
            // at exactly that number.
            if (picture >= it->second[static_cast<size_t>(s.occurrence) - 1] + s.delay) {
                take(s);
                s.done = true;
            }
            continue;
        }
        // The screen was left, or entered again, before the delay had passed. The shot is given up
        // and marked done, so the message appears once.
        std::fprintf(stderr, "vorlyn: VL_WINDOW_SHOT %s: left %s first\n", s.path.c_str(), s.screen.c_str());
        s.done = true;
    }
}

void serve_picture_shots(std::vector<WindowShot>& shots, long long picture,
                         const std::function<void(const WindowShot&)>& take) {
    for (WindowShot& s : shots) {
        // The number must match exactly, so this has to be called for every picture; a number that
        // is passed over is never served.
        if (s.done || !s.by_picture || s.picture != picture) continue;
        take(s);
        s.done = true;
    }
}

bool save_screen_shot(const RenderTarget& target, const WindowShot& shot, long long picture,
                      const std::string& screen, const std::string& glyph_report) {
    if (!save_rt(target, shot.path, true)) return false;  // no note beside a picture that is not there
    std::string txt = shot.path;
    const size_t dot = txt.rfind('.');
    const size_t slash = txt.rfind('/');
    // Only a dot after the last slash starts an extension: "out/a.png" becomes "out/a.txt", while
    // "out.v2/a" becomes "out.v2/a.txt".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) txt.resize(dot);
    txt += ".txt";
    const std::string note = "picture " + std::to_string(picture) + "\nscreen " + screen + "\nsize " +
                             std::to_string(target.width) + " " + std::to_string(target.height) + "\n" +
                             glyph_report;
    return output_write(txt, note, "vorlyn: VL_WINDOW_SHOT");
}

std::string window_shot_line(const ShotReport& r) {
    char line[1024];
    // The arguments must stay in the order of the format. A longer line is cut to the buffer and
    // still terminated, but then lacks its line break.
    std::snprintf(line, sizeof line,
                  "vorlyn: picture %lld: window shot: render %dx%d (%s, msaa %d), framebuffer %dx%d, window "
                  "%dx%d px, %.3f px/pt, screen %dx%d px (%dx%d pt, usable %dx%d px, backing %.1f), picture at "
                  "%.0f,%.0f %.0fx%.0f, stage at %.1f,%.1f %.1fx%.1f, swap interval %d, display %d Hz, link %.1f "
                  "Hz\n",
                  r.picture, r.render_w, r.render_h, r.render_name.c_str(), r.msaa, r.fb_w, r.fb_h, r.window_w,
                  r.window_h, r.px_per_pt, r.screen_w, r.screen_h, r.screen_pts_w, r.screen_pts_h, r.usable_w,
                  r.usable_h, r.backing, r.picture_rect.x, r.picture_rect.y, r.picture_rect.width,
                  r.picture_rect.height, r.stage_rect.x, r.stage_rect.y, r.stage_rect.width, r.stage_rect.height,
                  r.swap_interval, r.display_hz, r.link_hz);
    return line;
}

}  // namespace vl
