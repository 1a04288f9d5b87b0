// The performance overlay's hot key: off, fps, detailed, and round again.
#pragma once

namespace vl {

// Steps the performance overlay to its next mode; the new mode (0 off, 1 fps, 2 detailed).
int perf_cycle();

}  // namespace vl
