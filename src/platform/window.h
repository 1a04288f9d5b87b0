// The application layer: one window with an OpenGL context, its events, and the frame loop that calls the
// program once per display refresh. Built on SDL2; everything runs on the main thread.
//
// Sizes: the window's size is asked for in points (desktop units); the framebuffer that the program draws
// into is measured in pixels (width(), height()); dpi_scale() is pixels per point. Mouse positions and
// motions in events are in framebuffer pixels from the top left.
//
// Use either run() (opens the window, calls init, then frame once per refresh with events in between, then
// cleanup, and closes), or open() / step() / close() to drive frames by hand (tests, tools).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gfx.h"
#include "platform/keys.h"

namespace vl::window {

enum class EventType : uint8_t {
    invalid,
    key_down,
    key_up,
    char_,          // one typed Unicode code point (char_code)
    mouse_down,
    mouse_up,
    mouse_scroll,
    mouse_move,
    mouse_enter,
    mouse_leave,
    resized,        // the framebuffer size changed
    iconified,
    restored,
    focused,
    unfocused,
    quit_requested, // the window is closing; cancel_quit() inside the event callback keeps it open
};

constexpr int kMouseLeft = 0, kMouseRight = 1, kMouseMiddle = 2, kMouseNone = -1;

struct Event {
    EventType type = EventType::invalid;
    uint64_t frame_count = 0;
    int key_code = 0;         // vl::key codes, 1..511; 0 for keys without one
    uint32_t char_code = 0;
    bool key_repeat = false;
    uint32_t modifiers = 0;   // vl::kMod* bits
    int mouse_button = kMouseNone;
    float mouse_x = 0, mouse_y = 0;    // pixels
    float mouse_dx = 0, mouse_dy = 0;  // pixels
    float scroll_x = 0, scroll_y = 0;
    int window_width = 0, window_height = 0;            // points
    int framebuffer_width = 0, framebuffer_height = 0;  // pixels
};

struct Desc {
    const char* title = "vorlyn";
    int width = 1360;   // points
    int height = 768;
    bool high_dpi = false;      // a framebuffer of the display's full pixel density
    bool fullscreen = false;
    bool hidden = false;        // never shown (quiet runs, tests)
    int swap_interval = 1;      // display refreshes per picture, 1..4
    bool vsync_off = false;     // do not wait for the display; pictures are paced by link_hz instead
    int link_hz = 0;            // with vsync off: pictures a second (0: as fast as they come)
    std::function<void()> init;
    std::function<void()> frame;
    std::function<void()> cleanup;
    std::function<void(const Event&)> event;
};

// Counts of full-screen changes the program asked for and how they ended (for the window controller).
struct FullscreenState {
    int will_enter = 0, did_enter = 0, will_exit = 0, did_exit = 0, failures = 0;
    bool fullscreen = false;
};

// What the desktop says about the window's display, in pixels unless named otherwise.
struct DisplayMetrics {
    int screen_w = 0, screen_h = 0;          // the display
    int usable_w = 0, usable_h = 0;          // the display less panels and docks
    int screen_pts_w = 0, screen_pts_h = 0;  // the display in points
    int window_w = 0, window_h = 0;          // the window's content
    double px_scale = 1.0;                   // pixels per point
    int hz = 0;                              // the display's highest refresh rate (0 when unknown)
    double link_hz = 0.0;                    // the rate pictures are paced at now (0 when unknown)
};

// Starts the desktop's video ahead of open(), so that the screen can be asked about while the window is
// planned; open() then takes it over. False with a reason when the desktop refuses.
bool start_video(std::string* error);
// Opens the window and makes its GL context current. False with a reason when the desktop refuses.
bool open(const Desc& desc, std::string* error);
// Closes the window (and the GL context). Safe when nothing is open. Shut the GPU layer down first: its
// GL objects go with the context.
void close();
bool is_open();
// One turn of the loop: delivers pending events, calls frame, shows the picture, and paces when vsync is
// off. False once the program has agreed to quit (nothing is called then).
bool step();
// open, init, step until quit, cleanup, close. 0 after a normal end, 1 when the window could not be opened.
int run(const Desc& desc);
// For a frame that waits on something outside the program, in slices: delivers the pending events (and offers
// a pending quit) as step() does, without calling frame; false once the program has agreed to quit.
bool pump_events();
// Shows the picture drawn since the last one, as step() does after frame.
void show_picture();
// An event the program keeps for later (one that came while it waited): delivered again at the start of the
// next step, before the events that came since. Mouse moves in a row are kept as one; past a few thousand
// events the rest are dropped.
void defer(const Event& e);

// Asks to end the loop; the program sees a quit_requested event first and may cancel it.
void request_quit();
// Whether the desktop has asked the program to end (its window closed) and the loop has not delivered that yet.
// Looks without delivering anything, so that a wait inside a frame can end early; main thread only. (A quit the
// program asks for itself is not one: the frame that asks for it goes to its end.)
bool close_pending();
void cancel_quit();
bool quit_requested();

int width();    // framebuffer pixels
int height();
float widthf();
float heightf();
float dpi_scale();
// Seconds between the last two pictures, smoothed over the last few (what pacing should use), and the
// same without smoothing.
double frame_duration();
double frame_duration_unfiltered();
uint64_t frame_count();

void set_title(const std::string& title);
void show_mouse(bool shown);
bool mouse_shown();
void set_clipboard(const std::string& text);
std::string clipboard();

// Swap interval and pacing; takes effect at once.
void set_swap_interval(int interval, bool vsync_off, int link_hz);
int swap_interval();
bool vsync_off();

void toggle_fullscreen();
bool is_fullscreen();
FullscreenState fullscreen_state();
// A window without decorations covering its display. Refused (false) while in full screen.
bool set_borderless(bool on);
bool is_borderless();
// Resizes the window so that its content is w x h pixels, its frame (content and decoration) centred where
// it was and moved inside the display's usable area; false (unchanged) when that frame is wider or taller
// than the usable area, or while full screen or borderless.
bool set_content_pixels(int w, int h);

// A rectangle in points, y downwards.
struct Box {
    double x = 0, y = 0, w = 0, h = 0;
};
// A window's title bar and borders in points. Zero where the display server reports none: the content is
// then the frame.
struct Decoration {
    int top = 0, left = 0, bottom = 0, right = 0;
};
// The decoration of a window with a title bar and borders: the program's window's when it reports them (or
// reported them before going full screen or borderless), else a hidden probe window's.
Decoration decoration();
// Asks the display server for a window's (SDL_Window*) decoration; false when it has none to give. SDL's
// query unless a test puts another in its place (null puts SDL's back).
using BordersQuery = bool (*)(void* window, Decoration& out);
void set_borders_query(BordersQuery query);
// The content rectangle of a window whose frame is `frame`.
Box content_of_frame(const Box& frame, const Decoration& d);
// The frame of a window whose content becomes w x h points, centred on `frame`'s centre and moved inside
// `usable` (right and top edges first, then bottom and left). False when it is wider or taller than `usable`
// by more than 0.01 point.
bool place_frame(double w, double h, const Box& frame, const Decoration& d, const Box& usable, Box& out);
// Keeps the window's content at num:den when the player resizes it (0 turns it off).
void lock_aspect(int num, int den);

DisplayMetrics display_metrics();
// The framebuffer as a pass target of the GPU layer.
gfx::Swapchain swapchain();
// The native window (SDL_Window*), for desktop dialogs that want a parent; null when none is open.
void* native_window();

// Frame-duration filter (the clock behind frame_duration): the smoothed value is the mean of the last
// eight durations without their smallest and largest; durations are clamped to 0..0.25 s.
class FrameTimer {
public:
    void reset();
    void tick(double now_seconds);
    double smoothed() const { return smoothed_; }
    double raw() const { return raw_; }

private:
    static constexpr int kRing = 8;
    double ring_[kRing] = {};
    int count_ = 0;
    int next_ = 0;
    double last_ = -1;
    double raw_ = 1.0 / 60;
    double smoothed_ = 1.0 / 60;
};

// Decodes UTF-8 text into code points (invalid bytes give U+FFFD), as text input arrives.
void utf8_code_points(const char* text, const std::function<void(uint32_t)>& each);

}  // namespace vl::window
