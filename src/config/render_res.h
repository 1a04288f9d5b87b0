// Render-size, window-size and multisampling settings: their text forms and the pure size arithmetic.
// The parts that touch the GPU (refitting the targets) live beside the renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl {

// How the scene's render size is chosen.
struct RenderResSetting {
    int mode = 0;       // 0 native (the 1360x768 stage), 1 a percentage of the window, 2 a fixed size
    int width = 1360;   // the fixed size in mode 2, otherwise 1360
    int height = 768;   // the fixed size in mode 2, otherwise 768
    int percent = 100;  // the render scale in mode 1, otherwise 100
};

// A window size in pixels; 0x0 (or any side of 0 or less) means automatic.
struct WinSize {
    int32_t width = 0;
    int32_t height = 0;
};

inline bool operator==(const WinSize& a, const WinSize& b) { return a.width == b.width && a.height == b.height; }

constexpr int kRenderDimMax = 16384;      // longest side of a render target or window
constexpr double kRenderBudget = 2e9;     // bytes all render targets may take together
constexpr double kRenderBytesPerPixel = 52;  // the render targets' bytes per pixel at one sample

// Whether a width x height picture has the 1360x768 stage's shape: width / height strictly between
// 1.76640625 and 1.7752604166666666 (1360/768 within 1/400 of it). False for a side of 0 or less.
bool is_stage_aspect(double width, double height);

// Empty or "native", "window", "N%", "720p", "1080p", "1440p"/"2k", "2160p"/"4k" or "WxH" (64..16384 by
// 36..16384); spaces are ignored and case does not matter. False leaves `out` unchanged.
bool parse_render_res(const std::string& text, RenderResSetting& out);
// A whole percent 25..200; spaces and '%' are ignored. False leaves `percent` unchanged.
bool parse_render_scale(const std::string& text, int& percent);
// "native", "window" (100%), "N%" or "WxH".
std::string render_res_name(const RenderResSetting& setting);

// The render scales the settings offer, in percent: 50, 67, 75, 85, 100, 125, 150, 200.
const std::vector<int>& render_scale_steps();
// The step nearest to `percent`; on a tie the smaller step.
int nearest_render_scale(double percent);
// The render size for a window of w x h pixels at `percent`: within 16384 on the long side and the memory
// budget, even, at least 320x180. True when a limit made it smaller than asked.
bool scaled_render_size(int width, int height, int percent, int& out_w, int& out_h);

// The window sizes the settings offer: 1280x720 up to 3840x2160.
const std::vector<WinSize>& window_size_presets();
// Empty or "auto" (0x0), or "WxH" / "W*H" with 320..16384 by 180..16384; spaces ignored. False leaves
// `size` unchanged.
bool parse_window_size(const std::string& text, WinSize& size);
// "WxH", or "auto" when a side is 0 or less.
std::string window_size_name(WinSize size);
// A window size for a screen whose usable area is usable_w x usable_h pixels.
WinSize auto_window_size(int usable_w, int usable_h);

// "0", "1", "off", "none" give 1; "2"/"2x", "4"/"4x", "8"/"8x" give 2, 4, 8 (any case). False leaves
// `samples` unchanged.
bool parse_msaa(const std::string& text, int& samples);

}  // namespace vl
