// The window glue: what the window controller needs of the application layer beyond its own calls, in
// the terms the controller works in: counts of full-screen transitions and their failures, a borderless
// window (also entered once a full screen has been left), the window's content in pixels, the swap
// interval and the display record. Main thread only; every function answers safely without a window.
#pragma once

#include <cstdint>

namespace vl {

// The full-screen state: transitions asked for and how they ended, and whether the window is in the
// desktop's own full screen now (the "fullscreen space").
struct GlueFsState {
    int32_t will_enter = 0, did_enter = 0, will_exit = 0, did_exit = 0, failures = 0;
    int32_t native = 0;
};

// The display record; fields not known stay 0. The screen is the window's, else the first display.
struct GlueDisplay {
    double screen_w = 0, screen_h = 0;  // pixels
    double usable_w = 0, usable_h = 0;  // pixels, a window's content at most
    double backing_scale = 0;           // the window's pixels per point
    double screen_hz = 0;               // the screen's highest refresh rate
    double link_hz = 0;                 // the rate pictures are paced at now
    double window_w = 0, window_h = 0;  // the window's content in pixels
    double px_scale = 0;                // pixels per point of the screen
    double screen_pts_w = 0, screen_pts_h = 0;
};

}  // namespace vl

int32_t vl_sapp_fs_failures();
void vl_sapp_fs_state(vl::GlueFsState* out);
// A transition was asked for and has not ended (by completion or failure).
bool vl_sapp_fs_in_transition();
// Asks the layer to enter or leave the desktop's full screen; a pending borderless request is served as
// soon as the full screen has been left.
void vl_sapp_toggle_fullscreen();
// Enters or leaves borderless; the borderless state afterwards. Nothing changes while in the full screen,
// during a transition, or when the state is already the one asked for.
bool vl_sapp_borderless(bool on);
void vl_sapp_borderless_after_exit(bool on);
bool vl_sapp_borderless_pending();
bool vl_sapp_borderless_on();
// Pixels per point of the window's screen (else the first) and its size in pixels (either output may be
// null); 1.0 and zero sizes when there is none.
double vl_screen_px_scale(int32_t* w, int32_t* h);
// The window's content in pixels (each at least 1 with a window, 0 without). A size within 2 pixels of the
// last one asked for by vl_sapp_set_content_px, while windowed, is reported as that size.
void vl_content_px(int32_t* w, int32_t* h);
// Keeps the framebuffer, the drawable and the content size equal; called at the start of every picture.
void vl_sapp_px_fix();
// Resizes the window so that its content is w x h pixels; false (unchanged) without a window, while
// borderless or full screen, during a transition, or when it would not fit the screen's usable area.
bool vl_sapp_set_content_px(int32_t w, int32_t h);
// interval is at least 1; with vsync off the layer paces pictures at link_hz itself.
void vl_sapp_set_swap_interval(int32_t interval, bool vsync_off, int32_t link_hz);
void vl_sapp_display_info(vl::GlueDisplay* out);
