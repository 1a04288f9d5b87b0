// The stamp screens in runs of the program on the synthetic game folder: the stamp exchange presses a
// received stamp and the win stamp onto the car's sheet, the sheet animation shows the design it wins, and
// the reward screen makes that design the car's own stamp; on the card-entry road a challenger's stamp is
// shown and its race offer declined or taken, each through its first-time tutorials.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "event_runs.h"
#include "fixtures/picture_file.h"
#include "fixtures/stamp_screen_files.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

using test::has;

class StampProgram : public test::EventRuns {
protected:
    // A card with one car holding `stamped` stamps (design 3) on its first sheet.
    void write_card(std::vector<int> tutorials = {}, int stamped = 17) {
        FlowCard card = FlowCard::new_card(3, 0);
        card.driver = "RYO";
        card.confirmed_tutorials = std::move(tutorials);
        card.cars.resize(1);
        card.cars[0].player_car = "PLC_FD3S";
        card.cars[0].stamp_sheet.assign(size_t(stamped), 3);
        EventRuns::write_card(card);
    }

    // A run on the card; with `shot`, the window's first picture is written there.
    test::RaceRun run(const std::string& start, int frames, const std::string& input, std::vector<std::string> env,
                      const std::string& shot = "") {
        if (!shot.empty()) env.push_back("VL_WINDOW_SHOT=1:" + shot);
        return EventRuns::run(start, frames, input, env);
    }

    // The brightness (r + g + b) inside stamp atlas k in a shot.
    static int atlas_sum(const test::PictureFile& p, int k) {
        float x = 0, y = 0;
        test::stamp_atlas_point(k, x, y);
        const int px = int(x * p.w / 1360.0f), py = int(y * p.h / 768.0f);
        return p.at(px, py, 0) + p.at(px, py, 1) + p.at(px, py, 2);
    }
};

// One challenger stamp and the win stamp: the 18th stamp of the first sheet wins design 5, which the
// player then takes as the car's own stamp.
TEST_F(StampProgram, StampsArePressedAndTheWonDesignBecomesTheCarsStamp) {
    write_card();
    const test::RaceRun r = run("ghost_stamp", 520, "ghost_stamp_reward+20:gas,ghost_stamp_reward+110:gas",
                                {"VL_GHOST_STAMP=5", "VL_GHOST_STAMP_WIN=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "flow: ghost stamp: B071_27, 1 raced car(s), 2 stamp(s) received\n")) << e;
    EXPECT_TRUE(has(e, "flow: stamps: 2 stamp(s) on sheet 1 (17 stamped) -> sheet 1 with 19; stamp items: 5\n")) << e;
    EXPECT_TRUE(has(e, "ghost stamp: B071_25_2 anime_type00 2, 1 car(s), 1 received, own stamp 0\n")) << e;
    EXPECT_TRUE(has(e, "stamps: B071_27 out\n")) << e;
    EXPECT_TRUE(has(e, "ghost stamp: B071_25_2 anime_type00 1, 1 car(s), 1 received, own stamp 0\n")) << e;
    EXPECT_LT(e.find("anime_type00 2"), e.find("B071_27 out")) << e;
    EXPECT_LT(e.find("B071_27 out"), e.find("anime_type00 1")) << e;
    EXPECT_TRUE(has(e, "flow: B071_26: 1 stamp item(s): 5\n")) << e;
    EXPECT_TRUE(has(e, "B071_26_3_2: stamp 5 (the car's 0)\n")) << e;
    EXPECT_TRUE(has(e, "B071_26_3_2: stamp 5: change\n")) << e;
    EXPECT_TRUE(has(e, "B071_26_3_3: stamp 5\n")) << e;
    EXPECT_TRUE(has(e, "flow: B071_26: the car's stamp is now 5\n")) << e;
    EXPECT_FALSE(has(e, "screen ghost_trophy")) << "no trophy points: the level-up chain follows\n" << e;
}

// Without input every choice times out as "keep"; a design list from the test hook offers each design.
TEST_F(StampProgram, UndecidedRewardsKeepTheStamp) {
    write_card({}, 3);
    const test::RaceRun r = run("ghost_stamp", 1700, "", {"VL_GHOST_STAMP=6", "VL_STAMP_REWARD=9,21"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "flow: stamps: 1 stamp(s) on sheet 1 (3 stamped) -> sheet 1 with 4; stamp items: none\n")) << e;
    EXPECT_TRUE(has(e, "flow: B071_26: 2 stamp item(s): 9 21\n")) << e;
    EXPECT_TRUE(has(e, "B071_26_3_2: stamp 9: keep (time up)\n")) << e;
    EXPECT_TRUE(has(e, "B071_26_3_2: stamp 21: keep (time up)\n")) << e;
    EXPECT_FALSE(has(e, "the car's stamp is now")) << e;
}

// The sheet animation shows the first cell's design and the design won; the reception shows the stamp
// received in its three places.
TEST_F(StampProgram, TheMoviesShowTheStampPictures) {
    write_card();
    test::TempDir out;
    const std::string sheet = out.file("sheet.png");
    test::RaceRun r = run("ghost_stamp", 100, "", {"VL_GHOST_STAMP=5", "VL_GHOST_STAMP_WIN=1"}, sheet);
    ASSERT_EQ(r.status, 0) << r.err;
    test::PictureFile p = test::read_picture(sheet);
    ASSERT_FALSE(p.empty()) << r.err;
    EXPECT_LT(atlas_sum(p, 0), 600) << "the first cell's design (3)\n" << r.err;
    EXPECT_LT(atlas_sum(p, 1), 600) << "the design won (5)\n" << r.err;
    EXPECT_GT(atlas_sum(p, 2), 700) << "nothing else was won: the movie's own white picture\n" << r.err;

    const std::string reception = out.file("reception.png");
    r = run("receive_stamp", 2, "", {"VL_RECEIVE_STAMP=7"}, reception);
    ASSERT_EQ(r.status, 0) << r.err;
    p = test::read_picture(reception);
    ASSERT_FALSE(p.empty()) << r.err;
    for (int k = 0; k < 3; ++k) EXPECT_LT(atlas_sum(p, k), 600) << "atlas " << k << "\n" << r.err;
}

TEST_F(StampProgram, AChallengersOfferIsDeclinedOrTaken) {
    write_card();
    test::RaceRun r =
        run("receive_stamp", 200, "receive_stamp+10:gas,receive_stamp+30:right,receive_stamp+35:gas,receive_stamp+100:gas",
            {"VL_RECEIVE_STAMP=7"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string e = r.err;
    EXPECT_TRUE(has(e, "flow: B071_25_1: challenger car 0 \"ＣＨＡＬＬＥＮＧＥＲ\" (region 13), stamp 7, area 0\n")) << e;
    EXPECT_TRUE(has(e, "B071_25_1: DRIVE/ghost_battle/B071_04_06_01_TUTORIAL\n")) << e;
    EXPECT_TRUE(has(e, "B071_25_1: tutorial 20 confirmed\n")) << e;
    EXPECT_TRUE(has(e, "flow: B051_6_2: revenge_select00 0, stamp_select00 8, result 0\n")) << e;
    EXPECT_TRUE(has(e, "B051_6_2: no\n")) << e;
    EXPECT_TRUE(has(e, "B071_25_1: tutorial 21 confirmed\n")) << e;
    EXPECT_TRUE(has(e, "screen data_check")) << e;

    // Tutorial 20 seen: the offer comes at once; racing shows tutorial 22 and leads to the rival screen.
    write_card({20});
    r = run("receive_stamp", 200, "receive_stamp+10:gas,receive_stamp+60:gas", {"VL_RECEIVE_STAMP=7"});
    ASSERT_EQ(r.status, 0) << r.err;
    e = r.err;
    EXPECT_FALSE(has(e, "B071_04_06_01_TUTORIAL")) << e;
    EXPECT_TRUE(has(e, "B051_6_2: race the challenger\n")) << e;
    EXPECT_TRUE(has(e, "B071_25_1: DRIVE/ghost_battle/B071_04_04_TUTORIAL\n")) << e;
    EXPECT_TRUE(has(e, "B071_25_1: tutorial 22 confirmed\n")) << e;
    EXPECT_TRUE(has(e, "screen ghost_rival")) << e;
}


// Online: the recommended list's ghost, a challenger that sent stamp design 5, is raced (the stand-in logic
// module's ghost race) and beaten; its stamp and the win stamp are pressed on the car's sheet after the
// race, and the result saved at the end of the road carries the sheet and marks the car whose stamp was
// received.
TEST_F(StampProgram, AnOnlineGhostRacesStampsReachTheServersResult) {
    using W = pb::Writer;
    test::EventServer o(home);
    o.server.with_state([&](test::GsState& s) {
        s.user_by_code(test::EventServer::kEventAccess)->extra = test::gs_all_tutorials_seen();
        s.ghosts.push_back(test::gs_ghost(900, "Other"));
        // Car 900 challenged the card's car with stamp design 5.
        s.car(o.car_id)->battle_info = W().s(3, W().s(1, W().u(1, 900).bytes).u(3, 5).bytes).bytes;
    });
    // The mode select's default item (the recommended list), then gas every 10 steps.
    std::string keys = "20:gas";
    for (int f = 40; f <= 2500; f += 10) keys += "," + std::to_string(f) + ":gas";
    const test::StandinGhostRaces races;
    if (!races.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const test::RaceRun r =
        races.run("ghost_battle", 2500, keys, {"--config", o.ini, "--flow-until", "continue"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(std::regex_search(e, std::regex(R"(flow: race over at drive frame \d+ \(rank -?\d+, \d+ km, goal, )"))) << e;
    const int stamps = test::switched_at(e, "ghost_stamp");
    ASSERT_GT(stamps, test::switched_at(e, "post_race")) << e;
    EXPECT_TRUE(has(e, "flow: ghost stamp: B071_27, 1 raced car(s), 2 stamp(s) received\n")) << e;
    EXPECT_TRUE(has(e, "flow: stamps: 2 stamp(s) on sheet 1 (0 stamped) -> sheet 1 with 2; stamp items: 2\n")) << e;
    EXPECT_TRUE(has(e, "flow: B071_26: the car's stamp is now 2\n")) << e;
    EXPECT_GT(test::switched_at(e, "run_result"), stamps) << e;
    EXPECT_TRUE(has(e, "flow: net: stamp sheet: 0 completed, 2 on the current one (2 added)\n")) << e;
    EXPECT_TRUE(has(e, "reached continue (--flow-until)")) << e;
    const std::vector<std::string> saves = o.server.bodies("save_game_result");
    ASSERT_EQ(saves.size(), 1u) << e;
    pb::Message save;
    ASSERT_TRUE(save.parse(saves[0]));
    const pb::Message ghost = save.m(25);
    const std::vector<pb::Message> raced = ghost.ms(1);
    ASSERT_EQ(raced.size(), 1u);
    EXPECT_EQ(raced[0].u(2, 0), 900u);
    EXPECT_EQ(raced[0].u(5, 0), 1u) << "its stamp was received";
    EXPECT_EQ(ghost.u(5, 9), 0u) << "no sheet completed";
    const std::vector<uint64_t> sheet = ghost.us(6);
    ASSERT_EQ(sheet.size(), 2u);
    EXPECT_NE(std::find(sheet.begin(), sheet.end(), 5u), sheet.end()) << "the challenger's design";
    EXPECT_EQ(ghost.u(23, 0), 2u) << "the car's new stamp";
}

}  // namespace
}  // namespace vl
