#include "overlay/perf.h"

#include <chrono>

namespace vl {

namespace {

int g_mode = 0;
PerfFrame g_ring[kPerfFrames];
int64_t g_count = 0;  // pictures begun

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void perf_set(const std::string& text) { g_mode = text == "fps" ? 1 : text == "detailed" ? 2 : 0; }
int perf_mode() { return g_mode; }
const char* perf_mode_name(int mode) { return mode == 1 ? "fps" : mode == 2 ? "detailed" : "off"; }

void perf_frame_begin() {
    ++g_count;
    g_ring[g_count % kPerfFrames] = {now_seconds(), 0};
}

void perf_frame_steps(int steps) { g_ring[g_count % kPerfFrames].steps = steps; }

PerfFrame perf_frame(int back) {
    if (back < 0 || back >= kPerfFrames || back >= g_count) return {};
    return g_ring[(g_count - back) % kPerfFrames];
}

}  // namespace vl
