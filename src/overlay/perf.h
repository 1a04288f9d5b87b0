// The performance overlay's mode and its per-picture record, and the profiler's switch. The overlay's
// drawing and the profiler's stages come with the overlay subsystem.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

// "fps" 1, "detailed" 2, anything else 0 (off).
void perf_set(const std::string& text);
int perf_mode();
const char* perf_mode_name(int mode);

// One picture of the ring: when it began (steady seconds) and the logic steps it ran.
struct PerfFrame {
    double begin = 0;
    int32_t steps = 0;
};
constexpr int kPerfFrames = 240;
void perf_frame_begin();
void perf_frame_steps(int steps);
// The picture `back` pictures ago (0 the current one); zero before it exists.
PerfFrame perf_frame(int back);

namespace prof {
// The profiler is opt-in; it has no stages to measure yet, so it is off.
inline bool on() { return false; }
}  // namespace prof

}  // namespace vl
