// The vocabulary of window modes, scale filters, vsync and frame rate: their text forms and the plans made
// from them. Pure functions; the window controller that acts on them lives with the platform layer.
#pragma once

#include <cstdint>
#include <string>

#include "config/render_res.h"

namespace vl {

// Which full screen a request for full screen means.
enum class FullscreenMode : int32_t {
    native = 0,      // the system's own full-screen space
    borderless = 1,  // a window without decorations over the whole screen
};

// How a picture of another shape than the window is scaled into it.
enum class ScaleFilter : int32_t {
    linear = 0,
    nearest = 1,
    integer = 2,  // nearest, in whole multiples
};

// Display metrics as the rest of the program uses them (pixels unless said otherwise).
struct DisplayInfo {
    int32_t screen_w = 0, screen_h = 0;  // the screen
    int32_t usable_w = 0, usable_h = 0;  // the screen's usable area for a window's content
    int32_t window_w = 0, window_h = 0;  // the window's content
    int32_t fb_w = 0, fb_h = 0;          // the framebuffer; 0 while the window is not running
    double px_scale = 1.0;               // pixels per point of the screen
    double backing_scale = 1.0;          // the window's backing scale
    int32_t screen_pts_w = 0, screen_pts_h = 0;  // the screen in points
    int32_t hz = 0;                      // the screen's highest refresh rate
    double link_hz = 0.0;                // the display link's current rate; 0 when it is not running
};

// "native" or "space" -> native, "borderless" -> borderless; exact (case and spaces matter). False leaves
// `out` unchanged.
bool parse_fullscreen_mode(const std::string& text, FullscreenMode& out);
// "linear", "nearest", "integer"; exact. False leaves `out` unchanged.
bool parse_scale_filter(const std::string& text, ScaleFilter& out);
const char* fullscreen_mode_name(FullscreenMode mode);
const char* scale_filter_name(ScaleFilter filter);

// The vsync text is exactly "off" or "0".
bool vsync_is_off(const std::string& vsync);
// Display refreshes per picture for a vsync text: "auto" follows the display (2 at about 120 Hz, 3 at
// 180 Hz, 4 at 240 Hz, else 1); "off"/"0" give 0; anything else its leading integer clamped to 1..4.
int swap_interval_for(const std::string& vsync, int hz);
// "60"/"arcade" -> "60", "120"/"smooth" -> "120", "display"/"match" -> "display"; spaces and case are
// ignored. False leaves `out` unchanged.
bool parse_frame_rate(const std::string& text, std::string& out);
// Pictures are interpolated between logic steps: the frame rate is "display" or "120" on a 90 Hz+ display.
bool frame_rate_smooth(const std::string& frame_rate, int hz);
// The swap interval once the frame-rate setting is taken into account.
int swap_interval_for_rate(const std::string& frame_rate, const std::string& vsync, int hz);

struct VsyncPlan {
    int32_t swap_interval = 1;  // 1..4
    bool vsync_off = false;
    int32_t link_rate = 0;      // the pacing clock's rate with vsync off; 0 with vsync on
};
VsyncPlan plan_vsync(const std::string& frame_rate, const std::string& vsync, int hz, int fps_cap);

// The framebuffer size a window mode change should end with, from the display metrics `d` and whether the
// window is in a full screen now (either kind). The caller passes the live metrics.
void expected_framebuffer(const DisplayInfo& d, bool fullscreen_now, bool fullscreen, WinSize size, int& w,
                          int& h);

// A GPU name cleaned for display: trademark marks, driver details and a "Mesa " prefix removed, spaces
// collapsed, at most 48 bytes, " (software)" appended for a software renderer.
std::string gpu_display_name(const std::string& name);

}  // namespace vl
