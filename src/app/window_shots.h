// The window-shot test hooks (VL_WINDOW_SHOT, read once), served after every presented picture: screen
// shots taken some pictures after the key script saw a screen entered (their report names the logic frame
// of a race picture), and picture-number shots that also
// log one line on the render size, the window, the screen and the pacing. Main thread only.
#pragma once

#include "app/present.h"
#include "gpu/render_target.h"

namespace vl {

// After the key script's screen bookkeeping of the picture (script_track_screens).
void window_shots(const RenderTarget& picture);
// After picture `picture` (from 1) of the `visit`-th wait on the race logic of its kind, shown as the screen
// `wait` ("wait_step", ...): the screen shots of that wait whose delay is the picture (the program's picture
// count stands still in a wait).
void wait_window_shots(const RenderTarget& picture, const std::string& wait, int visit, long long number);
// The picture-number shot's line values for the picture now in the window.
ShotReport shot_report(const RenderTarget& picture);

}  // namespace vl
