// The mode select and the story and time-attack roads in runs of the program on the synthetic game folder
// (server off): time attack from the mode select through its tutorial, the course select, the time zone
// and the loading picture to the race; the SETTINGS circle opening the settings screen and coming back;
// story through the story select, the episode select and the tips to the race; a tuned car's race setting;
// the time zone's music strip; the pointer on the course list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/cutin_files.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/mode_screen_files.h"
#include "fixtures/picture_file.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "flow/results/ta_courses.h"
#include "race_runs.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

// The flow frame at which the screen was entered the `visit`-th time; -1 when never.
int entered(const std::string& err, const std::string& screen, int visit = 1) {
    const std::string tail = ": screen " + screen;
    for (size_t at = err.find(tail); at != std::string::npos; at = err.find(tail, at + 1)) {
        const char after = at + tail.size() < err.size() ? err[at + tail.size()] : '\n';
        if (after != '\n' && after != ' ') continue;
        if (--visit > 0) continue;
        const size_t line = err.rfind("flow: frame ", at);
        return line == std::string::npos ? -1 : std::atoi(err.c_str() + line + 12);
    }
    return -1;
}

// The flow frame of the first log line holding the text after "flow: frame N: "; -1 when none.
int logged_at(const std::string& err, const std::string& text) {
    const size_t at = err.find(": " + text);
    if (at == std::string::npos) return -1;
    const size_t line = err.rfind("flow: frame ", at);
    return line == std::string::npos ? -1 : std::atoi(err.c_str() + line + 12);
}

class ModeProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game = new test::FakeGame;
        test::write_game_folder(*game, {});
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
    }

    static FlowCard one_car_card(std::vector<int32_t> tutorials) {
        FlowCard card = FlowCard::new_card(1, 0);
        card.driver = "RYO";
        card.confirmed_tutorials = std::move(tutorials);
        card.cars.emplace_back();
        card.cars[0].player_car = test::GameFolderLayout::kPlayerCar;
        return card;
    }

    test::RaceRun run(const FlowCard& card, const std::string& start, int frames, const std::string& input,
                      std::vector<std::string> env = {}) {
        test::write_text(card_path, card_to_json(card));
        env.push_back("VL_QUIT_AFTER_PICTURES=2");
        return test::run_vorlyn({"--data", game->root(), "--flow-start", start, "--card-file", card_path,
                                 "--flow-frames", std::to_string(frames), "--flow-input", input},
                                env, home.path());
    }

    static test::FakeGame* game;
    test::TempDir home, out;
    const std::string card_path = home.file("cards/1.json");
};

test::FakeGame* ModeProgram::game = nullptr;

TEST_F(ModeProgram, TimeAttackRunsFromTheModeSelectToTheRace) {
    const std::string input =
        "mode_select+10:right,mode_select+12:right,mode_select+20:gas,ta_tutorial+5:gas,"
        "ta_course+30:right,ta_course+40:gas,time_zone+20:right,time_zone+30:gas";
    const test::RaceRun r = run(one_car_card({}), "mode_select", 720, input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: mode select: SETTINGS circle (four places from x")) << r.err;
    EXPECT_TRUE(has(r.err, ": mode time attack\n")) << r.err;
    // The leave count reaches 51 on the 51st step after the decision.
    EXPECT_EQ(entered(r.err, "ta_tutorial") - logged_at(r.err, "mode time attack"), 51) << r.err;
    EXPECT_TRUE(has(r.err, "flow: tutorial 1 confirmed (gas)\n")) << r.err;
    ASSERT_GE(entered(r.err, "ta_course"), 0) << r.err;
    // Right moved the course layout's cursor to menu position 1.
    EXPECT_TRUE(has(r.err, ": course C1Out (")) << r.err;
    EXPECT_EQ(entered(r.err, "time_zone") - logged_at(r.err, "course C1Out"), 47) << r.err;
    EXPECT_TRUE(has(r.err, ": time zone night, music ")) << r.err;
    EXPECT_TRUE(has(r.err, " (random)\n")) << "the strip starts on the random track\n" << r.err;
    // An untuned car skips the race setting.
    EXPECT_EQ(entered(r.err, "setting"), -1) << r.err;
    EXPECT_EQ(entered(r.err, "ta_loading") - logged_at(r.err, "time zone night"), 39) << r.err;
    EXPECT_TRUE(has(r.err, "flow: no course loading picture /data_jp/menu/raceTex/Battle/cmn_loading_img_n00_04.nut\n"))
        << "C1Out by night has no picture in the folder\n" << r.err;
    EXPECT_GE(logged_at(r.err, "course loading out, the race"), entered(r.err, "ta_loading") + 235) << r.err;

}

// A mode layout without the three mode circles cannot place the SETTINGS circle: it is given up at frame 16
// with one line, and the screen works with its three items (right three times stops on time attack).
TEST_F(ModeProgram, AModeLayoutWithoutItsCirclesLeavesTheSettingsCircleOff) {
    const std::string file = game->path("data_jp/flash/DRIVE/entry/B051_15_MODE_SEL00.LMD");
    const std::string kept = test::read_text(file).value_or("");
    ASSERT_FALSE(kept.empty());
    const test::Bytes plain = test::first_item_square_lmd([](test::AsAsm&) {});
    test::write_text(file, std::string(plain.begin(), plain.end()));
    const test::RaceRun r = run(one_car_card({}), "mode_select", 120,
                                "mode_select+20:right,mode_select+22:right,mode_select+24:right,mode_select+30:gas");
    test::write_text(file, kept);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line = "flow: mode select: no SETTINGS circle (layout)\n";
    EXPECT_TRUE(has(r.err, line)) << r.err;
    EXPECT_EQ(r.err.find(line), r.err.rfind(line)) << "logged once\n" << r.err;
    EXPECT_FALSE(has(r.err, "SETTINGS circle (four places")) << r.err;
    EXPECT_TRUE(has(r.err, ": mode time attack\n")) << r.err;
}

TEST_F(ModeProgram, TheSettingsCircleOpensTheSettingsAndStoryRunsToTheRace) {
    const std::string input =
        "mode_select+10:right,mode_select+12:right,mode_select+14:right,mode_select+20:gas,settings+15:brake,"
        "mode_select#2+10:gas,story_select+20:gas,episode_select+15:left,episode_select+25:gas";
    FlowCard card = one_car_card({0, 1});
    card.cars[0].story.st_clear_bits = 1;  // division 4: episode 81 cleared, 82 open, the rest secret
    const test::RaceRun r = run(card, "mode_select", 1500, input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, ": mode select: settings\n")) << r.err;
    EXPECT_EQ(entered(r.err, "settings") - logged_at(r.err, "mode select: settings"), 24 + 1) << r.err;
    EXPECT_TRUE(has(r.err, ": settings (from mode_select)\n")) << r.err;
    EXPECT_TRUE(has(r.err, ": settings closed, back to mode_select\n")) << r.err;
    EXPECT_EQ(entered(r.err, "mode_select", 2) - logged_at(r.err, "settings closed"), 20) << r.err;

    EXPECT_TRUE(has(r.err, ": mode story\n")) << r.err;
    EXPECT_TRUE(has(r.err, ": story chapter 0\n")) << r.err;
    // The cursor starts on the first open episode (82); left goes back to the cleared 81.
    EXPECT_TRUE(has(r.err, ": episode 081\n")) << r.err;
    EXPECT_EQ(entered(r.err, "story_tips") - logged_at(r.err, "episode 081"), 40) << r.err;
    EXPECT_TRUE(has(r.err, ": story episode 081, the race\n")) << r.err;
    const int tips = entered(r.err, "story_tips");
    const int race = logged_at(r.err, "story episode 081, the race");
    EXPECT_GE(race - tips, 935) << r.err;
    EXPECT_LE(race - tips, 995) << r.err;
}

// The mode layouts are drawn: after 30 steps the mode select shows the layout's squares (and the SETTINGS
// circle's copy) in their row at stage y 300..400, and nothing else is bright.
TEST_F(ModeProgram, TheModeSelectDrawsItsLayouts) {
    const std::string shot = out.file("mode_select.png");
    const test::RaceRun r = run(one_car_card({}), "mode_select", 30, "1:left", {"VL_WINDOW_SHOT=1:" + shot});
    ASSERT_EQ(r.status, 0) << r.err;
    const test::PictureFile p = test::read_picture(shot);
    ASSERT_FALSE(p.empty()) << r.err;
    const float s = p.w / 1360.0f;
    int in_row = 0, elsewhere = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            if (p.at(x, y, 0) + p.at(x, y, 1) + p.at(x, y, 2) <= 600) continue;
            const float stage_y = y / s;
            (stage_y >= 290 && stage_y <= 410 ? in_row : elsewhere) += 1;
        }
    EXPECT_GT(in_row, p.w * 4) << r.err;
    EXPECT_EQ(elsewhere, 0) << r.err;
}

TEST_F(ModeProgram, ATunedCarShiftsItsTuneOnTheRaceSetting) {
    FlowCard card = one_car_card({0, 1});
    card.cars[0].tune_power = 14;
    card.cars[0].tune_handling = 8;
    // 22 points in all: each left moves one from power to handling (the receiver stays below 20).
    const test::RaceRun r = run(card, "ta_course", 330,
                                "ta_course+30:gas,time_zone+10:gas,setting+60:left,setting+62:left,setting+70:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, ": time zone morning, music ")) << r.err;
    EXPECT_EQ(entered(r.err, "setting") - logged_at(r.err, "time zone morning"), 39) << r.err;
    EXPECT_TRUE(has(r.err, ": setting P 12 / H 10\n")) << r.err;
    EXPECT_EQ(entered(r.err, "ta_loading") - logged_at(r.err, "setting P 12"), 31) << r.err;
}

// The time zone's music strip offers the tracks of the car's BGM type and shows the picture of the type's
// soundtrack: music source 2 is type 4 (ids 67 to 71), the seventh soundtrack.
TEST_F(ModeProgram, TheMusicStripFollowsTheCarsMusicSource) {
    FlowCard card = one_car_card({0, 1});
    card.cars[0].setting.bgm = 2;
    const std::string log = out.file("flow.log");
    const test::RaceRun r =
        run(card, "ta_course", 200, "ta_course+30:gas,time_zone+10:view,time_zone+12:view", {"VL_FLOW_LOG=" + log});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(test::read_text(log).value_or(""), "bgm_select00 = 7\n")) << r.err;
    // The strip starts on random (141); each view press takes the next track.
    const size_t first = r.err.find(": music 67 ");
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": music 68 ", first), std::string::npos) << r.err;
}

// The course list scrolls: the pointer over a course steers nothing, a click on another course walks the
// cursor there without deciding, and a click on the course under the cursor decides it.
TEST_F(ModeProgram, ThePointerOnTheScrollingCourseListSteersOnlyOnAClick) {
    using M = test::ModeScreenFiles;
    const auto at = [](int item) {
        const int x = int(M::kCourseLeft + M::kCoursePitch * item + test::MenuLayerMovie::kSize / 2);
        const int y = int(M::kCourseTop + test::MenuLayerMovie::kSize / 2);
        return std::to_string(x) + "/" + std::to_string(y);
    };
    test::write_text(card_path, card_to_json(one_car_card({0, 1})));
    const std::string script = "ta_course+30:Move@" + at(1) + ",ta_course+40:Click@" + at(2) +
                               ",ta_course+120:Move@" + at(1) + ",ta_course+130:Click@" + at(2);
    const test::RaceRun r = test::run_vorlyn({"--data", game->root(), "--flow-start", "ta_course", "--card-file", card_path},
                                             {"VL_KEY_SCRIPT=" + script, "VL_QUIT_AFTER_PICTURES=200"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(has(r.err, "(hover, from")) << r.err;
    ASSERT_TRUE(has(r.err, ": pointer: ta_course item 2 (click, from 0)\n")) << r.err;
    const int arrived = logged_at(r.err, "pointer: ta_course at item 2\n");
    EXPECT_GT(arrived, 0) << "steered there, not decided on arrival\n" << r.err;
    const std::string course = ta_course(ta_course_at(2))->id;
    EXPECT_GT(logged_at(r.err, "course " + course + " ("), arrived + 60) << "decided by the second click\n" << r.err;
}

// The episode's front event starts under TIPS01 once its layout raises tipsbg_flag: in the flow step after
// the one in which the tips screen saw the flag, and from then on the menus show it under them.
TEST(StoryTipsProgram, TheEventSceneStartsUnderTips01AStepAfterItsFlagAndShowsUnderTheMenus) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    test::write_probe_scene(game, "ESeries_081/FrontEvent", false);
    // TIPS01: one square, its tipsbg_flag raised as the layout comes in (and get_scene_flag_out as it goes).
    game.write("data_jp/flash/DRIVE/story_mode/B061_04_TIPS01.LMD", test::first_item_square_lmd([](test::AsAsm& a) {
        using namespace test::op;
        a.get("_global").push("tipsbg_flag").get("get_scene_inout").op(kSetMember);
        a.get("_global").push("get_scene_flag_out").get("get_scene_inout").push(1.0).op(kSubtract).op(kSetMember);
    }));
    test::TempDir home;
    FlowCard card = FlowCard::new_card(1, 0);
    card.cars.emplace_back();
    card.cars[0].player_car = test::GameFolderLayout::kPlayerCar;
    const std::string card_path = home.file("cards/1.json"), shot = home.file("tips.png");
    test::write_text(card_path, card_to_json(card));
    const test::RaceRun r = test::run_vorlyn(
        {"--data", game.root(), "--flow-start", "story_tips", "--flow-episode", "081", "--card-file", card_path,
         "--flow-frames", "700"},
        {"VL_QUIT_AFTER_PICTURES=2", "VL_WINDOW_SHOT=story_tips+1:" + shot}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch flag, started;
    ASSERT_TRUE(std::regex_search(r.err, flag, std::regex(R"(flow: frame (\d+): TIPS01 tipsbg_flag: the race sequence starts)")))
        << r.err;
    ASSERT_TRUE(std::regex_search(r.err, started,
                                  std::regex(R"(flow: frame (\d+): event scene \S+/ESeries_081/FrontEvent: frames 0\.\.239, under TIPS01 from )")))
        << r.err;
    EXPECT_EQ(std::stoi(started[1]), std::stoi(flag[1]) + 1) << r.err;
    // The scene has no Event.xmlt: its 3D scene plays alone.
    EXPECT_TRUE(has(r.err, "flow: event: no 2D layers in " + game.root() +
                               "/data_jp/scene/ESeries_081/FrontEvent (the 3D scene alone)\n"))
        << r.err;

    // The scene's road and verge fill the lower part of the picture, under the menus.
    const test::PictureFile p = test::read_picture(shot);
    ASSERT_FALSE(p.empty()) << r.err;
    const int top = p.h * 500 / 768;
    int lit = 0;
    for (int y = top; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) lit += p.at(x, y, 0) + p.at(x, y, 1) + p.at(x, y, 2) > 60;
    EXPECT_GT(lit, p.w * (p.h - top) / 2) << r.err;
}

// An untuned car's horsepower on the race setting comes from its status line's first number (full-width
// digits too); a number too long for an int, from a damaged card file, shows as none.
TEST_F(ModeProgram, TheRaceSettingReadsAnUntunedCarsHorsepowerFromItsStatusLine) {
    const struct {
        std::string status;
        std::string shown;
    } cases[] = {
        {"\xEF\xBC\x92\xEF\xBC\x98\xEF\xBC\x90PS 12", "power_num00 = 280\n"},
        {"99999999999999999999PS", "power_num00 = 0\n"},
    };
    for (const auto& c : cases) {
        FlowCard card = one_car_card({0, 1});
        card.cars[0].tune_handling = 22;  // more than 20 points: the setting is shown
        card.cars[0].status = c.status;
        const std::string log = out.file("flow.log");
        const test::RaceRun r =
            run(card, "ta_course", 200, "ta_course+30:gas,time_zone+10:gas", {"VL_FLOW_LOG=" + log});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_GE(entered(r.err, "setting"), 0) << r.err;
        EXPECT_TRUE(has(test::read_text(log).value_or(""), c.shown)) << c.status;
    }
}

}  // namespace
}  // namespace vl
