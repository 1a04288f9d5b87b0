// The launcher's way in: a Shift key held while the program starts.
#pragma once

namespace vl {

// A Shift key is down right now, as the X display reports it before any window exists; false without a
// display (headless, offscreen) or without the X library. VL_LAUNCHER_SHIFT stands in for the key in
// tests.
bool launcher_shift_held();

}  // namespace vl
