// Pictures the screens read from the game folder on entry (the time-attack course loading, the story's meter
// message, the versus course loading in the event mode, the versus class-up rank): one the game lacks is
// logged on every visit and looked for again, so that it shows once it is there (dummy GPU backend, small
// scripted layouts that carry the picture's atlas).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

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
        const char* layout;
        const char* atlas;
        std::string picture;  // under the game root
        std::string missing;  // the log line of a visit that lacks it
    };
    // (The versus wait screen matches from its 60th frame, without its please-wait movie.)
    const std::string loading = "/data_jp/menu/raceTex/Battle/cmn_loading_img_";
    const std::string meter = "/data_jp/menu/menuTex/race_meter/race_meter_mes/b061_12_get_mes_txt00.nut";
    const std::string rank = "/data_jp/menu/menuTex/rank_txt/b091_21_01_rank_txt00_02.nut";
    const Case cases[] = {
        {"ta_loading", 7, {}, "DRIVE/time_attack/B081_03_COURSE_LOADING00", "cmn_loading_img_d00_00.tga",
         loading + "d00_00.nut", "flow: no course loading picture " + loading + "d00_00.nut\n"},
        {"get_meter", 3, card_car, "DRIVE/story_mode/B061_12_GET_METER00", "b061_12_get_mes_txt00.tga", meter,
         "flow: no meter message picture " + root.path() + meter + "\n"},
        {"versus_wait", 62, versus, "DRIVE/event_mode/B141_06_01_COURSE_LOADING00", "cmn_loading_img_d00_00.tga",
         loading + "n00_00.nut", "flow: B141_6_1: no course picture " + loading + "n00_00.nut\n"},
        {"versus_class_up", 0, rank_two, "DRIVE/battle_mode/B091_21_01_PROMOTE00", "b091_21_01_rank_txt00_00.tga",
         rank, "flow: versus class up: no " + root.path() + rank + "\n"},
    };
    for (const Case& c : cases) {
        test::write_menu_layer_movie(root.path(), c.layout, {{c.atlas, {0, 0, 100, 100}}});
        testing::internal::CaptureStderr();
        visit(c.screen, c.ticks, c.prepare);
        visit(c.screen, c.ticks, c.prepare);
        const std::string twice = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(twice, c.missing), 2u) << c.screen << "\n" << twice;

        test::NutSpec nut;
        nut.textures = {test::nut_texture(1u, test::kNutRgba, 4, 4)};
        const test::Bytes bytes = test::make_nut(nut);
        test::write_text(root.path() + c.picture, std::string(bytes.begin(), bytes.end()));
        testing::internal::CaptureStderr();
        visit(c.screen, c.ticks, c.prepare);
        const std::string there = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(there, c.missing), 0u) << c.screen << ": the picture is read once it is there\n" << there;
        EXPECT_EQ(there.find("lacks"), std::string::npos) << c.screen << "\n" << there;
        EXPECT_EQ(there.find("has no "), std::string::npos) << c.screen << "\n" << there;
    }
    test_settings().event_mode = 0;
    set_game_root("");
    gfx::shutdown();
}

}  // namespace
}  // namespace vl
