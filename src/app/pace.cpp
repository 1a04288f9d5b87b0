#include "app/pace.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "base/crumb.h"
#include "base/paths.h"
#include "app/present.h"
#include "app/render_refit.h"
#include "app/scene_load.h"
#include "base/switches.h"
#include "platform/window.h"
#include "app/window_ctl.h"
#include "gpu/resolution.h"
#include "input/pause_menu.h"
#include "platform/desktop.h"
#include "service/crash_notes.h"

namespace vl {

namespace {

// "N:WxH": on picture N the window's content is resized.
void test_resize(const std::string& spec, int64_t picture) {
    const size_t colon = spec.find(':');
    if (colon == std::string::npos || std::atoll(spec.c_str()) != picture) return;
    WinSize size;
    if (!parse_window_size(spec.substr(colon + 1), size) || size.width <= 0) return;
    const bool done = vl_sapp_set_content_px(size.width, size.height);
    std::fprintf(stderr, "vorlyn: picture %" PRId64 ": VL_TEST_RESIZE %dx%d: %s\n", picture, size.width,
                 size.height, done ? "done" : "refused");
}

// "N:RES:MSAA" items: on picture N the render size and sample count change as the settings would.
void render_switch(const std::string& items, int64_t picture, int fb_w, int fb_h) {
    size_t start = 0;
    while (start <= items.size()) {
        const size_t comma = items.find(',', start);
        const std::string item = items.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? items.size() + 1 : comma + 1;
        const size_t c1 = item.find(':');
        const size_t c2 = c1 == std::string::npos ? std::string::npos : item.find(':', c1 + 1);
        if (c2 == std::string::npos || std::atoll(item.c_str()) != picture) continue;
        RenderResSetting setting = G.render_res;
        if (parse_render_res(item.substr(c1 + 1, c2 - c1 - 1), setting)) {
            G.render_res = setting;
            if (setting.mode == 1) G.render_scale = G.options.render_scale = setting.percent;
        }
        G.options.msaa = std::atoi(item.c_str() + c2 + 1);
        apply_app_render_settings(fb_w, fb_h);
        const gfx::Counts c = gfx::pool_counts();
        std::fprintf(stderr,
                     "vorlyn: picture %" PRId64 ": VL_RENDER_SWITCH %s: buffers %d, images %d, views %d, samplers "
                     "%d, shaders %d, pipelines %d\n",
                     picture, item.c_str(), c.buffers, c.images, c.views, c.samplers, c.shaders, c.pipelines);
    }
}

}  // namespace

PaceEnv PaceEnv::from_environment() {
    PaceEnv env;
    env.pace_hz = std::atof(env_text("VL_PACE_HZ").c_str());
    env.test_resize = env_text("VL_TEST_RESIZE");
    env.render_switch = env_text("VL_RENDER_SWITCH");
    env.window_log = switch_set("VL_WINDOW_LOG");
    env.quit_pictures = std::max<int64_t>(0, std::atoll(env_text("VL_QUIT_AFTER_PICTURES").c_str()));
    env.quit_gate = env_text("VL_QUIT_GATE");
    return env;
}

namespace {

RenderRefit app_refit(int window_w, int window_h) {
    RenderRefit refit;
    refit.window_w = window_w;
    refit.window_h = window_h;
    refit.setting = G.render_res;
    refit.msaa = G.msaa;
    refit.scene = &G.scene_targets;
    refit.flow_target = &G.flow_target;
    refit.post_init = [](int width, int height) { G.post_chain.init(width, height); };
    refit.refit_dependents = [] {
        bool remade = G.replay.fit_render_res();
        if (G.mini_map) remade = G.navi_map.fit_render_res() || remade;
        if (G.rear_mirror.ready) remade = G.rear_mirror.fit_render_res() || remade;
        return remade;
    };
    // The HUD draws the remade targets, not the ones they replaced.
    refit.update_hud = [] { hud_take_map_and_mirror(!G.replay.source_path.empty()); };
    return refit;
}

}  // namespace

void refit_app_render_res(const char* reason, bool force, int window_w, int window_h) {
    RenderRefit refit = app_refit(window_w, window_h);
    refit_render_res(refit, reason, force);
}

void apply_app_render_settings(int window_w, int window_h) {
    RenderSettings settings;
    settings.options_render_scale = G.options.render_scale;
    settings.options_msaa = G.options.msaa;
    settings.options_render_res_text = &G.options.render_res_text;
    settings.render_scale = &G.render_scale;
    RenderRefit refit = app_refit(window_w, window_h);
    apply_render_settings(settings, refit);
    G.render_res = refit.setting;
    G.msaa = refit.msaa;
}

int pace_picture_with(const PaceFrame& f, const PaceEnv& env, PaceLogState& log) {
    const double t = f.now;
    if (G.pictures == 0 && G.run_start == 0) G.run_start = G.last_picture = t;
    const double d = f.duration;
    const int steps = G.pacer.step(env.pace_hz > 0 ? 1.0 / env.pace_hz : d);
    ++G.pictures;
    G.game_frames += steps;

    crash_note_screen(!G.use_flow ? std::string() : G.racing ? std::string("race") : G.flow.screen_name);
    if (G.racing) {
        const int64_t frame = static_cast<int64_t>(G.replay.scene_time);
        crash_note_rire(G.pictures, frame, G.replay.replay.play_state(frame));
    } else {
        crash_note_rire(G.pictures, -1, -1);
    }

    if (G.pictures % 120 == 0 && G.flow_frames < 0 && !(env.pace_hz > 0)) {
        const int hz = display_hz();
        if (hz >= 1 && hz != G.display_hz) {
            std::fprintf(stderr, "vorlyn: picture %" PRId64 ": display %d Hz (was %d)\n", G.pictures, hz,
                         G.display_hz);
            crumb("display %d Hz (was %d)", hz, G.display_hz);
            G.display_hz = hz;
            window_ctl()->apply_vsync(G.options.frame_rate, G.options.vsync, hz);
        }
    }
    if (G.pictures == 2 && G.start_fullscreen) window_ctl()->request(true);
    window_ctl()->tick();
    if (!env.test_resize.empty()) test_resize(env.test_resize, G.pictures);
    const WinSize user = window_ctl()->take_user_size();
    if (user.width > 0 && G.play) pause_menu().note_window_size(user);

    if (G.render_res.mode == 1) {
        int w = 0, h = 0;
        scaled_render_size(std::max(f.fb_w, 2), std::max(f.fb_h, 2), G.render_res.percent, w, h);
        const RenderRes& now = render_res();
        if (w == now.width && h == now.height) {
            G.refit_streak = 0;
        } else if (G.refit_streak++ >= 7) {
            // The eighth picture in a row at another size: the window has settled.
            G.refit_streak = 0;
            refit_app_render_res("the window's size", false, f.fb_w, f.fb_h);
        }
    }
    if (!env.render_switch.empty()) render_switch(env.render_switch, G.pictures, f.fb_w, f.fb_h);

    if (G.pace_log) {
        std::fprintf(G.pace_log, "%" PRId64 " %.6f %.6f %.6f %.6f %d\n", G.pictures, t - G.run_start,
                     t - G.last_picture, d, f.duration_unfiltered, steps);
    }
    G.last_picture = t;

    const ScaleFilter filter = window_ctl()->filter;
    if (f.fb_w != log.fw || f.fb_h != log.fh || int(f.fullscreen) != log.fs || int(filter) != log.ff) {
        log = {f.fb_w, f.fb_h, int(f.fullscreen), int(filter)};
        const RenderRes& res = render_res();
        const PresentRect r = picture_in_window(res.width, res.height, float(f.fb_w), float(f.fb_h), filter);
        const std::string state = env.window_log ? window_state(window::native_window()) : std::string();
        std::fprintf(stderr, "vorlyn: picture %" PRId64 ": framebuffer %dx%d%s, the %dx%d picture at %.0fx%.0f (%s, %s)%s%s\n",
                     G.pictures, f.fb_w, f.fb_h, f.fullscreen ? " (fullscreen)" : "", res.width, res.height,
                     double(r.width), double(r.height), r.nearest ? "nearest" : "linear", scale_filter_name(filter),
                     env.window_log ? ": " : "", state.c_str());
    }

    pace_quit_check(env, t, true);
    return steps;
}

void pace_quit_check(const PaceEnv& env, double t, bool picture) {
    const bool pictures_done = picture && env.quit_pictures > 0 && G.pictures >= env.quit_pictures;
    const bool gate_open = !env.quit_gate.empty() && is_file(env.quit_gate);
    if ((G.quit_after > 0 && t - G.run_start >= G.quit_after) || pictures_done || gate_open) {
        char flow[64] = "";
        if (G.use_flow && G.flow_frames < 0) std::snprintf(flow, sizeof flow, " (the flow at frame %d)", G.flow.frame);
        char paused[96] = "";
        if (G.pictures_paused != 0)
            std::snprintf(paused, sizeof paused, " (%" PRId64 " pictures paused, %" PRId64 " frames not run)",
                          G.pictures_paused, G.frames_not_run);
        char after[64];
        if (pictures_done)
            std::snprintf(after, sizeof after, "VL_QUIT_AFTER_PICTURES %" PRId64, env.quit_pictures);
        else if (gate_open)
            std::snprintf(after, sizeof after, "%s", "VL_QUIT_GATE open");
        else
            std::snprintf(after, sizeof after, "--quit-after %.1f s", G.quit_after);
        std::fprintf(stderr, "vorlyn: %s: %" PRId64 " pictures, %" PRId64 " game frames%s%s\n", after, G.pictures,
                     G.game_frames - G.frames_not_run, flow, paused);
        window::request_quit();
    }
}

const PaceEnv& pace_env() {
    static const PaceEnv env = PaceEnv::from_environment();
    return env;
}

double shell_now() {
    const double hz = pace_env().pace_hz;
    if (hz > 0) return static_cast<double>(G.pictures) / hz;
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int pace_picture() {
    const PaceEnv& env = pace_env();
    static PaceLogState log;
    PaceFrame f;
    f.now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    f.duration = window::frame_duration();
    f.duration_unfiltered = window::frame_duration_unfiltered();
    f.fb_w = window::width();
    f.fb_h = window::height();
    f.fullscreen = window_ctl()->is_fullscreen();
    return pace_picture_with(f, env, log);
}

}  // namespace vl
