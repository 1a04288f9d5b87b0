// The card file in a run of the program: a hand-written card (an older file's class, a ranking, a 64-bit
// story field near its top) is read, a time-attack race puts the car into the course ranking, and the card
// written back keeps every value exactly, in the fixed layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"

namespace vl {
namespace {

// Written by hand: the keys an older file carries, in no particular order.
const char* const kCard = R"({
  "driver": "RYO",
  "class": "B3",
  "cars": [
    {"player_car": "PLC_CP9A6_GSR", "tune_power": 12,
     "story": {"st_lose_bits": 18446744073709551557, "st_clear_bits": 3}},
    {"player_car": "PLC_SE3P", "level": 30,
     "time_attack": {"C1In": {"time": 500000}}}
  ],
  "ta_ranking": {"C1In": [{"time": 500000, "car": 1, "player_car": "PLC_SE3P", "driver": "RYO"}]},
  "tickets": 2
}
)";

TEST(CardFileProgram, ATimeAttackRaceRanksTheCarAndTheCardIsWrittenBackExactly) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    test::TempDir home;
    const std::string card_path = home.file("cards/1.json");
    test::write_text(card_path, kCard);

    // Gas every 10 frames through the screens before the run result, which saves the card as it opens.
    std::string gas_presses;
    for (int f = 80; f <= 1200; f += 10) gas_presses += (gas_presses.empty() ? "" : ",") + std::to_string(f) + ":gas";
    const test::RaceRun r = test::run_vorlyn(
        {"--data", game.root(), "--flow-start", "race", "--flow-frames", "1200", "--flow-until", "run_result+1",
         "--flow-input", gas_presses, "--card-file", card_path},
        {"VL_FLOW_RACE_RESULT=0 ta=C1In", "VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("flow: time attack C1In: ranking 2 / 2, model 1 / 1"), std::string::npos) << r.err;

    const std::string text = test::read_text(card_path).value_or("");
    ASSERT_EQ(text.rfind("{\n  \"version\": 1,\n  \"driver\": \"RYO\",\n  \"tickets\": 2,\n", 0), 0u) << text;
    EXPECT_FALSE(std::filesystem::exists(card_path + ".tmp"));
    FlowCard card;
    std::string error;
    ASSERT_TRUE(card_from_json(text, card, &error)) << error;
    ASSERT_EQ(card.cars.size(), 2u);
    EXPECT_EQ(card.cars[0].story.st_lose_bits, 18446744073709551557ull);
    EXPECT_EQ(card.cars[0].story.st_clear_bits, 3u);
    EXPECT_EQ(card.cars[0].level, 17) << "the older file's class B3";
    EXPECT_EQ(card.cars[1].level, 30);
    EXPECT_EQ(card.cars[0].driver, "RYO");
    const auto* rows = card.ranking("C1In");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->at(0).car, 1);
    EXPECT_EQ(rows->at(1).car, 0);
    EXPECT_EQ(rows->at(1).time, 600000);
    EXPECT_EQ(rows->at(1).tune_power, 12);
    ASSERT_NE(card.cars[0].ta_record("C1In"), nullptr);
    EXPECT_EQ(card_to_json(card), text) << "the file is exactly what the card reads back as";
}

}  // namespace
}  // namespace vl
