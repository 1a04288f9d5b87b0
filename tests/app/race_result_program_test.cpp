// The race result reaches the card in a run of the program: a flow race (its result given by
// VL_FLOW_RACE_RESULT) ends on the post-race screen, which applies the result; the level-up chain judges the
// titles from the game's honour names and the run result saves the card; the next run reads that card and
// builds on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"

namespace vl {
namespace {

FlowCard read_card(const std::string& path) {
    FlowCard card;
    const auto text = test::read_text(path);
    EXPECT_TRUE(text.has_value()) << path;
    std::string error;
    EXPECT_TRUE(text && card_from_json(*text, card, &error)) << error;
    return card;
}

// Gas every 10 frames from frame 80 on: through the screens between the post-race screen and the run result,
// which saves the card as it opens.
std::string gas_through_results() {
    std::string text;
    for (int f = 80; f <= 1200; f += 10) text += (text.empty() ? "" : ",") + std::to_string(f) + ":gas";
    return text;
}

test::RaceRun story_race(const test::FakeGame& game, const std::string& card, const std::string& home) {
    return test::run_vorlyn({"--data", game.root(), "--flow-start", "race", "--flow-frames", "1200", "--flow-until",
                             "run_result+1", "--flow-input", gas_through_results(), "--card-file", card},
                            {"VL_FLOW_RACE_RESULT=0,5 ep=5 log=00", "VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off"},
                            home);
}

TEST(RaceResultProgram, AStoryWinIsAppliedJudgedSavedAndReadByTheNextRun) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    test::TempDir home;
    const std::string card_path = home.file("cards/1.json");

    // Episodes 1-4 of the first division of a set are cleared: winning episode 5 earns the honour of the
    // first five.
    FlowCard card;
    card.cars.at(0).story.st_clear_bits = 0xF;
    card.cars.at(0).story.st_clear_div_count = 5;
    card.cars.at(0).odometer = 100;
    test::write_text(card_path, card_to_json(card));

    const test::RaceRun first = story_race(game, card_path, home.path());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("flow: story 005 won (first clear)"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("flow: titles 310001 初勝利"), std::string::npos) << first.err;
    FlowCard after = read_card(card_path);
    ASSERT_FALSE(after.cars.empty());
    const FlowCar& car = after.cars[0];
    EXPECT_EQ(car.story.st_clear_bits, 0x1Fu);
    EXPECT_EQ(car.story.st_consecutive_wins, 1);
    EXPECT_EQ(car.play_count, 1);
    EXPECT_EQ(car.st_play_count, 1);
    EXPECT_EQ(car.odometer, 105);
    EXPECT_EQ(after.play_count, card.play_count + 1);
    EXPECT_NE(std::find(car.titles.begin(), car.titles.end(), "初勝利"), car.titles.end());

    // The second run starts from the saved card: the same episode is now a win without a first clear.
    const test::RaceRun second = story_race(game, card_path, home.path());
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find("flow: story 005 won: "), std::string::npos) << second.err;
    // The honour is judged again, but the card car keeps its text once.
    EXPECT_NE(second.err.find("flow: titles 310001 初勝利"), std::string::npos) << second.err;
    const FlowCard again = read_card(card_path);
    ASSERT_FALSE(again.cars.empty());
    EXPECT_EQ(again.cars[0].play_count, 2);
    EXPECT_EQ(again.cars[0].odometer, 110);
    EXPECT_EQ(again.cars[0].story.st_clear_bits, 0x1Fu);
    EXPECT_EQ(std::count(again.cars[0].titles.begin(), again.cars[0].titles.end(), "初勝利"), 1);
}

// A card whose counts stand at the largest value its file holds: the race's result leaves them there, the
// card is saved with them, and nothing overflows on the way (the titles judged from them included).
TEST(RaceResultProgram, ACardAtTheLimitsOfItsCountsKeepsThem) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    test::TempDir home;
    const std::string card_path = home.file("cards/1.json");
    FlowCard card;
    FlowCar& car = card.cars.at(0);
    car.odometer = car.play_count = car.st_play_count = card.play_count = INT32_MAX;
    car.story.st_clear_bits = 0xF;
    car.story.st_clear_count = car.story.st_consecutive_wins = car.story.st_consecutive_wins_max = INT32_MAX;
    car.story.st_clear_div_count = INT32_MAX;
    test::write_text(card_path, card_to_json(card));

    const test::RaceRun run = story_race(game, card_path, home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" won (first clear)"), std::string::npos) << run.err;
    const FlowCard after = read_card(card_path);
    ASSERT_FALSE(after.cars.empty());
    const FlowCar& saved = after.cars[0];
    for (const int32_t v : {saved.odometer, saved.play_count, saved.st_play_count, after.play_count,
                            saved.story.st_clear_count, saved.story.st_consecutive_wins})
        EXPECT_EQ(v, INT32_MAX);
}

TEST(RaceResultProgram, AGhostBattleWinCountsOnTheCar) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    test::TempDir home;
    const std::string card_path = home.file("cards/2.json");
    const test::RaceRun run = test::run_vorlyn(
        {"--data", game.root(), "--flow-start", "race", "--flow-mode", "ghost", "--flow-frames", "1200", "--flow-until",
         "run_result+1", "--flow-input", gas_through_results(), "--card-file", card_path},
        {"VL_FLOW_RACE_RESULT=0,7", "VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off"}, home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("flow: ghost battle C1In_Kandabashi: won, 1 / 1 wins, defeated 1, now 1, dress-up 0 + 100"),
              std::string::npos)
        << run.err;
    const FlowCard card = read_card(card_path);
    ASSERT_FALSE(card.cars.empty());
    EXPECT_EQ(card.cars[0].rg_play_count, 1);
    EXPECT_EQ(card.cars[0].rg_win_count, 1);
    EXPECT_EQ(card.cars[0].ghost_defeated, 1);
    EXPECT_EQ(card.cars[0].dressup_point, 100);
    EXPECT_EQ(card.cars[0].odometer, FlowCard().cars[0].odometer + 7);
}

}  // namespace
}  // namespace vl
