// The window controller: the one owner of how the window is shown (windowed, in the desktop's full screen
// "space", or borderless over the whole screen). It moves the window towards the wanted state a step at a
// time through the window glue, follows changes the desktop makes by itself, retries a failed transition
// once, gives a silent one up after 2 s, re-applies a wanted window size once windowed, and notices when
// the player resizes the window. Also the vsync plan in force and the display metrics. Main thread only;
// tick() runs once per picture.
#pragma once

#include <cstdint>
#include <string>

#include "config/render_res.h"
#include "config/window_modes.h"
#include "platform/window_glue.h"

namespace vl {

// What the controller asks of the window glue; the default calls the real glue. Tests put a fake in its
// place (WindowCtl::glue).
class WindowGlue {
public:
    virtual ~WindowGlue() = default;
    virtual GlueFsState fs_state();
    virtual bool in_transition();
    virtual void toggle_fullscreen();
    virtual bool borderless(bool on);
    virtual void borderless_after_exit(bool on);
    virtual bool borderless_on();
    virtual bool set_content_px(int w, int h);
    virtual void set_swap_interval(int interval, bool vsync_off, int link_hz);
    virtual DisplayInfo display();
    virtual bool screen_locked();
    virtual double now();  // steady clock, seconds
};

// Window states, for `wanted` and the current state.
constexpr uint8_t kWindowed = 0, kFullscreenSpace = 1, kBorderless = 2;
const char* window_state_name(int state);  // "windowed", "fullscreen space", "borderless"

class WindowCtl {
public:
    // Asks for fullscreen (of the kind `mode` says) or for a window; logs a change.
    void request(bool fullscreen);
    // Changes which fullscreen a request means; while fullscreen, switches to the other kind.
    void set_mode(FullscreenMode m);
    // Records a wanted window size in pixels, applied once the window is windowed.
    void set_window_size(int w, int h);
    // A size the player set by resizing, not yet taken; 0x0 when none. Clears it.
    WinSize take_user_size();
    // Plans the swap interval from the frame rate, the vsync text and the display rate, and applies it.
    void apply_vsync(const std::string& frame_rate, const std::string& vsync, int hz);
    int actual() const;  // the current state: borderless, else the space, else windowed
    bool is_fullscreen() const;
    // A transition is under way or the window is not yet in the wanted state.
    bool busy() const;
    // One move towards the wanted state (also applies a pending size once windowed).
    void step();
    // Once per picture: follows the glue's reports, then steps, then checks for a player's resize.
    void tick();

    FullscreenMode mode = FullscreenMode::native;
    ScaleFilter filter = ScaleFilter::linear;
    int32_t fps_cap = 1000;
    int32_t swap_interval = 1;
    bool vsync_off = false;
    int32_t link_rate = 0;
    uint8_t wanted = kWindowed;
    uint8_t actual_state = kWindowed;  // the state at the end of the last tick
    uint8_t transition = 0;            // 1 entering the space, 2 leaving it (the program's own change)
    double transition_start = 0;
    int32_t requests = 0;
    int32_t requests_at_start = -1;
    int32_t last_retry = -1;
    GlueFsState seen;
    bool seen_valid = false;
    int32_t size_w = 0, size_h = 0;    // a wanted size still to be applied
    int32_t known_w = 0, known_h = 0;  // the size last set, or seen set by the player
    int32_t last_fb_w = 0, last_fb_h = 0;
    double last_fb_time = 0;
    int32_t user_w = 0, user_h = 0;    // a player's size not yet taken

    WindowGlue* glue = nullptr;  // null: the real window glue

private:
    WindowGlue& g() const;
    void give_up_pending_borderless();
};

WindowCtl* window_ctl();

// The display metrics now, with the framework's framebuffer size.
DisplayInfo display_info();
// The framebuffer size a mode change should end with, from the live metrics and window state.
void expected_framebuffer(bool fullscreen, WinSize size, int& w, int& h);
// Keeps the framebuffer and the window's content in line; at the start of every picture.
void window_fix_pixels();

}  // namespace vl
