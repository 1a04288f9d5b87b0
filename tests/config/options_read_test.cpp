/*
 * Checks how INI text becomes an AppOptions record and which warnings the reading leaves behind.
 * Most tests are tables: run sends each row through read, which calls config_parse and then
 * options_from_config on a fresh AppConfig, compares the complete warning list and hands the
 * options to the row's own check. Rows share no state, so their order within a table does not
 * matter. The first two tests pin the default record and show that an empty config yields it
 * without a warning.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/options.h"

namespace {

using vl::AppOptions;

// Only labels the text in messages, since the text itself is passed in memory. The expected
// warnings start with this path.
constexpr const char* kFile = "/c/vorlyn.ini";

// Warnings are copied out after options_from_config has run, so the list holds what either step
// recorded. A null pointer means the caller does not want them.
AppOptions read(const std::string& text, std::vector<std::string>* warnings = nullptr) {
    vl::AppConfig config;
    vl::config_parse(text, kFile, config);
    AppOptions o = vl::options_from_config(config);
    if (warnings) *warnings = config.warnings;
    return o;
}

// Tails begin with the colon, so ": [ui] glyphs: x" becomes "/c/vorlyn.ini: [ui] glyphs: x".
std::string w(const std::string& tail) { return kFile + tail; }

TEST(AppOptions, DefaultRecord) {
    const AppOptions o;
    EXPECT_EQ(o.window_size.width, 0);
    EXPECT_EQ(o.window_size.height, 0);
    EXPECT_FALSE(o.size_in_points);
    EXPECT_EQ(o.render_scale, 100);
    EXPECT_TRUE(o.render_res_text.empty());
    EXPECT_EQ(o.msaa, 1);
    for (int v : {o.volume, o.bgm, o.se, o.engine, o.car_se}) EXPECT_EQ(v, 100);
    EXPECT_EQ(o.ffb_strength, 70);
    EXPECT_EQ(o.rumble_strength, 70);
    EXPECT_EQ(o.versus_port, 50765);
    // Needed besides the number, because node 0 is a valid choice and also the value an unset node
    // holds.
    EXPECT_FALSE(o.versus_node_set);
    EXPECT_EQ(o.keys.lists, vl::default_key_bindings().lists);
    // The index runs over pad_slot_list, wheel-only slots included, so it need not match a
    // position among the [pad] lines.
    EXPECT_EQ(vl::pad_slot_text(o.pad, 6), "rb, b");
    // Bits 0 to 21 set, 0x3FFFFF.
    EXPECT_EQ(o.wheel.auto_mask, (1u << 22) - 1);

    // Copies are deep and independent.
    AppOptions copy = o;
    // Emptying lists in the copy would show up in the original if the two shared storage; the
    // original must keep both gas keys and both shift_up inputs.
    copy.keys.of(vl::KeyAction::gas).clear();
    copy.pad.shift_up.clear();
    copy.language = "ja";
    EXPECT_EQ(o.keys.of(vl::KeyAction::gas).size(), 2u);
    EXPECT_EQ(o.pad.shift_up.size(), 2u);
    EXPECT_EQ(o.language, "en");
    // Going through a reference makes the next assignment a self-assignment, which must not lose
    // the contents.
    AppOptions& self = copy;
    copy = self;
    EXPECT_EQ(copy.language, "ja");
    // The gas and shift_up lists are empty in this copy, yet the count stays at 113: an empty
    // binding still has its line.
    EXPECT_EQ(vl::options_lines(copy).size(), 113u);
}

TEST(OptionsFromConfig, NoFileGivesTheDefaultsQuietly) {
    vl::AppConfig config;
    const AppOptions o = vl::options_from_config(config);
    EXPECT_TRUE(config.warnings.empty());
    const AppOptions d;
    const auto a = vl::options_lines(o), b = vl::options_lines(d);
    // Compares the text that would be saved, line by line. One index serves both lists because
    // options_lines gives a fixed set of lines in a fixed order.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].value, b[i].value) << a[i].section << " " << a[i].key;
}

// One table row. The warnings list is exact and ordered, so {} states that the text must be
// accepted, or ignored, without a word.
struct Case {
    const char* ini;
    // Must hold a callable, since run calls it for every row and an empty std::function would
    // throw. Rows that care only about the warning pass a lambda with an empty body.
    std::function<void(const AppOptions&)> check;
    std::vector<std::string> warnings;  // after the file's path
};

// Uses EXPECT throughout, so one failing row does not hide the rows after it. The INI text is
// printed only for a warning mismatch; a failed check reports the line inside its lambda.
void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::vector<std::string> warnings;
        const AppOptions o = read(c.ini, &warnings);
        std::vector<std::string> want;
        for (const std::string& t : c.warnings) want.push_back(w(t));
        EXPECT_EQ(warnings, want) << c.ini;
        c.check(o);
    }
}

// Words match in any letter case. Warnings differ in what they echo: vsync and text show the
// lowered word ("Sometimes" gives "sometimes"), while filter and fullscreen_mode show it as typed.
// An empty value is ignored quietly for vsync and fullscreen_mode, but warned about for
// perf_overlay, glyphs and menu_timers, which leaves two spaces after the colon in the message.
TEST(OptionsFromConfig, WindowWords) {
    run({
        {"[window]\nvsync = On\n", [](const AppOptions& o) { EXPECT_EQ(o.vsync, "1"); }, {}},
        {"[window]\nvsync = no\n", [](const AppOptions& o) { EXPECT_EQ(o.vsync, "off"); }, {}},
        {"[window]\nvsync = 2\n", [](const AppOptions& o) { EXPECT_EQ(o.vsync, "2"); }, {}},
        {"[window]\nvsync = 3 frames\n", [](const AppOptions& o) { EXPECT_EQ(o.vsync, "3 frames"); }, {}},
        {"[window]\nvsync = 5\n", [](const AppOptions& o) { EXPECT_EQ(o.vsync, "auto"); },
         {": [window] vsync: 5 (auto, off, 1..4)"}},
        {"[window]\nvsync = Sometimes\n", [](const AppOptions& o) { EXPECT_EQ(o.vsync, "auto"); },
         {": [window] vsync: sometimes (auto, off, 1..4)"}},
        {"[window]\nvsync =\n", [](const AppOptions& o) { EXPECT_EQ(o.vsync, "auto"); }, {}},
        {"[window]\nfullscreen = yes\nfullscreen_mode = Space\nfilter = INTEGER\n",
         [](const AppOptions& o) {
             EXPECT_TRUE(o.fullscreen);
             // "Space" is accepted as another word for native, without a warning.
             EXPECT_EQ(o.fullscreen_mode, vl::FullscreenMode::native);
             EXPECT_EQ(o.filter, vl::ScaleFilter::integer);
         },
         {}},
        {"[window]\nfullscreen_mode = Borderless\n",
         [](const AppOptions& o) { EXPECT_EQ(o.fullscreen_mode, vl::FullscreenMode::borderless); }, {}},
        {"[window]\nfullscreen_mode = Kiosk\nfilter = Blur\nfullscreen_mode =\n",
         [](const AppOptions& o) { EXPECT_EQ(o.filter, vl::ScaleFilter::linear); },
         {": [window] filter: Blur (linear, nearest, integer)"}},  // the later empty line wins: ignored
        {"[window]\nfullscreen_mode = Kiosk\n", [](const AppOptions&) {},
         {": [window] fullscreen_mode: Kiosk (native, borderless)"}},
        {"[window]\ntext = Sharp\n", [](const AppOptions& o) { EXPECT_EQ(o.text, "pixels"); }, {}},
        {"[window]\ntext = Blurry\n", [](const AppOptions& o) { EXPECT_EQ(o.text, "smooth"); },
         {": [window] text: blurry (pixels, smooth)"}},
        {"[window]\nframe_rate = Smooth\nmsaa = 4X\n",
         [](const AppOptions& o) {
             // The stored value is the canonical one, not the word typed: "Smooth" becomes "120",
             // and "4X" becomes the number 4.
             EXPECT_EQ(o.frame_rate, "120");
             EXPECT_EQ(o.msaa, 4);
         },
         {}},
        {"[window]\nframe_rate = 90\nmsaa = 16\n",
         [](const AppOptions& o) {
             // An unlisted choice goes back to the default and is not moved to the nearest one:
             // msaa 16 gives 1, not 8.
             EXPECT_EQ(o.frame_rate, "60");
             EXPECT_EQ(o.msaa, 1);
         },
         {": [window] frame_rate: 90 (60, 120, display)", ": [window] msaa: 16 (1, 2, 4, 8)"}},
        {"[window]\nperf_overlay = FPS\n", [](const AppOptions& o) { EXPECT_EQ(o.perf_overlay, "fps"); }, {}},
        {"[window]\nperf_overlay =\n", [](const AppOptions& o) { EXPECT_EQ(o.perf_overlay, "off"); },
         {": [window] perf_overlay:  (off, fps, detailed)"}},
        {"[ui]\nglyphs =\n", [](const AppOptions& o) { EXPECT_EQ(o.glyphs, "auto"); },
         {": [ui] glyphs:  (auto, xbox, playstation, switch, keyboard)"}},
        {"[ui]\nglyphs = PlayStation\nhints = off\n",
         [](const AppOptions& o) {
             EXPECT_EQ(o.glyphs, "playstation");
             EXPECT_FALSE(o.hints);
         },
         {}},
        {"[game]\nmenu_timers =\n", [](const AppOptions& o) { EXPECT_EQ(o.menu_timers, "off"); },
         {": [game] menu_timers:  (arcade, off)"}},
        {"[game]\nmenu_timers = Arcade\n", [](const AppOptions& o) { EXPECT_EQ(o.menu_timers, "arcade"); }, {}},
    });
}

// Covers which key wins when several describe the same thing. A resolution line shuts out size and
// scale even when it is empty, and a size line shuts out scale even when it is rejected. In the
// same way a rejected render_scale still keeps render_res from being read.
TEST(OptionsFromConfig, WindowAndRenderSizes) {
    // The inner lambda outlives this call, so it must capture the parameters by value.
    auto size = [](int w, int h, bool points) {
        return [=](const AppOptions& o) {
            EXPECT_EQ(o.window_size.width, w);
            EXPECT_EQ(o.window_size.height, h);
            EXPECT_EQ(o.size_in_points, points);
        };
    };
    // A scale of 0 marks a fixed render size held in the text; otherwise the text is empty and the
    // percentage counts.
    auto render = [](int scale, const char* text) {
        return [=](const AppOptions& o) {
            EXPECT_EQ(o.render_scale, scale);
            EXPECT_EQ(o.render_res_text, text);
        };
    };
    // The scale rows multiply 1360x768 and limit the factor to 0.25..8: 10 gives 1360 * 8 = 10880
    // by 768 * 8 = 6144, and 0.1 gives 340x192. Text or inf counts as factor 1. 1.0001 gives
    // 1360.136, which becomes the whole number 1360.
    run({
        {"[window]\nresolution = auto\nsize = 800x600\n", size(0, 0, false), {}},
        {"[window]\nresolution = 1920x1080\n", size(1920, 1080, false), {}},
        {"[window]\nresolution =\nscale = 2\n", size(0, 0, false), {}},
        {"[window]\nresolution = 10x10\n", size(0, 0, false),
         {": [window] resolution: 10x10 (auto, or WxH pixels such as 1920x1080)"}},
        {"[window]\nsize = 1280x720\n", size(1280, 720, true), {}},
        {"[window]\nsize = auto\n", size(0, 0, false), {}},
        {"[window]\nsize = wide\nscale = 2\n", size(0, 0, false),
         {": [window] size: wide (now resolution: auto, or WxH pixels)"}},
        {"[window]\nscale = 10\n", size(10880, 6144, true), {}},
        {"[window]\nscale = 0.1\n", size(340, 192, true), {}},
        {"[window]\nscale = big\n", size(1360, 768, true), {}},
        {"[window]\nscale = 1.0001\n", size(1360, 768, true), {}},
        {"[window]\nscale = inf\n", size(1360, 768, true), {}},
        {"[window]\nrender_scale = 300\nrender_res = native\n", render(100, ""),
         {": [window] render_scale: 300 (25..200, percent of the window's pixels)"}},
        {"[window]\nrender_scale = 75 %\n", render(75, ""), {}},
        {"[window]\nrender_res = 75%\n", render(75, ""), {}},
        {"[window]\nrender_res = window\n", render(100, ""), {}},
        {"[window]\nrender_res = native\n", render(0, "native"), {}},
        {"[window]\nrender_res = 1440p\n", render(0, "2560x1440"), {}},
        {"[window]\nrender_res = 5k\n", render(100, ""), {": [window] render_res: 5k (now render_scale: 25..200)"}},
        {"[window]\nrender_res =\n", render(100, ""), {}},
    });
}

// Two policies meet here. Sound levels and brightness are pulled into range silently, while force
// feedback and rumble strengths outside their range are refused with a warning and keep the
// default.
TEST(OptionsFromConfig, NumbersAndPercents) {
    run({
        {"[sound]\nvolume = 150\nbgm = -3\nse = 49.5\nengine = -0.5\ncar_se = nan\n",
         [](const AppOptions& o) {
             EXPECT_EQ(o.volume, 100);
             EXPECT_EQ(o.bgm, 0);
             // Fractions are rounded to the nearest whole number, with 49.5 going up to 50.
             EXPECT_EQ(o.se, 50);
             EXPECT_EQ(o.engine, 0);
             EXPECT_EQ(o.car_se, 100) << "not a usable number: the default";
         },
         {}},
        {"[window]\nbrightness = 10\n", [](const AppOptions& o) { EXPECT_EQ(o.brightness, 50); }, {}},
        {"[window]\nbrightness = 1e300\n", [](const AppOptions& o) { EXPECT_EQ(o.brightness, 150); }, {}},
        {"[wheel]\nffb_spring = 250\nffb_damper = 200\nffb_strength = 55.5\n",
         [](const AppOptions& o) {
             // 250 is refused, so this is the default 100 and not the limit 200. The damper's 200
             // is accepted because the upper bound is inclusive.
             EXPECT_EQ(o.ffb_spring, 100);
             EXPECT_EQ(o.ffb_damper, 200);
             EXPECT_EQ(o.ffb_strength, 56);
         },
         {": [wheel] ffb_spring must be 0..200"}},
        {"[wheel]\nffb_spring = strong\nffb_strength = -1\n",
         [](const AppOptions& o) {
             // Text that is no number falls back without a warning; only the out-of-range -1 is
             // reported.
             EXPECT_EQ(o.ffb_spring, 100);
             EXPECT_EQ(o.ffb_strength, 70);
         },
         {": [wheel] ffb_strength must be 0..100"}},
        {"[pad]\nrumble_strength = inf\nrumble = off\nrumble_triggers = no\n",
         [](const AppOptions& o) {
             // Here inf is reported as out of range, not passed over like the word "strong" above.
             EXPECT_EQ(o.rumble_strength, 70);
             EXPECT_FALSE(o.rumble);
             EXPECT_FALSE(o.rumble_triggers);
         },
         {": [pad] rumble_strength must be 0..100"}},
        {"[wheel]\nffb = off\nffb_reverse = on\n",
         [](const AppOptions& o) {
             EXPECT_FALSE(o.ffb);
             EXPECT_TRUE(o.ffb_reverse);
         },
         {}},
    });
}

// Region is put in capitals before it is checked, so the warning shows SPRINGFIELD, yet auto is
// stored in lower case. The check looks at the form: JP-99 passes, JP-1A does not. An unknown word
// for network enabled leaves the game online.
TEST(OptionsFromConfig, GameNetworkAndVersus) {
    run({
        {"[game]\nregion = jp-13\n", [](const AppOptions& o) { EXPECT_EQ(o.region, "JP-13"); }, {}},
        {"[game]\nregion = usa\n", [](const AppOptions& o) { EXPECT_EQ(o.region, "USA"); }, {}},
        {"[game]\nregion = JP-99\n", [](const AppOptions& o) { EXPECT_EQ(o.region, "JP-99"); }, {}},
        {"[game]\nregion = Auto\n", [](const AppOptions& o) { EXPECT_EQ(o.region, "auto"); }, {}},
        {"[game]\nregion = Springfield\n", [](const AppOptions& o) { EXPECT_EQ(o.region, "auto"); },
         {": [game] region: SPRINGFIELD (auto, JP-01..JP-47, ARG, USA ...)"}},
        {"[game]\nregion = U2A\n", [](const AppOptions& o) { EXPECT_EQ(o.region, "auto"); },
         {": [game] region: U2A (auto, JP-01..JP-47, ARG, USA ...)"}},
        {"[game]\nregion = JP-1A\n", [](const AppOptions&) {},
         {": [game] region: JP-1A (auto, JP-01..JP-47, ARG, USA ...)"}},
        {"[game]\nlanguage =\n", [](const AppOptions& o) { EXPECT_EQ(o.language, "en"); }, {}},
        {"[game]\nlanguage = zh-CN\n", [](const AppOptions& o) { EXPECT_EQ(o.language, "zh-CN"); }, {}},
        {"[network]\nenabled = off\n", [](const AppOptions& o) { EXPECT_TRUE(o.offline); }, {}},
        {"[network]\nenabled = maybe\n", [](const AppOptions& o) { EXPECT_FALSE(o.offline); }, {}},
        {"[versus]\nnode = 7\n",
         [](const AppOptions& o) {
             // A bad node is still a chosen node: it is limited to 0..3, flagged as set and warned
             // about. Likewise "2x" keeps its leading 2.
             EXPECT_TRUE(o.versus_node_set);
             EXPECT_EQ(o.versus_node, 3);
         },
         {": [versus] node: 7 (0, 1, 2, 3)"}},
        {"[versus]\nnode = 2x\n", [](const AppOptions& o) { EXPECT_EQ(o.versus_node, 2); },
         {": [versus] node: 2x (0, 1, 2, 3)"}},
        {"[versus]\nnode = -1\n", [](const AppOptions& o) { EXPECT_EQ(o.versus_node, 0); },
         {": [versus] node: -1 (0, 1, 2, 3)"}},
        {"[versus]\nnode = 0\n",
         [](const AppOptions& o) {
             EXPECT_TRUE(o.versus_node_set);
             EXPECT_EQ(o.versus_node, 0);
         },
         {}},
        {"[versus]\nnode =\n", [](const AppOptions& o) { EXPECT_FALSE(o.versus_node_set); }, {}},
        {"[versus]\nport = 0\ngroup = 500\n",
         [](const AppOptions& o) {
             // Port and group treat bad numbers differently, both without a warning: a port
             // outside the valid range returns to the default, while group 500 is limited to 127.
             EXPECT_EQ(o.versus_port, 50765);
             EXPECT_EQ(o.versus_group, 127);
         },
         {}},
        {"[versus]\nport = 70000\ngroup = none\n",
         [](const AppOptions& o) {
             EXPECT_EQ(o.versus_port, 50765);
             EXPECT_EQ(o.versus_group, 1);
         },
         {}},
        {"[versus]\nport = 50800\ngroup = 12abc\npeer = 10.0.0.2:50765, host-b\ninterface = 10.0.0.1\n"
         "multicast = off\n",
         [](const AppOptions& o) {
             EXPECT_EQ(o.versus_port, 50800);
             // The leading digits of "12abc" are taken, and unlike node this gives no warning.
             EXPECT_EQ(o.versus_group, 12);
             // The peer list stays one string, comma and space included.
             EXPECT_EQ(o.versus_peer, "10.0.0.2:50765, host-b");
             EXPECT_EQ(o.versus_interface, "10.0.0.1");
             EXPECT_FALSE(o.versus_multicast);
         },
         {}},
    });
}

// The text lists its sections roughly backwards, so the expected order can come only from the
// order in which settings are read, not from their place in the file.
TEST(OptionsFromConfig, WarningsComeInReadingOrder) {
    std::vector<std::string> warnings;
    read("[versus]\nnode = 9\n[game]\nmenu_timers = x\n[ui]\nglyphs = x\n[wheel]\nffb_spring = 300\n"
         "rotation = 10\n[input]\nspeed_lock = 9\n[pad]\nclutch = axis1\n[keys]\ngas = Nope\n"
         "[sound]\nvolume = 300\n[window]\nmsaa = 3\nvsync = 9\n",
         &warnings);
    // Eleven bad settings give ten warnings, because volume = 300 is limited silently. [wheel]
    // appears twice, as rotation is read with the bindings and ffb_spring later.
    const std::vector<std::string> want = {
        w(": [window] vsync: 9 (auto, off, 1..4)"),
        w(": [window] msaa: 3 (1, 2, 4, 8)"),
        w(": [keys] gas: unknown key Nope"),
        w(": [pad] clutch: only in [wheel]"),
        w(": [wheel] rotation: degrees lock to lock, 90..3600"),
        w(": [input] speed_lock must be 0.05..1 (kept 0.5)"),
        w(": [wheel] ffb_spring must be 0..200"),
        w(": [ui] glyphs: x (auto, xbox, playstation, switch, keyboard)"),
        w(": [game] menu_timers: x (arcade, off)"),
        w(": [versus] node: 9 (0, 1, 2, 3)"),
    };
    EXPECT_EQ(warnings, want);
}

}  // namespace
