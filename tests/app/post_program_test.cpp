// The screens after a race in runs of the program on the synthetic game folder, offline, each race's result
// given by VL_FLOW_RACE_RESULT: a time-attack race goes through the post-race screen, the one-time
// full-tune notice, the run result's count-up and card save, to the continue question, whose countdown
// runs out into "no"; a story win with a tuning step goes through the tune-up, the parts screen and a
// level-up; the last episode's win plays the (undecodable) ending, its event scene and the rewards; a
// copied car spends a play and leaves the run result for the copied-car screen; the title screens keep the
// background the post-race screen brought in.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/cutin_files.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/lmb_writer.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/nut_writer.h"
#include "fixtures/picture_file.h"
#include "fixtures/post_screen_files.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

class PostProgram : public ::testing::Test {
protected:
    void SetUp() override { test::write_game_folder(game, {}); }

    // `until`, when given, ends the batch of steps there (a screen step, "screen+N").
    test::RaceRun run(const std::string& result, const std::string& mode, int frames, const std::string& input,
                      std::vector<std::string> env = {}, const std::string& until = "") {
        env.insert(env.end(), {"VL_FLOW_RACE_RESULT=" + result, "VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off",
                               "VL_FLOW_LOG=1"});
        std::vector<std::string> args = {"--data", game.root(), "--flow-start", "race", "--card-file", card_path,
                                         "--flow-frames", std::to_string(frames), "--flow-input", input};
        if (!mode.empty()) args.insert(args.end(), {"--flow-mode", mode});
        if (!until.empty()) args.insert(args.end(), {"--flow-until", until});
        return test::run_vorlyn(args, env, home.path());
    }

    void write_card(const FlowCar& car, std::vector<int32_t> tutorials) {
        FlowCard card = FlowCard::new_card(1, 0);
        card.driver = "RYO";
        card.confirmed_tutorials = std::move(tutorials);
        card.cars = {car};
        test::write_text(card_path, card_to_json(card));
    }

    FlowCard read_card() const {
        FlowCard card;
        std::string error;
        const auto text = test::read_text(card_path);
        EXPECT_TRUE(text && card_from_json(*text, card, &error)) << error;
        return card;
    }

    static bool has(const test::RaceRun& r, const std::string& line) { return r.err.find(line) != std::string::npos; }
    // The position of a log text, npos when missing.
    static size_t at(const test::RaceRun& r, const std::string& line) { return r.err.find(line); }

    test::FakeGame game;
    test::TempDir home;
    const std::string card_path = home.file("cards/1.json");
};

TEST_F(PostProgram, ATimeAttackRaceWalksTheTailToTheContinueQuestion) {
    FlowCar car;
    car.player_car = "PLC_FD3S";
    car.odometer = 12340;
    write_card(car, {});
    const std::string shot = home.file("continue.png");
    // The run ends on the continue question, whose picture is taken.
    const test::RaceRun r = run("0,5 ta=C1In log=00", "ta", 260, "full_tune_popup+10:gas,run_result+80:gas",
                                {"VL_WINDOW_SHOT=continue+1:" + shot});
    ASSERT_EQ(r.status, 0) << r.err;

    const size_t popup = at(r, "full_tune_popup (B161_3, tutorial 26 confirmed now)");
    const size_t written = at(r, "flow: card " + card_path + " written (save play result)");
    const size_t question = at(r, "screen continue\n");
    ASSERT_NE(popup, std::string::npos) << r.err;
    ASSERT_NE(written, std::string::npos) << r.err;
    ASSERT_NE(question, std::string::npos) << r.err;
    EXPECT_LT(popup, written);
    EXPECT_LT(written, question);

    // The count-up: 5 m onto 12340 (5 digits), the last units digit 5.
    EXPECT_TRUE(has(r, "tdstn_keta = 4")) << r.err;
    EXPECT_TRUE(has(r, "total_dstn_num0 = 5")) << r.err;
    EXPECT_TRUE(has(r, "get_dstn_num = 0")) << r.err;

    const FlowCard card = read_card();
    ASSERT_EQ(card.cars.size(), 1u);
    EXPECT_EQ(card.cars[0].odometer, 12345);
    EXPECT_NE(std::find(card.confirmed_tutorials.begin(), card.confirmed_tutorials.end(), 26),
              card.confirmed_tutorials.end())
        << "the notice is saved with the play result";

    // The question's movie is drawn: its white squares, and not between them.
    const test::PictureFile p = test::read_picture(shot);
    ASSERT_FALSE(p.empty()) << r.err;
    const float sx = p.w / 1360.0f, sy = p.h / 768.0f;
    const int y = int((test::MenuLayerMovie::kTop + 50) * sy);
    const int on = int((test::MenuLayerMovie::kLeft + 50) * sx), off = int((test::MenuLayerMovie::kLeft + 125) * sx);
    EXPECT_GT(p.at(on, y, 0) + p.at(on, y, 1) + p.at(on, y, 2), 600);
    EXPECT_LT(p.at(off, y, 0) + p.at(off, y, 1) + p.at(off, y, 2), 600);
}

// A car whose distance stands at the limit of its count: the count-up stops there (the sanitizer build stops
// at an overflow), and the card keeps the limit.
TEST_F(PostProgram, TheCountUpOfADistanceAtItsLimitStaysThere) {
    FlowCar car;
    car.player_car = "PLC_FD3S";
    car.odometer = INT32_MAX;
    write_card(car, {26});
    const test::RaceRun r = run("0,5 ta=C1In log=00", "ta", 260, "run_result+80:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(has(r, "runtime error")) << r.err;
    EXPECT_TRUE(has(r, "get_dstn_num = 0")) << r.err;
    EXPECT_TRUE(has(r, "tdstn_keta = 9")) << r.err;
    EXPECT_TRUE(has(r, "screen continue\n")) << r.err;
    EXPECT_EQ(read_card().cars.at(0).odometer, INT32_MAX);
}

TEST_F(PostProgram, TheContinueCountdownRunsOutIntoNo) {
    FlowCar car;
    car.player_car = "PLC_FD3S";
    write_card(car, {26});
    const test::RaceRun r = run("0,5 ta=C1In log=00", "ta", 1000, "run_result+60:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch entered, decided;
    ASSERT_TRUE(std::regex_search(r.err, entered, std::regex(R"(flow: frame (\d+): screen continue\n)"))) << r.err;
    ASSERT_TRUE(std::regex_search(r.err, decided, std::regex(R"(flow: frame (\d+): continue no\n)"))) << r.err;
    // Ten seconds from the countdown's start on its sixth frame, then two more ticks.
    EXPECT_EQ(std::stoi(decided[1]) - std::stoi(entered[1]), 6 + 600 + 2) << r.err;
    EXPECT_TRUE(has(r, "screen save_card")) << r.err;
}

TEST_F(PostProgram, AStoryWinTunesTheCarAndLevelsItUp) {
    FlowCar car;
    car.player_car = "PLC_FD3S";
    car.level = 5;
    car.story.st_clear_bits = 0xF;
    car.story.st_clear_div_count = 5;
    car.story.st_clear_count = 9;
    car.story.tuning_point = 119;  // the race completes a tuning step
    write_card(car, {26});
    const test::RaceRun r = run("0,5 ep=5 log=00", "", 700, "tune_up+30:gas,level_up+30:gas");
    ASSERT_EQ(r.status, 0) << r.err;

    const size_t tune = at(r, "tune-up (B061_8) 0 / 0, cursor power");
    const size_t step = at(r, "tune-up power -> 1 / 0 (");
    const size_t parts = at(r, "set parts (B061_9) 1 / 0\n");
    const size_t level = at(r, "flow: level 5 -> 6 (");
    const size_t shown = at(r, "level up (B021_9): ");
    ASSERT_NE(tune, std::string::npos) << r.err;
    ASSERT_NE(step, std::string::npos) << r.err;
    ASSERT_NE(parts, std::string::npos) << r.err;
    ASSERT_NE(level, std::string::npos) << r.err;
    ASSERT_NE(shown, std::string::npos) << r.err;
    EXPECT_LT(tune, step);
    EXPECT_LT(step, parts);
    EXPECT_LT(parts, level) << "the level-up comes after the story's own screens";
    EXPECT_LT(level, shown);
    EXPECT_TRUE(has(r, ", 10 episodes cleared)\n")) << r.err;
}

// The parts screen (with its layout) shows the parts picture of the step taken: the power step at 2 / 2 is
// step row 2, picture 4 of TunningParts.nut, in the layout's parts place. A file one picture short of it is
// logged and leaves the place as the layout has it.
TEST_F(PostProgram, ThePartsScreenShowsThePictureOfTheStep) {
    test::write_set_parts_movie(game);
    FlowCar car;
    car.player_car = test::GameFolderLayout::kPlayerCar;
    car.tune_power = car.tune_handling = 2;
    car.story.st_clear_div_count = 5;
    car.story.st_clear_count = 9;
    car.story.tuning_point = 119;  // the race completes a tuning step
    test::PictureFile shots[2];
    for (int short_file = 0; short_file < 2; ++short_file) {
        if (short_file) game.write(test::SetPartsMovie::kPicturesFile, test::numbered_colour_nut(4));
        write_card(car, {26});
        const std::string shot = home.file(short_file ? "short.png" : "parts.png");
        const test::RaceRun r =
            run("0,5 ep=5 log=00", "", 200, "tune_up+30:gas", {"VL_WINDOW_SHOT=set_parts+1:" + shot}, "set_parts+8");
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(has(r, "set parts (B061_9) 3 / 2\n")) << r.err;
        EXPECT_EQ(has(r, "flow: no TunningParts.nut picture 4\n"), short_file == 1) << r.err;
        EXPECT_FALSE(has(r, "has no cmn_tuning_parts_img00.tga")) << r.err;
        shots[short_file] = test::read_picture(shot);
        ASSERT_FALSE(shots[short_file].empty()) << r.err;
    }
    const float* box = test::SetPartsMovie::kPicture;
    const test::PictureFile& p = shots[0];
    const int x = int((box[0] + 0.75f * (box[2] - box[0])) * float(p.w) / 1360);
    const int y = int((box[1] + 0.25f * (box[3] - box[1])) * float(p.h) / 768);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.at(x, y, k), test::numbered_colour(4)[size_t(k)], 12) << "channel " << k;
    // The layout's own picture there is transparent: the black stage shows through.
    const test::PictureFile& s = shots[1];
    EXPECT_LT(s.at(x, y, 0) + s.at(x, y, 1) + s.at(x, y, 2), 60) << "the short file's run";
}

TEST_F(PostProgram, TheLastEpisodeEndsWithTheEndingAndTheRewards) {
    FlowCar car;
    car.player_car = "PLC_FD3S";
    car.level = 5;
    car.items.clear();
    car.story.st_clear_div_count = 5;
    car.story.st_consecutive_wins = 99;  // the win makes 100 in a row: a meter is due
    car.story.st_clear_count = 9;
    write_card(car, {26, 27});
    const test::RaceRun r = run("0,5 ep=100 log=00", "", 1200, "tune_up+30:gas,get_bgm+20:gas,get_meter+20:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> road = {
        "story finish (B061_10_3), 0 scene(s)\n",
        "story_ending (B065: w5_d01.wmv, 0 frames, not decoded: black)\n",
        "story_ending_event (B065_Event: ESeries_Ending/FrontEvent)\n",
        "ending event over at scene frame",
        "get_bgm (DRIVE/story_mode/B061_11_GET_BGM00), item 16 / 6\n",
        "get_meter (DRIVE/story_mode/B061_12_GET_METER00), item 15 / 2\n",
        "flow: level 5 -> 6 (",
    };
    size_t last = 0;
    for (const std::string& line : road) {
        const size_t found = r.err.find(line, last);
        ASSERT_NE(found, std::string::npos) << "in order: " << line << "\n" << r.err;
        last = found;
    }
    EXPECT_FALSE(has(r, "ending movie skipped")) << r.err;
}

// The ending's event scene plays under the menus: its layout is drawn over the scene's picture, and what
// the scene's own layers write goes to the menu log under the race's layout folder.
TEST_F(PostProgram, TheEndingLayoutIsDrawnOverItsScene) {
    test::write_probe_scene(game, "ESeries_Ending/FrontEvent", true);
    FlowCar car;
    car.player_car = "PLC_SE3P";  // a car the synthetic folder holds: the scene loads it
    car.story.st_clear_div_count = 5;
    car.story.st_clear_count = 9;
    write_card(car, {26, 27});
    const auto ending = [&](int after, const std::string& shot) {
        std::vector<std::string> env = {"VL_FLOW_RACE_RESULT=0,5 ep=100 log=00", "VL_QUIT_AFTER_PICTURES=2",
                                        "VL_RACE_SAVE=off", "VL_FLOW_LOG=1"};
        if (!shot.empty()) env.push_back("VL_WINDOW_SHOT=story_ending_event+1:" + shot);
        return test::run_vorlyn({"--data", game.root(), "--flow-start", "race", "--card-file", card_path,
                                 "--flow-frames", "1200", "--flow-input", "tune_up+30:gas", "--flow-until",
                                 "story_ending_event+" + std::to_string(after)},
                                env, home.path());
    };
    const std::string shot = home.file("ending.png");
    const test::RaceRun r = ending(4, shot);
    ASSERT_EQ(r.status, 0) << r.err;
    // The screen asks for the scene in its step and the step loads it: both lines name that step's frame.
    std::smatch asked, loaded;
    ASSERT_TRUE(std::regex_search(r.err, asked, std::regex(R"(flow: frame (\d+): story_ending_event \(B065_Event: )")))
        << r.err;
    ASSERT_TRUE(std::regex_search(r.err, loaded, std::regex(R"(flow: frame (\d+): scene ESeries_Ending/FrontEvent: frames 0\.\.)")))
        << r.err;
    EXPECT_EQ(loaded[1], asked[1]);
    const test::PictureFile p = test::read_picture(shot);
    ASSERT_FALSE(p.empty()) << r.err;
    // The layout's squares (white in their upper right half as they come in) over the scene, which shows
    // below them: its road and verge.
    const float sx = p.w / 1360.0f, sy = p.h / 768.0f;
    const auto sum = [&](float x, float y) {
        const int px = int(x * sx), py = int(y * sy);
        return p.at(px, py, 0) + p.at(px, py, 1) + p.at(px, py, 2);
    };
    using M = test::MenuLayerMovie;
    for (int i = 0; i < M::kItems; ++i)
        EXPECT_GT(sum(M::kLeft + M::kPitch * i + M::kSize * 0.75f, M::kTop + M::kSize * 0.25f), 700) << "square " << i;
    int lit = 0;
    for (int y = int(500 * sy); y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) lit += p.at(x, y, 0) + p.at(x, y, 1) + p.at(x, y, 2) > 60;
    EXPECT_GT(lit, p.w * (p.h - int(500 * sy)) / 2) << "the scene under the layout";

    // Played on to its message cue, the scene's message layout comes in: a write of its layer.
    const test::RaceRun played = ending(80, "");
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_TRUE(std::regex_search(played.err, std::regex(R"(\d  DRIVE/Race/EVENT/EVENT_CUTIN00 +get_scene_inout = 1\n)")))
        << played.err;
}

// The title screens bring the common background in only when no screen before them did: after the
// post-race screen brought it in, getting, writing and confirming a title leave it be. (This background
// plays tone 199 whenever it is told to come in.)
TEST_F(PostProgram, TheTitleScreensLeaveTheBackgroundThatIsIn) {
    game.write("data_jp/flash/DRIVE/CMN_BG_ALL00.LMD", test::first_item_square_lmd([](test::AsAsm& a) {
        using namespace test::op;
        a.get("get_scene_inout").push(1.0).op(kEquals2).op(kNot).jump_if("idle");
        a.push(int32_t{199}).push(int32_t{1}).get("quorin").push("PlaySE").op(kCallMethod).op(kPop);
        a.get("_global").push("get_scene_inout").push(0.0).op(kSetMember);
        a.label("idle");
    }));
    FlowCar car;
    car.player_car = "PLC_FD3S";
    car.story.st_clear_bits = 0xF;  // winning episode 5 earns a title
    car.story.st_clear_div_count = 5;
    write_card(car, {26});
    const test::RaceRun r = run("0,5 ep=5 log=00", "", 900,
                                "level_up+30:gas,get_title+30/30:gas,title_write+10:gas,title_rewrite+30/30:gas",
                                {"VL_SOUND_LOG=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t get = at(r, "screen get_title\n");
    ASSERT_NE(get, std::string::npos) << r.err;
    for (const char* screen : {"screen title_write\n", "screen title_rewrite\n", "screen run_result\n"})
        EXPECT_NE(r.err.find(screen, get), std::string::npos) << screen << r.err;
    EXPECT_EQ(test::count_of(r.err, " se SYSTEM 199\n"), 1) << "only the post-race screen's\n" << r.err;
    EXPECT_LT(at(r, " se SYSTEM 199\n"), get) << r.err;
}

TEST_F(PostProgram, ACopiedCarSpendsAPlayAndGoesToTheCopiedCarScreen) {
    FlowCar car;
    car.player_car = "PLC_FD3S";
    car.copied_car_plays = 1;
    write_card(car, {26});
    const test::RaceRun r = run("0,5 ta=C1In log=00", "ta", 500, "run_result+60:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r, "flow: copied car: 0 plays left\n")) << r.err;
    EXPECT_TRUE(has(r, "screen copycar_play")) << r.err;
    const FlowCard card = read_card();
    ASSERT_EQ(card.cars.size(), 1u);
    EXPECT_EQ(card.cars[0].copied_car_plays, 0);
}

}  // namespace
}  // namespace vl
