/*
 * Keeps a ring of recent picture timings and turns it into the overlay's texts, box and graph.
 * perf_frame_begin opens the slot of the picture that starts; perf_frame_steps and
 * perf_frame_submit write into that newest slot, so they have to follow it. The ring is fed even
 * while the overlay is off, so switching it on shows history at once, but the GPU timing calls run
 * in detailed mode only. perf_draw passes the shared meter and mode to perf_draw_meter, which
 * draws the strings of perf_texts; the two share their top offsets and have to change together.
 */
#include "overlay/perf.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "overlay/vector_shapes.h"
#include "platform/gpu_glue.h"

namespace vl {

namespace {

constexpr OverlayColor kGrey{0.7f, 0.72f, 0.76f, 1};
constexpr OverlayColor kWhite{1, 1, 1, 1};
constexpr OverlayColor kGreen{0.45f, 0.95f, 0.45f, 1};
constexpr OverlayColor kAmber{1, 0.78f, 0.25f, 1};
constexpr OverlayColor kRed{1, 0.35f, 0.3f, 1};

PerfMode g_mode = kPerfOff;

PerfMeter& meter() {
    static PerfMeter m;
    return m;
}

double steady_ms() {
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                   .count()) /
           1e6;
}

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
    char buf[256];
    va_list a;
    va_start(a, f);
    std::vsnprintf(buf, sizeof buf, f, a);
    va_end(a);
    return buf;
}

std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// At 120 Hz an interval of 2 gives "on, every 2nd refresh = 60 Hz"; with an unknown refresh rate
// (0) the part from "=" on is left out.
std::string vsync_text(const PerfInfo& info) {
    const int n = info.swap_interval;
    if (n <= 0) return "off (display sync off, display link paced)";
    std::string s = n == 1 ? "on, every refresh"
                           : "on, every " + std::to_string(n) + (n == 2 ? "nd" : n == 3 ? "rd" : "th") + " refresh";
    if (info.refresh_hz > 0) s += fmt(" = %.0f Hz", static_cast<double>(info.refresh_hz) / n);
    return s;
}

}  // namespace

PerfMode perf_mode() { return g_mode; }

// The names are the texts perf_set accepts, so a mode survives the round trip that perf_cycle
// makes.
const char* perf_mode_name(PerfMode mode) {
    return mode == kPerfFps ? "fps" : mode == kPerfDetailed ? "detailed" : "off";
}

void perf_set(const std::string& text) {
    g_mode = text == "fps" ? kPerfFps : text == "detailed" ? kPerfDetailed : kPerfOff;
}

// ---------------------------------------------------------------------------------------------------------
// Measuring.

void PerfMeter::begin(double now) {
    // The first call has no earlier start to measure from: it only stores the time, and count()
    // stays 0.
    if (t_last_ > 0) {
        dt_[pos_] = now - t_last_;
        pos_ = (pos_ + 1) % kRing;
        n_ = std::min(n_ + 1, kRing);
    }
    t_last_ = t_begin_ = now;
}

void PerfMeter::steps(int k) { steps_[newest()] = k; }

// Shares the slot whose interval ended where this picture started. Before the first interval
// newest() is slot 119, which previous_cpu reads back once one interval exists.
void PerfMeter::submit(double now) { cpu_[newest()] = now - t_begin_; }

double PerfMeter::newest_interval() const { return n_ > 0 ? dt_[newest()] : 0.0; }

// Counts from the oldest valid slot: with 3 intervals pos_ is 3 and j = 0 gives slot 0. Once the
// ring is full the oldest is the slot at pos_, the next to be overwritten.
double PerfMeter::interval(int j) const { return dt_[(pos_ + kRing - n_ + j) % kRing]; }

// Until its own submit the newest slot holds 0 or a value from a full round ago, so the slot
// before it is read.
double PerfMeter::previous_cpu() const { return cpu_[(pos_ + kRing - 2) % kRing]; }

// Walks back from the newest interval and includes the one that takes the sum to 1000 ms: with 16
// ms intervals that is 63 of them, 1008 ms, so fps is 62.5. A ring spanning less than a second is
// used whole and scaled up. With no time summed the defaults stay.
PerfMeter::Rates PerfMeter::rates() const {
    Rates r;
    int i = 0;
    double s = 0;
    int64_t k = 0;
    while (i < n_) {
        const int slot = (pos_ + kRing - 1 - i) % kRing;
        s += dt_[slot];
        k += steps_[slot];
        ++i;
        if (s >= 1000) break;
    }
    if (s > 0) {
        r.fps = i * 1000.0 / s;
        r.sim = static_cast<double>(k) * 1000.0 / s;
        r.mean_interval = s / i;
    }
    return r;
}

double PerfMeter::one_percent_low() const {
    if (n_ == 0) return 0;
    std::vector<double> v;
    v.reserve(size_t(n_));
    for (int j = 0; j < n_; ++j) v.push_back(interval(j));
    std::sort(v.begin(), v.end());
    // Up to 100 intervals the index is the last one, so the longest interval decides; with a full
    // ring of 120 it is 118, the second longest.
    const double p99 = v[std::min(size_t(n_ - 1), static_cast<size_t>(n_ * 0.99))];
    return p99 > 0 ? 1000 / p99 : 0;
}

void perf_frame_begin() {
    meter().begin(steady_ms());
    if (g_mode == kPerfDetailed) vl_gpu_frame_begin();
}

void perf_frame_steps(int steps) { meter().steps(steps); }

void perf_frame_submit() {
    meter().submit(steady_ms());
    if (g_mode == kPerfDetailed) vl_gpu_frame_probe();
}

// ---------------------------------------------------------------------------------------------------------
// Drawing.

OverlayColor perf_fps_color(double fps) { return fps >= 58 ? kGreen : fps >= 45 ? kAmber : kRed; }

std::vector<PerfText> perf_texts(const PerfMeter& m, const PerfInfo& info, PerfMode mode, double gpu_ms) {
    std::vector<PerfText> t;
    if (mode == kPerfOff || m.count() == 0) return t;
    const PerfMeter::Rates r = m.rates();
    const OverlayColor fps_color = perf_fps_color(r.fps);
    const bool caption = !info.gpu_name.empty();
    if (mode == kPerfFps) {
        std::string s = fmt("%.0f FPS", r.fps);
        if (info.smooth) s += fmt(" / sim %.0f", r.sim);
        // perf_draw_meter measures texts[0] for the box width, so the FPS line has to stay first.
        t.push_back({20, 13, 20, s, fps_color});
        if (caption) t.push_back({20, 37, 14, info.gpu_name, kGrey});
        return t;
    }
    const float y0 = caption ? 37.0f : 18.0f;
    if (caption) t.push_back({22, 19, 15, info.gpu_name, kGrey});
    // dy counts from y0, which the caption moves down. The jump from 22 to 96 between the rows
    // leaves room for the graph.
    auto row = [&](float dy, const std::string& label, const std::string& value, const OverlayColor& vc,
                   const OverlayColor& lc = kGrey) {
        t.push_back({22, y0 + dy, 20, label, lc});
        t.push_back({160, y0 + dy, 20, value, vc});
    };
    row(0, "FPS", fmt("%.0f   1%% low %.0f", r.fps, m.one_percent_low()), fps_color);
    row(22, "Frame", fmt("%.2f ms", m.newest_interval()), kWhite);
    row(96, "CPU", fmt("%.2f ms", m.previous_cpu()), kWhite);
    if (gpu_ms < 0) {
        row(118, "GPU", "-", kGrey);
        row(140, "GPU busy", "-", kGrey);
    } else {
        row(118, "GPU", fmt("%.2f ms", gpu_ms), kWhite);
        // 4 ms of GPU time against a mean interval of 16 ms shows 25 %. The divisor is held at 1
        // ms or more and the result at 100 or less.
        row(140, "GPU busy", fmt("%.0f %%", std::min(gpu_ms * 100 / std::max(r.mean_interval, 1.0), 100.0)), kWhite);
    }
    std::string output = size_text(info.output_w, info.output_h);
    if (info.output_w == info.display_w && info.output_h == info.display_h) output += "  (native)";
    row(162, "Output", output, kWhite);
    std::string render = size_text(info.render_w, info.render_h) + "  (" + info.render_text;
    render += info.msaa < 2 ? ", MSAA off)" : ", MSAA " + std::to_string(info.msaa) + "x)";
    row(184, "Render", render, kWhite);
    std::string display = info.display_w < 1 ? "display" : "display " + size_text(info.display_w, info.display_h);
    display += fmt(", display scale %gx", info.display_scale);
    if (info.pixel_scale > 0 && std::fabs(info.pixel_scale - info.display_scale) > 0.01 && info.looks_w > 0)
        display += " (looks like " + size_text(info.looks_w, info.looks_h) + ")";
    t.push_back({22, y0 + 208, 15, display, kGrey});
    row(225, "V-Sync", vsync_text(info), kWhite);
    std::string hz = info.refresh_hz > 0 ? std::to_string(info.refresh_hz) + " Hz" : "? Hz";
    if (info.link_hz > 0) hz += fmt(", display link %.0f Hz", info.link_hz);
    row(247, "Display", hz, kWhite);
    std::string rate = info.smooth ? info.frame_rate + " smooth (interpolated)"
                                   : std::string("60 arcade") + (info.frame_rate == "60" ? "" : " (display < 90 Hz)");
    rate += fmt("   sim %.0f/s", r.sim);
    row(269, "Frame rate", rate, kWhite);
    return t;
}

void perf_draw_meter(Overlay& o, const PerfInfo& info, const PerfMeter& m, PerfMode mode, double gpu_ms) {
    // The same test as in perf_texts, which returns nothing in these cases, while texts[0] below
    // needs an entry.
    if (mode == kPerfOff || m.count() == 0) return;
    const bool was_ttf = o.ttf_text;
    // Set before text_width is called, so that widths are measured under the same flag the texts
    // are drawn with; restored at the end because the overlay belongs to the caller.
    o.ttf_text = true;
    const std::vector<PerfText> texts = perf_texts(m, info, mode, gpu_ms);
    const bool caption = !info.gpu_name.empty();
    if (mode == kPerfFps) {
        const float w = std::max(o.text_width(texts[0].text, 20), caption ? o.text_width(info.gpu_name, 14) : 0.0f) + 20;
        vd::round_rect(o, 10, 10, w, caption ? 52.0f : 30.0f, 6, vd::solid({0, 0, 0, 0.6f}));
    } else {
        const float y0 = caption ? 37.0f : 18.0f;
        const float w = std::max((caption ? o.text_width(info.gpu_name, 15) : 0.0f) + 24, 440.0f);
        const float h = 325.0f + (caption ? 19.0f : 0.0f);
        vd::round_rect(o, 10, 10, w, h, 8, vd::solid({0.02f, 0.02f, 0.03f, 0.72f}));
        vd::round_rect_stroke(o, 10, 10, w, h, 8, 1, {1, 1, 1, 0.15f});
        // The graph: the last 120 intervals, newest at the right, against the 60 Hz line.
        const float gw = w - 24, bottom = y0 + 90;
        o.rect(22, y0 + 46, gw, 44, {1, 1, 1, 0.06f});
        // The graph's 44 units of height stand for 50 ms, so 16.67 ms lies 14.67 above the bottom.
        // A 25 ms bar is 22 high, and longer intervals stop at the top from 50 ms on.
        o.rect(22, bottom - 14.6696f, gw, 1, {0.45f, 0.95f, 0.45f, 0.5f});
        const float sw = gw / PerfMeter::kRing;
        const int n = m.count();
        for (int j = 0; j < n; ++j) {
            const double iv = m.interval(j);
            const float bh = static_cast<float>(std::min(iv / 50, 1.0)) * 44;
            // 17.5 and 34 lie just above one and two periods of 60 Hz (16.67 and 33.33 ms), so
            // slight jitter does not change the colour.
            const OverlayColor c = iv <= 17.5 ? OverlayColor{0.45f, 0.95f, 0.45f, 0.9f}
                                   : iv <= 34 ? OverlayColor{1, 0.78f, 0.25f, 0.9f}
                                              : OverlayColor{1, 0.35f, 0.3f, 0.9f};
            // A ring not yet full leaves its gap at the left: with 3 intervals the bars take
            // places 117 to 119.
            o.rect(22 + sw * static_cast<float>(PerfMeter::kRing - n + j), bottom - bh, std::max(sw - 0.5f, 1.0f), bh, c);
        }
    }
    for (const PerfText& t : texts) o.text(t.x, t.y, t.text, t.size, t.color);
    o.ttf_text = was_ttf;
}

void perf_draw(Overlay& o, const PerfInfo& info) {
    perf_draw_meter(o, info, meter(), g_mode, g_mode == kPerfDetailed ? vl_gpu_frame_ms() : -1);
}

}  // namespace vl
