// The header countdown, the news banner's rotation, the footer's keys, title texts and the aura values,
// each on the small scripted layout loaded under the layouts' real names in a temporary game folder.
#include <gtest/gtest.h>

#include "data/folders.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/temp_dir.h"
#include "flow/driver/aura_values.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_header.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// Menu timers and news notices are shared by the whole program, so both are reset before and after
// each test. Without that, a test that fails halfway with timers off would hold the countdowns of
// the next one.
class MenuHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        set_game_root(dir.path());
        // One small scripted movie is stored under each layout name that the header, footer and
        // banner load, so no real game files are needed.
        for (const char* n : {"DRIVE/CMN_HEADER00", "DRIVE/CMN_FOOTER00", "DRIVE/entry/B051_08_MSGFRAME00"})
            test::write_menu_layer_movie(dir.path(), n);
        set_menu_timers_run(true);
        NewsBanner::set_notices({});
    }
    void TearDown() override {
        set_menu_timers_run(true);
        NewsBanner::set_notices({});
        set_game_root("");  // no override: the folder follows ORVT_ROOT again
        gfx::shutdown();
    }
    test::TempDir dir;
};

// One second is 60 steps, so 30 seconds take 1800. The shown number drops on the last step of each
// second: after 59 steps it is still 30, and after 60 it is 29.
TEST_F(MenuHeaderTest, CountdownShowsEachSecondForSixtyRunningSteps) {
    MenuHeader h;
    ASSERT_TRUE(h.load(20));
    EXPECT_EQ(h.number("out_anime_type"), 0);
    h.start_countdown(30);
    EXPECT_EQ(h.number("time_countdown00"), 30);
    int ends = 0, step = 0;
    // tick_countdown answers true on the step where time runs out. Adding the answers up shows
    // that this happens once in the 1800 steps, and the call after the end answers false again.
    for (; step < 59; ++step) ends += h.tick_countdown();
    EXPECT_EQ(h.number("time_countdown00"), 30);
    ends += h.tick_countdown();
    ++step;
    EXPECT_EQ(h.number("time_countdown00"), 29);
    for (; step < 1800; ++step) ends += h.tick_countdown();
    EXPECT_EQ(h.number("time_countdown00"), 0);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(h.tick_countdown());
}

// Steps taken while timers are off don't count. Here 30 steps run, 100 are held and 29 more run,
// making 59 of the 60 steps in a one-second countdown, so the next one ends it.
TEST_F(MenuHeaderTest, TimersOffHoldTheCountdownAndTellTheLayoutOnce) {
    MenuHeader h;
    ASSERT_TRUE(h.load(20));
    h.start_countdown(1);
    for (int i = 0; i < 30; ++i) h.tick_countdown();
    set_menu_timers_run(false);
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(h.tick_countdown());
    EXPECT_EQ(h.number("flg_timer_pause"), 1);
    // The counter still stands at the 30 steps that ran, although tick_countdown was called 130
    // times.
    EXPECT_EQ(h.frames, 30);
    set_menu_timers_run(true);
    int ends = 0;
    for (int i = 0; i < 29; ++i) ends += h.tick_countdown();
    EXPECT_EQ(h.number("flg_timer_pause"), 0);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(h.tick_countdown());  // the 60th running step
}

// Six notices are given and the first four kept, so the last text field holds "d". The selection
// starts at 0 and wraps after 3.
TEST_F(MenuHeaderTest, BannerRotatesThroughAtMostFourNotices) {
    NewsBanner::set_notices({"a", "b", "c", "d", "e", "f"});
    ASSERT_EQ(g_news_notices.size(), 4u);
    NewsBanner b;
    ASSERT_TRUE(b.load(15));
    EXPECT_EQ(b.movie_player->texts.at("b05108_txt03"), "d");
    b.setup();
    b.in();
    std::vector<int> shown;
    // The first change comes at step 314 and later ones every 300 steps, at 614, 914, 1214 and
    // 1514. Step 313 is checked too, so a change one step early is caught.
    for (int step = 1; step <= 314 + 300 * 4; ++step) {
        b.tick();
        if (step == 313) {
            EXPECT_EQ(b.number("txt_select00"), 0);
        }
        if (step == 314 || (step > 314 && (step - 314) % 300 == 0)) shown.push_back(int(b.number("txt_select00")));
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 0, 1}));
}

// With no notices all four text fields are still filled, but the banner turns through three
// entries only.
TEST_F(MenuHeaderTest, BannerWithoutNoticesShowsThePlaceholderAndRotatesThree) {
    NewsBanner b;
    ASSERT_TRUE(b.load(15));
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(b.movie_player->texts.at("b05108_txt0" + std::to_string(i)).empty());
    EXPECT_EQ(b.count, 3);
    b.in();
    // These 914 steps cover the changes at 314, 614 and 914, which select 1, 2 and then 0. The
    // next is due 300 steps later, at 1214.
    for (int step = 0; step < 314 + 600; ++step) b.tick();
    EXPECT_EQ(b.number("txt_select00"), 0);  // 1, 2, then back to 0
    // Out and in again: the step count restarts but the pending change does not.
    b.out();
    b.in();
    for (int step = 0; step < 1213; ++step) b.tick();  // the pending change is due at step 1214
    EXPECT_EQ(b.number("txt_select00"), 0);
    b.tick();
    EXPECT_EQ(b.number("txt_select00"), 1);
}

// Each key goes into its own numbered value, key_select00 onwards. An empty list writes none, so
// the first value is still undefined after the first in().
TEST_F(MenuHeaderTest, FooterKeysAndTitleLines) {
    MenuFooter f;
    ASSERT_TRUE(f.load(20));
    f.in(1, {});
    EXPECT_EQ(f.number("footer_color00"), 1);
    EXPECT_EQ(f.get("key_select00").type, as::kUndefined);
    f.in(2, {1, 2});
    EXPECT_EQ(f.number("key_select00"), 1);
    EXPECT_EQ(f.number("key_select01"), 2);
    EXPECT_EQ(f.number("get_scene_inout"), 1);

    // A single line goes into the plain field and the last argument into the _00 field. With line
    // breaks it is the other way round: the plain field gets the last argument, and the lines go
    // to _00 and _01.
    set_title_text(f, "ttl", "ONE", " ");
    EXPECT_EQ(f.movie_player->texts.at("ttl"), "ONE");
    EXPECT_EQ(f.movie_player->texts.at("ttl_00"), " ");
    set_title_text(f, "ttl", "TOP\nBOTTOM\nMORE", "");
    EXPECT_EQ(f.movie_player->texts.at("ttl"), "");
    EXPECT_EQ(f.movie_player->texts.at("ttl_00"), "TOP");
    EXPECT_EQ(f.movie_player->texts.at("ttl_01"), "BOTTOM");
}

// An aura number packs its level in the lowest three bits and two colour fields above, starting at
// bits 3 and 7. The fields pick one of 81 colour triples, and the level decides whether the
// thunder shows.
TEST_F(MenuHeaderTest, AuraValuesFromTheParameterFile) {
    AuraParams p;
    // Fractions such as 1.9 and -1.5 show that parameters are cut toward zero, giving 1 and -1,
    // rather than rounded.
    p.front = {1.9f, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    p.back = {-1.5f, 2};
    // All triples are mid grey except the first, so a red result proves that triple 0 was picked.
    // Grey 0.5 becomes 0.5 * 255 = 127.5, cut to 127.
    p.bg_color.assign(81 * 3, 0.5f);
    p.bg_color[0] = 1;  // triple 0: pure red
    p.bg_color[1] = 0;
    p.bg_color[2] = 0;
    p.bg = {0.9f, 0.25f, 0.5f};
    MenuLayer l;
    ASSERT_TRUE(l.load("DRIVE/CMN_HEADER00", 0));

    struct Case {
        int aura, slot;
        double r, g, b, tr, visible, lv;
    };
    // Both fields at 4 pick triple 0, the lowest corner of the grid. The packed value is 32 + 512
    // = 544, with the level bits left free for the cases below.
    const int r4w4 = (4 << 3) | (4 << 7);
    // Thunder is visible at levels 6 and 7, and only 7 sets the level flag. Each case writes its
    // own slot, so a value left by an earlier case can't satisfy a later one.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},                 // 1088: level 0, no colour
        {r4w4 | 7, 1, 255, 0, 0, -255, 1, 1},    // triple 0, thunder and its level flag
        {r4w4 | 6, 2, 255, 0, 0, -255, 1, 0},
        {r4w4 | 5, 3, 255, 0, 0, -255, 0, 0},
        {(3 << 3) | (4 << 7) | 7, 4, 0, 0, 0, 0, 1, 1},  // rough 3: outside the grid
        {(8 << 3) | (8 << 7) | 1, 5, 127, 127, 127, 0, 0, 0},
    };
    for (const Case& c : cases) {
        write_aura_globals(l, c.aura, c.slot, p);
        char s[4];
        std::snprintf(s, sizeof s, "%02d", c.slot);
        const std::string n = s;
        EXPECT_EQ(l.number("aura_display" + n), 1) << c.aura;
        EXPECT_EQ(l.number("aura_color_r" + n), c.r) << c.aura;
        EXPECT_EQ(l.number("aura_color_g" + n), c.g) << c.aura;
        EXPECT_EQ(l.number("aura_color_b" + n), c.b) << c.aura;
        EXPECT_EQ(l.number("aura_thunder_col_r" + n), c.tr) << c.aura;
        // Thunder green is expected as the negative of thunder red: -255 and 255 for the pure red
        // triple, and 0 for both when the colour is grey or missing.
        EXPECT_EQ(l.number("aura_thunder_col_g" + n), -c.tr) << c.aura;
        EXPECT_EQ(l.number("aura_thunder_visible" + n), c.visible) << c.aura;
        EXPECT_EQ(l.number("aura_thunder_lv" + n), c.lv) << c.aura;
        // The alpha written here is 0 at every level, even where BG has an entry; the level's
        // alpha comes separately from aura_alpha_value.
        EXPECT_EQ(l.number("aura_alpha" + n), 0);
    }
    EXPECT_EQ(l.number("front_aura1_param00_lv5_00"), 1);
    EXPECT_EQ(l.number("front_aura2_param02_00"), 10);
    EXPECT_EQ(l.number("back_aura1_param00_lv5_00"), -1);
    EXPECT_EQ(l.number("back_aura1_param01_lv5_00"), 0);  // the list is shorter

    // The BG entry for the level is scaled to a percentage: level 2 reads 0.5 and gives 50.
    EXPECT_EQ(aura_alpha_value(2, p), 50);
    EXPECT_EQ(aura_alpha_value(0, p), 0);  // level 0 even though BG has an entry 0
    EXPECT_EQ(aura_alpha_value(7, p), 0);  // beyond the list
    // All ten bits are set, but only the lowest three make up the level, so the answer is 7.
    EXPECT_EQ(aura_level(0x3ff), 7);
}

// Nested colour triples are flattened, so two triples become six floats. A file that doesn't exist
// gives empty lists instead of an error.
TEST(AuraParamsFile, ReadsTheFourLists) {
    test::TempDir dir;
    test::write_text(dir.file("AuraParam.lua"),
                     "AURA_FRONT_PARAM = { 1, 2, 3 }\nAURA_BACK_PARAM = { 4 }\n"
                     "BG_COLOR = { {1, 0, 0}, {0, 1, 0} }\nBG = { 0, 0.5, 0.75 }\n");
    const AuraParams p = read_aura_params(dir.file("AuraParam.lua"));
    EXPECT_EQ(p.front, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(p.back, (std::vector<float>{4}));
    EXPECT_EQ(p.bg_color.size(), 6u);
    EXPECT_EQ(p.bg, (std::vector<float>{0, 0.5f, 0.75f}));
    EXPECT_TRUE(read_aura_params(dir.file("absent.lua")).bg.empty());
}

}  // namespace
}  // namespace vl
