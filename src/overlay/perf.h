// The performance overlay: a box at the top left of the picture with the frame rate, and in its detailed
// form the frame times with a graph, CPU and GPU times and the presentation set-up. F3 cycles it (the shell
// calls perf_cycle), the configuration and the settings panel set it (perf_set). The shell measures every
// picture with perf_frame_begin, perf_frame_steps and perf_frame_submit and draws it last with perf_draw.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "overlay/overlay.h"
#include "overlay/profiler.h"

namespace vl {

enum PerfMode : int32_t { kPerfOff = 0, kPerfFps = 1, kPerfDetailed = 2 };

// What the shell knows of the picture and the display.
struct PerfInfo {
    int32_t render_w = 0, render_h = 0;
    std::string render_text;  // "100%", "<name> fixed" or "native"
    int32_t msaa = 1;
    int32_t output_w = 0, output_h = 0;
    int32_t display_w = 0, display_h = 0;
    double display_scale = 1;  // the window's backing scale
    double pixel_scale = 0;    // the display's measured pixels per point
    int32_t looks_w = 0, looks_h = 0;
    int32_t swap_interval = 1;  // 0: vsync off, pictures paced by the display link
    std::string gpu_name;
    int32_t refresh_hz = 0;
    double link_hz = 0;
    std::string frame_rate;
    bool smooth = false;  // pictures between logic steps are interpolated
};

PerfMode perf_mode();
const char* perf_mode_name(PerfMode mode);  // "off", "fps", "detailed"
// "fps" and "detailed" (exactly); anything else turns it off.
void perf_set(const std::string& text);
void perf_frame_begin();
void perf_frame_steps(int steps);
void perf_frame_submit();
// Queues the overlay (TrueType text); nothing while off or before the first interval.
void perf_draw(Overlay& o, const PerfInfo& info);

// ---------------------------------------------------------------------------------------------------------
// The pieces behind them.

// The last 120 pictures: intervals between picture starts, logic steps and CPU time to submission.
class PerfMeter {
public:
    static constexpr int kRing = 120;
    void begin(double now_ms);
    void steps(int k);
    void submit(double now_ms);

    int count() const { return n_; }
    double newest_interval() const;
    // The j-th oldest interval (0 <= j < count()).
    double interval(int j) const;
    // The CPU time of the picture before the newest.
    double previous_cpu() const;
    struct Rates {
        double fps = 0, sim = 0, mean_interval = 16.7;
    };
    // Over the newest intervals up to one second.
    Rates rates() const;
    // 1000 / the 99th percentile interval; 0 without one.
    double one_percent_low() const;

private:
    int newest() const { return (pos_ + kRing - 1) % kRing; }
    double dt_[kRing] = {};
    int32_t steps_[kRing] = {};
    double cpu_[kRing] = {};
    int pos_ = 0, n_ = 0;
    double t_last_ = 0, t_begin_ = 0;
};

// One text of the overlay.
struct PerfText {
    float x = 0, y = 0, size = 20;
    std::string text;
    OverlayColor color;
};
OverlayColor perf_fps_color(double fps);
// The texts of the mode (gpu_ms below 0: not measured).
std::vector<PerfText> perf_texts(const PerfMeter& m, const PerfInfo& info, PerfMode mode, double gpu_ms);
// perf_draw with everything given.
void perf_draw_meter(Overlay& o, const PerfInfo& info, const PerfMeter& m, PerfMode mode, double gpu_ms);

}  // namespace vl
