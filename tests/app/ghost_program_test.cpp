// The ghost battle's entry and search screens, its course loading and VS intro, and its message screens in
// runs of the real program (headless, the synthetic game folder's ghost layouts, no server): each screen is
// driven by a key script from its entry to its exits, checked by the screen's own log lines and the screen
// the flow switches to.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/picture_file.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "flow/results/ghost_ramps.h"
#include "race_runs.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

// The flow frame at which the screen became current; -1 when it never did.
int switched_at(const std::string& log, const std::string& screen) {
    std::smatch m;
    if (!std::regex_search(log, m, std::regex("flow: frame (\\d+): screen " + screen + "( \\(stub\\))?\n"))) return -1;
    return std::stoi(m[1]);
}

class GhostProgram : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        game = new test::FakeGame;
        test::write_game_folder(*game, {});
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
    }

    test::RaceRun run(const std::string& start, int frames, const std::string& input,
                      std::vector<std::string> env = {}, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--data", game->root(), "--flow-start", start, "--flow-frames",
                                         std::to_string(frames)};
        args.insert(args.end(), more.begin(), more.end());
        if (!input.empty()) args.insert(args.end(), {"--flow-input", input});
        env.push_back("VL_QUIT_AFTER_PICTURES=2");
        return test::run_vorlyn(args, env, home.path());
    }

    static test::FakeGame* game;
    test::TempDir home;
};

test::FakeGame* GhostProgram::game = nullptr;

// The search road: the mode select's search item, the search tutorial (first time), the way select's level
// search, the level, back from the course select to the level, and on to the rival list with an area.
void search_road(GhostProgram& t) {
    const test::RaceRun r = t.run("ghost_battle", 420,
                                "15:right,20:gas,75:gas,100:gas,160:gas,220:brake,280:gas,340:right,345:gas",
                                {"VL_FLOW_LOG=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "ghost battle item 5\n")) << e;
    EXPECT_GT(switched_at(e, "ghost_search_tutorial"), 0) << "tutorial 6 is not on the built-in card\n" << e;
    EXPECT_TRUE(has(e, "flow: B072_5: tutorial 6 confirmed (the ghost search)")) << e;
    EXPECT_TRUE(has(e, "flow: B072_1_1 icon_states 0:0:0,1:0:0,2:0:0,3:1:0,4:1:0,5:1:0,")) << "offline: 3..5 locked\n" << e;
    EXPECT_TRUE(has(e, "B072_1_1 result 1, item 0")) << e;
    EXPECT_TRUE(has(e, "ghost search level 7\n")) << "the built-in car's level 8 opens on item 7\n" << e;
    EXPECT_TRUE(has(e, " icon_states = '0:0:0,1:0:0,2:0:0,3:0:0,4:0:0,5:0:0,6:0:0,7:0:1,8:0:0,9:0:0,10:0:0,11:2:0'\n"))
        << "offline the level list's last item shows state 2\n" << e;
    EXPECT_TRUE(has(e, "ghost search course 0 (back)")) << e;
    EXPECT_TRUE(has(e, "ghost search course 1\n")) << e;
    // Each decision switches exactly 40 frames later.
    const int list = switched_at(e, "ghost_list");
    ASSERT_GT(list, 0) << e;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(e, m, std::regex(R"(flow: frame (\d+): ghost search course 1\n)"))) << e;
    EXPECT_EQ(list - std::stoi(m[1]), 40) << e;
    const int level_again = switched_at(e.substr(e.find("(back)")), "ghost_level");
    EXPECT_GT(level_again, 0) << "the course select backs out to the level select\n" << e;
}

// The ghost battle tutorial skipped by the view key, then a closed event item of the mode select: the
// default rival (no card run: the trail-less ghost) and the rival screen.
void tutorial_and_closed_event(GhostProgram& t) {
    const test::RaceRun r = t.run("ghost_tutorial", 100, "10:view,30:left,33:left,36:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "ghost_tutorial (B071_20, tutorial 2 not confirmed)")) << e;
    EXPECT_TRUE(has(e, "flow: frame 10: ghost_tutorial result 5")) << e;
    EXPECT_EQ(switched_at(e, "ghost_battle"), 10) << "on the frame of the skip\n" << e;
    EXPECT_TRUE(has(e, "ghost battle item 2\n")) << e;
    EXPECT_TRUE(has(e, "flow: ghost rival: PLC_CP9A6_GSR from C1In_Kandabashi (Target.eStage 262), no trail (the DLL's target)"))
        << e;
    EXPECT_EQ(switched_at(e, "ghost_rival"), 76) << e;
}

// The no-car message closed by gas, the way select left by brake, the mode select's revenge item (its
// tutorial first), and the search way's locked item refused offline.
void no_car_way_back_and_revenge(GhostProgram& t) {
    const test::RaceRun r = t.run("ghost_search_none", 160, "10:gas,30:right,33:right,36:right,40:gas,45:brake,100:right,103:right,106:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "B072_3_2: no car found (CMN_MSG_GVB00 1)")) << e;
    EXPECT_EQ(switched_at(e, "ghost_search_way"), 11) << "closed by gas, out on the next frame\n" << e;
    EXPECT_TRUE(has(e, "flow: frame 40: B072_1_1 item 3 is locked")) << "offline\n" << e;
    EXPECT_TRUE(has(e, "flow: frame 45: B072_1_1 result 2, item 0")) << e;
    EXPECT_EQ(switched_at(e, "ghost_battle"), 85) << e;
    EXPECT_TRUE(has(e, "ghost battle item 6\n")) << e;
    EXPECT_EQ(switched_at(e, "ghost_revenge_tutorial"), 146) << e;
}

// The unlock messages after a race hand over to the after-race decider; the time-up screen races the
// default rival; the opponent screen without a server passes on to the data check.
void unlocks_time_up_and_no_opponent(GhostProgram& t) {
    const test::RaceRun vs = t.run("ghost_vs_unlock", 40, "10:gas");
    ASSERT_EQ(vs.status, 0) << vs.err;
    EXPECT_TRUE(has(vs.err, "B071_1_3: 2 ghosts unlocked (CMN_MSG_GVB00 12)")) << vs.err;
    EXPECT_TRUE(std::regex_search(vs.err, std::regex(R"(flow: frame 11: screen \w+)"))) << "hands over after the gas\n" << vs.err;

    const test::RaceRun ev = t.run("ghost_event_unlock", 20, "");
    ASSERT_EQ(ev.status, 0) << ev.err;
    EXPECT_TRUE(has(ev.err, "B071_1_2: the expedition unlocked")) << ev.err;
    EXPECT_TRUE(std::regex_search(ev.err, std::regex(R"(flow: frame 2: screen \w+)"))) << ev.err;

    const test::RaceRun tu = t.run("ghost_time_up", 5, "");
    ASSERT_EQ(tu.status, 0) << tu.err;
    EXPECT_TRUE(has(tu.err, "from C1In_Kandabashi (Target.eStage 262), no trail")) << tu.err;
    EXPECT_GE(switched_at(tu.err, "ghost_rival"), 0) << tu.err;

    const test::RaceRun op = t.run("vs_opponent", 5, "");
    ASSERT_EQ(op.status, 0) << op.err;
    EXPECT_EQ(switched_at(op.err, "data_check"), 1) << "on the second tick\n" << op.err;
}

// The course loading screen (fades, the first ramp's day picture) and the VS intro, which ends in the race.
void loading_and_vs_intro(GhostProgram& t) {
    const test::RaceRun r = t.run("ghost_loading", 830, "");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "flow: B071_09 lacks cmn_loading_img_n00_00.tga")) << "the day picture loaded\n" << e;
    EXPECT_TRUE(has(e, "flow: frame 1: race preload:")) << e;
    // Black after 30 steps, shown until 235, black again 30 steps later.
    EXPECT_EQ(switched_at(e, "ghost_vs"), 265) << e;
    EXPECT_TRUE(has(e, "ghost course loading out, the VS intro (C1In_Kandabashi)")) << e;
    EXPECT_TRUE(has(e, "flow: frame 266: ghost VS intro, 2 cars, scene type 0 (anime_type_sel00 0 / BG 0)\n")) << e;
    EXPECT_TRUE(has(e, "ghost VS intro anim")) << e;
    EXPECT_TRUE(has(e, "ghost VS intro done, the race (C1In_Kandabashi)")) << e;
}

// The VS intro's car scene: once the motion has run, the player's car gets its aura in the 3D view.
void vs_intro_aura(GhostProgram& t) {
    FlowCard card = FlowCard::new_card(1, 0);
    card.driver = "RYO";
    card.cars.emplace_back();
    card.cars[0].player_car = test::GameFolderLayout::kPlayerCar;
    card.cars[0].aura = 5;
    const std::string path = t.home.file("cards/1.json");
    test::write_text(path, card_to_json(card));
    const test::RaceRun r = t.run("ghost_vs", 360, "", {}, {"--card-file", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "ghost VS intro anim")) << r.err;
    EXPECT_TRUE(has(r.err, "aura: DispAura car 0 (")) << r.err;
}

// The loading layout and the tutorial layout are drawn 120 steps in: a square of each is bright, the gap
// beside it dark.
void layouts_drawn(GhostProgram& t) {
    for (const char* screen : {"ghost_loading", "ghost_tutorial"}) {
        test::TempDir out;
        const std::string shot = out.file("shot.png");
        const test::RaceRun r = test::run_vorlyn(
            {"--data", t.game->root(), "--flow-start", screen, "--flow-frames", "120"},
            {"VL_QUIT_AFTER_PICTURES=2", "VL_WINDOW_SHOT=1:" + shot}, t.home.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const test::PictureFile p = test::read_picture(shot);
        ASSERT_FALSE(p.empty()) << screen << "\n" << r.err;
        using M = test::MenuLayerMovie;
        const float sx = p.w / 1360.0f, sy = p.h / 768.0f;
        const auto sum = [&](float x, float y) {
            const int px = int(x * sx), py = int(y * sy);
            return p.at(px, py, 0) + p.at(px, py, 1) + p.at(px, py, 2);
        };
        EXPECT_GT(sum(M::kLeft + 75, M::kTop + 25), 600) << screen;
        EXPECT_LT(sum(M::kLeft + 125, M::kTop + 25), 150) << screen;
    }
}

// Each test writes the game folder once (a process of its own): the menu roads in one, the race's two
// screens and the pictures in the other.
TEST_F(GhostProgram, MenuRoads) {
    search_road(*this);
    tutorial_and_closed_event(*this);
    no_car_way_back_and_revenge(*this);
    unlocks_time_up_and_no_opponent(*this);
}

TEST_F(GhostProgram, LoadingVsIntroAndPictures) {
    loading_and_vs_intro(*this);
    vs_intro_aura(*this);
    layouts_drawn(*this);
}

// A course loading picture the game lacks is looked for again on every visit: two ghost battles in one run
// (the races' results given, the screens between them passed by gas), each loading screen logs it missing.
TEST(GhostLoading, AMissingPictureIsLookedForAgainOnTheNextVisit) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    const std::string picture = "/data_jp/menu/raceTex/Battle/cmn_loading_img_d00_00.nut";
    std::filesystem::remove(game.root() + picture);
    std::string input = "ghost_trophy+40:gas";
    for (int n = 80; n < 600; n += 40) input += ",ghost_trophy+" + std::to_string(n) + ":gas";
    for (const char* screen : {"get_title", "title_write", "title_rewrite", "run_result", "continue", "ghost_battle",
                               "ghost_list", "ghost_rival", "time_zone", "setting"})
        input += std::string(",") + screen + "+40:gas";
    test::TempDir home;
    const test::RaceRun r = test::run_vorlyn({"--data", game.root(), "--flow-start", "ghost_loading", "--flow-mode",
                                              "ghost", "--flow-frames", "6000", "--flow-until", "ghost_vs",
                                              "--flow-input", input},
                                             {"VL_QUIT_AFTER_PICTURES=2", "VL_FLOW_RACE_RESULT=0,1200"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string missing = "flow: no ghost course loading picture " + picture + "\n";
    const size_t first = r.err.find(missing), second = r.err.find("screen ghost_loading\n", first);
    ASSERT_NE(first, std::string::npos) << r.err;
    ASSERT_NE(second, std::string::npos) << "no second ghost battle\n" << r.err;
    EXPECT_NE(r.err.find(missing, second), std::string::npos) << "the second visit looked for it again\n" << r.err;
}

TEST_F(GhostProgram, AStartOnAGhostRampRacesTheDefaultRivalThereAndAnyOtherCourseIsRefused) {
    const std::string ramp = flow_ghost_ramps()[5];
    const test::RaceRun good = run("ghost_battle", 2, "", {}, {"--flow-mode", "ghost", "--flow-course", ramp});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_FALSE(has(good.err, "bad --flow-course")) << good.err;

    const test::RaceRun bad = run("ghost_battle", 2, "", {}, {"--flow-mode", "ghost", "--flow-course", "C1In_Nowhere"});
    EXPECT_EQ(bad.status, 2) << bad.err;
    EXPECT_TRUE(has(bad.err, "bad --flow-course C1In_Nowhere: not a ghost battle ramp")) << bad.err;
}

}  // namespace
}  // namespace vl
