/*
 * Settles the render size and sample count, stores them through set_render_res and remakes the
 * targets built from them. apply_render_settings only writes the menu's choices into the
 * RenderRefit; refit_render_res then works from that struct and the window. The size has to be
 * known before the sample count, because the memory estimate needs both.
 */
#include "app/render_refit.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "gpu/arena.h"
#include "gpu/resolution.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace vl {

RefitResult refit_render_res(RenderRefit& r, const char* reason, bool force) {
    RefitResult out;
    int w = 1360, h = 768;
    if (r.setting.mode == 2) {
        w = r.setting.width;
        h = r.setting.height;
    } else if (r.setting.mode == 1) {
        const int ww = std::max(r.window_w > 0 ? r.window_w : window::width(), 2);
        const int wh = std::max(r.window_h > 0 ? r.window_h : window::height(), 2);
        scaled_render_size(ww, wh, r.setting.percent, w, h);
    }
    // The count halves, for instance 8, 4, 2, 1, and the loop ends at 1 even if the estimate is
    // still over the budget, so a large size is kept and not refused.
    int s = gpu_msaa_samples(r.msaa);
    while (s >= 2 && render_res_bytes(w, h, s) > kRenderBudget) s /= 2;

    const bool changed = set_render_res(w, h, s);
    out.width = w;
    out.height = h;
    // Read back from the stored state, so that the targets and the log line use the count in
    // force.
    out.samples = render_res().samples;
    if (!changed && !force) return out;
    out.changed = true;
    s = out.samples;

    {
        // Targets that live for the whole run: kept out of any arena or part that records now. The
        // dependents below refit their own targets, which belong to whoever owns them.
        GpuKeep keep;
        if (r.scene) {
            destroy_scene_targets(*r.scene);
            *r.scene = make_scene_targets(w, h, s);
        }
        if (r.post_init) r.post_init(w, h);
        if (r.flow_target && gfx::query_image_state(r.flow_target->color) == gfx::State::valid) {
            destroy_render_target(*r.flow_target);
            *r.flow_target = make_render_target(w, h, gfx::PixelFormat::rgba8, false, 1);
        }
    }
    if (r.refit_dependents && r.refit_dependents() && r.update_hud) r.update_hud();

    // The result still says changed here, so an empty log does not mean that nothing was remade.
    if (force && w == 1360 && h == 768 && s == 1 && r.msaa <= 1) return out;
    char asked[32] = "";
    if (s != r.msaa) std::snprintf(asked, sizeof asked, " of %d asked", r.msaa);
    char line[256];
    std::snprintf(line, sizeof line, "vorlyn: render %dx%d (%s), msaa %d%s, targets %.0f MB (%s)\n", w, h,
                  render_res_name(r.setting).c_str(), s, asked, render_res_bytes(w, h, s) / 1048576.0, reason);
    out.log = line;
    std::fputs(line, stderr);
    return out;
}

bool apply_render_settings(RenderSettings& st, RenderRefit& refit) {
    if (st.render_scale && st.options_render_scale > 0 && st.options_render_scale != *st.render_scale) {
        refit.setting = RenderResSetting{1, 1360, 768, st.options_render_scale};
        *st.render_scale = st.options_render_scale;
        if (st.options_render_res_text) st.options_render_res_text->clear();
    }
    int samples = refit.msaa;
    if (parse_msaa(std::to_string(st.options_msaa), samples)) refit.msaa = samples;
    else std::fprintf(stderr, "vorlyn: unknown msaa %d (1, 2, 4, 8)\n", st.options_msaa);
    // The choices already sit in refit by now, so without a GPU layer they wait there for the next
    // refit.
    if (!gfx::is_valid()) return false;
    refit_render_res(refit, "settings", false);
    return true;
}

}  // namespace vl
