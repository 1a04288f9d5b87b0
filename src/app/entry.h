// The process entry: everything that is settled before the window exists, in a fixed order (start-up
// sequence, developer options, window and vsync plan, render-size and multisampling plan, sound levels,
// the pause menu's set-up), and the description of the window that the application layer then opens.
#pragma once

#include <string>

namespace vl {

struct StartOptions;
class App;

// What the application layer is given: the window and its picture pacing.
struct AppDescription {
    int width = 1360;   // window units (points)
    int height = 768;
    int sample_count = 1;  // the window's own picture is never multisampled
    std::string title = "vorlyn";
    bool enable_clipboard = true;
    bool high_dpi = false;
    int swap_interval = 0;  // 0: the layer's default (every refresh)
    bool vsync_off = false;  // pictures paced by the display link, not by the display's sync
    int link_hz = 0;
    bool hidden = false;     // a quiet run: the window is never shown
};

// The main screen as the desktop reports it.
struct ScreenQuery {
    bool ok = false;
    int usable_w = 0, usable_h = 0;  // pixels
    double scale = 1.0;              // pixels a window unit
};

// The window plan: window size, fullscreen at start, window controller mode and filter, display rate,
// frame cap and vsync; fills the description and logs the window line. `display_hz` is the desktop's
// answer, used unless VL_PACE_HZ is set.
void window_plan(const StartOptions& options, const ScreenQuery& screen, int display_hz, App& app,
                 AppDescription& desc);
// The render-size and multisampling plan; with `headless` only the command line counts.
void render_plan(const StartOptions& options, bool headless, App& app);
// The menus' input record from the options, the flow batch and VL_MENU_HINTS.
void menu_input_plan(App& app);

// The whole entry: runs the start-up sequence and the plans on the application object G. Exits with
// status 2 (after its message) for unusable developer options; the start-up sequence exits by itself.
AppDescription process_entry(int argc, char** argv);

}  // namespace vl
