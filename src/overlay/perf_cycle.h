// The performance overlay's hot key: off, fps, detailed, and round again.
#pragma once

#include "overlay/perf.h"

namespace vl {

// Steps the performance overlay to its next mode and returns it.
PerfMode perf_cycle();

}  // namespace vl
