// The mouse as the last-used input device: it takes over from keys and controllers once it has travelled
// 40 pixels (so that a nudged mouse does not switch the menus' prompts) or clicked.
#pragma once

namespace vl {

// One mouse event's motion in window pixels, and whether a button went down.
void input_device_mouse(float dx, float dy, bool click);

}  // namespace vl
