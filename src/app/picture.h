// Drawing one picture of a race or of a developer picture tool into the render targets: the race view set
// for the picture, the 3D passes (the race session's picture, a car on a turntable, or the course picture
// tool), post-processing, then the 2D layers as they arrive (UI movie, event-scene layer, race HUD).
#pragma once

#include "gpu/render_target.h"

namespace vl {

// `still`: a picture that must not move on from the last one (a shot or batch picture).
const RenderTarget& draw_picture(bool still);
// The 3D passes into the scene targets of the render size.
void render_scene();

// The scene pass: the three scene targets with their clear colours (the first and third targets take
// `clear`, the second clears to 0; all to 0 under the pick switch), depth cleared to 1, at the first
// target's sample count (restored by end_scene_pass). False, with no pass begun, when the targets are not
// made.
bool begin_scene_pass(const float clear[4]);
void end_scene_pass();

// The values the post chain's star glare reads: the z of the camera's right axis and the negated z of its
// forward axis, from a world-to-camera matrix.
void star_direction_from(const double* view, float out[2]);

}  // namespace vl
