/*
 * Makes, refits and destroys off-screen targets and describes the pass that draws into them.
 * Drawing goes to color_view, while later passes sample texture_view; with several samples these
 * belong to different images joined by the resolve. A refit destroys the old target before making
 * the new one, so copies of its handles must not be used after it returns true.
 */
#include "gpu/render_target.h"

#include <algorithm>

namespace vl {

namespace {

gfx::View make_view(gfx::ViewType type, gfx::Image image) {
    gfx::ViewDesc desc;
    desc.type = type;
    desc.image = image;
    return gfx::make_view(desc);
}

}  // namespace

RenderTarget make_render_target(int width, int height, gfx::PixelFormat format, bool depth, int samples) {
    RenderTarget t;
    t.width = width;
    t.height = height;
    t.format = format;
    // Counts below 1 become 1, so the rest can tell the two layouts apart by this value.
    t.samples = std::max(1, samples);

    gfx::ImageDesc color;
    color.width = width;
    color.height = height;
    color.format = format;
    if (t.samples == 1) {
        color.color_attachment = true;
        t.color = gfx::make_image(color);
    } else {
        // Copied before the resolve flag is set below, so the multisampled image is a colour
        // attachment only, and the single-sample image a resolve attachment only.
        gfx::ImageDesc msaa = color;
        msaa.color_attachment = true;
        msaa.sample_count = t.samples;
        t.msaa = gfx::make_image(msaa);
        color.resolve_attachment = true;
        t.color = gfx::make_image(color);
        t.resolve_view = make_view(gfx::ViewType::resolve_attachment, t.color);
    }
    t.color_view = make_view(gfx::ViewType::color_attachment, t.samples > 1 ? t.msaa : t.color);
    t.texture_view = make_view(gfx::ViewType::texture, t.color);
    if (depth) {
        gfx::ImageDesc d;
        d.width = width;
        d.height = height;
        d.format = gfx::PixelFormat::depth_stencil;
        d.depth_stencil_attachment = true;
        // Attachments of one pass must agree in sample count, so depth follows the colour image.
        d.sample_count = t.samples;
        t.depth = gfx::make_image(d);
        t.depth_view = make_view(gfx::ViewType::depth_stencil_attachment, t.depth);
    }
    return t;
}

void destroy_render_target(RenderTarget& t) {
    // Destroying id 0 does nothing, so empty slots need no test.
    gfx::destroy_view(t.color_view);
    gfx::destroy_view(t.depth_view);
    gfx::destroy_view(t.texture_view);
    gfx::destroy_view(t.resolve_view);
    gfx::destroy_image(t.color);
    gfx::destroy_image(t.depth);
    gfx::destroy_image(t.msaa);
    // Clearing the handles makes a second destroy harmless.
    t = RenderTarget{};
}

SceneTargets make_scene_targets(int width, int height, int samples) {
    SceneTargets s;
    s.main = make_render_target(width, height, gfx::PixelFormat::rgba8, true, samples);
    s.hdr = make_render_target(width, height, gfx::PixelFormat::rgba16f, false, samples);
    s.aux = make_render_target(width, height, gfx::PixelFormat::rgba8, false, samples);
    return s;
}

void destroy_scene_targets(SceneTargets& s) {
    destroy_render_target(s.main);
    destroy_render_target(s.hdr);
    destroy_render_target(s.aux);
}

// Format and depth are not compared, so a refit that changes nothing else keeps the old target and
// returns false. A target that was never made, or was destroyed, has no valid image and does not
// fit.
bool render_target_fits(const RenderTarget& t, int width, int height, int samples) {
    return gfx::query_image_state(t.color) == gfx::State::valid && t.width == width && t.height == height &&
           t.samples == samples;
}

bool refit_render_target(RenderTarget& t, int width, int height, gfx::PixelFormat format, bool depth, int samples) {
    if (render_target_fits(t, width, height, samples)) return false;
    destroy_render_target(t);
    t = make_render_target(width, height, format, depth, samples);
    return true;
}

// At one sample, or without depth, the matching view is 0 and that attachment stays unused.
gfx::Pass render_target_pass(const RenderTarget& target, const gfx::PassAction& action) {
    gfx::Pass pass;
    pass.action = action;
    pass.attachments.colors[0] = target.color_view;
    pass.attachments.resolves[0] = target.resolve_view;
    pass.attachments.depth_stencil = target.depth_view;
    return pass;
}

}  // namespace vl
