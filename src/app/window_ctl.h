// The window controller: the wanted window state (windowed, fullscreen, borderless), the frame cap and the
// vsync plan, the wanted window size and the size the player set by resizing. So far the least the
// process entry and the frame pacer need; the step-by-step transitions with their retries come with the
// rest of the window control.
#pragma once

#include <cstdint>
#include <string>

#include "app/render_res.h"
#include "app/window_modes.h"

namespace vl {

class WindowCtl {
public:
    // Asks for fullscreen (of the kind `mode` says) or for a window; logs the change.
    void request(bool fullscreen);
    // Records a wanted window size in pixels, applied when the window is windowed.
    void set_window_size(int w, int h);
    // A size the player set by resizing, not yet taken; 0x0 when none. Clears it.
    WinSize take_user_size();
    // Plans the swap interval from the frame rate, the vsync text and the display rate, and applies it.
    void apply_vsync(const std::string& frame_rate, const std::string& vsync, int hz);
    bool is_fullscreen() const;
    // Once per picture: brings the window to the wanted state and notices the player's resizes.
    void tick();

    FullscreenMode mode = FullscreenMode::native;
    ScaleFilter filter = ScaleFilter::linear;
    int32_t fps_cap = 1000;
    int32_t swap_interval = 1;
    bool vsync_off = false;
    int32_t link_rate = 0;
    uint8_t wanted = 0;          // 0 windowed, 1 fullscreen space, 2 borderless
    int32_t requests = 0;
    int32_t size_w = 0, size_h = 0;    // a wanted size still to be applied
    int32_t known_w = 0, known_h = 0;  // the size last set or seen set by the player
    int32_t user_w = 0, user_h = 0;    // a player's size not yet taken

private:
    bool observed_ = false;  // the window's size has been seen since the program last set it
};

WindowCtl* window_ctl();

}  // namespace vl
