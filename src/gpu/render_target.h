// Off-screen render targets: a colour image with an optional depth-stencil image, optionally multisampled
// and resolved into the single-sample image that later passes sample; and the scene's three targets.
#pragma once

#include "platform/gfx.h"

namespace vl {

struct RenderTarget {
    gfx::Image color;          // single-sample colour image: what later passes sample
    gfx::Image depth;          // depth-stencil image; 0 when none was asked for
    gfx::View color_view;      // colour attachment: of `msaa` when multisampled, else of `color`
    gfx::View depth_view;      // depth-stencil attachment of `depth`; 0 when none
    gfx::View texture_view;    // texture view of `color`
    int width = 0, height = 0;
    gfx::PixelFormat format = gfx::PixelFormat::rgba8;
    int samples = 1;
    gfx::Image msaa;           // multisampled colour image; 0 at one sample
    gfx::View resolve_view;    // resolve attachment of `color`; 0 at one sample
};

// The targets of the 3D passes, of one size and sample count: RGBA8 with depth-stencil, RGBA16F, RGBA8.
struct SceneTargets {
    RenderTarget main, hdr, aux;
};

// Objects that cannot be made stay 0, so passes that use them draw nothing.
RenderTarget make_render_target(int width, int height, gfx::PixelFormat format, bool depth, int samples);
// Destroys the views, then the images, and leaves the empty target (RGBA8, one sample).
void destroy_render_target(RenderTarget& target);
SceneTargets make_scene_targets(int width, int height, int samples);
void destroy_scene_targets(SceneTargets& targets);

// Whether the target is alive (its device image valid) and of that size and sample count: what a refit
// for a new render size keeps.
bool render_target_fits(const RenderTarget& target, int width, int height, int samples);
// Remakes the target as make_render_target does unless it fits; true when it was remade.
bool refit_render_target(RenderTarget& target, int width, int height, gfx::PixelFormat format, bool depth,
                         int samples);

// The pass that draws into the target (its views as attachments) with the given action.
gfx::Pass render_target_pass(const RenderTarget& target, const gfx::PassAction& action);

}  // namespace vl
