// The files and lines a developer run asks of its race and tool pictures: the picture itself (--shot), the
// car's paint (--paint-out), the scene targets (VL_SCENE_OUT), the post chain (--post-dump), the mini map,
// the mirror, the environment map (--env-out), the pick ids (VL_PICK, VL_PICK_OUT) and the numbered
// pictures of a scene shot sequence (VL_SHOT_STEPS). A file that cannot be written is logged by its writer
// and makes the run end with status 1.
#pragma once

#include "gpu/render_target.h"

namespace vl {

// Some picture file, dump or pick was asked for: such runs end once the outputs are written.
bool developer_output_asked();

// VL_SHOT_STEPS (read once; negative as 0).
int shot_steps();
// The shot sequence applies to this picture: steps asked, an unpaced --shot run of a scene replay.
bool shot_sequence(bool unpaced);
// The scene replay's speed: the event layer's slow-motion factor while it plays, else 1.
float scene_speed();
// From the third picture of a sequence on, the scene moves one frame before the picture is drawn.
void shot_sequence_advance();

// After a race or tool picture is presented: the sequence's numbered picture, or on the second picture the
// outputs asked for. Counts the picture.
void developer_outputs(const RenderTarget& target, bool unpaced);

// On the second picture of a developer run when it shows the flow's menus or the menu car view (`shows` says
// which): the shot, and a line for each other output asked for, which such a picture cannot give (the run
// then ends with status 1).
void plain_picture_outputs(const RenderTarget& shown, bool opaque, const std::string& shows);

// Notes the outcome of one output file (also the menu pictures' shot).
void output_written(bool written);
// 1 when some output could not be written whole (any output of the run: output_failures), else 0: the run's
// exit status.
int developer_output_status();

}  // namespace vl
