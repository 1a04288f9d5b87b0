#include "app/window_ctl.h"

#include <cstdio>

#include "platform/window.h"

namespace vl {

namespace {

const char* state_name(int state) {
    return state == 2 ? "borderless" : state == 1 ? "fullscreen space" : "windowed";
}

int actual_state() {
    if (window::is_borderless()) return 2;
    return window::is_fullscreen() ? 1 : 0;
}

}  // namespace

void WindowCtl::request(bool fullscreen) {
    const uint8_t w = fullscreen ? (mode == FullscreenMode::borderless ? 2 : 1) : 0;
    if (w == wanted) return;
    wanted = w;
    ++requests;
    std::fprintf(stderr, "vorlyn: display: asked for %s\n", state_name(w));
}

void WindowCtl::set_window_size(int w, int h) {
    size_w = known_w = w;
    size_h = known_h = h;
}

WinSize WindowCtl::take_user_size() {
    const WinSize size{user_w, user_h};
    user_w = user_h = 0;
    return size;
}

void WindowCtl::apply_vsync(const std::string& frame_rate, const std::string& vsync, int hz) {
    const VsyncPlan plan = plan_vsync(frame_rate, vsync, hz, fps_cap);
    swap_interval = plan.swap_interval;
    vsync_off = plan.vsync_off;
    link_rate = plan.link_rate;
    window::set_swap_interval(swap_interval, vsync_off, link_rate);
    if (vsync_off)
        std::fprintf(stderr, "vorlyn: display: swap interval 0 (vsync off: the display link at %d Hz)\n",
                     hz / (swap_interval > 0 ? swap_interval : 1));
    else
        std::fprintf(stderr, "vorlyn: display: swap interval %d\n", swap_interval);
}

bool WindowCtl::is_fullscreen() const { return window::is_open() && actual_state() != 0; }

void WindowCtl::tick() {
    if (!window::is_open()) return;
    const int actual = actual_state();
    if (actual != wanted) {
        // The layer's changes complete at once, so one step reaches the wanted state.
        if (actual == 1) window::toggle_fullscreen();
        if (actual == 2) window::set_borderless(false);
        if (wanted == 1) window::toggle_fullscreen();
        if (wanted == 2) window::set_borderless(true);
        return;
    }
    if (actual != 0) return;
    if (size_w > 0 && size_h > 0) {
        if (window::set_content_pixels(size_w, size_h)) observed_ = false;
        size_w = size_h = 0;
        return;
    }
    // A windowed size the program did not set is the player's; the first size seen is the program's own.
    const int w = window::width(), h = window::height();
    if (!observed_) {
        observed_ = true;
        known_w = w;
        known_h = h;
        return;
    }
    if (w > 0 && h > 0 && (w != known_w || h != known_h)) {
        known_w = user_w = w;
        known_h = user_h = h;
    }
}

WindowCtl* window_ctl() {
    static WindowCtl ctl;
    return &ctl;
}

}  // namespace vl
