/*
 * Checks the texts and arithmetic behind render resolution, render scale, window size,
 * multisampling and the stage's shape. Parsers report success as a bool and write their result
 * through a reference, so the tests preload that target with marker values to show that a refused
 * text changes nothing. Names are parsed again to prove that a written setting reads back the
 * same. The size functions are checked with plain numbers at their limits, without a window.
 */
#include <gtest/gtest.h>

#include "config/render_res.h"

namespace {

using vl::RenderResSetting;
using vl::WinSize;

// Mode 0 is native, 1 is relative to the window and 2 is a fixed size. Fields a mode does not use
// return to 1360x768 and 100, so an accepted text overwrites the whole setting.
TEST(RenderRes, ParsesEveryFormAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        int mode, width, height, percent;
    };
    // Percents run from 25 to 200 in whole numbers, so 20%, 250% and 1.5% fail. Sides go up to
    // 16384, and a width of 64 passes where 63 fails. Spaces and capitals are tolerated, but a
    // missing side or a third number is not. The twenty-digit width must be refused rather than
    // wrap into a valid value.
    const Case cases[] = {
        {"", true, 0, 1360, 768, 100},
        {"Native", true, 0, 1360, 768, 100},
        {"window", true, 1, 1360, 768, 100},
        {"150 %", true, 1, 1360, 768, 150},
        {"25%", true, 1, 1360, 768, 25},
        {"1080P", true, 2, 1920, 1080, 100},
        {"1920 x 1080", true, 2, 1920, 1080, 100},
        {"1920x1080", true, 2, 1920, 1080, 100},
        {"720p", true, 2, 1280, 720, 100},
        {"2K", true, 2, 2560, 1440, 100},
        {"4k", true, 2, 3840, 2160, 100},
        {"64x36", true, 2, 64, 36, 100},
        {"16384x16384", true, 2, 16384, 16384, 100},
        {"63x100", false, 0, 0, 0, 0},
        {"1920x", false, 0, 0, 0, 0},
        {"x1080", false, 0, 0, 0, 0},
        {"16385x100", false, 0, 0, 0, 0},
        {"99999999999999999999x100", false, 0, 0, 0, 0},
        {"1920x1080x2", false, 0, 0, 0, 0},
        {"20%", false, 0, 0, 0, 0},
        {"250%", false, 0, 0, 0, 0},
        {"1.5%", false, 0, 0, 0, 0},
        {"huge", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // 7 is no valid mode and the other fields are just as unlikely, so a partial write by the
        // parser would show.
        RenderResSetting out{7, 1, 2, 3};
        EXPECT_EQ(vl::parse_render_res(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out.mode, c.mode) << c.text;
            EXPECT_EQ(out.width, c.width) << c.text;
            EXPECT_EQ(out.height, c.height) << c.text;
            EXPECT_EQ(out.percent, c.percent) << c.text;
        } else {
            EXPECT_EQ(out.mode, 7) << "a refused text leaves the setting alone: " << c.text;
            EXPECT_EQ(out.percent, 3) << c.text;
        }
    }
}

TEST(RenderRes, NamesReadBackToTheSameSetting) {
    // Mode 1 at 100 percent is written as "window" and at another percent as the number. "100%"
    // therefore comes back as "window", which is the same setting.
    EXPECT_EQ(vl::render_res_name({1, 1360, 768, 100}), "window");
    EXPECT_EQ(vl::render_res_name({1, 1360, 768, 75}), "75%");
    EXPECT_EQ(vl::render_res_name({0, 1360, 768, 100}), "native");
    EXPECT_EQ(vl::render_res_name({2, 2560, 1440, 100}), "2560x1440");
    // The settings are compared, not the texts: "1440p" is written as "2560x1440" and still has to
    // match field by field.
    for (const char* text : {"native", "window", "100%", "75%", "200%", "1440p", "640x360"}) {
        RenderResSetting a, b;
        ASSERT_TRUE(vl::parse_render_res(text, a)) << text;
        ASSERT_TRUE(vl::parse_render_res(vl::render_res_name(a), b)) << text;
        EXPECT_EQ(a.mode, b.mode) << text;
        EXPECT_EQ(a.width, b.width) << text;
        EXPECT_EQ(a.height, b.height) << text;
        EXPECT_EQ(a.percent, b.percent) << text;
    }
}

TEST(RenderRes, RenderScaleTakesWholePercentsFrom25To200) {
    int p = 42;
    EXPECT_TRUE(vl::parse_render_scale(" 150 % ", p));
    EXPECT_EQ(p, 150);
    // Just digits with an optional percent sign are taken: "1e2" fails although it equals 100, and
    // a lone "%" has no number. 24 and 201 lie one step outside the range.
    for (const char* bad : {"24", "201", "", "%", "1e2", "-50", "50.5", "99999999999999999999"}) {
        p = 42;
        EXPECT_FALSE(vl::parse_render_scale(bad, p)) << bad;
        EXPECT_EQ(p, 42) << bad;
    }
}

TEST(RenderRes, NearestScaleStepPrefersTheSmallerOnATie) {
    // 112.5 is equally far from 100 and 125 and goes to 100. Values beyond the list end at its
    // first or last step: 0 gives 50 and 300 gives 200.
    const std::pair<double, int> cases[] = {{71, 67}, {90, 85}, {300, 200}, {0, 50}, {100, 100}, {112.5, 100}};
    for (auto [p, step] : cases) EXPECT_EQ(vl::nearest_render_scale(p), step) << p;
}

TEST(RenderRes, ScaledSizeKeepsTheLimits) {
    struct Case {
        int w, h, percent;
        int out_w, out_h;
        bool cut;
    };
    // 7680x4320 at 200 percent would be 15360x8640, about 133 million pixels; the budget brings it
    // to roughly 38 million with nearly the same shape. Rounding to even halves first: 1001 / 2 =
    // 500.5 becomes 501, hence 1002.
    const Case cases[] = {
        {1920, 1080, 100, 1920, 1080, false},
        {7680, 4320, 200, 8268, 4652, true},   // within 16384 but over the memory budget
        {10000, 5000, 200, 8770, 4386, true},  // 20000 on the long side is cut first, then the budget
        {1280, 720, 25, 320, 180, false},      // the minimum size
        {1001, 501, 100, 1002, 502, false},    // even sizes, halves away from zero
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        // The result reports a cut by a limit. Rounding to even sizes does not count as one, so
        // 1001x501 returns false.
        EXPECT_EQ(vl::scaled_render_size(c.w, c.h, c.percent, w, h), c.cut) << c.w << "x" << c.h;
        EXPECT_EQ(w, c.out_w) << c.w << "x" << c.h << " at " << c.percent;
        EXPECT_EQ(h, c.out_h) << c.w << "x" << c.h << " at " << c.percent;
        EXPECT_LE(std::max(w, h), vl::kRenderDimMax);
    }
}

TEST(RenderRes, WindowSizesParseAndName) {
    struct Case {
        const char* text;
        bool ok;
        int w, h;
    };
    // An empty text and "auto" both give 0x0, which means automatic. The smallest window is
    // 320x180, checked one pixel below on each side. A star works as separator as well as an x.
    const Case cases[] = {
        {"", true, 0, 0},          {"AUTO", true, 0, 0},        {"1920x1080", true, 1920, 1080},
        {"1280 * 720", true, 1280, 720}, {"320x180", true, 320, 180}, {"319x180", false, 0, 0},
        {"320x179", false, 0, 0},  {"x720", false, 0, 0},       {"1280x", false, 0, 0},
        {"1280x720x1", false, 0, 0}, {"big", false, 0, 0},      {"16385x900", false, 0, 0},
    };
    for (const Case& c : cases) {
        WinSize s{5, 5};
        EXPECT_EQ(vl::parse_window_size(c.text, s), c.ok) << c.text;
        // 5 is the marker from above: a refused text must leave both sides untouched.
        EXPECT_EQ(s.width, c.ok ? c.w : 5) << c.text;
        EXPECT_EQ(s.height, c.ok ? c.h : 5) << c.text;
    }
    EXPECT_EQ(vl::window_size_name({1920, 1080}), "1920x1080");
    EXPECT_EQ(vl::window_size_name({0, 0}), "auto");
    // One side that is not positive is enough to make the whole size automatic.
    EXPECT_EQ(vl::window_size_name({1920, -1}), "auto");
}

TEST(RenderRes, AutoWindowSizeFitsTheScreen) {
    struct Case {
        int uw, uh, w, h;
    };
    // The first choice is the largest listed size within 80 percent of the screen: 1920x1080
    // leaves 1536x864, so 1280x720 is taken. When no listed size fits at all, a 16:9 size is
    // computed from the tighter side: 400 * 16 / 9 gives 711 for the 1000x400 screen.
    const Case cases[] = {
        {1920, 1080, 1280, 720},  // 1600x900 would need 2000x1125 at 80%
        {3456, 2234, 2560, 1440},
        {2000, 1125, 1600, 900},  // exactly 80% fits
        {1300, 740, 1280, 720},   // none within 80%: the first that fits at all
        {1024, 600, 1024, 576},   // none fits: the largest 16:9 size
        {1000, 400, 711, 400},    // ... limited by the height
        {200, 100, 320, 180},     // never below the minimum
        {0, 1080, 1600, 900},     // no screen
    };
    for (const Case& c : cases) {
        const WinSize s = vl::auto_window_size(c.uw, c.uh);
        EXPECT_EQ(s.width, c.w) << c.uw << "x" << c.uh;
        EXPECT_EQ(s.height, c.h) << c.uw << "x" << c.uh;
    }
}

TEST(RenderRes, MsaaTexts) {
    // "off", "none", "0" and "1" all mean one sample, so the result is never 0.
    const std::pair<const char*, int> good[] = {{"OFF", 1}, {"None", 1}, {"0", 1}, {"1", 1}, {"2x", 2},
                                                {"4", 4},   {"8X", 8}};
    for (auto [text, n] : good) {
        int s = 0;
        EXPECT_TRUE(vl::parse_msaa(text, s)) << text;
        EXPECT_EQ(s, n) << text;
    }
    // Unlike the render scale, this text is not trimmed: " 4" fails where "4" passes.
    for (const char* bad : {"16", "3", "", " 4", "on"}) {
        int s = 5;
        EXPECT_FALSE(vl::parse_msaa(bad, s)) << bad;
        EXPECT_EQ(s, 5) << bad;
    }
}

TEST(RenderRes, StageAspectIsTheStagesShapeWithinAQuarterPercent) {
    // The stage is 1360 / 768 = 1.7708. 1357x768 is 0.22 percent narrower and passes, while
    // 1356x768 is 0.29 percent off and fails.
    const std::pair<double, double> stage[] = {{1360, 768}, {1362, 768}, {1357, 768}, {2720, 1536}};
    // 16:9 is about 0.39 percent wider and must not count as the stage. The negative pair has
    // exactly the right ratio, so the signs need their own check, and a zero height must not lead
    // to a match.
    const std::pair<double, double> other[] = {{1920, 1080}, {1366, 768}, {1356, 768},
                                               {0, 0},       {1360, 0},  {-1360, -768}};
    for (const auto& [w, h] : stage) EXPECT_TRUE(vl::is_stage_aspect(w, h)) << w << "x" << h;
    for (const auto& [w, h] : other) EXPECT_FALSE(vl::is_stage_aspect(w, h)) << w << "x" << h;
}

}  // namespace
