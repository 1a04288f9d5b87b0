/*
 * Calls the start-up planners window_plan, render_plan and menu_input_plan directly and checks
 * their decisions as plain values. Command-line options, configuration text and environment
 * variables go in; the results come back in App, AppDescription, the captured stderr text and
 * process-wide state such as window_ctl() and the input device. Because that state outlives a
 * call, it is reset before planning and has to be read before the next plan replaces it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/entry.h"
#include "app/play_options.h"
#include "app/window_ctl.h"
#include "config/config.h"
#include "config/options.h"
#include "fixtures/temp_dir.h"
#include "input/menu_input.h"

namespace vl {
namespace {

// What one window_plan call left behind, apart from window_ctl(), which is global and shows just
// the latest plan. The App is held by pointer, so a Planned can be returned and kept while further
// plans are made.
struct Planned {
    std::unique_ptr<App> app = std::make_unique<App>();
    AppDescription desc;
    std::string log;
};

// The window plan of a run on a 2560x1440 screen (usable 2560x1400) at `scale` pixels a point.
Planned plan(StartOptions options, bool play, const std::string& ini = "", double scale = 1.0,
             bool screen_ok = true) {
    // Keeps a pace rate set in the caller's shell out of the plan; the expected log lines count on
    // the 60 Hz passed below.
    test::ScopedEnv no_pace("VL_PACE_HZ", std::nullopt);
    Planned p;
    p.app->play = play;
    // The configuration has to be parsed before the options are derived from it, and both before
    // window_plan, whose results the tests expect to reflect the ini text.
    config_parse(ini, "/t/vorlyn.ini", p.app->config);
    p.app->options = options_from_config(p.app->config);
    *window_ctl() = WindowCtl{};
    ScreenQuery screen;
    screen.ok = screen_ok;
    if (screen_ok) {
        screen.usable_w = 2560;
        screen.usable_h = 1400;
        screen.scale = scale;
    }
    // Capturing starts right before the planner, so the log holds its lines alone and can be
    // compared as a whole.
    testing::internal::CaptureStderr();
    window_plan(options, screen, 60, *p.app, p.desc);
    p.log = testing::internal::GetCapturedStderr();
    return p;
}

// The description is in window units and window_ctl() in pixels: at 2 pixels a unit the 1360x768
// stage becomes 2720x1536.
TEST(WindowPlan, DeveloperWindowIsTheStageAtTheScreensScale) {
    const Planned p = plan({}, false, "", 2.0);
    EXPECT_EQ(p.desc.width, 1360);
    EXPECT_EQ(p.desc.height, 768);
    EXPECT_TRUE(p.desc.high_dpi);
    EXPECT_EQ(p.desc.title, "vorlyn");
    EXPECT_EQ(window_ctl()->size_w, 2720);
    EXPECT_EQ(window_ctl()->size_h, 1536);
    EXPECT_EQ(p.log,
              "vorlyn: window 2720x1536 pixels (screen usable 2560x1400 pixels, 2.000 pixels a window unit), display "
              "60 Hz, swap interval 1, fullscreen native, filter linear\n");
}

TEST(WindowPlan, WindowScaleIsClampedAndLosesToAWindowSize) {
    struct Case {
        const char* size;
        double scale;
        int w, h;
    };
    // The scale is held to 0.25 to 8: 10 gives 8 * 1360 = 10880, and 0.1 gives 0.25 * 1360 = 340.
    // Zero and negative scales are not clamped to 0.25 but give the plain stage size.
    const Case cases[] = {
        {"", 10, 10880, 6144}, {"", 8, 10880, 6144}, {"", 0.1, 340, 192}, {"", 0.25, 340, 192},
        {"", 0, 1360, 768},    {"", -2, 1360, 768},  {"1920x1080", 2, 1920, 1080},
        {"huge", 2, 1360, 768},  // an unreadable size keeps the planned one and ignores the scale
    };
    for (const Case& c : cases) {
        StartOptions o;
        o.window_size = c.size;
        o.window_scale = c.scale;
        const Planned p = plan(o, false);
        EXPECT_EQ(window_ctl()->size_w, c.w) << c.size << " " << c.scale;
        EXPECT_EQ(window_ctl()->size_h, c.h) << c.size << " " << c.scale;
    }
    StartOptions bad;
    bad.window_size = "huge";
    EXPECT_NE(plan(bad, false).log.find("vorlyn: unknown window size huge (WxH such as 1920x1080, auto)\n"),
              std::string::npos);
}

TEST(WindowPlan, PlayRunsUseTheConfiguredOrAutomaticSize) {
    Planned p = plan({}, true);
    EXPECT_EQ(p.desc.title, "Orvanta (vorlyn)");
    // The expected size comes from the same usable area that plan() reports, so the test checks
    // that the automatic size is used, not its numbers.
    const WinSize automatic = auto_window_size(2560, 1400);
    EXPECT_EQ(p.app->options.window_size, automatic);
    EXPECT_EQ(window_ctl()->size_w, automatic.width);

    Planned sized = plan({}, true, "[window]\nresolution = 1920x1080\nfullscreen = on\n");
    EXPECT_EQ(window_ctl()->size_w, 1920);
    EXPECT_TRUE(sized.app->start_fullscreen);
    EXPECT_TRUE(sized.app->options.fullscreen);

    // The command line beats the configuration: windowed wins over fullscreen = on, and the
    // fullscreen option works in a developer run too.
    StartOptions windowed;
    windowed.windowed = true;
    EXPECT_FALSE(plan(windowed, true, "[window]\nfullscreen = on\n").app->start_fullscreen);
    StartOptions full;
    full.fullscreen = true;
    EXPECT_TRUE(plan(full, false).app->start_fullscreen);
}

TEST(WindowPlan, FrameCapVsyncAndModes) {
    struct Case {
        const char* ini;
        int cap;
    };
    // Without a setting the cap is 1000. A cap of 20 is raised to 30, zero and negative values
    // both end as 0, and a fraction is cut off, not rounded: 144.9 gives 144.
    const Case cases[] = {{"", 1000}, {"[window]\nfps_cap = 20\n", 30}, {"[window]\nfps_cap = 0\n", 0},
                          {"[window]\nfps_cap = -5\n", 0}, {"[window]\nfps_cap = 144.9\n", 144}};
    for (const Case& c : cases) {
        plan({}, false, c.ini);
        EXPECT_EQ(window_ctl()->fps_cap, c.cap) << c.ini;
    }
    // The display link stays at the display's 60 Hz in the log even though the cap is 90.
    const Planned off = plan({}, false, "[window]\nvsync = off\nfps_cap = 90\n");
    EXPECT_TRUE(off.desc.vsync_off);
    EXPECT_NE(off.log.find("swap interval 0 (vsync off: display sync off, the display link at 60 Hz)"),
              std::string::npos)
        << off.log;

    // A readable mode reaches both window_ctl() and the options; an unknown filter is logged and
    // leaves linear in place.
    StartOptions o;
    o.fullscreen_mode = "borderless";
    o.window_filter = "blur";
    const Planned m = plan(o, false);
    EXPECT_EQ(window_ctl()->mode, FullscreenMode::borderless);
    EXPECT_EQ(window_ctl()->filter, ScaleFilter::linear);
    EXPECT_NE(m.log.find("vorlyn: unknown window filter blur (linear, nearest, integer)\n"), std::string::npos);
    EXPECT_EQ(m.app->options.fullscreen_mode, FullscreenMode::borderless);
}

TEST(WindowPlan, PaceRateReplacesTheDisplayRate) {
    test::ScopedEnv pace("VL_PACE_HZ", "144");
    auto app = std::make_unique<App>();
    AppDescription desc;
    *window_ctl() = WindowCtl{};
    testing::internal::CaptureStderr();
    // The 60 passed here loses to the 144 of the environment. A default ScreenQuery is logged as
    // 0x0 at scale 1.
    window_plan({}, ScreenQuery{}, 60, *app, desc);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(app->display_hz, 144);
    EXPECT_NE(log.find("(screen usable 0x0 pixels, 1.000 pixels a window unit)"), std::string::npos) << log;
}

TEST(RenderPlan, TextsFromTheCommandLineTheConfigurationOrTheRunKind) {
    struct Case {
        const char* render_res;
        const char* render_scale;
        const char* msaa;
        const char* ini;
        bool play, headless;
        int mode, percent, width, msaa_out;
    };
    // The expected mode is 0 for the native stage, 1 for a percentage of the window and 2 for a
    // fixed size; the width stays 1360 unless a size is given. Without an msaa text a play run
    // gets 4 and a developer run 1.
    const Case cases[] = {
        {"", "75", "", "", false, false, 1, 75, 1360, 1},
        {"", "75%", "", "", false, false, 1, 75, 1360, 1},
        {"native", "50", "", "", true, false, 1, 50, 1360, 4},  // the scale replaces the size
        {"", "", "", "", true, false, 1, 100, 1360, 4},          // play: the window's size
        {"", "", "", "", false, false, 0, 100, 1360, 1},         // developer: the native stage
        {"", "", "", "[window]\nrender_scale = 67\nmsaa = 2\n", true, false, 1, 67, 1360, 2},
        {"2560x1440", "", "8", "", false, false, 2, 100, 2560, 8},
        {"", "", "", "", true, true, 0, 100, 1360, 1},           // headless: only the command line counts
    };
    for (const Case& c : cases) {
        StartOptions o;
        o.render_res = c.render_res;
        o.render_scale = c.render_scale;
        o.msaa = c.msaa;
        auto app = std::make_unique<App>();
        app->play = c.play;
        config_parse(c.ini, "/t/vorlyn.ini", app->config);
        app->options = options_from_config(app->config);
        render_plan(o, c.headless, *app);
        EXPECT_EQ(app->render_res.mode, c.mode) << c.render_res << c.render_scale << c.ini;
        EXPECT_EQ(app->render_res.percent, c.percent) << c.render_res << c.render_scale << c.ini;
        EXPECT_EQ(app->render_res.width, c.width) << c.render_res << c.render_scale << c.ini;
        EXPECT_EQ(app->msaa, c.msaa_out) << c.render_res << c.render_scale << c.ini;
        // The options must carry the same values as the App's own fields, whichever source decided
        // them.
        EXPECT_EQ(app->options.msaa, c.msaa_out);
        EXPECT_EQ(app->render_scale, app->options.render_scale);
    }
}

TEST(RenderPlan, UnreadableTextsAreLoggedAndKeepTheValue) {
    StartOptions o;
    o.render_res = "huge";
    o.msaa = "3";
    // The App has had no configuration parsed into it and the run is headless, so mode 0 and msaa
    // 1 are the values the unreadable texts must leave alone. The exact log also fixes the order,
    // size before msaa.
    auto app = std::make_unique<App>();
    testing::internal::CaptureStderr();
    render_plan(o, true, *app);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "vorlyn: unknown render size huge (native, window, N%, WxH such as 2560x1440)\n"
              "vorlyn: unknown msaa 3 (1, 2, 4, 8)\n");
    EXPECT_EQ(app->render_res.mode, 0);
    EXPECT_EQ(app->msaa, 1);
}

TEST(MenuInputPlan, HintsSwitchAndDevice) {
    struct Case {
        std::optional<std::string> env;
        int flow_frames;
        bool run;
        InputDevice device;
    };
    // With the variable unset, hints run unless a flow batch is set (flow_frames 10 here, -1 for
    // none). A device name turns them on even in a batch, and an unknown text such as "other" lets
    // them run without choosing a device.
    const Case cases[] = {
        {std::nullopt, -1, true, InputDevice::none},
        {std::nullopt, 10, false, InputDevice::none},  // a flow batch
        {"off", -1, false, InputDevice::none},
        {"wheel", 10, true, InputDevice::wheel},
        {"playstation", -1, true, InputDevice::playstation},
        {"other", -1, true, InputDevice::none},
    };
    for (const Case& c : cases) {
        test::ScopedEnv env("VL_MENU_HINTS", c.env);
        // The device is global: without this reset the playstation row would leak into the "other"
        // row, which expects none.
        input_device_set(InputDevice::none);
        auto app = std::make_unique<App>();
        app->flow_frames = c.flow_frames;
        app->options.glyphs = "PS";
        menu_input_plan(*app);
        EXPECT_EQ(menu_input_settings().run, c.run) << c.env.value_or("unset");
        EXPECT_EQ(input_device(), c.device) << c.env.value_or("unset");
        // The glyph style follows the "PS" option in each row, even where the variable names the
        // wheel or switches the hints off.
        EXPECT_EQ(menu_input_settings().glyphs, GlyphStyle::playstation);
    }
}

}  // namespace
}  // namespace vl
