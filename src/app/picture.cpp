#include "app/picture.h"

#include "app/app.h"
#include "gpu/resolution.h"

namespace vl {

void render_scene() {
    SceneTargets& s = G.scene_targets;
    if (!gfx::is_valid() || gfx::query_image_state(s.main.color) != gfx::State::valid) return;
    gfx::Pass pass;
    const float clear_main[4] = {0.45f, 0.47f, 0.5f, 1.0f};  // no course named: the neutral sky
    for (int k = 0; k < 4; ++k) {
        pass.action.colors[0].clear_value[k] = G.pick_mode ? 0.0f : clear_main[k];
        pass.action.colors[1].clear_value[k] = 0.0f;
        pass.action.colors[2].clear_value[k] = G.pick_mode ? 0.0f : clear_main[k];
    }
    const RenderTarget* targets[3] = {&s.main, &s.hdr, &s.aux};
    for (int i = 0; i < 3; ++i) {
        pass.attachments.colors[i] = targets[i]->color_view;
        pass.attachments.resolves[i] = targets[i]->resolve_view;
        pass.action.colors[i].store = targets[i]->samples > 1 ? gfx::StoreAction::dont_care : gfx::StoreAction::store;
    }
    pass.attachments.depth_stencil = s.main.depth_view;
    const int samples = pass_samples();
    set_pass_samples(s.main.samples);
    gfx::begin_pass(pass);
    gfx::end_pass();
    set_pass_samples(samples);
}

const RenderTarget& draw_picture(bool) {
    render_scene();
    return G.scene_targets.main;
}

}  // namespace vl
