/*
 * Carries the controller's window requests to vl::window and adds the little state kept here: a
 * pending borderless request and the last content size that was granted. Borderless and
 * content-size changes first check whether the window is open, in full screen or in transition,
 * and otherwise leave it as it is. Full-screen progress is worked out from the layer's counters at
 * each query, so no second copy of it has to be kept in step.
 */
#include "platform/window_glue.h"

#include <algorithm>
#include <cstdlib>

#include "platform/window.h"

namespace {

struct GlueState {
    bool borderless_pending = false;  // enter borderless once the full screen has been left
    // target_w stays 0 until a resize has succeeded, which tells vl_content_px that there is no
    // size to snap to.
    int32_t target_w = 0, target_h = 0;  // the content size last asked for
};

GlueState& state() {
    static GlueState s;
    return s;
}

// Every transition begun must be matched by a completion or a failure. One enter begun and not
// ended gives 0 < 1, open; if it fails, 1 < 1 is false and it is closed. Without the failures term
// a single failure would keep the transition open.
bool transition_open(const vl::window::FullscreenState& f) {
    return f.did_enter + f.did_exit + f.failures < f.will_enter + f.will_exit;
}

// The full-screen change ended: a borderless window asked for while leaving the full screen is made now.
void after_transition(int did_exit_before) {
    const vl::window::FullscreenState f = vl::window::fullscreen_state();
    // A changed did_exit tells a completed exit from a completed enter or a failure, neither of
    // which may use up the request.
    if (f.did_exit != did_exit_before && state().borderless_pending && !transition_open(f)) {
        // Cleared before the call, so a request is tried once even if vl_sapp_borderless declines
        // it.
        state().borderless_pending = false;
        vl_sapp_borderless(true);
    }
}

}  // namespace

int32_t vl_sapp_fs_failures() { return vl::window::fullscreen_state().failures; }

void vl_sapp_fs_state(vl::GlueFsState* out) {
    if (!out) return;
    const vl::window::FullscreenState f = vl::window::fullscreen_state();
    *out = vl::GlueFsState{f.will_enter, f.did_enter, f.will_exit, f.did_exit, f.failures,
                           vl::window::is_open() && f.fullscreen ? 1 : 0};
}

bool vl_sapp_fs_in_transition() { return transition_open(vl::window::fullscreen_state()); }

void vl_sapp_toggle_fullscreen() {
    // Must be read before the toggle: an exit completed inside that call could not be noticed
    // afterwards.
    const int did_exit = vl::window::fullscreen_state().did_exit;
    vl::window::toggle_fullscreen();
    after_transition(did_exit);
}

bool vl_sapp_borderless(bool on) {
    const bool now = vl::window::is_borderless();
    if (!vl::window::is_open() || on == now || vl::window::is_fullscreen() || vl_sapp_fs_in_transition()) return now;
    return vl::window::set_borderless(on);
}

void vl_sapp_borderless_after_exit(bool on) { state().borderless_pending = on; }
bool vl_sapp_borderless_pending() { return state().borderless_pending; }
bool vl_sapp_borderless_on() { return vl::window::is_borderless(); }

double vl_screen_px_scale(int32_t* w, int32_t* h) {
    const vl::window::DisplayMetrics m = vl::window::display_metrics();
    const bool known = m.screen_pts_w > 0;
    // A known screen without a positive scale still reports its size, with a scale of 1.0.
    const double scale = known && m.px_scale > 0 ? m.px_scale : 1.0;
    if (w) *w = known ? m.screen_w : 0;
    if (h) *h = known ? m.screen_h : 0;
    return scale;
}

void vl_content_px(int32_t* w, int32_t* h) {
    int32_t cw = 0, ch = 0;
    if (vl::window::is_open()) {
        cw = std::max(1, vl::window::width());
        ch = std::max(1, vl::window::height());
        const GlueState& s = state();
        // Both sides must be within 2 pixels. After asking for 1280 x 720, a window of 1281 x 719
        // reports 1280 x 720, while 1283 x 720 is reported as it is.
        if (!vl::window::is_borderless() && !vl::window::is_fullscreen() && s.target_w > 0 &&
            std::abs(cw - s.target_w) <= 2 && std::abs(ch - s.target_h) <= 2) {
            cw = s.target_w;
            ch = s.target_h;
        }
    }
    if (w) *w = cw;
    if (h) *h = ch;
}

void vl_sapp_px_fix() {
    // The GL drawable is the framebuffer here and follows the window by itself, and the layer sends its
    // own resized events: there is nothing to bring into line.
}

bool vl_sapp_set_content_px(int32_t w, int32_t h) {
    if (!vl::window::is_open() || vl::window::is_borderless() || vl::window::is_fullscreen() ||
        vl_sapp_fs_in_transition())
        return false;
    if (!vl::window::set_content_pixels(w, h)) return false;
    // Remembered only once the resize was accepted; a refused size must not become the one
    // vl_content_px snaps to.
    state().target_w = w;
    state().target_h = h;
    vl_sapp_px_fix();
    return true;
}

void vl_sapp_set_swap_interval(int32_t interval, bool vsync_off, int32_t link_hz) {
    // An interval of 0 is raised to 1, so switching vsync off goes through vsync_off alone.
    vl::window::set_swap_interval(std::max(interval, 1), vsync_off, link_hz);
}

void vl_sapp_display_info(vl::GlueDisplay* out) {
    if (!out) return;
    *out = vl::GlueDisplay{};
    const vl::window::DisplayMetrics m = vl::window::display_metrics();
    out->screen_w = m.screen_w;
    out->screen_h = m.screen_h;
    out->usable_w = m.usable_w;
    out->usable_h = m.usable_h;
    out->backing_scale = vl::window::is_open() ? vl::window::dpi_scale() : m.px_scale;
    out->screen_hz = m.hz;
    out->link_hz = m.link_hz;
    int32_t w = 0, h = 0;
    // Taken through vl_content_px so that the record shows the same snapped size as a direct
    // query.
    vl_content_px(&w, &h);
    out->window_w = w;
    out->window_h = h;
    out->px_scale = m.px_scale;
    out->screen_pts_w = m.screen_pts_w;
    out->screen_pts_h = m.screen_pts_h;
}
