/*
 * Saves pictures for the shots listed in VL_WINDOW_SHOT. The list is parsed once and shared by
 * both entry points: window_shots() serves ordinary pictures, by screen entry or by picture
 * number, and wait_window_shots() serves the pictures of a wait. The `done` marks live in that
 * shared list, so a shot taken by one is not repeated by the other.
 */
#include "app/window_shots.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/window_ctl.h"
#include "base/switches.h"
#include "config/render_res.h"
#include "gpu/resolution.h"
#include "input/footer_glyphs.h"
#include "platform/window.h"

namespace vl {

// Reads live window and global state, so it must be called while `picture` is still the one shown.
ShotReport shot_report(const RenderTarget& picture) {
    const DisplayInfo d = display_info();
    const RenderRes& res = render_res();
    ShotReport r;
    r.picture = G.pictures;
    r.render_w = res.width;
    r.render_h = res.height;
    r.render_name = render_res_name(G.render_res);
    r.msaa = res.samples;
    r.fb_w = d.fb_w;
    r.fb_h = d.fb_h;
    r.window_w = d.window_w;
    r.window_h = d.window_h;
    r.px_per_pt = d.px_scale;
    r.screen_w = d.screen_w;
    r.screen_h = d.screen_h;
    r.screen_pts_w = d.screen_pts_w;
    r.screen_pts_h = d.screen_pts_h;
    r.usable_w = d.usable_w;
    r.usable_h = d.usable_h;
    r.backing = d.backing_scale;
    r.picture_rect = picture_in_window(picture.width, picture.height, window::widthf(), window::heightf(),
                                       window_ctl()->filter);
    r.stage_rect = picture_rect();
    // 0 stands for vsync off, whatever interval the window still holds.
    r.swap_interval = window::vsync_off() ? 0 : window::swap_interval();
    r.display_hz = G.display_hz;
    r.link_hz = d.link_hz;
    return r;
}

namespace {

// The logic frame a race picture shows, so that a test can place what the logic put there on the shot.
std::string race_frame_line() {
    // An empty text adds nothing to the report of other screens.
    if (g_script_label != "race") return {};
    return "race frame " + std::to_string(G.replay.shown_frame) + "\n";
}

std::vector<WindowShot>& shot_list() {
    // Parsed at the first call; later changes of the variable have no effect.
    static std::vector<WindowShot> shots = [] {
        return switch_set("VL_WINDOW_SHOT") ? parse_window_shots(env_text("VL_WINDOW_SHOT")) : std::vector<WindowShot>{};
    }();
    return shots;
}

}  // namespace

void wait_window_shots(const RenderTarget& picture, const std::string& wait, int visit, long long number) {
    for (WindowShot& shot : shot_list()) {
        // Picture-number shots are left to window_shots(), since the picture count does not move
        // during a wait.
        if (shot.done || shot.by_picture || shot.screen != wait || shot.occurrence != visit || shot.delay != number)
            continue;
        // Marked before saving, so a save that fails is not tried again at the next picture.
        shot.done = true;
        save_screen_shot(picture, shot, G.pictures, wait, {});
    }
}

void window_shots(const RenderTarget& picture) {
    std::vector<WindowShot>& shots = shot_list();
    if (shots.empty()) return;
    ScreenEntries entries;
    // Copies the pictures at which the key script entered each screen, from which the due shots
    // are counted.
    for (const auto& [screen, pictures] : g_script_entered) entries[screen].assign(pictures.begin(), pictures.end());
    const std::string screen = g_script_label;
    serve_screen_shots(shots, entries, screen, G.pictures, [&](const WindowShot& shot) {
        save_screen_shot(picture, shot, G.pictures, screen, footer_glyphs_report() + race_frame_line());
    });
    serve_picture_shots(shots, G.pictures, [&](const WindowShot& shot) {
        std::fputs(window_shot_line(shot_report(picture)).c_str(), stderr);
        save_rt(picture, shot.path, true);
    });
}

}  // namespace vl
