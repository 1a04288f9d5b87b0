/*
 * Runs one SDL2 window with an OpenGL 3.3 core context, all of its state kept in the object that
 * S() returns and shared without a lock. open() fills that state, and each step() then drains
 * SDL's queue through translate(), which turns SDL events into Events and hands them to the
 * program's callback. After that step() settles a waiting quit, ticks the frame timer, calls the
 * frame callback, swaps buffers and, with vsync off, sleeps until the next deadline. Quitting
 * takes two stages: a request is first only noted, then offered as an event that the program may
 * cancel. Window geometry is computed in points and converted to pixels by scale().
 */
#include "platform/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace vl::window {

namespace {

// open() puts a fresh object in place of the old one, so the initial values here are also the
// values each window starts with. close() clears only the two handles and the video flag; the
// frame count and quit flags stay readable afterwards.
struct WindowState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    Desc desc;
    bool quit_asked = false;     // a quit request waits to be offered to the program
    bool quit_agreed = false;    // the program let it stand: the loop ends
    bool quitting_event = false; // inside the quit_requested event
    uint64_t frames = 0;
    FrameTimer timer;
    // Kept within 1..4 by open() and set_swap_interval(), so display_metrics() can divide by it.
    int interval = 1;
    bool vsync_off = false;
    int link_hz = 0;
    // Steady-clock seconds at which the next picture is due with vsync off; 0 means there is no
    // schedule yet and step() starts one from the current time.
    double next_deadline = 0;
    bool mouse_shown = true;
    FullscreenState fs;
    bool borderless = false;
    // Content position and size in points from just before going borderless, put back by
    // set_borderless(false).
    int saved_x = 0, saved_y = 0, saved_w = 0, saved_h = 0;
    // Either both positive or both zero (no lock); lock_aspect() keeps them that way.
    int aspect_num = 0, aspect_den = 0;
    // The framebuffer size the program last knew, so that a size event which leaves the pixels
    // unchanged gives no resized event.
    int last_fb_w = 0, last_fb_h = 0;
    bool video = false;  // the video subsystem was started by open()
    // The window's own decoration, once the display server has framed the shown window.
    Decoration framed;
    // Once set, take_window_decoration() returns at once, so a window is shrunk to fit its borders
    // at most once.
    bool framed_known = false;
    std::vector<Event> deferred;  // kept by the program for the next step
};

WindowState& S() {
    static WindowState s;
    return s;
}

// Kept outside WindowState because open() wipes that object before start_video() looks at this
// flag. The subsystem is owed one SDL_QuitSubSystem, and ownership moves from here to
// WindowState::video.
bool g_video_early = false;  // started by start_video and not yet taken over by open()

// A steady clock does not jump when the system time is set; only differences between two readings
// mean anything.
double now_seconds() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

void fb_size(int& w, int& h) {
    w = h = 0;
    if (S().window) SDL_GL_GetDrawableSize(S().window, &w, &h);
}

void points_size(int& w, int& h) {
    w = h = 0;
    if (S().window) SDL_GetWindowSize(S().window, &w, &h);
}

// Taken from the widths alone: 2720 pixels across 1360 points gives 2. Without a window, or with a
// zero width, it is 1, so callers can multiply and divide by it.
float scale() {
    int pw = 0, ph = 0, fw = 0, fh = 0;
    points_size(pw, ph);
    fb_size(fw, fh);
    return pw > 0 && fw > 0 ? static_cast<float>(fw) / static_cast<float>(pw) : 1.0f;
}

void apply_swap_interval() {
    WindowState& s = S();
    if (!s.context) return;
    const int want = s.vsync_off ? 0 : s.interval;
    // A driver may refuse intervals above 1; waiting for one refresh is then the nearest it can
    // do.
    if (SDL_GL_SetSwapInterval(want) != 0 && want > 1) SDL_GL_SetSwapInterval(1);
    // A deadline from the former pacing would distort the first wait under the new one.
    s.next_deadline = 0;
}

// Sizes and frame count are those at the moment of delivery, not those when SDL queued the event.
Event base_event(EventType type) {
    Event e;
    e.type = type;
    e.frame_count = S().frames;
    points_size(e.window_width, e.window_height);
    fb_size(e.framebuffer_width, e.framebuffer_height);
    return e;
}

void deliver(const Event& e) {
    if (S().desc.event) S().desc.event(e);
}

// Other buttons, such as side buttons, map to kMouseNone, but their events are still delivered.
int mouse_button(uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return kMouseLeft;
        case SDL_BUTTON_RIGHT: return kMouseRight;
        case SDL_BUTTON_MIDDLE: return kMouseMiddle;
        default: return kMouseNone;
    }
}

// Agreement is set before the event goes out, so a callback that does nothing lets the quit stand
// and cancel_quit() inside it can clear the flag. Setting it afterwards would overwrite the
// cancel. While quitting_event is true request_quit() is ignored, so the callback cannot queue a
// second quit.
void offer_quit() {
    WindowState& s = S();
    s.quit_asked = false;
    s.quit_agreed = true;
    s.quitting_event = true;
    deliver(base_event(EventType::quit_requested));
    s.quitting_event = false;
}

bool sdl_borders(void* window, Decoration& d) {
    return SDL_GetWindowBordersSize(static_cast<SDL_Window*>(window), &d.top, &d.left, &d.bottom, &d.right) == 0;
}

// window_decoration() is the one caller of this pointer, so a replaced query affects planning,
// fitting and display metrics alike.
BordersQuery g_borders_query = sdl_borders;

bool has_borders(const Decoration& d) { return d.top > 0 || d.left > 0 || d.bottom > 0 || d.right > 0; }

// A failed query may have written part of d, so a fresh zero value is returned instead. Negative
// borders count as 0; otherwise a frame could come out smaller than its content.
Decoration window_decoration(SDL_Window* window) {
    Decoration d;
    if (!g_borders_query(window, d)) return Decoration{};
    d.top = std::max(0, d.top);
    d.left = std::max(0, d.left);
    d.bottom = std::max(0, d.bottom);
    d.right = std::max(0, d.right);
    return d;
}

// The width leads and the height follows: at 16:9 a width of 1280 wants 720, so a height of 722 is
// corrected and 721 is left alone. The one-point tolerance absorbs rounding and keeps the size
// event that follows a correction from setting off another.
void keep_aspect() {
    WindowState& s = S();
    if (!s.aspect_num || !s.aspect_den || s.borderless || is_fullscreen()) return;
    int w = 0, h = 0;
    points_size(w, h);
    const int want_h = static_cast<int>(std::lround(static_cast<double>(w) * s.aspect_den / s.aspect_num));
    if (w > 0 && std::abs(want_h - h) > 1) SDL_SetWindowSize(s.window, w, want_h);
}

// The largest w x h of the aspect aw:ah within room_w x room_h (whole points, rounded down).
void largest_of_aspect(int aw, int ah, int room_w, int room_h, int& w, int& h) {
    // Tries the full width first and falls back to the full height. For 16:9 in 1900x1000 the
    // height would be 1068, which is too tall, so the result is 1777x1000. The products are taken
    // in 64 bits because both factors can be large.
    w = room_w;
    h = static_cast<int>(int64_t(room_w) * ah / aw);
    if (h > room_h) {
        h = room_h;
        w = static_cast<int>(int64_t(room_h) * aw / ah);
    }
}

// SDL's X11 driver learns a window's borders only once the window manager has framed the shown window, so
// the window was planned without them. The first time the shown window reports borders they become the
// decoration, and a content that then leaves no room for them in the usable area shrinks to the largest
// size of its aspect that does, its frame moved inside the area.
void take_window_decoration() {
    WindowState& s = S();
    if (s.framed_known || !s.window || s.borderless || is_fullscreen()) return;
    // Both bits are masked and compared with SHOWN alone, so the window must be shown and not
    // minimized.
    if ((SDL_GetWindowFlags(s.window) & (SDL_WINDOW_SHOWN | SDL_WINDOW_MINIMIZED)) != SDL_WINDOW_SHOWN) return;
    const Decoration d = window_decoration(s.window);
    // framed_known stays false here, so the next step() or pump_events() asks again until the
    // window manager has added the borders.
    if (!has_borders(d)) return;
    s.framed = d;
    s.framed_known = true;
    SDL_Rect r{};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(s.window));
    // The decoration has already been stored; without a usable area only the fitting is skipped.
    if (SDL_GetDisplayUsableBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0) return;
    const Box usable{double(r.x), double(r.y), double(r.w), double(r.h)};
    const Box room = content_of_frame(usable, d);
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(s.window, &x, &y);
    SDL_GetWindowSize(s.window, &w, &h);
    if (w < 1 || h < 1 || room.w < 1 || room.h < 1 || (w <= room.w && h <= room.h)) return;
    const bool locked = s.aspect_num > 0 && s.aspect_den > 0;
    int fw = 0, fh = 0;
    // Without a lock the current content size serves as the aspect. For example, 1920x1080 in an
    // area of the same size with a 30-point title bar has room for 1920x1050 and becomes
    // 1866x1050.
    largest_of_aspect(locked ? s.aspect_num : w, locked ? s.aspect_den : h, int(room.w), int(room.h), fw, fh);
    // SDL positions a window by its content, so the frame's corner lies up and to the left by the
    // decoration.
    const Box frame{double(x - d.left), double(y - d.top), double(w + d.left + d.right), double(h + d.top + d.bottom)};
    Box placed;
    if (fw < 1 || fh < 1 || !place_frame(fw, fh, frame, d, usable, placed)) return;
    std::fprintf(stderr, "vorlyn: window: %dx%d does not fit the usable %dx%d with its title bar; now %dx%d\n", w, h,
                 int(room.w), int(room.h), fw, fh);
    SDL_SetWindowSize(s.window, fw, fh);
    // place_frame() gives the frame's corner; adding the decoration turns it back into the content
    // position that SDL expects.
    SDL_SetWindowPosition(s.window, static_cast<int>(std::lround(placed.x)) + d.left,
                          static_cast<int>(std::lround(placed.y)) + d.top);
}

void translate(const SDL_Event& ev) {
    WindowState& s = S();
    const float k = scale();
    switch (ev.type) {
        case SDL_QUIT:
            // Only noted here. The callers offer it after the queue is drained, so input queued
            // behind it is still delivered first.
            s.quit_asked = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            Event e = base_event(ev.type == SDL_KEYDOWN ? EventType::key_down : EventType::key_up);
            e.key_code = key_from_scancode(ev.key.keysym.scancode);
            e.key_repeat = ev.key.repeat != 0;
            e.modifiers = mods_from_sdl(ev.key.keysym.mod);
            deliver(e);
            break;
        }
        case SDL_TEXTINPUT: {
            // SDL's text and mouse events carry no key modifiers, so the current state is asked
            // for; key events bring their own.
            const uint32_t mods = mods_from_sdl(SDL_GetModState());
            // One SDL text event can hold several characters, for instance from an input method;
            // each becomes its own char_ event.
            utf8_code_points(ev.text.text, [&](uint32_t cp) {
                Event e = base_event(EventType::char_);
                e.char_code = cp;
                e.modifiers = mods;
                deliver(e);
            });
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            Event e = base_event(ev.type == SDL_MOUSEBUTTONDOWN ? EventType::mouse_down : EventType::mouse_up);
            e.mouse_button = mouse_button(ev.button.button);
            // SDL reports mouse positions in points; k turns them into framebuffer pixels.
            e.mouse_x = static_cast<float>(ev.button.x) * k;
            e.mouse_y = static_cast<float>(ev.button.y) * k;
            e.modifiers = mods_from_sdl(SDL_GetModState());
            deliver(e);
            break;
        }
        case SDL_MOUSEMOTION: {
            Event e = base_event(EventType::mouse_move);
            e.mouse_x = static_cast<float>(ev.motion.x) * k;
            e.mouse_y = static_cast<float>(ev.motion.y) * k;
            e.mouse_dx = static_cast<float>(ev.motion.xrel) * k;
            e.mouse_dy = static_cast<float>(ev.motion.yrel) * k;
            e.modifiers = mods_from_sdl(SDL_GetModState());
            deliver(e);
            break;
        }
        case SDL_MOUSEWHEEL: {
            Event e = base_event(EventType::mouse_scroll);
            e.scroll_x = ev.wheel.preciseX;
            e.scroll_y = ev.wheel.preciseY;
            // With a flipped direction SDL's values have the opposite sign; negating them restores
            // the normal one.
            if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                e.scroll_x = -e.scroll_x;
                e.scroll_y = -e.scroll_y;
            }
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            e.mouse_x = static_cast<float>(mx) * k;
            e.mouse_y = static_cast<float>(my) * k;
            e.modifiers = mods_from_sdl(SDL_GetModState());
            deliver(e);
            break;
        }
        case SDL_WINDOWEVENT:
            // The loading threads' hidden windows (platform/gl_share.h) are none of the program's business.
            if (s.window && ev.window.windowID != SDL_GetWindowID(s.window)) break;
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    // Runs before the framebuffer is measured, so a correction that has already
                    // taken effect is part of the size compared below.
                    keep_aspect();
                    int w = 0, h = 0;
                    fb_size(w, h);
                    if (w != s.last_fb_w || h != s.last_fb_h) {
                        s.last_fb_w = w;
                        s.last_fb_h = h;
                        deliver(base_event(EventType::resized));
                    }
                    break;
                }
                case SDL_WINDOWEVENT_MINIMIZED: deliver(base_event(EventType::iconified)); break;
                case SDL_WINDOWEVENT_RESTORED: deliver(base_event(EventType::restored)); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: deliver(base_event(EventType::focused)); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: deliver(base_event(EventType::unfocused)); break;
                case SDL_WINDOWEVENT_ENTER: deliver(base_event(EventType::mouse_enter)); break;
                case SDL_WINDOWEVENT_LEAVE: deliver(base_event(EventType::mouse_leave)); break;
                // SDL also sends SDL_QUIT when the last window closes. Both set the same flag, so
                // the two in one drain give a single quit_requested event.
                case SDL_WINDOWEVENT_CLOSE: s.quit_asked = true; break;
                default: break;
            }
            break;
        default:
            break;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

void FrameTimer::reset() { *this = FrameTimer{}; }

void FrameTimer::tick(double now) {
    // A negative last_ marks that there is no earlier tick. The first one only notes the time, and
    // both durations keep their 1/60 start value.
    if (last_ < 0) {
        last_ = now;
        return;
    }
    // A long stall, say 3 s in a debugger, counts as 0.25 s, so it cannot throw off code that
    // advances by the frame duration.
    raw_ = std::clamp(now - last_, 0.0, 0.25);
    last_ = now;
    ring_[next_] = raw_;
    next_ = (next_ + 1) % kRing;
    count_ = std::min(count_ + 1, kRing);
    // Dropping the smallest and largest of one or two samples would leave nothing to average, so
    // these use the plain mean.
    if (count_ < 3) {
        double sum = 0;
        for (int i = 0; i < count_; ++i) sum += ring_[i];
        smoothed_ = sum / count_;
        return;
    }
    double sum = 0, lo = ring_[0], hi = ring_[0];
    for (int i = 0; i < count_; ++i) {
        sum += ring_[i];
        lo = std::min(lo, ring_[i]);
        hi = std::max(hi, ring_[i]);
    }
    // For 16, 17, 16 and 50 ms the sum is 99; without 16 and 50 it is 33, and halved 16.5 ms, so
    // one slow frame does not show.
    smoothed_ = (sum - lo - hi) / (count_ - 2);
}

// The lead byte gives the count of continuation bytes and the first bits, and each continuation
// byte adds six more: E2 82 AC goes 0x2, 0x82, 0x20AC. A null text calls nothing.
void utf8_code_points(const char* text, const std::function<void(uint32_t)>& each) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (p && *p) {
        uint32_t cp = 0;
        int extra = 0;
        if (*p < 0x80) cp = *p;
        else if ((*p & 0xE0) == 0xC0) cp = *p & 0x1F, extra = 1;
        else if ((*p & 0xF0) == 0xE0) cp = *p & 0x0F, extra = 2;
        else if ((*p & 0xF8) == 0xF0) cp = *p & 0x07, extra = 3;
        else {
            // A stray continuation byte or an impossible lead byte uses up just itself, so
            // decoding resumes at the very next byte.
            each(0xFFFD);
            ++p;
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            // The terminating zero fails this test too, so a sequence cut off at the end of the
            // text is not read past it.
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                // Only the continuation bytes that matched are skipped. E2 82 41 therefore gives
                // U+FFFD and then the letter A, which is not swallowed.
                extra = i;
                break;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        p += extra;
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // extra indexes the smallest value that needs that many bytes: C0 80 decodes to 0 with
        // extra 1, below 0x80, and is replaced.
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (extra > 0 && cp < kMin[extra]))
            cp = 0xFFFD;
        each(cp);
    }
}

// ---------------------------------------------------------------------------------------------------------

bool start_video(std::string* error) {
    // Repeated calls must not start the subsystem again, since close() ends it only once.
    if (g_video_early || S().video) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("the desktop's video could not start: ") + SDL_GetError();
        return false;
    }
    g_video_early = true;
    return true;
}

bool open(const Desc& desc, std::string* error) {
    WindowState& s = S();
    if (s.window) close();
    // SDL's error text is read before close(), whose own SDL calls could replace it. close() then
    // undoes whatever had been made by that point.
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + SDL_GetError();
        close();
        return false;
    };
    s = WindowState{};
    s.desc = desc;
    if (!start_video(error)) return false;
    // From here on close() ends the subsystem, including on the failure paths below.
    g_video_early = false;
    s.video = true;
    // SDL uses these attributes when it creates the window and context, so they must be set before
    // both.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    if (desc.high_dpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (desc.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    s.window = SDL_CreateWindow(desc.title ? desc.title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(1, desc.width), std::max(1, desc.height), flags);
    if (!s.window) return fail("the window could not be made");
    s.context = SDL_GL_CreateContext(s.window);
    if (!s.context) return fail("no OpenGL 3.3 core context");
    if (SDL_GL_MakeCurrent(s.window, s.context) != 0) return fail("the OpenGL context could not be made current");
    s.interval = std::clamp(desc.swap_interval, 1, 4);
    s.vsync_off = desc.vsync_off;
    s.link_hz = std::max(0, desc.link_hz);
    apply_swap_interval();
    s.fs.fullscreen = desc.fullscreen;
    // Recorded so that a first size event with the same pixels is not reported as a resize.
    fb_size(s.last_fb_w, s.last_fb_h);
    SDL_StartTextInput();
    return true;
}

// The context goes before its window. Each part is checked, so a second call does nothing, and
// video started early but not yet taken over by open() keeps running.
void close() {
    WindowState& s = S();
    if (s.context) SDL_GL_DeleteContext(s.context);
    if (s.window) SDL_DestroyWindow(s.window);
    s.context = nullptr;
    s.window = nullptr;
    if (s.video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s.video = false;
}

bool is_open() { return S().window != nullptr; }

bool step() {
    WindowState& s = S();
    if (!s.window || s.quit_agreed) return false;
    if (!s.deferred.empty()) {
        // Moved out before delivery because the callback may call defer(), which appends to
        // s.deferred. Such events wait for the following step instead of disturbing this loop.
        const std::vector<Event> kept = std::move(s.deferred);
        s.deferred.clear();
        for (const Event& e : kept) deliver(e);
    }
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) translate(ev);
    take_window_decoration();
    if (s.quit_asked) offer_quit();
    // Checked again because the events just delivered may have led to an agreed quit; no further
    // frame is drawn then.
    if (s.quit_agreed) return false;
    // Ticked before the frame callback, so frame_duration() inside it already covers the interval
    // that just ended.
    s.timer.tick(now_seconds());
    if (s.desc.frame) s.desc.frame();
    ++s.frames;
    SDL_GL_SwapWindow(s.window);
    if (s.vsync_off && s.link_hz > 0) {
        const double period = 1.0 / s.link_hz;
        const double now = now_seconds();
        // More than one period late, the schedule restarts from now instead of rushing out
        // pictures to catch up. At 100 Hz with a deadline of 10.000 s, a picture done at 10.004
        // waits until 10.010, while one done at 10.050 waits until 10.060.
        if (s.next_deadline <= 0 || now - s.next_deadline > period) s.next_deadline = now;
        // Advancing from the old deadline rather than from now keeps small delays and long sleeps
        // from adding up.
        s.next_deadline += period;
        const double wait = s.next_deadline - now_seconds();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    return true;
}

// When open() fails neither init nor cleanup is called. Otherwise cleanup runs before close(),
// while the GL context still exists for releasing GPU objects.
int run(const Desc& desc) {
    std::string error;
    if (!open(desc, &error)) {
        std::fprintf(stderr, "vorlyn: %s\n", error.c_str());
        return 1;
    }
    if (desc.init) desc.init();
    while (step()) {
    }
    if (desc.cleanup) desc.cleanup();
    close();
    return 0;
}

// Leaves deferred events, the frame timer and the frame count alone, so what the callback defers
// during a wait stays queued until the next step().
bool pump_events() {
    WindowState& s = S();
    if (!s.window || s.quit_agreed) return false;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) translate(ev);
    take_window_decoration();
    if (s.quit_asked) offer_quit();
    return !s.quit_agreed;
}

void show_picture() {
    if (S().window) SDL_GL_SwapWindow(S().window);
}

void defer(const Event& e) {
    constexpr size_t kMostDeferred = 4096;
    std::vector<Event>& kept = S().deferred;
    // Successive moves add up their deltas and take the rest from the newest: dx 3 and then 4
    // gives 7 at the later position. No motion is lost, and a long wait does not fill the list.
    if (e.type == EventType::mouse_move && !kept.empty() && kept.back().type == EventType::mouse_move) {
        Event& last = kept.back();
        const float dx = last.mouse_dx + e.mouse_dx, dy = last.mouse_dy + e.mouse_dy;
        last = e;
        last.mouse_dx = dx;
        last.mouse_dy = dy;
        return;
    }
    if (kept.size() < kMostDeferred) kept.push_back(e);
}

void request_quit() {
    WindowState& s = S();
    if (!s.quitting_event) s.quit_asked = true;
}

// Clears both stages, so it works on a request still waiting, inside the quit_requested callback,
// or after agreement, when step() would run again.
void cancel_quit() {
    WindowState& s = S();
    s.quit_asked = false;
    s.quit_agreed = false;
}

bool quit_requested() { return S().quit_asked || S().quit_agreed; }

bool close_pending() {
    if (!S().window) return false;
    // Collects the desktop's events into SDL's queue without removing them; step() or
    // pump_events() still translates them later.
    SDL_PumpEvents();
    return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}

int width() {
    int w = 0, h = 0;
    fb_size(w, h);
    return w;
}

int height() {
    int w = 0, h = 0;
    fb_size(w, h);
    return h;
}

float widthf() { return static_cast<float>(width()); }
float heightf() { return static_cast<float>(height()); }
float dpi_scale() { return scale(); }
double frame_duration() { return S().timer.smoothed(); }
double frame_duration_unfiltered() { return S().timer.raw(); }
uint64_t frame_count() { return S().frames; }

void set_title(const std::string& title) {
    if (S().window) SDL_SetWindowTitle(S().window, title.c_str());
}

void show_mouse(bool shown) {
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    S().mouse_shown = shown;
}

bool mouse_shown() { return S().mouse_shown; }

void set_clipboard(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

std::string clipboard() {
    char* t = SDL_GetClipboardText();
    std::string out = t ? t : "";
    // SDL allocates the text, so it must be released with SDL_free, after the copy is made.
    SDL_free(t);
    return out;
}

void set_swap_interval(int interval, bool vsync_off, int link_hz) {
    WindowState& s = S();
    s.interval = std::clamp(interval, 1, 4);
    s.vsync_off = vsync_off;
    s.link_hz = std::max(0, link_hz);
    apply_swap_interval();
}

int swap_interval() { return S().vsync_off ? 0 : S().interval; }
bool vsync_off() { return S().vsync_off; }

// Each attempt first raises a will_ counter, then either the matching did_ counter or failures. A
// borderless window is left alone, so the two modes do not overlap.
void toggle_fullscreen() {
    WindowState& s = S();
    if (!s.window || s.borderless) return;
    const bool enter = !is_fullscreen();
    enter ? ++s.fs.will_enter : ++s.fs.will_exit;
    if (SDL_SetWindowFullscreen(s.window, enter ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        ++s.fs.failures;
        return;
    }
    enter ? ++s.fs.did_enter : ++s.fs.did_exit;
    s.fs.fullscreen = enter;
}

bool is_fullscreen() {
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes this bit, so the test covers that mode as well.
    return S().window && (SDL_GetWindowFlags(S().window) & SDL_WINDOW_FULLSCREEN) != 0;
}

FullscreenState fullscreen_state() {
    FullscreenState f = S().fs;
    // The window's own flags replace the stored value, which only follows open() and successful
    // toggles.
    f.fullscreen = is_fullscreen();
    return f;
}

// Returns the mode in force after the call, not whether it succeeded: switching off gives false.
bool set_borderless(bool on) {
    WindowState& s = S();
    if (!s.window || on == s.borderless || is_fullscreen()) return s.borderless;
    if (on) {
        SDL_GetWindowPosition(s.window, &s.saved_x, &s.saved_y);
        SDL_GetWindowSize(s.window, &s.saved_w, &s.saved_h);
        SDL_Rect r{};
        const int d = std::max(0, SDL_GetWindowDisplayIndex(s.window));
        // Nothing has been changed on the window yet, so a failure here leaves it as it was.
        if (SDL_GetDisplayBounds(d, &r) != 0) return false;
        SDL_SetWindowBordered(s.window, SDL_FALSE);
        // Uses the display's full bounds rather than its usable area, so the window covers panels
        // too.
        SDL_SetWindowPosition(s.window, r.x, r.y);
        SDL_SetWindowSize(s.window, r.w, r.h);
    } else {
        SDL_SetWindowBordered(s.window, SDL_TRUE);
        SDL_SetWindowSize(s.window, s.saved_w, s.saved_h);
        SDL_SetWindowPosition(s.window, s.saved_x, s.saved_y);
    }
    SDL_RaiseWindow(s.window);
    s.borderless = on;
    return on;
}

bool is_borderless() { return S().borderless; }

bool set_content_pixels(int w, int h) {
    WindowState& s = S();
    if (!s.window || s.borderless || is_fullscreen() || w < 1 || h < 1) return false;
    const float k = scale();
    // The request is in pixels but SDL sizes windows in points: 1920 pixels at scale 2 are 960
    // points.
    const int pw = static_cast<int>(std::lround(w / k)), ph = static_cast<int>(std::lround(h / k));
    const Decoration d = window_decoration(s.window);
    int x = 0, y = 0, ow = 0, oh = 0;
    SDL_GetWindowPosition(s.window, &x, &y);
    SDL_GetWindowSize(s.window, &ow, &oh);
    const Box frame{double(x - d.left), double(y - d.top), double(ow + d.left + d.right),
                    double(oh + d.top + d.bottom)};
    SDL_Rect r{};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(s.window));
    const bool known = SDL_GetDisplayUsableBounds(display, &r) == 0 && r.w > 0 && r.h > 0;
    // Without a usable area the frame stays centred where it was.
    const Box usable = known ? Box{double(r.x), double(r.y), double(r.w), double(r.h)} : Box{-1e9, -1e9, 2e9, 2e9};
    Box placed;
    // Checked before the window is touched, so a refusal leaves both size and position unchanged.
    if (!place_frame(pw, ph, frame, d, usable, placed)) return false;
    SDL_SetWindowSize(s.window, pw, ph);
    SDL_SetWindowPosition(s.window, static_cast<int>(std::lround(placed.x)) + d.left,
                          static_cast<int>(std::lround(placed.y)) + d.top);
    return true;
}

void set_borders_query(BordersQuery query) { g_borders_query = query ? query : sdl_borders; }

Decoration decoration() {
    WindowState& s = S();
    if (s.window && !s.borderless && !is_fullscreen()) {
        const Decoration d = window_decoration(s.window);
        // Live borders win. An empty answer is taken at face value only while the window has not
        // reported any; after that the remembered ones are used.
        if (has_borders(d) || !s.framed_known) return d;
    }
    // Full screen or borderless: the borders the window had when it was framed.
    if (s.framed_known) return s.framed;
    // Returns before the static below is initialised, so a call made before video starts does not
    // fix an empty answer for good.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return {};
    // Asked for once, before the window exists. Display servers that frame only shown windows answer none
    // here; the window's own borders correct that once it is shown.
    static const Decoration probed = [] {
        SDL_Window* probe = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!probe) return Decoration{};
        const Decoration d = window_decoration(probe);
        SDL_DestroyWindow(probe);
        return d;
    }();
    return probed;
}

// A frame at 100,100 of 800x600 with a 30-point title bar and 5-point borders has its content at
// 105,130, sized 790x565. Borders larger than the frame give size 0, not a negative one.
Box content_of_frame(const Box& frame, const Decoration& d) {
    return Box{frame.x + d.left, frame.y + d.top, std::max(0.0, frame.w - d.left - d.right),
               std::max(0.0, frame.h - d.top - d.bottom)};
}

bool place_frame(double w, double h, const Box& frame, const Decoration& d, const Box& usable, Box& out) {
    Box f;
    f.w = w + d.left + d.right;
    f.h = h + d.top + d.bottom;
    if (f.w > usable.w + 0.01 || f.h > usable.h + 0.01) return false;
    f.x = frame.x + (frame.w - f.w) / 2;
    f.y = frame.y + (frame.h - f.h) / 2;
    // With a usable width of 1920 from 0, an 800-wide frame centred on 1700 starts at 1300 and
    // would end at 2100, so it moves left to 1120.
    if (f.x + f.w > usable.x + usable.w) f.x = usable.x + usable.w - f.w;
    if (f.y < usable.y) f.y = usable.y;
    if (f.y + f.h > usable.y + usable.h) f.y = usable.y + usable.h - f.h;
    if (f.x < usable.x) f.x = usable.x;
    // out is written only on success.
    out = f;
    return true;
}

// A zero or negative term turns the lock off by clearing both; a valid pair is applied to the
// current window at once.
void lock_aspect(int num, int den) {
    S().aspect_num = num > 0 && den > 0 ? num : 0;
    S().aspect_den = num > 0 && den > 0 ? den : 0;
    keep_aspect();
}

DisplayMetrics display_metrics() {
    DisplayMetrics m;
    WindowState& s = S();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return m;
    // SDL gives a negative index on failure; the first display then stands in, as it does when no
    // window is open.
    const int d = s.window ? std::max(0, SDL_GetWindowDisplayIndex(s.window)) : 0;
    m.px_scale = s.window ? scale() : 1.0;
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(d, &r) == 0) {
        m.screen_pts_w = r.w;
        m.screen_pts_h = r.h;
        m.screen_w = static_cast<int>(std::lround(r.w * m.px_scale));
        m.screen_h = static_cast<int>(std::lround(r.h * m.px_scale));
    }
    if (SDL_GetDisplayUsableBounds(d, &r) == 0) {
        const Box content = content_of_frame(Box{double(r.x), double(r.y), double(r.w), double(r.h)}, decoration());
        // Rounded down so that content of this size still fits. The 0.01 keeps a product such as
        // 1599.9999 from losing a whole pixel to floating-point error.
        m.usable_w = static_cast<int>(std::floor(content.w * m.px_scale + 0.01));
        m.usable_h = static_cast<int>(std::floor(content.h * m.px_scale + 0.01));
    }
    for (int i = 0, n = SDL_GetNumDisplayModes(d); i < n; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(d, i, &mode) == 0) m.hz = std::max(m.hz, mode.refresh_rate);
    }
    // With no modes listed, or none that names a rate, the desktop's current mode is asked
    // instead.
    if (m.hz == 0) {
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(d, &mode) == 0) m.hz = mode.refresh_rate;
    }
    fb_size(m.window_w, m.window_h);
    // With vsync off this is the requested rate, 0 when unlimited. Otherwise a 120 Hz display at
    // interval 2 gives 60.
    if (s.vsync_off) m.link_hz = s.link_hz;
    else if (m.hz > 0) m.link_hz = static_cast<double>(m.hz) / s.interval;
    return m;
}

gfx::Swapchain swapchain() {
    gfx::Swapchain sc;
    fb_size(sc.width, sc.height);
    return sc;
}

// The window stays owned here: close() destroys it, so the pointer must not be used after that.
void* native_window() { return S().window; }

}  // namespace vl::window
