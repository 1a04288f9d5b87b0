// The application layer: key codes and modifiers, text decoding, the frame-duration filter, and events,
// frames and quitting through the real SDL loop on the offscreen video driver.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu_harness.h"
#include "platform/keys.h"
#include "platform/window.h"

namespace vl {
namespace {

// The table goes through key_from_scancode and pins both ends of runs such as A to Z (65 to 90)
// and F13 to F24 (302 to 313), so a slip at the edge of a run shows. Mute stands for a key without
// a code and gives 0.
TEST(Keys, ScancodesMapToTheBindingNumbering) {
    struct Case {
        SDL_Scancode sc;
        int code;
    };
    for (const Case& c : std::vector<Case>{{SDL_SCANCODE_A, 65},        {SDL_SCANCODE_Z, 90},
                                           {SDL_SCANCODE_0, 48},        {SDL_SCANCODE_1, 49},
                                           {SDL_SCANCODE_9, 57},        {SDL_SCANCODE_SPACE, 32},
                                           {SDL_SCANCODE_APOSTROPHE, 39}, {SDL_SCANCODE_GRAVE, 96},
                                           {SDL_SCANCODE_ESCAPE, 256},  {SDL_SCANCODE_RETURN, 257},
                                           {SDL_SCANCODE_BACKSPACE, 259}, {SDL_SCANCODE_RIGHT, 262},
                                           {SDL_SCANCODE_UP, 265},      {SDL_SCANCODE_PAGEDOWN, 267},
                                           {SDL_SCANCODE_PAUSE, 284},   {SDL_SCANCODE_F1, 290},
                                           {SDL_SCANCODE_F12, 301},     {SDL_SCANCODE_F13, 302},
                                           {SDL_SCANCODE_F24, 313},     {SDL_SCANCODE_KP_0, 320},
                                           {SDL_SCANCODE_KP_9, 329},    {SDL_SCANCODE_KP_MINUS, 333},
                                           {SDL_SCANCODE_KP_ENTER, 335}, {SDL_SCANCODE_LSHIFT, 340},
                                           {SDL_SCANCODE_LGUI, 343},    {SDL_SCANCODE_RALT, 346},
                                           {SDL_SCANCODE_APPLICATION, 348}, {SDL_SCANCODE_MUTE, 0}})
        EXPECT_EQ(key_from_scancode(c.sc), c.code) << SDL_GetScancodeName(c.sc);
    // Values outside SDL's scancode range must give the same 0 as an unmapped key, so a lookup has
    // to check both bounds first.
    EXPECT_EQ(key_from_scancode(-1), 0);
    EXPECT_EQ(key_from_scancode(100000), 0);
    // Left and right variants fold into one bit for each modifier, and Num Lock leaves no bit
    // behind.
    EXPECT_EQ(mods_from_sdl(KMOD_RSHIFT | KMOD_LCTRL), kModShift | kModCtrl);
    EXPECT_EQ(mods_from_sdl(KMOD_LALT | KMOD_RGUI | KMOD_NUM), kModAlt | kModSuper);
}

TEST(WindowText, Utf8DecodesToCodePoints) {
    struct Case {
        const char* text;
        std::vector<uint32_t> cps;
    };
    // The two bytes C3 A9 carry the bits 3 and 0x29, and 3 * 64 + 0x29 is 0xE9. A malformed
    // sequence gives one U+FFFD as a whole, not one for each byte, and a sequence cut short must
    // not swallow the character after it.
    for (const Case& c : std::vector<Case>{{"Ab", {0x41, 0x62}},
                                           {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0xE9, 0x20AC, 0x1F600}},
                                           {"\xC0\xAF", {0xFFFD}},            // overlong '/'
                                           {"\xED\xA0\x80", {0xFFFD}},        // a surrogate
                                           {"\xE2\x82x", {0xFFFD, 'x'}},      // cut short
                                           {"\xFF!", {0xFFFD, '!'}}}) {
        std::vector<uint32_t> got;
        window::utf8_code_points(c.text, [&](uint32_t cp) { got.push_back(cp); });
        EXPECT_EQ(got, c.cps) << c.text;
    }
}

TEST(WindowTimer, SmoothingDropsTheOutliers) {
    window::FrameTimer t;
    double now = 10.0;
    // The first tick has no earlier time to measure from, so the seven ticks that follow give
    // seven durations of 1/60.
    t.tick(now);
    for (int i = 0; i < 7; ++i) t.tick(now += 1.0 / 60);
    // A plain mean of the seven short frames and this one would be about 0.04, far outside the
    // tolerance of the smoothed check, so the long frame has to be left out of it. The raw value
    // still reports it.
    t.tick(now += 0.2);  // one long frame
    EXPECT_NEAR(t.raw(), 0.2, 1e-9);
    EXPECT_NEAR(t.smoothed(), 1.0 / 60, 1e-9);
    t.tick(now += 3.0);  // a stall is clamped
    EXPECT_NEAR(t.raw(), 0.25, 1e-9);
    t.tick(now -= 1.0);  // a clock going back counts as 0
    EXPECT_EQ(t.raw(), 0.0);
}

struct Recorder {
    std::vector<window::Event> events;
    int frames = 0;
    int cancel_quits = 0;
};
// The callbacks in recording_desc capture nothing and reach the running test's recorder through
// this pointer. It has to be set whenever a callback can run, that is from before open until after
// close.
Recorder* g_rec = nullptr;

window::Desc recording_desc() {
    window::Desc d;
    d.title = "events";
    d.width = 320;
    d.height = 200;
    d.hidden = true;
    d.frame = [] { ++g_rec->frames; };
    d.event = [](const window::Event& e) {
        g_rec->events.push_back(e);
        // The refusal is made from inside the event callback, while the quit request is being
        // delivered. Each refusal uses up one count, so with cancel_quits at 1 the second request
        // goes through.
        if (e.type == window::EventType::quit_requested && g_rec->cancel_quits > 0) {
            --g_rec->cancel_quits;
            window::cancel_quit();
        }
    };
    return d;
}

// Returns the first event of the type, or null if none came. The pointer leads into the recorder's
// vector, so a later step that records more events can invalidate it.
const window::Event* find(const Recorder& r, window::EventType type) {
    for (const window::Event& e : r.events)
        if (e.type == type) return &e;
    return nullptr;
}

class WindowLoop : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL picks its video driver when video starts, so this comes before open. The last
        // argument 0 keeps a driver that the environment already names.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        g_rec = &rec;
        std::string error;
        ASSERT_TRUE(window::open(recording_desc(), &error)) << error;
    }
    void TearDown() override {
        // Closing comes first, so that an event sent while the window closes still finds its
        // recorder.
        window::close();
        g_rec = nullptr;
    }
    Recorder rec;
};

// Four events of different kinds are queued before a single step, which has to deliver them all
// and then draw one frame.
TEST_F(WindowLoop, DeliversInputEventsInFrameworkTerms) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.scancode = SDL_SCANCODE_F11;
    ev.key.keysym.mod = KMOD_LALT;
    ev.key.repeat = 1;
    SDL_PushEvent(&ev);
    // SDL_Event is a union, so what is left of the key event would otherwise be read as fields of
    // the text event.
    ev = {};
    ev.type = SDL_TEXTINPUT;
    // One SDL text event holds UTF-8 for several characters. These three bytes are two code points
    // and must arrive as two char_ events, in order.
    std::snprintf(ev.text.text, sizeof ev.text.text, "%s", "\xC3\xA9!");
    SDL_PushEvent(&ev);
    ev = {};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = SDL_BUTTON_RIGHT;
    ev.button.x = 12;
    ev.button.y = 34;
    SDL_PushEvent(&ev);
    ev = {};
    ev.type = SDL_MOUSEWHEEL;
    // Only the precise field is set and the whole-step field stays 0, so the expected -1.5 has to
    // come from here, with its sign turned by the flipped direction.
    ev.wheel.preciseY = 1.5f;
    ev.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_PushEvent(&ev);
    ASSERT_TRUE(window::step());
    EXPECT_EQ(rec.frames, 1);

    const window::Event* key = find(rec, window::EventType::key_down);
    ASSERT_NE(key, nullptr);
    // F1 is 290 and the function keys are consecutive, so F11 is 300.
    EXPECT_EQ(key->key_code, key::kF1 + 10);
    EXPECT_EQ(key->modifiers, kModAlt);
    EXPECT_TRUE(key->key_repeat);
    EXPECT_EQ(key->framebuffer_width, 320);
    std::vector<uint32_t> chars;
    for (const window::Event& e : rec.events)
        if (e.type == window::EventType::char_) chars.push_back(e.char_code);
    EXPECT_EQ(chars, (std::vector<uint32_t>{0xE9, '!'}));
    const window::Event* down = find(rec, window::EventType::mouse_down);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->mouse_button, window::kMouseRight);
    EXPECT_EQ(down->mouse_x, 12.0f);  // pixels (one pixel a point here)
    EXPECT_EQ(down->mouse_y, 34.0f);
    const window::Event* scroll = find(rec, window::EventType::mouse_scroll);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->scroll_y, -1.5f);
}

TEST_F(WindowLoop, QuitCanBeCancelledOnceAndThenEndsTheLoop) {
    rec.cancel_quits = 1;
    SDL_Event ev{};
    ev.type = SDL_QUIT;
    SDL_PushEvent(&ev);
    EXPECT_TRUE(window::step());   // cancelled: the frame still runs
    EXPECT_EQ(rec.frames, 1);
    // Unlike the pushed SDL_QUIT, this request is visible through quit_requested at once, before a
    // step has handled it.
    window::request_quit();
    EXPECT_TRUE(window::quit_requested());
    EXPECT_FALSE(window::step());  // agreed: no frame
    EXPECT_EQ(rec.frames, 1);
    // The loop stays ended. This further step sends no new quit event either, which is why the
    // count below is 2: one refused, one agreed.
    EXPECT_FALSE(window::step());
    int quits = 0;
    for (const window::Event& e : rec.events) quits += e.type == window::EventType::quit_requested;
    EXPECT_EQ(quits, 2);
}

TEST_F(WindowLoop, ClipboardSizesAndSwapIntervalAnswer) {
    window::set_clipboard("lap 1'23\"456 \xE2\x9C\x93");
    EXPECT_EQ(window::clipboard(), "lap 1'23\"456 \xE2\x9C\x93");
    EXPECT_EQ(window::width(), 320);
    EXPECT_EQ(window::height(), 200);
    EXPECT_FLOAT_EQ(window::dpi_scale(), 1.0f);
    const gfx::Swapchain sc = window::swapchain();
    EXPECT_EQ(sc.width, 320);
    EXPECT_EQ(sc.depth_format, gfx::PixelFormat::depth_stencil);

    // An interval above the largest one is clamped: 9 becomes 4.
    window::set_swap_interval(9, false, 0);
    EXPECT_EQ(window::swap_interval(), 4);
    // With the second argument true, vsync is off whatever interval is asked for, so 2 reads back
    // as 0. The third argument comes back as link_hz.
    window::set_swap_interval(2, true, 45);
    EXPECT_EQ(window::swap_interval(), 0);
    EXPECT_TRUE(window::vsync_off());
    EXPECT_EQ(window::display_metrics().link_hz, 45.0);

    const window::DisplayMetrics m = window::display_metrics();
    EXPECT_GT(m.screen_w, 0);
    EXPECT_EQ(m.window_w, 320);
    EXPECT_FALSE(window::set_content_pixels(100000, 100000));  // larger than any screen: unchanged
    EXPECT_EQ(window::width(), 320);
    // The new size is reported straight away, without a step in between.
    EXPECT_TRUE(window::set_content_pixels(400, 225));
    EXPECT_EQ(window::width(), 400);
    EXPECT_EQ(window::height(), 225);
}

TEST_F(WindowLoop, AspectLockFollowsThePlayersResize) {
    window::lock_aspect(16, 9);
    // The resize goes to SDL directly, past the window module, as a player's drag would. The lock
    // keeps the width and derives the height: 640 * 9 / 16 = 360.
    SDL_SetWindowSize(static_cast<SDL_Window*>(window::native_window()), 640, 640);
    window::step();  // the resize event arrives and the lock corrects it
    window::step();
    EXPECT_EQ(window::width(), 640);
    EXPECT_EQ(window::height(), 360);
    EXPECT_NE(find(rec, window::EventType::resized), nullptr);
}

// A display server that frames a window only once it is shown, with a 48-point title bar (and, for the
// second window, 40-point sides): the hidden window reports no borders, the shown one does.
window::Decoration g_borders;
bool borders_once_shown(void* window, window::Decoration& out) {
    // False means the borders are not known yet, and out is left untouched.
    if ((SDL_GetWindowFlags(static_cast<SDL_Window*>(window)) & SDL_WINDOW_SHOWN) == 0) return false;
    out = g_borders;
    return true;
}

// The offscreen driver's one screen is 1024x768 points, all of it usable. A window planned without the
// title bar keeps its size while hidden; once shown and framed its own borders are the decoration, and it
// shrinks to the largest size of its aspect whose frame fits the usable area, the frame moved inside it.
TEST(WindowDecoration, ComesFromTheShownWindowWhichShrinksToFitTheUsableArea) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window::set_borders_query(borders_once_shown);
    // The destructor also runs when an ASSERT leaves the test early, so the fake query does not
    // reach later tests.
    struct SdlQueryBack {
        ~SdlQueryBack() { window::set_borders_query(nullptr); }
    } back;
    struct Case {
        const char* what;
        window::Decoration borders;
        int w, h;          // planned content
        int want_w, want_h;
    };
    // Borders are listed as top, left, bottom, right. In the first case 768 - 48 leaves 720 of
    // height, and 720 * 1000 / 750 gives a width of 960. In the second 1024 - 80 leaves 944 of
    // width, and half of that is 472, well within the 744 of height left.
    const Case cases[] = {
        {"a title bar: the height decides", {48, 0, 0, 0}, 1000, 750, 960, 720},
        {"wide sides: the width decides", {20, 40, 4, 40}, 1000, 500, 944, 472},
        {"a window that fits stays", {48, 0, 0, 0}, 800, 450, 800, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_borders = c.borders;
        window::Desc d;
        d.width = c.w;
        d.height = c.h;
        d.hidden = true;
        std::string error;
        ASSERT_TRUE(window::open(d, &error)) << error;
        SDL_Window* w = static_cast<SDL_Window*>(window::native_window());
        // The query refuses while the window is hidden, so this step must keep the planned size
        // and report no decoration.
        ASSERT_TRUE(window::step());
        EXPECT_EQ(window::width(), c.w) << "hidden: not framed yet";
        EXPECT_EQ(window::decoration().top, 0);

        SDL_ShowWindow(w);
        // The capture spans just the step that first sees the borders, since that is where the
        // message about a window that does not fit is written.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(window::step());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(window::width(), c.want_w);
        EXPECT_EQ(window::height(), c.want_h);
        EXPECT_EQ(log.find("does not fit") != std::string::npos, c.w != c.want_w) << log;
        int x = 0, y = 0;
        SDL_GetWindowPosition(w, &x, &y);
        // The position is that of the content, so the frame's edges lie outside it by the borders.
        // All four edges are checked against the screen.
        EXPECT_GE(x - c.borders.left, 0);
        EXPECT_GE(y - c.borders.top, 0);
        EXPECT_LE(x + c.want_w + c.borders.right, 1024);
        EXPECT_LE(y + c.want_h + c.borders.bottom, 768);
        const window::Decoration now = window::decoration();
        EXPECT_EQ(now.top, c.borders.top);
        EXPECT_EQ(now.left, c.borders.left);
        EXPECT_EQ(window::display_metrics().usable_h, 768 - c.borders.top - c.borders.bottom);

        // Hidden again (as a full-screen window reports none), the borders it was framed with still count.
        SDL_HideWindow(w);
        EXPECT_EQ(window::decoration().top, c.borders.top);
        // Each case needs a fresh window: borders kept from the one before would break the check
        // that a hidden window starts with none.
        window::close();
    }
}

TEST(WindowRun, RunsInitFramesAndCleanupInOrder) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Static, so that the lambdas can use it without capturing. It outlives a run of the test,
    // hence the clear before use.
    static std::string order;
    order.clear();
    window::Desc d;
    d.hidden = true;
    d.width = 64;
    d.height = 64;
    d.init = [] { order += "i"; };
    d.frame = [] {
        order += "f";
        // The length counts the init letter too, so 4 is reached in the third frame. No event
        // callback is set, so nothing refuses the quit and no fourth frame follows.
        if (order.size() == 4) window::request_quit();
    };
    d.cleanup = [] { order += "c"; };
    EXPECT_EQ(window::run(d), 0);
    EXPECT_EQ(order, "ifffc");
    // run closes the window itself, so the test has no close of its own.
    EXPECT_FALSE(window::is_open());
}

}  // namespace
}  // namespace vl
