// The race HUD's rival marks: where each rival's mark point stands on the stage in a logic frame (the
// HUD's frame input, projected from the recorded camera) and, for a picture interpolated between logic
// frames, how far the mark must move to stay over the car actually drawn.
#pragma once

#include "hud/race_hud.h"

namespace vl {

// Fills the rival marks of the frame input of logic frame p (marks with a height, rivals with a car in the
// frame); keeps each projection for the picture's offsets.
void hud_project_marks(HudFrameIn& in, int p);
// Hands the HUD the offset of each mark for the picture about to be drawn (0, 0 where it has none).
void hud_mark_offsets();

}  // namespace vl
