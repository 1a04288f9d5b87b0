/*
 * Collects the performance overlay's figures from the display, the window control, the options and
 * the picture, and puts the 2D layers onto a finished picture. The pause menu, notices and
 * performance overlay are queued in that order on one shared overlay, then a single flush draws
 * them into the picture.
 */
#include "app/program_layers.h"

#include <string>

#include "app/app.h"
#include "app/pace.h"
#include "app/window_ctl.h"
#include "config/render_res.h"
#include "config/window_modes.h"
#include "gpu/resolution.h"
#include "input/pause_menu.h"
#include "overlay/overlay.h"
#include "overlay/profiler.h"
#include "service/crash_notes.h"

namespace vl {

namespace {

std::string render_text(const RenderResSetting& r) {
    if (r.mode == 1) return std::to_string(r.percent) + "%";
    if (r.mode == 2) return render_res_name(r) + " fixed";
    return "native";
}

}  // namespace

PerfInfo perf_info(const RenderTarget& picture) {
    const DisplayInfo d = display_info();
    const WindowCtl& ctl = *window_ctl();
    PerfInfo p;
    p.render_w = picture.width;
    p.render_h = picture.height;
    p.render_text = render_text(G.render_res);
    p.msaa = render_res().samples;
    p.output_w = d.fb_w;
    p.output_h = d.fb_h;
    p.display_w = d.screen_w;
    p.display_h = d.screen_h;
    p.display_scale = d.backing_scale;
    p.pixel_scale = d.px_scale;
    p.looks_w = d.screen_pts_w;
    p.looks_h = d.screen_pts_h;
    // With vsync off the interval is told as 0, whatever the window control still holds.
    p.swap_interval = ctl.vsync_off ? 0 : ctl.swap_interval;
    p.gpu_name = gpu_name();
    // A display that gives no rate (0 or less) is replaced by the rate kept in G.
    p.refresh_hz = d.hz > 0 ? d.hz : G.display_hz;
    p.link_hz = d.link_hz;
    p.frame_rate = G.options.frame_rate;
    p.smooth = G.paint_out.empty() && frame_rate_smooth(G.options.frame_rate, G.display_hz);
    return p;
}

void draw_program_layers(const RenderTarget& picture) {
    Overlay& o = overlay();
    pause_menu().draw(o);  // nothing while hidden
    if (!o.notices().empty()) o.draw_notices(shell_now());
    // Shots and flow batches are pictures of the game alone.
    if (perf_mode() != kPerfOff && G.shot.empty() && G.flow_frames < 0) perf_draw(o, perf_info(picture));
    o.flush(picture);
    // Zeroed after the flush, so that the next picture counts from 0.
    o.flushes = 0;
}

void program_layers_submit() {
    prof::gpu_frame("present");
    perf_frame_submit();
}

}  // namespace vl
