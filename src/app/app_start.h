// The application layer's start and clean-up callbacks around the frame loop: the GPU and the
// presentation are set up, the render targets sized and the game started; at the end the changed settings
// are kept and the GPU is shut down.
#pragma once

namespace vl {

void app_init();
void app_cleanup();

}  // namespace vl
