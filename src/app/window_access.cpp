/*
 * Forwards the shell's window calls one to one to the window layer and adds a pass that only
 * clears the picture.
 */
#include "app/window_access.h"

#include "platform/gfx.h"
#include "platform/window.h"

namespace vl::shell {

double frame_duration() { return window::frame_duration(); }
double frame_duration_unfiltered() { return window::frame_duration_unfiltered(); }
void request_quit() { window::request_quit(); }
bool quit_requested() { return window::quit_requested(); }
int width() { return window::width(); }
int height() { return window::height(); }
bool is_fullscreen() { return window::is_fullscreen(); }
void set_title(const std::string& title) { window::set_title(title); }
void show_mouse(bool shown) { window::show_mouse(shown); }
bool mouse_shown() { return window::mouse_shown(); }
bool set_content_pixels(int w, int h) { return window::set_content_pixels(w, h); }
void* native_window() { return window::native_window(); }
void set_swap_interval(int interval, bool vsync_off, int link_hz) {
    window::set_swap_interval(interval, vsync_off, link_hz);
}

void clear_window() {
    // Without a valid graphics context there is no swapchain to ask for, so the call does nothing.
    if (!gfx::is_valid()) return;
    gfx::Pass pass;
    pass.swapchain = window::swapchain();
    // Nothing is drawn between begin and end; the pass's own start action does the clearing, and
    // the commit completes the frame.
    gfx::begin_pass(pass);
    gfx::end_pass();
    gfx::commit();
}

}  // namespace vl::shell
