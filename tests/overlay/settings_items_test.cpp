// The settings rows of every tab: step lists and the nearest-step rule, what each row reads and writes,
// the texts made from the display, the packs and the controllers, the SYSTEM tab's text checks, and the
// tab reset.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/packs.h"
#include "data/region.h"
#include "fixtures/temp_dir.h"
#include "input/pad_test_devices.h"
#include "overlay/settings_items.h"

namespace vl {
namespace {

using Panel = SettingsPanel;
using Tab = Panel::Tab;
using Item = Panel::Item;
using Ids = std::vector<std::string>;
namespace rows = settings_rows;

// Gives the rows a made-up display, cabinet volumes and hooks. Two sets of options are in play:
// live, which most rows write at once, and panel.edit, the working copy that deferred rows write
// until Apply. The helpers pick the right one from each row's deferred flag.
class SettingsItems : public ::testing::Test {
protected:
    AppOptions live;
    Panel panel;
    // The glue reads this afresh through a callback, so a test can change a field and the next
    // list of rows follows it.
    DisplayInfo display;
    bool fullscreen_now = false;
    // The volume rows write straight into these two through pointers, not into the options.
    int game_volume = 10, attract_volume = 10;
    bool free_play = true;
    // Pages asked for through the open_bindings hook, in order.
    std::vector<int> pages;
    // Counts the calls of the apply hook.
    int applied = 0;

    void SetUp() override {
        display.screen_w = 1920;
        display.screen_h = 1080;
        display.usable_w = 1920;
        display.usable_h = 1050;
        display.window_w = 1280;
        display.window_h = 720;
        display.hz = 60;
        // The glue is shared by the process and now refers to this fixture's members; TearDown
        // empties it so that nothing points at a fixture that is gone.
        SettingsItemsGlue& g = settings_items_glue();
        g.display = [this] { return display; };
        g.fullscreen_now = [this] { return fullscreen_now; };
        g.game_volume = &game_volume;
        g.attract_volume = &attract_volume;
        g.free_play = &free_play;
        Panel::Hooks h;
        h.apply = [this] { ++applied; };
        h.open_bindings = [this](int page) { pages.push_back(page); };
        panel.setup(&live, h);
        quiet([this] { panel.open(Tab::Display); });
    }
    void TearDown() override { settings_items_glue() = SettingsItemsGlue{}; }

    template <class F>
    static std::string quiet(F f) {
        // googletest allows one stderr capture at a time, so f must not call quiet itself.
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }

    // Switches the tab directly and builds its rows anew. The tab stays selected afterwards.
    std::vector<Item> on(Tab t) {
        panel.tab = t;
        return panel.items();
    }
    static Ids ids(const std::vector<Item>& items) {
        Ids out;
        for (const Item& it : items) out.push_back(it.id);
        return out;
    }
    // Builds the tab's rows again on each call, so choices, help and values match the state at
    // that moment. An Item kept from earlier still has the old texts; fetch it again after a
    // change.
    Item row(Tab t, const std::string& id) {
        for (Item& it : on(t))
            if (it.id == id) return it;
        // An unknown id marks the test as failed and goes on with an empty Item, which has no get
        // or set to call.
        ADD_FAILURE() << "no row " << id;
        return {};
    }
    const AppOptions& options_of(const Item& it) const { return it.deferred ? panel.edit : live; }
    // Returns the row's position in its list, not the stored value: a brightness of 100 reads as
    // 10.
    int get(Tab t, const std::string& id) {
        const Item it = row(t, id);
        return it.get(options_of(it));
    }
    // The value text the panel shows for a Choice or Range row.
    std::string shown(Tab t, const std::string& id) {
        const Item it = row(t, id);
        const AppOptions& o = options_of(it);
        // A format function, where there is one, prints the stored value; without it the position
        // itself is the text.
        if (it.kind == Item::Kind::Range) return it.format ? it.format(o) : std::to_string(it.get(o));
        // at throws when the position lies outside the choices, so a wrong index cannot pass
        // unnoticed.
        if (it.kind == Item::Kind::Choice) return it.choices.at(size_t(it.get(o)));
        if (it.kind == Item::Kind::Text) return it.get_text(o);
        return it.value;
    }
    void set(Tab t, const std::string& id, int v) {
        // v is a position, as get returns it; the row turns it into the value to store.
        const Item it = row(t, id);
        it.set(it.deferred ? panel.edit : live, v);
    }
    std::string set_text(const std::string& id, const std::string& text) {
        // An empty result means the text was accepted; otherwise it is the message that refuses
        // it.
        return row(Tab::System, id).set_text(live, text);
    }
};

TEST(SettingsSteps, ListsHoldExactMultiplesAndTheirEnd) {
    struct Case {
        double lo, hi, step;
        size_t count;
        double last;
    };
    // The count includes both ends: from 0 to 0.5 in steps of 0.02 there are 25 gaps and so 26
    // values.
    const Case cases[] = {{0.05, 1, 0.05, 20, 1.0}, {0, 0.5, 0.02, 26, 0.5}, {90, 540, 15, 31, 540},
                          {1, 3, 0.1, 21, 3.0},     {0, 0.3, 0.01, 31, 0.3}, {180, 1080, 30, 31, 1080}};
    for (const Case& c : cases) {
        const std::vector<double> s = rows::steps_of(c.lo, c.hi, c.step);
        ASSERT_EQ(s.size(), c.count) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(s.back(), c.last);
        // Strictly rising, so rounding may not add the end value a second time.
        for (size_t i = 1; i < s.size(); ++i) EXPECT_LT(s[i - 1], s[i]);
    }
    // No drift: the third value of the 0.05 list is 3 x 0.05 itself, not 0.05 + 0.05 + 0.05.
    EXPECT_EQ(rows::steps_of(0.05, 1, 0.05)[2], 3 * 0.05);
}

TEST(SettingsSteps, NearestStepTakesTheEarlierOnATieAndTheEndsOutside) {
    // 0 to 200 by 10 is 21 values, so the last position is 20.
    const std::vector<double> spring = rows::steps_of(0, 200, 10);
    EXPECT_EQ(rows::nearest_step(spring, 15), 1);    // 10 and 20 both 5 away
    EXPECT_EQ(rows::nearest_step(spring, 16), 2);
    EXPECT_EQ(rows::nearest_step(spring, -50), 0);
    EXPECT_EQ(rows::nearest_step(spring, 999), 20);
    // An empty list gives 0 as well, so the result is an index only if the list has an entry.
    EXPECT_EQ(rows::nearest_step({}, 5), 0);
    EXPECT_EQ(rows::nearest_step({7}, 5), 0);
    EXPECT_EQ(rows::wxh(1920, 1080), "1920 x 1080");
}

TEST_F(SettingsItems, EachTabHasItsRowsInOrder) {
    // The order is compared too, since other tests here count on positions, such as the first five
    // display rows being the deferred ones.
    EXPECT_EQ(ids(on(Tab::Display)),
              (Ids{"display.mode", "display.resolution", "display.render_scale", "display.msaa", "display.vsync",
                   "display.frame_rate", "display.brightness", "display.perf_overlay", "display.text",
                   "display.reset"}));
    EXPECT_EQ(ids(on(Tab::Audio)), (Ids{"audio.master", "audio.bgm", "audio.se", "audio.engine", "audio.car_se",
                                        "audio.game", "audio.attract", "audio.mute_unfocused", "audio.reset"}));
    EXPECT_EQ(ids(on(Tab::Game)), (Ids{"game.language", "game.import_pack", "game.hints", "game.glyphs",
                                       "game.menu_timers", "game.region", "game.free_play", "game.reset"}));
    const std::vector<Item> controls = on(Tab::Controls);
    // The list is long, so its length and a few landmarks stand for it. A row added in the middle
    // shifts the positions checked here.
    ASSERT_EQ(controls.size(), 26u);
    EXPECT_EQ(controls[0].id, "controls.device");
    EXPECT_EQ(controls[22].id, "controls.keys");
    EXPECT_EQ(controls[25].id, "controls.reset");
    for (const Item& it : controls) {
        EXPECT_FALSE(it.deferred) << it.id;
        if (it.kind == Item::Kind::Range) {
            EXPECT_EQ(it.segments, 20) << it.id;
        }
    }
    // With the link switch off, the tab ends at the switch itself; the link's own rows appear once
    // it is on.
    EXPECT_EQ(ids(on(Tab::System)), (Ids{"system.server", "system.offline", "system.card", "system.folder",
                                         "system.versus"}));
    // Out of range and without options: no rows.
    EXPECT_TRUE(on(Tab(7)).empty());
    // This panel was never set up, so it has no options to make rows from.
    Panel bare;
    EXPECT_TRUE(bare.items().empty());
}

TEST_F(SettingsItems, DisplayRowsDeferTheFirstFiveOnly) {
    const std::vector<Item> items = on(Tab::Display);
    // The first five are mode, resolution, render scale, MSAA and V-Sync.
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].deferred, i < 5) << items[i].id;
    // A mode change in the working copy shows at once, the live options stay.
    set(Tab::Display, "display.mode", 2);
    EXPECT_TRUE(panel.edit.fullscreen);
    EXPECT_EQ(panel.edit.fullscreen_mode, FullscreenMode::borderless);
    EXPECT_FALSE(live.fullscreen);
    // In full screen there is no window size to choose, so the row turns into plain information:
    // the display's own size.
    EXPECT_EQ(row(Tab::Display, "display.resolution").kind, Item::Kind::Info);
    EXPECT_EQ(row(Tab::Display, "display.resolution").value, "1920 x 1080  (native)");
    // Windowed keeps the stored kind of full screen.
    set(Tab::Display, "display.mode", 0);
    EXPECT_FALSE(panel.edit.fullscreen);
    EXPECT_EQ(panel.edit.fullscreen_mode, FullscreenMode::borderless);
    // Position 0 is windowed, whatever kind of full screen is still stored.
    EXPECT_EQ(get(Tab::Display, "display.mode"), 0);
}

TEST_F(SettingsItems, ResolutionListsTheSizesThatFitAndACustomChoice) {
    Item res = row(Tab::Display, "display.resolution");
    // The usable area is 1920 x 1050, less than the full display, and the list ends at 1600 x 900
    // before the custom entry.
    EXPECT_EQ(res.choices, (Ids{"1280 x 720", "1600 x 900", "Custom (resize the window)"}));
    EXPECT_NE(res.help.find("This display: 1920 x 1080 pixels."), std::string::npos);

    struct Case {
        WinSize stored;
        int index;
        const char* custom;
    };
    // A stored size that is not listed selects the last entry, which then names it. An unset 0 x 0
    // selects it as well but names no size.
    const Case cases[] = {{{1600, 900}, 1, "Custom (resize the window)"},
                          {{1500, 800}, 2, "Custom (1500 x 800)"},
                          {{0, 0}, 2, "Custom (resize the window)"}};  // the window's 1280 x 720 is listed
    for (const Case& c : cases) {
        panel.edit.window_size = c.stored;
        res = row(Tab::Display, "display.resolution");
        EXPECT_EQ(res.get(panel.edit), c.index) << c.stored.width;
        EXPECT_EQ(res.choices.back(), c.custom);
    }

    // A display smaller than every preset still offers the first.
    display.usable_w = 1000;
    display.usable_h = 700;
    EXPECT_EQ(row(Tab::Display, "display.resolution").choices,
              (Ids{"1280 x 720", "Custom (resize the window)"}));

    // Custom stores the window's size, but nothing while the window itself is still full screen.
    panel.edit.window_size = {1280, 720};
    display.window_w = 1111;
    display.window_h = 777;
    fullscreen_now = true;
    set(Tab::Display, "display.resolution", 1);
    EXPECT_EQ(panel.edit.window_size, (WinSize{1280, 720}));
    fullscreen_now = false;
    set(Tab::Display, "display.resolution", 1);
    EXPECT_EQ(panel.edit.window_size, (WinSize{1111, 777}));
}

TEST_F(SettingsItems, DisplayValuesReadAndWrite) {
    struct Case {
        const char* id;
        std::function<void(AppOptions&)> store;
        const char* text;
    };
    // Stored values that are not on a row's list: 3 samples show as 2x, 16 as 8x, and unknown
    // words fall back to a default, with "Smooth" failing on its capital letter. A render scale of
    // 90 shows as 85%, and 1280 x 0.85 = 1088. Brightness is a range and prints the stored 47
    // itself.
    const Case cases[] = {
        {"display.msaa", [](AppOptions& o) { o.msaa = 3; }, "2x MSAA"},
        {"display.msaa", [](AppOptions& o) { o.msaa = 16; }, "8x MSAA"},
        {"display.vsync", [](AppOptions& o) { o.vsync = "3"; }, "Auto"},
        {"display.vsync", [](AppOptions& o) { o.vsync = "0"; }, "Off"},
        {"display.brightness", [](AppOptions& o) { o.brightness = 47; }, "47%"},
        {"display.frame_rate", [](AppOptions& o) { o.frame_rate = "display"; }, "Match display"},
        {"display.perf_overlay", [](AppOptions& o) { o.perf_overlay = "fps"; }, "FPS"},
        {"display.text", [](AppOptions& o) { o.text = "Smooth"; }, "Sharp pixels (arcade)"},
        {"display.render_scale", [](AppOptions& o) { o.render_scale = 90; }, "85%  (1088 x 612)"},
        {"display.render_scale", [](AppOptions& o) { o.render_scale = 0; }, "100%  (1280 x 720)"},
    };
    for (const Case& c : cases) {
        AppOptions o;
        c.store(o);
        // Some of these rows read live and others the working copy, so both get the value.
        live = o;
        panel.edit = o;
        EXPECT_EQ(shown(Tab::Display, c.id), c.text) << c.id;
    }
    struct Bright {
        int stored, position;
    };
    // Positions run from 50 to 150 in steps of 5: 102 is nearest to 100, position 10. Values
    // outside take the nearer end.
    for (const Bright b : {Bright{47, 0}, Bright{102, 10}, Bright{160, 20}, Bright{-500, 0}}) {
        live.brightness = b.stored;
        EXPECT_EQ(get(Tab::Display, "display.brightness"), b.position) << b.stored;
    }
    set(Tab::Display, "display.brightness", 0);
    EXPECT_EQ(live.brightness, 50);
    set(Tab::Display, "display.msaa", 2);
    EXPECT_EQ(panel.edit.msaa, 4);
    // A fixed render size is stored as text beside the scale. Choosing a scale must clear it, or
    // both would stay set.
    panel.edit.render_res_text = "1920x1080";
    set(Tab::Display, "display.render_scale", 7);
    EXPECT_EQ(panel.edit.render_scale, 200);
    EXPECT_TRUE(panel.edit.render_res_text.empty());
    set(Tab::Display, "display.vsync", 3);
    EXPECT_EQ(panel.edit.vsync, "off");
    // A 1920 x 1080 picture: the largest scale names its size and the supersampling.
    display.window_w = 1920;
    display.window_h = 1080;
    panel.edit.window_size = {1920, 1080};
    const Item scale = row(Tab::Display, "display.render_scale");
    EXPECT_EQ(scale.choices[4], "100%  (1920 x 1080)");
    // Twice 1920 x 1080 is 3840 x 2160; a scale above 100% also carries the word supersampling.
    EXPECT_EQ(scale.choices[7], "200%  (3840 x 2160) supersampling");
}

TEST_F(SettingsItems, FrameRateHelpFollowsTheRefreshRate) {
    display.hz = 60;
    EXPECT_NE(row(Tab::Display, "display.frame_rate").help.find("refreshes at 60 Hz"), std::string::npos);
    display.hz = 0;
    const std::string unknown = row(Tab::Display, "display.frame_rate").help;
    EXPECT_NE(unknown.find("Match display (? Hz)"), std::string::npos);
    EXPECT_NE(unknown.find("under 8.3 ms"), std::string::npos);  // 120 pictures a second at 120 Hz
    display.hz = 144;
    live.frame_rate = "display";
    // The time for one picture is 1000 / 144 = 6.94 ms.
    EXPECT_NE(row(Tab::Display, "display.frame_rate").help.find("under 6.9 ms"), std::string::npos);
}

TEST_F(SettingsItems, SoundLevelsAndCabinetVolumes) {
    live.volume = -3;
    // The position is held within 0 to 20, while the text further down still shows the stored
    // 250%.
    EXPECT_EQ(get(Tab::Audio, "audio.master"), 0);
    live.volume = 250;
    EXPECT_EQ(get(Tab::Audio, "audio.master"), 20);
    EXPECT_EQ(shown(Tab::Audio, "audio.master"), "250%");
    set(Tab::Audio, "audio.se", 7);
    // A level step is 5, so position 7 stores 35.
    EXPECT_EQ(live.se, 35);

    const Item game = row(Tab::Audio, "audio.game");
    // Volumes 0 to 15 are 16 positions with 15 segments between them.
    EXPECT_EQ(game.count, 16);
    EXPECT_EQ(game.segments, 15);
    // The options are passed as for any row, but the value goes to game_volume through the glue.
    game.set(live, 0);
    EXPECT_EQ(game_volume, 0);
    EXPECT_EQ(shown(Tab::Audio, "audio.game"), "0");
    set(Tab::Audio, "audio.attract", 15);
    EXPECT_EQ(attract_volume, 15);

    set(Tab::Audio, "audio.mute_unfocused", 1);
    EXPECT_TRUE(live.mute_unfocused);
}

TEST_F(SettingsItems, GameRowsReadTheirTexts) {
    struct Case {
        const char* id;
        std::function<void(AppOptions&)> store;
        int index;
    };
    // Languages match loosely, so "ja-JP" and "zh_cn" are recognised, and "ps" is a short form of
    // PlayStation. Words that are not known give position 0.
    const Case cases[] = {
        {"game.language", [](AppOptions& o) { o.language = "ja-JP"; }, 1},
        {"game.language", [](AppOptions& o) { o.language = "fr"; }, 0},
        {"game.language", [](AppOptions& o) { o.language = "zh_cn"; }, 2},
        {"game.glyphs", [](AppOptions& o) { o.glyphs = "ps"; }, 2},
        {"game.glyphs", [](AppOptions& o) { o.glyphs = "sega"; }, 0},
        {"game.region", [](AppOptions& o) { o.region = "XYZ"; }, 0},
        {"game.region", [](AppOptions& o) { o.region = "JP-13"; }, 13},
        {"game.menu_timers", [](AppOptions& o) { o.menu_timers = "arcade"; }, 0},
    };
    for (const Case& c : cases) {
        // Starts from fresh options, so one case's text cannot affect the next.
        live = AppOptions{};
        c.store(live);
        EXPECT_EQ(get(Tab::Game, c.id), c.index) << c.id;
    }
    // The text is written only when the row changes it.
    live.glyphs = "ps";
    set(Tab::Game, "game.glyphs", get(Tab::Game, "game.glyphs"));
    EXPECT_EQ(live.glyphs, "playstation");
    set(Tab::Game, "game.language", 2);
    EXPECT_EQ(live.language, "zh-CN");
    set(Tab::Game, "game.menu_timers", 0);
    EXPECT_EQ(live.menu_timers, "arcade");

    // This row only reports: it reads the free play flag through the glue.
    EXPECT_EQ(row(Tab::Game, "game.free_play").value, "On");
    free_play = false;
    EXPECT_EQ(row(Tab::Game, "game.free_play").value, "Off");
    EXPECT_EQ(row(Tab::Game, "game.region").choices.size(), region_specs().size());
}

TEST_F(SettingsItems, LanguageRowNamesTheMissingPacks) {
    test::TempDir dir;
    set_game_pack_dirs({dir.path()});
    // The list of packs is kept between calls; true makes it scan again, which is needed after the
    // folders or their files change.
    installed_game_packs(true);
    Item lang = row(Tab::Game, "game.language");
    // Japanese needs no pack and has no note beside it.
    EXPECT_EQ(lang.choices, (Ids{"English (no pack)", "日本語", "简体中文 (no pack)"}));
    EXPECT_NE(lang.help.find("English needs the English pack"), std::string::npos);
    EXPECT_NE(lang.help.find("English not installed, Chinese not installed."), std::string::npos);

    test::write_text(dir.file("en/pack.json"), R"({"id": "en", "language": "en", "version": "1.2"})");
    // This pack gives no version, so the help says just "installed", where the English one names
    // 1.2.
    test::write_text(dir.file("zh/pack.json"), R"({"id": "zh", "language": "zh-CN"})");
    installed_game_packs(true);
    lang = row(Tab::Game, "game.language");
    EXPECT_EQ(lang.choices, (Ids{"English", "日本語", "简体中文"}));
    EXPECT_EQ(lang.help.find("English needs"), std::string::npos);
    EXPECT_EQ(lang.help.find("Without the Chinese pack"), std::string::npos);
    EXPECT_NE(lang.help.find("English version 1.2, Chinese installed."), std::string::npos);
    EXPECT_EQ(rows::pack_status("fr", true), "not needed (this data has English)");
    // The pack folders are shared by the process, so the search is emptied and scanned again
    // before the temporary folder goes away.
    set_game_pack_dirs({});
    installed_game_packs(true);
}

TEST_F(SettingsItems, KeyboardAndStickFeelSteps) {
    // 1/6 reads as the 0.15 step (position 17 of the reversed list) but shows its own value until stepped.
    EXPECT_EQ(get(Tab::Controls, "controls.steer_return"), 17);
    EXPECT_EQ(shown(Tab::Controls, "controls.steer_return"), "0.17 s");
    set(Tab::Controls, "controls.steer_return", 18);
    EXPECT_EQ(live.feel.steer_return, 0.10f);
    set(Tab::Controls, "controls.steer_return", 16);
    EXPECT_EQ(live.feel.steer_return, 0.20f);

    EXPECT_EQ(get(Tab::Controls, "controls.pedals"), 20);
    set(Tab::Controls, "controls.pedals", 25);
    EXPECT_EQ(live.feel.gas_rise, 0.0f);
    EXPECT_EQ(live.feel.brake_rise, 0.0f);

    EXPECT_EQ(shown(Tab::Controls, "controls.speed_lock"), "50%");
    live.feel.pad_curve = 9;  // outside the list: the nearest end
    // The curve goes from 1 to 3 by 0.1, 21 values, so its last position is 20.
    EXPECT_EQ(get(Tab::Controls, "controls.pad_curve"), 20);
    EXPECT_EQ(get(Tab::Controls, "controls.pad_outer"), 1);  // 0.95 in the reversed 1.0 .. 0.5 list

    // The lock is stored for one side and shown for both: 2 x 135 = 270.
    live.pad.wheel_lock = 135;
    EXPECT_EQ(shown(Tab::Controls, "controls.wheel_lock"), "270 deg");
    EXPECT_EQ(shown(Tab::Controls, "controls.wheel_range"), "900 deg");

    // Three different dead zones, so that the checks below prove the single row sets them all to
    // the same value.
    live.wheel.gas_deadzone = 0.02f;
    live.wheel.brake_deadzone = 0.1f;
    live.wheel.clutch_deadzone = 0.2f;
    set(Tab::Controls, "controls.pedal_deadzone", 5);
    // The expected value is taken from the step list and narrowed to float as the row does it,
    // since 5 x 0.01 is not exact in binary.
    EXPECT_EQ(live.wheel.gas_deadzone, float(rows::steps_of(0, 0.3, 0.01)[5]));
    EXPECT_EQ(live.wheel.brake_deadzone, live.wheel.gas_deadzone);
    EXPECT_EQ(live.wheel.clutch_deadzone, live.wheel.gas_deadzone);
    EXPECT_EQ(shown(Tab::Controls, "controls.pedal_deadzone"), "5%");

    live.ffb_spring = 15;
    // 15 is as far from 10 as from 20, and the tie goes to the earlier step at position 1. The
    // text keeps the stored 15%.
    EXPECT_EQ(get(Tab::Controls, "controls.ffb_spring"), 1);
    EXPECT_EQ(shown(Tab::Controls, "controls.ffb_spring"), "15%");
    set(Tab::Controls, "controls.ffb_spring", 20);
    EXPECT_EQ(live.ffb_spring, 200);
}

TEST_F(SettingsItems, BindingRowsOpenTheirPages) {
    for (const char* id : {"controls.keys", "controls.pad", "controls.wheel"}) row(Tab::Controls, id).action();
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2}));
    // The rows look the hook up when they act, so it can be taken away after setup.
    panel.hooks_.open_bindings = nullptr;
    row(Tab::Controls, "controls.keys").action();  // nothing to call: nothing happens
    EXPECT_EQ(pages.size(), 3u);
}

// Adds a panel on the CONTROLS tab to a fixture that feeds it made-up devices through poll. The
// panel has no hooks here.
class SettingsControllers : public test::PadPollFixture {
protected:
    AppOptions live;
    Panel panel;

    void SetUp() override {
        // The base sets up first and tears down last, so the polled devices are there for as long
        // as the panel is used.
        PadPollFixture::SetUp();
        panel.setup(&live, {});
        panel.tab = Tab::Controls;
        input_device_reset();
    }
    void TearDown() override {
        input_device_reset();
        PadPollFixture::TearDown();
    }
    // Fetches a row as it is now and keeps what building the rows printed in the fixture's log.
    Item item(const std::string& id) {
        testing::internal::CaptureStderr();
        std::vector<Item> items = panel.items();
        log += testing::internal::GetCapturedStderr();
        for (Item& it : items)
            if (it.id == id) return it;
        ADD_FAILURE() << "no row " << id;
        return {};
    }
};

TEST_F(SettingsControllers, ControllerChoicesListTheRigOnceAndAMissingDevice) {
    devices = {test::g29(), test::gamepad(), test::pedal_set(), test::button_box()};
    poll(100);
    poll(101);
    ASSERT_EQ(pad_devices().size(), 4u);
    // An id that no connected device has. It must stay in the list, or opening the settings would
    // lose the stored choice.
    live.pad.device = "dead:beef";
    const Item c = item("controls.controller");
    // The wheel and the pedals are one rig, named after the wheel at the place of its first device.
    EXPECT_EQ(c.choices, (Ids{"Auto (the one used last)", "Wheel rig: Logitech G29 Driving Force Racing Wheel",
                              "Xbox Wireless Controller  [045e:0b13]",
                              "Button Box (not a gamepad: as a wheel)  [1234:5678]", "dead:beef (not connected)",
                              "None (keyboard only)"}));
    EXPECT_EQ(c.get(live), 4);  // stays selected
    // Position 2 stores the id shown in brackets. The positions belong to the list taken above, so
    // c is not fetched again.
    c.set(live, 2);
    EXPECT_EQ(live.pad.device, "045e:0b13");
    c.set(live, 0);
    EXPECT_EQ(live.pad.device, "auto");
    // The last entry is None, stored as "off"; its position depends on how many devices are
    // listed.
    c.set(live, int(c.choices.size()) - 1);
    EXPECT_EQ(live.pad.device, "off");
}

TEST_F(SettingsControllers, DeviceRowNamesTheConnectedController) {
    devices = {test::gamepad()};
    poll(100);
    poll(101);
    // With the keyboard in use, the connected controller is mentioned as an addition; with the
    // mouse, the controller is named alone.
    input_device_set(InputDevice::keyboard);
    EXPECT_EQ(item("controls.device").value, "Keyboard  (+ Xbox Wireless Controller)");
    input_device_set(InputDevice::mouse);
    EXPECT_EQ(item("controls.device").value, "Xbox Wireless Controller");
    devices.clear();
    poll(102);
    // With nothing connected there is no name to show, so the row falls back to the kind of
    // device.
    input_device_set(InputDevice::wheel);
    EXPECT_EQ(item("controls.device").value, "Controller (wheel)");
}

TEST_F(SettingsItems, LinkRowsFollowTheSwitchAndTheLinkInUse) {
    live.versus_node_set = true;
    Ids with_link = ids(on(Tab::System));
    // Turning the switch on brings nine rows more than the five of an unlinked tab.
    EXPECT_EQ(with_link.size(), 14u);
    for (const Item& it : on(Tab::System)) {
        if (it.id.rfind("system.versus", 0) == 0 && it.kind != Item::Kind::Info) {
            // Rows that can be changed are marked as needing a restart; information rows are not.
            EXPECT_TRUE(it.restart) << it.id;
        }
    }
    // No link_text hook is set, which means the link is not running: it is off now although the
    // switch is on.
    EXPECT_EQ(row(Tab::System, "system.versus_now").value, "Off (on after a restart)");
    EXPECT_EQ(row(Tab::System, "system.versus_firewall").value, "allow UDP 50765 in");

    live.versus_node_set = false;
    // The opposite case: the link is running but the switch is off. One information row is added
    // to the usual five to say that it lasts until a restart.
    panel.hooks_.link_text = [] { return std::string("machine 1, hears 0"); };
    const std::vector<Item> off = on(Tab::System);
    ASSERT_EQ(off.size(), 6u);
    EXPECT_EQ(off[5].value, "machine 1, hears 0  (off after a restart)");
    EXPECT_EQ(off[0].value, "-");  // no server hook

    live.versus_node_set = true;
    // A number beyond the choices shows the last one, here 3.
    live.versus_node = 7;
    EXPECT_EQ(shown(Tab::System, "system.versus_node"), "3");
    live.versus_group = 12;
    const Item group = row(Tab::System, "system.versus_group");
    EXPECT_EQ(group.choices.size(), 10u);
    // Groups 1 to 10 sit at positions 0 to 9, so 12 is held at position 9 and 0 at the first,
    // shown as 1.
    EXPECT_EQ(group.get(live), 9);
    live.versus_group = 0;
    EXPECT_EQ(shown(Tab::System, "system.versus_group"), "1");
}

TEST_F(SettingsItems, LinkTextsAreCheckedBeforeTheyAreStored) {
    live.versus_node_set = true;
    struct Case {
        const char* row;
        const char* text;
        const char* stored;  // null: refused
        const char* refusal_part;
    };
    // Peers are trimmed, empty entries dropped and the rest joined with a comma and a space; one
    // bad entry refuses the whole text, and the message names that entry alone. A peer's port and
    // the link's own must lie in 1 to 65535. The interface may be empty or four numbers up to 255.
    // An empty port gives the default 50765.
    const Case cases[] = {
        {"system.versus_peer", "192.168.1.20, 192.168.1.21:50767", "192.168.1.20, 192.168.1.21:50767", ""},
        {"system.versus_peer", " 10.0.0.2 ,, 10.0.0.3 ", "10.0.0.2, 10.0.0.3", ""},
        {"system.versus_peer", " , ,", "", ""},
        {"system.versus_peer", "10.0.0.2, a:0", nullptr, "Not an address: a:0 "},
        {"system.versus_peer", "a:65536", nullptr, "a:65536"},
        {"system.versus_peer", "a:123456", nullptr, "a:123456"},
        {"system.versus_peer", ":50", nullptr, ":50"},
        {"system.versus_peer", "ok, my pc", nullptr, "Not an address: my pc "},
        {"system.versus_peer", "host/x", nullptr, "host/x"},
        {"system.versus_iface", "", "", ""},
        {"system.versus_iface", "192.168.1.20", "192.168.1.20", ""},
        {"system.versus_iface", "10.0.0.256", nullptr, "Not an IPv4 address: 10.0.0.256"},
        {"system.versus_iface", "10.0.0", nullptr, "10.0.0"},
        {"system.versus_iface", "10.0.0.1.", nullptr, "10.0.0.1."},
        {"system.versus_iface", "10.0.a.1", nullptr, "10.0.a.1"},
        {"system.versus_port", "", "50765", ""},
        {"system.versus_port", "50767", "50767", ""},
        {"system.versus_port", "0", nullptr, "A port is 1 .. 65535"},
        {"system.versus_port", "70000", nullptr, "A port is 1 .. 65535"},
    };
    for (const Case& c : cases) {
        // Known values in all three fields before each case, so a refused text that was stored
        // anyway would show.
        live.versus_peer = "before";
        live.versus_interface = "before";
        live.versus_port = 1234;
        // Read back through the row, which makes the same comparison work for the two texts and
        // for the port number.
        const std::string before = shown(Tab::System, c.row);
        const std::string err = set_text(c.row, c.text);
        if (c.stored) {
            EXPECT_EQ(err, "") << c.row << " " << c.text;
            EXPECT_EQ(shown(Tab::System, c.row), c.stored) << c.row << " " << c.text;
        } else {
            EXPECT_NE(err.find(c.refusal_part), std::string::npos) << c.text << ": " << err;
            EXPECT_EQ(shown(Tab::System, c.row), before) << c.text;
        }
    }
}

TEST_F(SettingsItems, ResetWithEverythingAtItsDefaultOnlySaysSo) {
    panel.tab = Tab::Game;
    const std::string log = quiet([this] { row(Tab::Game, "game.reset").action(); });
    EXPECT_NE(log.find("settings: GAME reset to the defaults\n"), std::string::npos) << log;
    // Rows already at their default print no line of their own, and the apply hook is not called.
    EXPECT_EQ(log.find("settings: game."), std::string::npos) << log;
    EXPECT_EQ(panel.status, "this tab is back to the defaults");
    EXPECT_EQ(applied, 0);
}

TEST_F(SettingsItems, DisplayResetStaysPendingUntilApply) {
    live.brightness = 120;
    live.fullscreen = true;
    live.window_size = {1600, 900};
    // Both copies start equal, so a difference between them afterwards comes from the reset.
    panel.edit = live;
    const std::string log = quiet([this] { row(Tab::Display, "display.reset").action(); });
    EXPECT_EQ(live.brightness, 100);  // acts at once
    EXPECT_TRUE(live.fullscreen);     // waits for Apply
    EXPECT_FALSE(panel.edit.fullscreen);
    // The resolution row was an Info row when the reset walked the rows: the size stays.
    EXPECT_EQ(panel.edit.window_size, (WinSize{1600, 900}));
    EXPECT_NE(log.find("settings: display.mode = Windowed (pending)"), std::string::npos);
    EXPECT_NE(log.find("settings: display.brightness = 100%"), std::string::npos);
    EXPECT_NE(log.find("settings: DISPLAY reset to the defaults"), std::string::npos);
    // The mode differs between the working copy and the live options, which is what leaves
    // something to apply.
    EXPECT_TRUE(panel.has_pending());

    // Windowed with a listed size: the default (unset) reads as Custom, which takes the window's size.
    live = AppOptions{};
    live.window_size = {1600, 900};
    panel.edit = live;
    quiet([this] { row(Tab::Display, "display.reset").action(); });
    // The result is the 1280 x 720 of the window, not the unset 0 x 0.
    EXPECT_EQ(panel.edit.window_size, (WinSize{1280, 720}));
}

TEST_F(SettingsItems, AudioAndControlsResetReachBeyondTheirRows) {
    // The cabinet volumes lie outside the options, so the reset has to write them through the
    // glue.
    game_volume = 3;
    attract_volume = 0;
    live.bgm = 40;
    panel.tab = Tab::Audio;
    quiet([this] { row(Tab::Audio, "audio.reset").action(); });
    EXPECT_EQ(game_volume, 10);
    EXPECT_EQ(attract_volume, 10);
    EXPECT_EQ(live.bgm, 100);

    // Several of these values differ from their defaults so that the reset has something to
    // restore in the feel, the keys, the pad and the wheel.
    live.feel.speed_from = 10;
    live.feel.gas_return = 0.3f;
    live.feel.steer_rise = 0.5f;
    live.keys = KeyBindings{};
    live.pad.deadzone = 0.3f;
    live.wheel.rotation = 540;
    // Starts the count again, so that calls made by the audio reset cannot satisfy the check at
    // the end.
    applied = 0;
    quiet([this] { row(Tab::Controls, "controls.reset").action(); });
    EXPECT_EQ(live.feel.speed_from, 80.0f);
    EXPECT_EQ(live.feel.gas_return, 0.0f);
    EXPECT_EQ(live.feel.steer_rise, 0.25f);
    // The default is exactly 1/6, not the 0.15 step that the row's position stands for, so the
    // reset may not go through the step list.
    EXPECT_EQ(live.feel.steer_return, 1.0f / 6.0f);
    EXPECT_EQ(live.keys.lists, default_key_bindings().lists);
    EXPECT_EQ(live.pad.deadzone, default_pad_bindings().deadzone);
    EXPECT_EQ(live.wheel.rotation, default_wheel_bindings().rotation);
    EXPECT_GE(applied, 1);
}

}  // namespace
}  // namespace vl
