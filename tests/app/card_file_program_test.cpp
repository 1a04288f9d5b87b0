// The card file in a run of the program: a hand-written card (an older file's class, a ranking, a 64-bit
// story field near its top) is read, a time-attack race puts the car into the course ranking, and the card
// written back keeps every value exactly, in the fixed layout. A card behind a link into a folder that is not
// there is saved there; a card that cannot be read back is never written, and a file too large for a card is
// kept aside before the race's card goes over it; a card in play by another program is refused at its touch.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "link_runs.h"
#include "race_runs.h"

namespace vl {
namespace {

// Gas every 10 frames through the screens before the run result, which saves the card as it opens.
std::string gas_to_the_run_result(int last = 1200) {
    std::string gas_presses;
    for (int f = 80; f <= last; f += 10) gas_presses += (gas_presses.empty() ? "" : ",") + std::to_string(f) + ":gas";
    return gas_presses;
}

// A time attack with its result given, on to the run result, with the card at `card_path`.
test::RaceRun time_attack(const test::FakeGame& game, const std::string& home, const std::string& card_path) {
    return test::run_vorlyn({"--data", game.root(), "--flow-start", "race", "--flow-frames", "1200", "--flow-until",
                             "run_result+1", "--flow-input", gas_to_the_run_result(), "--card-file", card_path},
                            {"VL_FLOW_RACE_RESULT=0 ta=C1In", "VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off"}, home);
}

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

    const test::RaceRun r = time_attack(game, home.path(), card_path);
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

// The card file is a link whose target's folder is not there (a card kept elsewhere, that folder gone): the
// race's card is saved through the link, the folder made, the link kept.
TEST(CardFileProgram, ACardBehindALinkIntoAMissingFolderIsSavedThere) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    test::TempDir home;
    const std::string card_path = home.file("cards/1.json");
    std::filesystem::create_directories(home.file("cards"));
    std::filesystem::create_symlink("../gone/real.json", card_path);

    const test::RaceRun r = time_attack(game, home.path(), card_path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(test::has(r.err, "flow: card " + card_path + " written (save play result)\n")) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(card_path));
    FlowCard card;
    std::string error;
    ASSERT_TRUE(card_from_json(test::read_text(home.file("gone/real.json")).value_or(""), card, &error)) << error;
    EXPECT_NE(card.ranking("C1In"), nullptr) << "the race's record is in the card";
}

// A hand-made card under the read limit that the fixed layout makes larger than it (an older file's title
// list given to each of twenty cars), and a file larger than any card: the first is never written, the file
// keeps what it holds; the second is refused at the touch and kept aside as a damaged card is, before the
// race's card is written in its place.
TEST(CardFileProgram, ACardThatCannotBeReadBackIsNeverWrittenAndAnOversizedOneIsKeptAside) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    std::string cars;
    for (int i = 0; i < 20; ++i) cars += std::string(i ? ", " : "") + "{\"player_car\": \"PLC_CP9A6_GSR\"}";
    const std::string grows =
        "{\"driver\": \"RYO\", \"titles\": [\"" + std::string(1u << 20, 'T') + "\"], \"cars\": [" + cars + "]}\n";
    const std::string oversized = "{" + std::string(16u << 20, ' ') + "}";
    for (const std::string* text : {&grows, &oversized}) {
        const bool grown = text == &grows;
        SCOPED_TRACE(grown ? "grows past the limit when written" : "larger than any card");
        test::TempDir home;
        const std::string card_path = home.file("cards/1.json");
        test::write_text(card_path, *text);
        const test::RaceRun r = time_attack(game, home.path(), card_path);
        ASSERT_EQ(r.status, 0) << r.err;
        if (grown) {
            EXPECT_TRUE(test::has(r.err, "more than a card file may hold (16777216): not written\n")) << r.err;
            EXPECT_TRUE(test::has(r.err, "flow: card " + card_path + " could not be written (save play result)\n"))
                << r.err;
            EXPECT_TRUE(test::read_text(card_path) == *text) << "the card file keeps what it holds";
        } else {
            EXPECT_TRUE(test::has(r.err, "flow: card " + card_path +
                                             " not read (the file is larger than any card (16777218 bytes)): card "
                                             "R/W read error, try again (11)\n"))
                << r.err;
            EXPECT_TRUE(test::has(r.err, "a copy is kept as " + card_path + ".damaged\n")) << r.err;
            EXPECT_TRUE(test::read_text(card_path + ".damaged") == *text) << "the refused file is kept whole";
            EXPECT_TRUE(test::has(r.err, "flow: card " + card_path + " written (save play result)\n")) << r.err;
        }
    }
}

// Two programs on one card file, each with its own home. The first plays it: its time attack saved, it
// waits at the continue screen (menu timers off), its play not ended. The second, touching the card at its
// card screen, gets the read error and a line that names the first's hold, and writes nothing; once the
// first program is gone, the card plays again.
TEST(CardFileProgram, ACardInPlayByAnotherProgramIsRefusedAtItsTouch) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    test::TempDir homes[2], shared;
    const std::string card_path = shared.file("cards/1.json");
    const std::string ini = shared.file("timers_off.ini");
    test::write_text(ini, "[game]\nmenu_timers = off\n");

    const std::vector<std::string> first_args = {
        "--data",      game.root(), "--config",     ini,          "--flow-start",  "race", "--flow-frames",
        test::kLinkFlowFrames,      "--flow-input", gas_to_the_run_result(180), "--card-file", card_path};
    const std::string home_a = homes[0].path();
    std::atomic<int> pid_a{0};
    std::future<test::RaceRun> first = std::async(std::launch::async, [&] {
        return test::run_vorlyn(first_args, {"VL_FLOW_RACE_RESULT=0 ta=C1In", "VL_RACE_SAVE=off"}, home_a, "340x192",
                                &pid_a, test::kLinkRunLimit);
    });
    const bool saved = test::log_reaches(home_a, ": screen continue\n", first);
    const int holder = pid_a.load();
    const std::string text = test::read_text(card_path).value_or("");

    // The card screen first, the card key at step 50, gas at step 100 (as the card-in runs do).
    test::RaceRun second;
    if (saved)
        second = test::run_vorlyn({"--data", game.root(), "--flow-start", "card", "--card-file", card_path,
                                   "--flow-frames", "200", "--flow-input", "50:card,100:gas"},
                                  {"VL_QUIT_AFTER_PICTURES=2"}, homes[1].path());
    if (const int p = pid_a.load(); p > 0) kill(p, SIGTERM);
    const test::RaceRun a = first.get();
    ASSERT_TRUE(saved) << a.err;
    EXPECT_TRUE(test::has(a.err, "flow: card " + card_path + " written (save play result)\n")) << a.err;
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(test::has(second.err, "flow: card " + card_path + " not read (in play by another program: process " +
                                          std::to_string(holder) + " holds " + card_path +
                                          ".lock): card R/W read error, try again (11)\n"))
        << second.err;
    EXPECT_TRUE(test::has(second.err, "card error 11: msg_select00 4 (then the card prompt again)")) << second.err;
    EXPECT_EQ(test::read_text(card_path).value_or(""), text) << "the first program's card stays as it saved it";
    FlowCard card;
    ASSERT_TRUE(card_from_json(text, card, nullptr));
    EXPECT_NE(card.ranking("C1In"), nullptr) << "the first program's race is in the card";

    const test::RaceRun again = test::run_vorlyn({"--data", game.root(), "--flow-start", "card", "--card-file",
                                                  card_path, "--flow-frames", "60"},
                                                 {"VL_QUIT_AFTER_PICTURES=2"}, homes[1].path());
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(test::has(again.err, "flow: card " + card_path + ": ")) << "read, once the holder is gone\n"
                                                                         << again.err;
    EXPECT_FALSE(test::has(again.err, "in play by another program")) << again.err;
}

}  // namespace
}  // namespace vl
