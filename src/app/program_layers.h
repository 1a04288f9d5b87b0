// The program's own 2D layers on a finished picture (notices and the performance overlay; the pause menu's
// pages join them once they are drawn): queued on the shared overlay and flushed into the picture before it
// goes to the window, so that shots of the picture hold them too. Main thread only.
#pragma once

#include "gpu/render_target.h"
#include "overlay/perf.h"

namespace vl {

// What the performance overlay tells about this picture, the display and the pacing.
PerfInfo perf_info(const RenderTarget& picture);
// Queues the layers that are up and flushes the overlay into the picture (the frame's last flush).
void draw_program_layers(const RenderTarget& picture);
// After the window pass, just before the commit: the profiler's GPU frame and the picture's CPU time.
void program_layers_submit();

}  // namespace vl
