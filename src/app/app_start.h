// The application layer's start callback: the GPU and the presentation are set up, the render targets
// sized and the game started. (The clean-up callback is the shut-down of app/events.h.)
#pragma once

namespace vl {

void app_init();

}  // namespace vl
