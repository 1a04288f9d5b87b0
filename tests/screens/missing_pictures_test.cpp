// Pictures the screens read from the game folder on entry (the time-attack course loading, the story's meter
// message and tips, the versus course loading in the event mode, the versus class-up rank, the trophy's
// wallpaper): one the game lacks is logged on every visit and looked for again, so that it shows once it is
// there; a layout without the picture's atlas is logged too (dummy GPU backend, small scripted layouts that
// carry the picture's atlas or not).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/folders.h"
#include "drive/drive_lookup.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/nut_writer.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/driver/flow.h"
#include "flow/driver/screen_registry.h"
#include "flow/results/ghost_ramps.h"
#include "net/local_link.h"
#include "net/versus_match.h"
#include "platform/gfx.h"
#include "screens/attract/test_settings.h"

namespace vl {
namespace {

size_t count_of(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

// One visit of a screen on a new flow: entered, then ticked `ticks` times.
void visit(const std::string& name, int ticks, const std::function<void(Flow&)>& prepare = {}) {
    Flow flow;
    if (prepare) prepare(flow);
    bool found = false;
    std::unique_ptr<FlowScreen> screen = make_flow_screen(name, &found);
    ASSERT_TRUE(found) << name;
    screen->enter(flow);
    for (int i = 0; i < ticks; ++i) {
        ++flow.frame;
        screen->tick(flow, FlowInput{});
    }
}

TEST(MissingPictures, AreLoggedOnEveryVisitAndReadOnceThere) {
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    ASSERT_TRUE(gfx::setup(d));
    test::TempDir root;
    set_game_root(root.path());

    // The versus wait screen's match, held at its course loading (barrier 17) at night on ghost ramp 0.
    net::LocalLink link;
    net::VersusMatch match(link, 2, net::VsCar{}, net::VsCourse{});
    match.course.ramp = drive_ramp_id(flow_ghost_ramps()[0]);
    match.course.time_zone = 1;
    match.sync_id = 17;
    for (int n : {0, 1}) {
        match.nodes[n].present = true;
        match.nodes[n].sync_id = 17;
    }
    const auto versus = [&match](Flow& flow) {
        flow.versus_step_hook = [](FlowContext&) { return 0; };
        flow.versus_match_hook = [&match] { return &match; };
    };
    const auto card_car = [](Flow& flow) {
        flow.context.card = FlowCard::new_card(0, 0);
        flow.context.card.cars.emplace_back();
        flow.context.car_index = 0;
    };
    const auto rank_two = [](Flow& flow) {
        flow.context.result.vs_rank_before = 2;
        flow.context.result.vs_rank_after = 3;
    };
    test_settings().event_mode = 1;

    struct Case {
        const char* screen;
        int ticks;
        std::function<void(Flow&)> prepare;
        std::vector<std::pair<std::string, std::vector<std::string>>> layouts;  // each with the atlases it has
        std::string picture;  // under the game root
        size_t textures;      // the picture file's
        std::string missing;  // the log line of a visit that lacks it
        size_t per_visit;     // how often a visit looks for it
        std::string lacks;    // the log line of a visit whose layout lacks the atlas
    };
    // (The versus wait screen matches from its 60th frame, without its please-wait movie.)
    const std::string loading = "/data_jp/menu/raceTex/Battle/cmn_loading_img_";
    const std::string meter = "/data_jp/menu/menuTex/race_meter/race_meter_mes/b061_12_get_mes_txt00.nut";
    const std::string rank = "/data_jp/menu/menuTex/rank_txt/b091_21_01_rank_txt00_02.nut";
    const std::string tips = "/data_jp/menu/raceTex/Story/EpisodeTips_081/EpisodeTips_081.nut";
    const std::string wallpaper = "/data_jp/menu/menuTex/trophy_wallpaper/cmn_challenge_bg_img00.nut";
    const Case cases[] = {
        {"ta_loading", 7, {}, {{"DRIVE/time_attack/B081_03_COURSE_LOADING00", {"cmn_loading_img_d00_00.tga"}}},
         loading + "d00_00.nut", 1, "flow: no course loading picture " + loading + "d00_00.nut\n", 1,
         "flow: the course loading layout lacks cmn_loading_img_d00_00.tga\n"},
        {"get_meter", 3, card_car, {{"DRIVE/story_mode/B061_12_GET_METER00", {"b061_12_get_mes_txt00.tga"}}}, meter, 1,
         "flow: no meter message picture " + root.path() + meter + "\n", 1,
         "flow: B061_12_GET_METER00 has no b061_12_get_mes_txt00.tga atlas\n"},
        {"versus_wait", 62, versus, {{"DRIVE/event_mode/B141_06_01_COURSE_LOADING00", {"cmn_loading_img_d00_00.tga"}}},
         loading + "n00_00.nut", 1, "flow: B141_6_1: no course picture " + loading + "n00_00.nut\n", 1,
         "flow: B141_06_01 lacks cmn_loading_img_d00_00.tga\n"},
        {"versus_class_up", 0, rank_two, {{"DRIVE/battle_mode/B091_21_01_PROMOTE00", {"b091_21_01_rank_txt00_00.tga"}}},
         rank, 1, "flow: versus class up: no " + root.path() + rank + "\n", 1,
         "flow: versus class up: B091_21_01 lacks b091_21_01_rank_txt00_00.tga\n"},
        {"story_tips", 6, {},
         {{"DRIVE/story_mode/B061_04_TIPS00", {"b061_04_tips_bg_img000.tga", "b061_04_tips_area_txt000.tga"}},
          {"DRIVE/story_mode/B061_04_TIPS01", {"b061_04_tips_line_dummy00.tga"}}},
         tips, 3, "flow: no tips picture " + tips + "\n", 1, "flow: the tips layouts lack an atlas for " + tips + "\n"},
        {"ghost_trophy", 0, {}, {{"DRIVE/ghost_battle/B071_18_GETTROPHY00", {"b071_18_bg_img00.tga", "b071_18_bg_img01.tga"}}},
         wallpaper, 1, "flow: ghost trophy: no wallpaper " + root.path() + wallpaper + "\n", 2,
         "flow: ghost trophy: B071_18 lacks b071_18_bg_img01.tga\n"},
    };
    const auto write_layouts = [&root](const Case& c, bool atlases) {
        for (const auto& [layout, names] : c.layouts) {
            std::vector<test::MenuLayerPicture> pictures;
            if (atlases)
                for (const std::string& atlas : names) pictures.push_back({atlas, {0, 0, 100, 100}});
            test::write_menu_layer_movie(root.path(), layout, pictures);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        write_layouts(c, true);
        testing::internal::CaptureStderr();
        visit(c.screen, c.ticks, c.prepare);
        visit(c.screen, c.ticks, c.prepare);
        const std::string twice = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(twice, c.missing), 2 * c.per_visit) << twice;

        test::NutSpec nut;
        for (size_t k = 0; k < c.textures; ++k) nut.textures.push_back(test::nut_texture(uint32_t(k + 1), test::kNutRgba, 4, 4));
        const test::Bytes bytes = test::make_nut(nut);
        test::write_text(root.path() + c.picture, std::string(bytes.begin(), bytes.end()));
        testing::internal::CaptureStderr();
        visit(c.screen, c.ticks, c.prepare);
        const std::string there = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(there, c.missing), 0u) << "the picture is read once it is there\n" << there;
        EXPECT_EQ(count_of(there, c.lacks), 0u) << there;

        // The picture there, the layout without its atlas: a line of its own, and the layout keeps its picture.
        write_layouts(c, false);
        testing::internal::CaptureStderr();
        visit(c.screen, c.ticks, c.prepare);
        const std::string lacking = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(lacking, c.missing), 0u) << lacking;
        EXPECT_GE(count_of(lacking, c.lacks), 1u) << lacking;
    }
    test_settings().event_mode = 0;
    set_game_root("");
    gfx::shutdown();
}

}  // namespace
}  // namespace vl
