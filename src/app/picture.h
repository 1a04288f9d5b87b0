// Drawing one picture of a race or of a developer picture tool into the render targets. So far the scene
// pass itself: with no race, car or course to draw yet, it clears the scene targets, and the cleared
// scene is the picture (post-processing, layers and the HUD come with their subsystems).
#pragma once

#include "gpu/render_target.h"

namespace vl {

// `still`: a picture that must not move on from the last one (a shot or batch picture).
const RenderTarget& draw_picture(bool still);
// The 3D passes into the scene targets of the render size.
void render_scene();

}  // namespace vl
