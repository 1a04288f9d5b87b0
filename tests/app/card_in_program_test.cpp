// The card screen in a run of the program (its layouts are in the synthetic game folder): the card key at
// the prompt reads the card file and the entry chain names the next screen; an unreadable card shows its
// error message until gas closes it (the damaged file kept aside and untouched), a folder in place of the
// card leaves without the card once its message is closed; a touch as the countdown runs out is too late.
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

class CardInProgram : public ::testing::Test {
protected:
    void SetUp() override { test::write_game_folder(game, {}); }

    // The card screen first, the card key at step 50, gas at step 100.
    test::RaceRun run(int frames) {
        return test::run_vorlyn({"--data", game.root(), "--flow-start", "card", "--card-file", card_path,
                                 "--flow-frames", std::to_string(frames), "--flow-input", "50:card,100:gas"},
                                {"VL_QUIT_AFTER_PICTURES=2"}, home.path());
    }

    test::FakeGame game;
    test::TempDir home;
    const std::string card_path = home.file("cards/1.json");
};

TEST_F(CardInProgram, AGoodCardGoesOnThroughTheEntryChain) {
    FlowCard card = FlowCard::new_card(1, 0);
    card.driver = "RYO";
    card.confirmed_tutorials = {8};
    card.cars.emplace_back();
    card.cars[0].player_car = "PLC_FD3S";
    const std::string text = card_to_json(card);
    test::write_text(card_path, text);

    const test::RaceRun r = run(200);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("flow: card " + card_path + ": RYO, 1 cars"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("flow: frame 120: screen car_select"), std::string::npos) << r.err;
    EXPECT_EQ(test::read_text(card_path).value_or(""), text) << "reading a card writes nothing";
}

// The card touched on the step at which the prompt's 20-second countdown runs out (its steps start at 43):
// the countdown still runs out on that step, and the leave sequence ends the screen 55 steps later,
// before the card-in would have at 70.
TEST_F(CardInProgram, ACardTouchedAsTheCountdownRunsOutPlaysWithoutIt) {
    FlowCard card = FlowCard::new_card(1, 0);
    card.confirmed_tutorials = {8};
    card.cars.emplace_back();
    card.cars[0].player_car = "PLC_FD3S";
    test::write_text(card_path, card_to_json(card));
    const int last = 43 + 20 * 60 - 1;
    const test::RaceRun r =
        test::run_vorlyn({"--data", game.root(), "--flow-start", "card", "--card-file", card_path, "--flow-frames",
                          std::to_string(last + 80), "--flow-input", std::to_string(last) + ":card"},
                         {"VL_QUIT_AFTER_PICTURES=2"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("flow: frame " + std::to_string(last + 55) + ": screen new_card"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("screen car_select"), std::string::npos) << r.err;
}

TEST_F(CardInProgram, ADamagedCardIsRefusedAndKeptAside) {
    test::write_text(card_path, "{\"driver\": \"RYO\", \"cars\": [");
    const test::RaceRun r = run(200);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("card R/W read error, try again (11)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("card error 11: msg_select00 4 (then the card prompt again)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("flow: card error message out\n"), std::string::npos) << "closed by gas\n" << r.err;
    EXPECT_NE(r.err.find("flow: 200 frames, screen card"), std::string::npos) << "back at the prompt\n" << r.err;
    EXPECT_EQ(test::read_text(card_path).value_or(""), "{\"driver\": \"RYO\", \"cars\": [");
    EXPECT_EQ(test::read_text(card_path + ".damaged").value_or(""), "{\"driver\": \"RYO\", \"cars\": [");
}

TEST_F(CardInProgram, AFolderInPlaceOfTheCardLeavesWithoutIt) {
    std::filesystem::create_directories(card_path);
    const test::RaceRun r = run(260);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("card R/W device error (100)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("msg_select00 0 (then the play without the card)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("screen new_card"), std::string::npos) << r.err;
}

// The selected car's story progress travels with a flow race as its HUD option.
// A card's play from its touch to its write, with the card kept under its number: no log line shows the
// card number, the access code or the chip id whole.
TEST(CardSecretsProgram, ACardsPlayLogsNoWholeNumberAccessCodeOrChipId) {
    const std::string code = "40731958264073195826", chip = "VL3C9A51E07B2D44";
    test::FakeGame game;
    test::write_game_folder(game, {});
    test::TempDir home;
    const std::string card_path = home.file(".vorlyn/cards/" + code + ".json");
    FlowCard card = FlowCard::new_card(1, 0);
    card.driver = "RYO";
    card.cars.emplace_back();
    card.cars[0].player_car = "PLC_FD3S";
    test::write_text(card_path, card_to_json(card));
    const std::string ini = home.file("vorlyn.ini");
    test::write_text(ini, "[network]\nenabled = off\naccess_code = " + code + "\nchip_id = " + chip + "\n");

    // The card is touched as the menus start; the return to the title writes it.
    const test::RaceRun r =
        test::run_vorlyn({"--data", game.root(), "--config", ini, "--flow-start", "title_return", "--card-file",
                          card_path, "--flow-frames", "60"},
                         {"VL_QUIT_AFTER_PICTURES=2"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string shown = home.file(".vorlyn/cards/...5826.json");
    EXPECT_NE(r.err.find("flow: card " + shown + ": RYO, 1 cars\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("flow: card " + shown + " written (back to title)\n"), std::string::npos) << r.err;
    for (const std::string& secret : {code, chip})
        EXPECT_EQ(r.err.find(secret), std::string::npos) << secret << " stands whole in the log\n" << r.err;
}

TEST(CardHudProgram, AFlowRaceCarriesTheCardsStoryProgress) {
    test::RaceFolder f;
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    FlowCard card = FlowCard::new_card(1, 0);
    card.cars.emplace_back();
    card.cars[0].player_car = test::GameFolderLayout::kPlayerCar;  // a car the folder has: the race loads
    card.cars[0].story.tuning_point = 7;
    card.cars[0].story.st_consecutive_wins = 2;
    card.cars[0].story.st_clear_bits = 1;  // episode 81 of the set (e = 80, bit 0)
    const std::string card_path = f.work.file("cards/1.json");
    test::write_text(card_path, card_to_json(card));
    const test::RaceRun r = test::run_vorlyn({"--data", f.game.root(), "--flow-start", "race", "--flow-frames", "5",
                                              "--flow-episode", "081", "--card-file", card_path, "--drive",
                                              f.template_path()},
                                             {"VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off"}, f.work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("--story-card 7,2,1"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vl
