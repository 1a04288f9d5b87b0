/*
 * Steers the window between windowed, fullscreen space and borderless by comparing the state the
 * glue reports with `wanted`. Requests only change `wanted` and the request counter; tick() then
 * reads the glue's event counters, settles a finished or failed transition, and lets step() make
 * one move. A change that the desktop made by itself is adopted as the new `wanted`, so the
 * controller does not fight it. Once the window is settled, tick() also watches its size for a
 * resize by the player.
 */
#include "app/window_ctl.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/desktop.h"
#include "platform/window.h"

namespace vl {

namespace {

// How long a transition may go without any report from the desktop before step() drops it.
constexpr double kGiveUpSeconds = 2.0;
constexpr double kResizeSettleSeconds = 0.5;

// Halves round away from zero, so 1439.5 becomes 1440.
int nearest(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

GlueFsState WindowGlue::fs_state() {
    GlueFsState s;
    vl_sapp_fs_state(&s);
    return s;
}
bool WindowGlue::in_transition() { return vl_sapp_fs_in_transition(); }
void WindowGlue::toggle_fullscreen() { vl_sapp_toggle_fullscreen(); }
bool WindowGlue::borderless(bool on) { return vl_sapp_borderless(on); }
void WindowGlue::borderless_after_exit(bool on) { vl_sapp_borderless_after_exit(on); }
bool WindowGlue::borderless_on() { return vl_sapp_borderless_on(); }
bool WindowGlue::set_content_px(int w, int h) { return vl_sapp_set_content_px(w, h); }
void WindowGlue::set_swap_interval(int interval, bool off, int link_hz) {
    vl_sapp_set_swap_interval(interval, off, link_hz);
}
DisplayInfo WindowGlue::display() { return display_info(); }
bool WindowGlue::screen_locked() { return vl::screen_locked(); }
double WindowGlue::now() {
    // The steady clock keeps the timeouts right when the system time is changed.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* window_state_name(int state) {
    return state == kBorderless ? "borderless" : state == kFullscreenSpace ? "fullscreen space" : "windowed";
}

WindowGlue& WindowCtl::g() const {
    // Shared by every controller without a replacement glue; a replacement is borrowed and must
    // outlive its use here.
    static WindowGlue real;
    return glue ? *glue : real;
}

// Cancels the order to go borderless after leaving the space, which would otherwise still take
// effect once `wanted` has changed.
void WindowCtl::give_up_pending_borderless() { g().borderless_after_exit(false); }

void WindowCtl::request(bool fullscreen) {
    const uint8_t w = fullscreen ? (mode == FullscreenMode::borderless ? kBorderless : kFullscreenSpace) : kWindowed;
    if (w == wanted) return;
    wanted = w;
    // The count lets tick() tell whether a failed transition still belongs to the latest request.
    ++requests;
    std::fprintf(stderr, "vorlyn: display: asked for %s\n", window_state_name(w));
    if (w != kBorderless) give_up_pending_borderless();
}

void WindowCtl::set_mode(FullscreenMode m) {
    if (m == mode) return;
    mode = m;
    // A windowed state stays as it is; the new mode only counts at the next request.
    if (wanted == kWindowed) return;
    ++requests;
    wanted = m == FullscreenMode::borderless ? kBorderless : kFullscreenSpace;
    if (wanted != kBorderless) give_up_pending_borderless();
    std::fprintf(stderr, "vorlyn: display: asked for %s\n", window_state_name(wanted));
}

void WindowCtl::set_window_size(int w, int h) {
    // The known size changes along with the wanted one, so that the program's own resize is not
    // later taken for the player's.
    size_w = known_w = w;
    size_h = known_h = h;
}

WinSize WindowCtl::take_user_size() {
    const WinSize size{user_w, user_h};
    user_w = user_h = 0;
    return size;
}

void WindowCtl::apply_vsync(const std::string& frame_rate, const std::string& vsync, int hz) {
    // fps_cap is read here only, so a changed cap needs another call to take effect.
    const VsyncPlan plan = plan_vsync(frame_rate, vsync, hz, fps_cap);
    swap_interval = plan.swap_interval;
    vsync_off = plan.vsync_off;
    link_rate = plan.link_rate;
    g().set_swap_interval(swap_interval, vsync_off, link_rate);
    // The logged rate is the display rate over the interval: 120 Hz at interval 2 gives 60. An
    // interval of 0 counts as 1 to avoid dividing by zero.
    if (vsync_off)
        std::fprintf(stderr, "vorlyn: display: swap interval 0 (vsync off: display sync off, the display link at %d Hz)\n",
                     hz / (swap_interval > 0 ? swap_interval : 1));
    else
        std::fprintf(stderr, "vorlyn: display: swap interval %d\n", swap_interval);
}

int WindowCtl::actual() const {
    // Borderless is asked first because the `native` flag tells only the space from a window.
    if (g().borderless_on()) return kBorderless;
    return g().fs_state().native ? kFullscreenSpace : kWindowed;
}

bool WindowCtl::is_fullscreen() const { return actual() != kWindowed; }

// A window size still waiting to be applied does not count as busy.
bool WindowCtl::busy() const { return g().in_transition() || transition != 0 || actual() != wanted; }

void WindowCtl::step() {
    const int cur = actual();
    if (cur == wanted) {
        transition = 0;
        // A size below 1 means none is pending. A pending size waits through fullscreen until the
        // window is back.
        if (cur == kWindowed && size_w >= 1) {
            if (g().set_content_px(size_w, size_h)) {
                std::fprintf(stderr, "vorlyn: display: window %dx%d pixels\n", size_w, size_h);
            } else {
                std::fprintf(stderr, "vorlyn: display: window %dx%d does not fit the screen; unchanged\n", size_w,
                             size_h);
                // After a refusal the real size becomes the known one; otherwise tick() would
                // report the difference as a resize by the player.
                const DisplayInfo d = g().display();
                known_w = d.window_w;
                known_h = d.window_h;
            }
            size_w = size_h = 0;
        }
        return;
    }
    if (transition != 0) {
        // Neither success nor failure has been reported. After the limit the current state becomes
        // the wanted one, which stops further attempts.
        if (g().now() - transition_start < kGiveUpSeconds) return;
        std::fprintf(stderr, "vorlyn: display: the %s did not happen; staying %s\n",
                     transition == 1 ? "fullscreen space" : "exit from the space", window_state_name(cur));
        transition = 0;
        wanted = static_cast<uint8_t>(cur);
        give_up_pending_borderless();
        return;
    }
    // The glue offers only a toggle for the space, so this may run only when `cur` shows that the
    // toggle goes the right way. The request count is kept for the retry rule in tick().
    auto begin = [&](uint8_t kind) {
        transition = kind;
        transition_start = g().now();
        requests_at_start = requests;
        g().toggle_fullscreen();
    };
    if (cur == kFullscreenSpace) {
        // The order must be placed before the exit begins, as the window can go borderless only
        // after it has left the space.
        if (wanted == kBorderless) g().borderless_after_exit(true);
        begin(2);
    } else if (cur == kBorderless) {
        // Going from borderless to the space takes two steps: this one makes the window windowed,
        // and a later one enters the space.
        g().borderless(false);
        std::fprintf(stderr, "vorlyn: display: borderless off\n");
    } else if (wanted == kBorderless) {
        if (g().borderless(true)) {
            std::fprintf(stderr, "vorlyn: display: borderless on\n");
        } else {
            // Asking again every picture would not change the answer.
            wanted = kWindowed;
            std::fprintf(stderr, "vorlyn: display: borderless refused; staying windowed\n");
        }
    } else {
        begin(1);
    }
}

void WindowCtl::tick() {
    const GlueFsState s = g().fs_state();
    // The first reading is only a baseline, so events counted before it are not taken for new
    // ones.
    if (!seen_valid) {
        seen = s;
        seen_valid = true;
    }
    const bool entered = s.did_enter != seen.did_enter;
    const bool left = s.did_exit != seen.did_exit;
    const bool failed = s.failures != seen.failures;
    seen = s;
    if (entered || left || failed) {
        const uint8_t t = transition;
        transition = 0;
        if (failed) {
            const bool locked = g().screen_locked();
            std::fprintf(stderr, "vorlyn: display: the desktop did not %s the fullscreen space%s\n",
                         t == 2 ? "leave" : "enter", locked ? " (the screen is locked)" : "");
            // With requests at 3, the first failure sets last_retry to 3 and leaves `wanted`
            // alone, so step() tries again. A second failure finds last_retry equal to 3 and gives
            // up. A locked screen gets no retry.
            if (requests == requests_at_start && last_retry != requests_at_start && !locked) {
                last_retry = requests_at_start;
                std::fprintf(stderr, "vorlyn: display: trying once more\n");
            } else {
                wanted = static_cast<uint8_t>(actual());
                give_up_pending_borderless();
                std::fprintf(stderr, "vorlyn: display: staying %s\n", window_state_name(wanted));
            }
        } else if (t != 0) {
            std::fprintf(stderr, "vorlyn: display: %s\n",
                         entered ? "entered the fullscreen space" : "left the fullscreen space");
        } else {
            // No transition of the program was under way. If the window both entered and left
            // between two ticks, the state it has now decides.
            wanted = entered && !left ? kFullscreenSpace : static_cast<uint8_t>(actual());
            std::fprintf(stderr, "vorlyn: display: %s by the system\n",
                         entered && !left ? "entered the fullscreen space" : "left the fullscreen space");
        }
    }
    // No move may start while the desktop is still animating one.
    if (g().in_transition()) return;
    step();

    actual_state = static_cast<uint8_t>(actual());
    if (actual_state != kWindowed || wanted != kWindowed || transition != 0 || size_w >= 1) {
        // Forgetting the last size restarts the settle time when the window becomes windowed
        // again.
        last_fb_w = last_fb_h = 0;
        return;
    }
    const DisplayInfo d = g().display();
    const double now = g().now();
    // Each change of size restarts the timer, so dragging an edge through many sizes reports just
    // the one that then holds for over half a second.
    if (d.window_w != last_fb_w || d.window_h != last_fb_h) {
        last_fb_w = d.window_w;
        last_fb_h = d.window_h;
        last_fb_time = now;
    } else if (d.window_w >= 1 && now - last_fb_time > kResizeSettleSeconds && known_w >= 1 &&
               (d.window_w != known_w || d.window_h != known_h)) {
        std::fprintf(stderr, "vorlyn: display: window resized to %dx%d by the player\n", d.window_w, d.window_h);
        // The size also becomes the known one, so it is reported once and not in every later tick.
        user_w = known_w = d.window_w;
        user_h = known_h = d.window_h;
    }
}

WindowCtl* window_ctl() {
    static WindowCtl ctl;
    return &ctl;
}

DisplayInfo display_info() {
    GlueDisplay r;
    vl_sapp_display_info(&r);
    DisplayInfo d;
    d.screen_w = nearest(r.screen_w);
    d.screen_h = nearest(r.screen_h);
    d.usable_w = nearest(r.usable_w);
    d.usable_h = nearest(r.usable_h);
    d.window_w = nearest(r.window_w);
    d.window_h = nearest(r.window_h);
    // The framework's size is read only while its window is open; 0 means no framebuffer yet.
    d.fb_w = window::is_open() ? window::width() : 0;
    d.fb_h = window::is_open() ? window::height() : 0;
    // A scale that is missing or not positive counts as 1.
    d.px_scale = r.px_scale > 0 ? r.px_scale : 1.0;
    d.backing_scale = r.backing_scale > 0 ? r.backing_scale : 1.0;
    d.screen_pts_w = nearest(r.screen_pts_w);
    d.screen_pts_h = nearest(r.screen_pts_h);
    d.hz = nearest(r.screen_hz);
    d.link_hz = r.link_hz;
    return d;
}

void expected_framebuffer(bool fullscreen, WinSize size, int& w, int& h) {
    expected_framebuffer(display_info(), window_ctl()->is_fullscreen(), fullscreen, size, w, h);
}

void window_fix_pixels() { vl_sapp_px_fix(); }

}  // namespace vl
