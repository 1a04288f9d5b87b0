// The window layer's calls that the shell's own sources use, as thin forwards (one place to look for what
// the shell asks of the window).
#pragma once

#include <cstdint>
#include <string>

namespace vl::shell {

double frame_duration();
double frame_duration_unfiltered();
void request_quit();
bool quit_requested();
int width();   // framebuffer pixels
int height();
bool is_fullscreen();
void set_title(const std::string& title);
void show_mouse(bool shown);
bool mouse_shown();
// Resizes the window's content to w x h pixels; false when refused.
bool set_content_pixels(int w, int h);
void* native_window();
// Swap interval and pacing of the window, as the vsync plan asks.
void set_swap_interval(int interval, bool vsync_off, int link_hz);

// A pass that clears the window's framebuffer to opaque black and ends, followed by the frame's commit.
void clear_window();

}  // namespace vl::shell
