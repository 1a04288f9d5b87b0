/*
 * Checks the choices made around the window: full-screen mode, scaling filter, swap interval,
 * frame rate, framebuffer size and the shown GPU name. The functions take plain values such as a
 * refresh rate or a DisplayInfo, so no window or display is needed. Setting texts are tested both
 * for the value they give and for leaving the old value in place when refused. The vsync plan
 * builds on the same interval rules and adds a rate limit when vsync is off.
 */
#include <gtest/gtest.h>

#include "config/window_modes.h"

namespace {

using vl::FullscreenMode;
using vl::ScaleFilter;

// The text for native full screen is "space". Both parsers compare exactly, so a capital or a
// leading blank is refused and the previous value stays.
TEST(WindowModes, ModeAndFilterTextsAreExact) {
    FullscreenMode m = FullscreenMode::borderless;
    EXPECT_TRUE(vl::parse_fullscreen_mode("space", m));
    EXPECT_EQ(m, FullscreenMode::native);
    EXPECT_TRUE(vl::parse_fullscreen_mode("borderless", m));
    EXPECT_EQ(m, FullscreenMode::borderless);
    for (const char* bad : {"Space", " native", "", "window"}) {
        EXPECT_FALSE(vl::parse_fullscreen_mode(bad, m)) << bad;
        EXPECT_EQ(m, FullscreenMode::borderless) << "unchanged after " << bad;
    }
    for (FullscreenMode mode : {FullscreenMode::native, FullscreenMode::borderless}) {
        // Starts from a different value than the expected one, so a parser that returned true
        // without writing would be caught.
        FullscreenMode back = mode == FullscreenMode::native ? FullscreenMode::borderless : FullscreenMode::native;
        ASSERT_TRUE(vl::parse_fullscreen_mode(vl::fullscreen_mode_name(mode), back));
        EXPECT_EQ(back, mode);
    }
    for (ScaleFilter f : {ScaleFilter::linear, ScaleFilter::nearest, ScaleFilter::integer}) {
        ScaleFilter back = f == ScaleFilter::linear ? ScaleFilter::integer : ScaleFilter::linear;
        ASSERT_TRUE(vl::parse_scale_filter(vl::scale_filter_name(f), back)) << vl::scale_filter_name(f);
        EXPECT_EQ(back, f);
    }
    ScaleFilter f = ScaleFilter::nearest;
    EXPECT_FALSE(vl::parse_scale_filter("Linear", f));
    EXPECT_EQ(f, ScaleFilter::nearest);
}

// With "auto" the interval is the refresh rate divided by the frame rate, but only when it divides
// evenly and the result is at most 4. 240 / 60 gives 4, while 144 / 60 is not whole and 300 / 60 =
// 5 is too large, so both use 1.
TEST(WindowModes, SwapIntervals) {
    struct Case {
        const char* frame_rate;
        const char* vsync;
        int hz, interval;
    };
    // A number for vsync sets the interval directly, limited to 1 through 4: "7" becomes 4 and
    // "-3" becomes 1. "3 frames" counts by its leading number, and a word without one gives 1.
    // "off" and "0" give 0. The "display" rate ignores a number and stays at 1, but still honours
    // "off".
    const Case cases[] = {
        {"60", "auto", 60, 1},     {"60", "auto", 120, 2},   {"60", "auto", 144, 1},  {"60", "auto", 240, 4},
        {"60", "auto", 180, 3},    {"60", "auto", 300, 1},   {"60", "auto", 59, 1},   {"60", "7", 60, 4},
        {"60", "2", 60, 2},        {"60", "-3", 60, 1},      {"60", "fast", 60, 1},   {"60", "off", 120, 0},
        {"60", "0", 120, 0},       {"60", "3 frames", 60, 3}, {"120", "auto", 240, 2}, {"120", "auto", 144, 1},
        {"120", "2", 60, 2},       {"120", "auto", 360, 3},  {"display", "auto", 120, 1}, {"display", "3", 144, 1},
        {"display", "off", 120, 0}, {"60", "99999999999999999999", 60, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl::swap_interval_for_rate(c.frame_rate, c.vsync, c.hz), c.interval)
            << c.frame_rate << " / " << c.vsync << " at " << c.hz;
}

TEST(WindowModes, VsyncPlanWithTheCap) {
    struct Case {
        const char* frame_rate;
        const char* vsync;
        int hz, cap;
        int interval;
        bool off;
        int link;
    };
    // With vsync off the link rate is the smaller of frame rate and cap: 60 with a cap of 45 gives
    // 45, and "display" with a cap of 1000 gives 1000. A cap of 0 means no cap, so 60 remains. The
    // interval is then the one "auto" would give, not 0. With vsync on the link rate is 0 and the
    // cap has no effect.
    const Case cases[] = {
        {"60", "off", 60, 1000, 1, true, 60},       {"60", "off", 60, 45, 1, true, 45},
        {"60", "off", 60, 59, 1, true, 59},         {"60", "off", 60, 60, 1, true, 60},
        {"display", "off", 144, 1000, 1, true, 1000}, {"120", "off", 144, 1000, 1, true, 120},
        {"120", "off", 240, 100, 2, true, 100},     {"60", "off", 120, 0, 2, true, 60},
        {"60", "auto", 120, 1000, 2, false, 0},     {"display", "1", 60, 30, 1, false, 0},
    };
    for (const Case& c : cases) {
        const vl::VsyncPlan p = vl::plan_vsync(c.frame_rate, c.vsync, c.hz, c.cap);
        EXPECT_EQ(p.swap_interval, c.interval) << c.frame_rate << " " << c.vsync << " " << c.hz << " " << c.cap;
        EXPECT_EQ(p.vsync_off, c.off) << c.frame_rate << " " << c.vsync;
        EXPECT_EQ(p.link_rate, c.link) << c.frame_rate << " " << c.vsync << " " << c.hz << " " << c.cap;
    }
}

TEST(WindowModes, FrameRateWords) {
    // Case and spaces are ignored, even a space inside a word, and the synonyms are reduced to
    // "60", "120" or "display".
    const std::pair<const char*, const char*> good[] = {{" Smooth ", "120"}, {"arcade", "60"}, {"60", "60"},
                                                        {"MATCH", "display"}, {"dis play", "display"}};
    for (auto [text, want] : good) {
        std::string out = "x";
        EXPECT_TRUE(vl::parse_frame_rate(text, out)) << text;
        EXPECT_EQ(out, want) << text;
    }
    std::string out = "x";
    EXPECT_FALSE(vl::parse_frame_rate("90", out));
    EXPECT_EQ(out, "x");
    // Smoothness depends on the setting and the refresh rate together: "60" is not smooth even at
    // 144, and "120" is not at 89.
    EXPECT_TRUE(vl::frame_rate_smooth("display", 90));
    EXPECT_FALSE(vl::frame_rate_smooth("120", 89));
    EXPECT_FALSE(vl::frame_rate_smooth("60", 144));
}

TEST(WindowModes, ExpectedFramebuffer) {
    vl::DisplayInfo d;
    // Screen, window and framebuffer all have different sizes, so each expected pair points to one
    // source.
    d.screen_w = 2560, d.screen_h = 1440;
    d.window_w = 1280, d.window_h = 720;
    d.fb_w = 2400, d.fb_h = 1350;  // the framebuffer's own size, told apart from the others here
    struct Case {
        bool now, fullscreen;
        vl::WinSize size;
        int w, h;
    };
    // The framebuffer is used when the present state already matches the wanted one. A requested
    // 1280x720 equals the window and so gives 2400x1350, while 1600x900 differs and is returned as
    // asked.
    const Case cases[] = {
        {false, true, {0, 0}, 2560, 1440},     // going full screen: the screen, not yet there
        {true, true, {0, 0}, 2400, 1350},      // there: the framebuffer
        {false, false, {0, 0}, 2400, 1350},    // windowed with an automatic size: the window as it is
        {false, false, {1280, 720}, 2400, 1350},
        {false, false, {1600, 900}, 1600, 900},  // a size still to be reached
        {true, false, {0, 0}, 1280, 720},      // leaving full screen: the window's size until it is done
    };
    for (const Case& c : cases) {
        int w = -1, h = -1;
        vl::expected_framebuffer(d, c.now, c.fullscreen, c.size, w, h);
        EXPECT_EQ(w, c.w) << c.now << c.fullscreen << " " << c.size.width;
        EXPECT_EQ(h, c.h) << c.now << c.fullscreen << " " << c.size.width;
    }
    // Although full screen is already on, an empty framebuffer cannot be used, so the screen size
    // takes its place.
    d.fb_w = d.fb_h = 0;  // the window is not running yet
    int w = 0, h = 0;
    vl::expected_framebuffer(d, true, true, {0, 0}, w, h);
    EXPECT_EQ(w, 2560);
    EXPECT_EQ(h, 1440);
}

TEST(WindowModes, GpuDisplayNames) {
    // Trademark signs go, both as (R) or (TM) and as UTF-8 characters, and runs of spaces shrink
    // to one. Driver details after a slash or in a DRM bracket are dropped, but the bracket (KBL
    // GT2) stays. A slash at the very start does not cut, as nothing would be left before it. When
    // cleaning leaves no text the name is "?".
    const std::pair<std::string, std::string> cases[] = {
        {"Acme Vector 7 Pro", "Acme Vector 7 Pro"},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "llvmpipe (software)"},
        {"Mesa Acme(R) Graphics 620 (KBL GT2)", "Acme Graphics 620 (KBL GT2)"},
        {"Acme(TM) Vector\xE2\x84\xA2  9000\xC2\xAE/PCIe/SSE2", "Acme Vector 9000"},
        {"Acme Vector (DRM 3.49, 6.1.0)", "Acme Vector"},
        {"/odd name", "/odd name"},
        {"  spaced   out  ", "spaced out"},
        {"(TM)", "?"},
        {"", "?"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(vl::gpu_display_name(in), want) << in;

    // Cut at 45 bytes, never inside a character.
    const std::string ascii(60, 'a');
    // The three dots come on top of the 45 bytes, so a shortened name can be 48 bytes long.
    EXPECT_EQ(vl::gpu_display_name(ascii), std::string(45, 'a') + "...");
    std::string wide(44, 'b');
    // A euro sign takes three bytes, here 45 to 47. Cutting at 45 would leave one stray byte and
    // invalid UTF-8, so the cut moves back to 44.
    for (int i = 0; i < 5; ++i) wide += "\xE2\x82\xAC";  // byte 45 falls inside the first euro sign
    EXPECT_EQ(vl::gpu_display_name(wide), std::string(44, 'b') + "...");
    std::string fits(42, 'c');
    // 42 + 3 = 45, so the whole character is kept. This guards against moving the cut back when it
    // already lies on a character boundary.
    fits += "\xE2\x82\xAC" + std::string(10, 'd');  // the character ends exactly at byte 45
    EXPECT_EQ(vl::gpu_display_name(fits), std::string(42, 'c') + "\xE2\x82\xAC...");
}

}  // namespace
