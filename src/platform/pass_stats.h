// Per-pass statistics of the GPU layer, for benchmarks: off unless asked for (when off a pass and a draw
// pay one test each). While on, every pass is recorded from begin_pass to end_pass (its resolves included)
// with its label, size, the pixels its clears write, its draws, the fragments that passed the depth and
// stencil tests (what its draws write) and its GPU time. `finish_each` also waits for the GPU before and
// after each pass and takes the wall time in between: the pass's whole cost on a driver that runs GPU work
// on the CPU (llvmpipe shades vertices on the calling thread, outside the elapsed-time queries), at the
// price of the overlap between passes. The GPU time is unknown (-1) while GPU time segments are measured
// (the two share the driver's one elapsed-time query) and on the dummy backend; so are the fragments on
// the dummy backend.
#pragma once

#include <cstdint>
#include <vector>

namespace vl::gfx {

struct PassStats {
    const char* label = nullptr;  // the pass's label ("unlabelled" when none)
    int width = 0, height = 0;
    int64_t cleared_pixels = 0;   // width x height for every attachment the pass clears
    int draws = 0;
    int64_t fragments = -1;
    double gpu_ms = -1;
    double wall_ms = -1;          // with finish_each only
};

void set_pass_stats(bool on, bool finish_each = false);
// The passes recorded since the last call, in their order; waits for the GPU to finish them.
std::vector<PassStats> take_pass_stats();

}  // namespace vl::gfx
