// The card file in a run of the program: a hand-written card (an older file's class, a ranking, a 64-bit
// story field near its top) is read, a time-attack race puts the car into the course ranking, and the card
// written back keeps every value exactly, in the fixed layout. A card behind a link into a folder that is not
// there is saved there; a card that cannot be read back is never written; a card refused at the start's touch
// (damaged, a file of any size, in play by another program) leaves no card in play and is never written over;
// a card in play by another program is refused at its touch.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/picture_file.h"
#include "fixtures/temp_dir.h"
#include "base/file_hold.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "link_runs.h"
#include "race_runs.h"
#include "road_log.h"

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
// list given to each of twenty cars), a damaged card and a file of 3 GB in the card's place (sparse: it takes
// no disk): the first is never written, the file keeps what it holds. The others are refused at the start's
// touch, which leaves no card in play: the race plays without the card and nothing is written over them; the
// damaged one is kept aside as a copy, the large one left as it is, uncopied, and the start does not stall.
TEST(CardFileProgram, ACardThatCannotBeReadBackOrIsRefusedAtTheStartIsNeverWritten) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    std::string cars;
    for (int i = 0; i < 20; ++i) cars += std::string(i ? ", " : "") + "{\"player_car\": \"PLC_CP9A6_GSR\"}";
    const std::string grows =
        "{\"driver\": \"RYO\", \"titles\": [\"" + std::string(1u << 20, 'T') + "\"], \"cars\": [" + cars + "]}\n";
    const std::string damaged = "{\"driver\": \"RYO\", \"cars\": [";
    enum Kind { kGrows, kDamaged, kLarge };
    for (const Kind kind : {kGrows, kDamaged, kLarge}) {
        SCOPED_TRACE(kind == kGrows ? "grows past the limit when written" : kind == kDamaged ? "damaged" : "3 GB");
        test::TempDir home;
        const std::string card_path = home.file("cards/1.json");
        test::write_text(card_path, kind == kGrows ? grows : damaged);
        const uintmax_t large = uintmax_t{3} << 30;
        if (kind == kLarge) std::filesystem::resize_file(card_path, large);
        const test::RaceRun r = time_attack(game, home.path(), card_path);
        ASSERT_EQ(r.status, 0) << r.err;
        const test::LogOnFailure shown{r.err};
        if (kind == kGrows) {
            EXPECT_TRUE(test::has(r.err, "more than a card file may hold (16777216): not written\n"));
            EXPECT_TRUE(test::has(r.err, "flow: card " + card_path + " could not be written (save play result)\n"));
            EXPECT_TRUE(test::read_text(card_path) == grows) << "the card file keeps what it holds";
            continue;
        }
        const std::string why = kind == kDamaged ? "value expected at byte 27"
                                                 : "the file is larger than any card (3221225472 bytes)";
        size_t at = test::after(r.err, "flow: card " + card_path + " not read (" + why +
                                           "): card R/W read error, try again (11)\n", 0);
        at = test::after(r.err, "flow: the card was not read at the start (card R/W read error, try again): the "
                                "play goes on without the card, nothing is written to it\n", at);
        test::after(r.err, "flow: frame 0: race (start)\n", at);
        EXPECT_TRUE(test::has(r.err, ": screen run_result\n")) << "the play went on to its save";
        EXPECT_FALSE(test::has(r.err, "flow: card " + card_path + " written")) << "nothing written over it";
        EXPECT_FALSE(test::has(r.err, "flow: time attack C1In: ranking")) << "no card car was raced";
        if (kind == kDamaged) {
            EXPECT_TRUE(test::has(r.err, "a copy is kept as " + card_path + ".damaged\n"));
            EXPECT_TRUE(test::read_text(card_path + ".damaged") == damaged);
            EXPECT_TRUE(test::read_text(card_path) == damaged) << "the card file keeps what it holds";
        } else {
            EXPECT_FALSE(std::filesystem::exists(card_path + ".damaged")) << "a file of any size is not copied";
            EXPECT_EQ(std::filesystem::file_size(card_path), large) << "the file stays as it is";
        }
    }
}

// The card is in play by another program (here the test holds it) when a player's run starts at the screen
// that [game] start names, past the card touch, with the card of its card number: the touch refuses it, and the
// time attack plays without the card to its run result, which writes nothing to the card file. The player is
// told in the card screen's words: a notice over the first screen, shown in its picture.
TEST(CardFileProgram, ACardInPlayElsewhereAtTheStartOfAPlayPastTheCardTouchIsNotPlayedNorWritten) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    test::TempDir home;
    const std::string code = "58316209475831620947";
    const std::string card_path = home.file(".vorlyn/cards/" + code + ".json"), shown_path =
                                      home.file(".vorlyn/cards/...0947.json");
    test::write_text(card_path, kCard);
    FileHold other;
    ASSERT_EQ(other.take(card_path), FileHold::Take::held);
    const std::string ini = home.file("start.ini"), shot = home.file("ta_course.png");
    test::write_text(ini, "[game]\nstart = ta_course\n[network]\naccess_code = " + code + "\n");

    const test::RaceRun r = test::run_vorlyn(
        {"--data", game.root(), "--config", ini, "--play", "--no-launcher", "--flow-frames", "2000", "--flow-until",
         "run_result+1", "--flow-input", "ta_course+30:gas,time_zone+10:gas,setting+70:gas,post_race+1-2000/10:gas"},
        {"VL_FLOW_RACE_RESULT=0 ta=C1In", "VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off", "VL_FLOW_DRAW_EVERY=10",
         "VL_WINDOW_SHOT=ta_course+2:" + shot},
        home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const test::LogOnFailure shown{r.err};
    size_t at = test::after(r.err, "flow: card " + shown_path + " not read (in play by another program: process " +
                                       std::to_string(::getpid()) + " holds ", 0);
    at = test::after(r.err, "vorlyn: Card not read (card R/W read error, try again): the play goes on without the "
                            "card, nothing is saved to it\n", at);
    at = test::after(r.err, "flow: frame 0: screen ta_course\n", at);
    test::after(r.err, ": screen run_result\n", at);
    EXPECT_FALSE(test::has(r.err, "flow: card " + shown_path + " written")) << "nothing written";
    EXPECT_FALSE(test::has(r.err, "flow: card " + shown_path + " could not be written")) << "nor tried";
    EXPECT_TRUE(test::read_text(card_path) == std::string(kCard));

    // The notice's row near the foot of the first screen's picture, white text on its dark box.
    const test::PictureFile p = test::read_picture(shot);
    ASSERT_FALSE(p.empty()) << "no picture of the first screen";
    int lit = 0;
    for (int y = int(p.h * 0.92f); y < int(p.h * 0.97f); ++y)
        for (int x = 0; x < p.w / 2; ++x) lit += p.at(x, y, 0) > 200 && p.at(x, y, 1) > 200 && p.at(x, y, 2) > 200;
    EXPECT_GT(lit, 20) << "the notice is drawn";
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
