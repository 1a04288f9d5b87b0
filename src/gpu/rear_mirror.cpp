/*
 * Draws the rear view into its own set of scene targets, sized from the render resolution, and
 * offers the main target as a texture. init must run first, since it loads the clip tables, makes
 * the targets and reads the fog; render does nothing until then. fit_render_res can be called
 * again after a resolution change. render collects the course items, draws opaque before blended
 * ones and lets the caller add its own draws before the pass ends.
 */
#include "gpu/rear_mirror.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/switches.h"
#include "config/render_res.h"
#include "data/folders.h"
#include "data/lua_params.h"
#include "gpu/env_map.h"
#include "gpu/resolution.h"

namespace vl {

namespace {

// VL_MIRROR_FOG, read once: exactly "off" drops the fog amount (the colours stay).
bool mirror_fog_off() {
    static const bool off = [] {
        return switch_is("VL_MIRROR_FOG", "off");
    }();
    return off;
}

}  // namespace

// Two ways of scaling 272x104, neither going below 1 pixel. If is_stage_aspect rejects the size,
// the smaller of the two ratios scales both sides and keeps the shape: 1024x768 would give min(1,
// 0.753), so 205x78. Otherwise each side is scaled by itself in integers, with half the divisor
// added for rounding: 2720x1536 gives 544x208.
void mirror_size(int w, int h, int& width, int& height) {
    const int64_t W = w, H = h;
    if (W > 0 && H > 0 && !is_stage_aspect(w, h)) {
        const double s = std::min(double(H) / 768.0, double(W) / 1360.0);
        width = static_cast<int>(std::lround(272.0 * s));
        height = static_cast<int>(std::lround(104.0 * s));
        if (width < 2) width = 1;
        if (height < 2) height = 1;
        return;
    }
    width = W < 8 ? 1 : static_cast<int>((W * 272 + 680) / 1360);
    height = static_cast<int>((H * 104 + 384) / 768);
    if (height < 2) height = 1;
}

// The block holds two sets of 12 numbers, the second for night stages. All 24 must be present
// whichever set is used, but just the chosen set is tested for finite values. On failure the near
// and far colours stay as they were.
bool mirror_fog_from(const std::vector<float>& v, const std::string& stage, Lighting& fog) {
    const size_t base = stage.find("_NGT_") != std::string::npos ? 12 : 0;
    bool usable = v.size() >= 24;
    // A set with a number out of float range would fog every pixel of the mirror into a non-number.
    for (size_t i = 0; usable && i < 12; ++i) usable = std::isfinite(v[base + i]);
    if (!usable) {
        const float none[4] = {0, 1, 0, 0};
        std::memcpy(fog.fog_param, none, sizeof none);
        return false;
    }
    const float* g = v.data() + base;
    // The numbers are not stored in the order of the fields: for a set counting 0 to 11, near gets
    // 0-3, far 6-9 and the parameters 4, 10, 5, 11.
    const float n[4] = {g[0], g[1], g[2], g[3]}, f[4] = {g[6], g[7], g[8], g[9]}, p[4] = {g[4], g[10], g[5], g[11]};
    std::memcpy(fog.fog_near, n, sizeof n);
    std::memcpy(fog.fog_far, f, sizeof f);
    std::memcpy(fog.fog_param, p, sizeof p);
    return true;
}

void RearMirror::init(const std::string& stage_name) {
    stage = stage_name;
    EnvMap::make_pipelines();
    clip::load_clip(stage);
    fit_render_res();
    // Destroyed before it is replaced, so that a repeated init does not leak the earlier texture.
    destroy_texture(white);
    white = make_solid(255, 255, 255, 255);
    const std::vector<float> v =
        read_lua_block(game_root() + "/data/course/parameter/shader_param/GlobalLight.lua", "MIRROR_FOG");
    if (!mirror_fog_from(v, stage, fog)) std::fprintf(stderr, "mirror: no MIRROR_FOG in GlobalLight.lua: no fog\n");
    if (mirror_fog_off()) fog.fog_param[2] = fog.fog_param[3] = 0;
    ready = true;
}

bool RearMirror::fit_render_res() {
    const RenderRes& r = render_res();
    int w = 0, h = 0;
    mirror_size(r.width, r.height, w, h);
    if (render_target_fits(targets.main, w, h, r.samples)) return false;
    destroy_scene_targets(targets);
    targets = make_scene_targets(w, h, r.samples);
    return true;
}

GpuTexture RearMirror::texture() const { return EnvMap::as_texture(targets.main); }

std::string RearMirror::draw_list() const {
    std::string s;
    for (const std::string& n : draw_names) {
        if (!s.empty()) s += ' ';
        s += n;
    }
    return s;
}

void RearMirror::render(const SideCourse& course, const MirrorCamera& cam, const Vec3& bg_centre,
                        const Vec3& clip_point, const std::function<void(const DMat4&, const Vec3&)>& draw_more) {
    // On this early return the draw count and names keep the values of the last picture drawn.
    if (!ready || gfx::query_view_state(targets.main.color_view) != gfx::State::valid) return;
    std::vector<EnvMap::Draw> opaque, blended;
    EnvMap::collect_refc(course, cam.view_proj, cam.eye, bg_centre, clip_point, opaque, blended);
    EnvMap::sort_draws(blended);

    gfx::Pass pass;
    const RenderTarget* t[3] = {&targets.main, &targets.hdr, &targets.aux};
    for (int i = 0; i < 3; ++i) {
        pass.attachments.colors[i] = t[i]->color_view;
        pass.attachments.resolves[i] = t[i]->resolve_view;
        const float black[4] = {0, 0, 0, 1};
        std::memcpy(pass.action.colors[i].clear_value, black, sizeof black);
        // With multisampling the resolved image is what gets sampled later, so the multisampled
        // contents can be discarded. At one sample the attachment is that image and must be
        // stored.
        pass.action.colors[i].store = t[i]->samples > 1 ? gfx::StoreAction::dont_care : gfx::StoreAction::store;
    }
    pass.attachments.depth_stencil = targets.main.depth_view;
    pass.action.depth.clear_value = 1;
    pass.label = "mirror";

    // The sample count in force is remembered and put back after the pass, so that later passes do
    // not inherit the mirror's.
    const int samples = pass_samples();
    set_pass_samples(targets.main.samples);
    gfx::begin_pass(pass);
    draws = 0;
    draw_names.clear();
    const float no_key[2] = {0, 0};
    // Opaque items come first, so that the sorted blended ones mix with a finished background.
    for (const std::vector<EnvMap::Draw>* list : {&opaque, &blended})
        for (const EnvMap::Draw& d : *list) {
            EnvMap::draw_item(course, d, cam.view_proj, no_key, 2, white, &fog, true);
            ++draws;
            draw_names.push_back(d.item->name);
        }
    if (draw_more) draw_more(cam.view_proj, cam.eye);
    gfx::end_pass();
    set_pass_samples(samples);
}

}  // namespace vl
