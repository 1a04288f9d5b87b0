// The hand-over of a ghost battle to the race in runs of the program on the synthetic game folder: the
// course loading screen prepares the race's files in the card's ghost folder and the race's options name
// the chosen ghost and its trail, which the race logic loads; a ghost battle whose target stage does not
// fit its course never reaches the race logic and the flow goes back to the title; a ghost battle left
// mid-race leaves none of its files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/race_files_writer.h"
#include "fixtures/standin_race.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"
#include "road_log.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

// The options line the flow hands to the race ("flow: race: ..."); empty when there is none.
std::string race_options(const std::string& log) {
    std::smatch m;
    return std::regex_search(log, m, std::regex("flow: race:( --drive-car [^\n]*)\n")) ? std::string(m[1]) : "";
}

// The text as a regular expression that matches it literally.
std::string escaped(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

class GhostRaceProgram : public ::testing::Test {
protected:
    void SetUp() override {
        test::GameFolderOptions options;
        options.standin_module = test::standin_module_path();
        test::write_game_folder(game, options);
    }

    // The card's one car (the folder's player car) with one stored run on `ramp`, tuned 3/4, its trail
    // file in the card's ghost folder.
    void write_card(const std::string& ramp) {
        FlowCard card = FlowCard::new_card(3, 0);
        card.driver = "RYO";
        card.confirmed_tutorials = {2, 6, 22, 52, 40, 41};
        card.cars.resize(1);
        card.cars[0].player_car = test::GameFolderLayout::kPlayerCar;
        card.cars[0].ghosts = {{ramp, "1.ghosts/own_" + ramp + ".sampling", "", "", 3, 4, 0}};
        test::write_text(card_path, card_to_json(card));
        test::write_text(trail_path(ramp), test::ramp_trail(ramp));
    }
    std::string trail_path(const std::string& ramp) const { return home.file("cards/1.ghosts/own_" + ramp + ".sampling"); }

    test::RaceRun run(const std::string& start, int frames, const std::vector<std::string>& more) {
        std::vector<std::string> args = {"--data", game.root(), "--card-file", card_path, "--flow-start", start,
                                         "--flow-mode", "ghost", "--flow-frames", std::to_string(frames)};
        args.insert(args.end(), more.begin(), more.end());
        return test::run_vorlyn(args, {"VL_QUIT_AFTER_PICTURES=2"}, home.path());
    }

    test::FakeGame game;
    test::TempDir home;
    const std::string card_path = home.file("cards/1.json");
};

// The default rival is the card's stored run. The loading screen removes the logic's stale run file and
// names fresh race files in the card's ghost folder; the VS intro hands over a one-ghost race whose trail
// is that run's file, and the race logic reads that very file.
TEST_F(GhostRaceProgram, TheLoadingScreenPreparesTheRaceAndTheChosenGhostsTrailIsWhatTheRaceLoads) {
    const std::string ramp = "C1In_Kandabashi";
    write_card(ramp);
    const std::string stale = home.file(".vorlyn/work/data/Kova/ytPhantomPlayerRun.bin");
    test::write_text(stale, "old run");

    const test::RaceRun r = run("ghost_loading", 820, {"--flow-course", ramp});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "flow: ghost rival: PLC_CP9A6_GSR from C1In_Kandabashi (Target.eStage 262), " + trail_path(ramp)))
        << e;
    EXPECT_TRUE(has(e, "flow: removed a stale " + stale + "\n")) << e;
    EXPECT_FALSE(std::filesystem::exists(stale));

    const std::string options = race_options(e);
    ASSERT_FALSE(options.empty()) << "no race was handed over\n" << e;
    EXPECT_TRUE(has(options, " --drive-course C1In_Kandabashi --drive-mode ghost --drive-target-stage 262 ")) << options;
    EXPECT_TRUE(has(options, " --drive-ghost PLC_CP9A6_GSR --drive-ghost-tune 3,4 ")) << options;
    EXPECT_TRUE(has(options, " --drive-trail " + trail_path(ramp) + " ")) << options;
    // The race's own files: one name from the preparation, in the card's ghost folder.
    const std::string dir = escaped(home.file("cards/1.ghosts/race_"));
    EXPECT_TRUE(std::regex_search(options, std::regex(" --drive-sampling-out " + dir + R"((\d+)\.sampling --drive-run-out )" +
                                                      dir + R"(\1\.run --drive-habit-out )" + dir + R"(\1\.habit )")))
        << options;
    EXPECT_FALSE(has(options, "--drive-phantom-run")) << "one ghost: the car's own run is not given\n" << options;

    // The race logic reads the trail named (the native start or the logic host, whichever runs it).
    EXPECT_TRUE(std::regex_search(e, std::regex("(drive: ghost trail|kova_rire: trail) " + escaped(trail_path(ramp)) +
                                                " \\(" + std::to_string(test::ramp_trail(ramp).size()) + " bytes\\)")))
        << e;
}

// Three of the card's runs chosen in the rival list make a phantom battle. The selected car's own stored run
// on the first rival's ramp, recorded with the car's present tune, goes to the race logic as phantom set 0
// with its habit, beside the three rivals and the race's own output files.
TEST_F(GhostRaceProgram, APhantomBattleGetsTheCarsOwnRunRecordedWithItsTune) {
    FlowCard card = FlowCard::new_card(3, 0);
    card.driver = "RYO";
    card.confirmed_tutorials = {2, 6, 22, 52, 40, 41};
    card.cars.resize(2);
    for (FlowCar& car : card.cars) car.player_car = test::GameFolderLayout::kPlayerCar;
    card.cars[0].tune_power = 6;
    card.cars[0].tune_handling = 5;
    card.cars[0].ghosts = {{"C1In_Kandabashi", "1.ghosts/a.sampling", "1.ghosts/a.run", "1.ghosts/a.habit", 6, 5, 0},
                           {"C1Out_Shibakouen", "1.ghosts/b.sampling", "", "", 5, 6, 0}};
    card.cars[1].ghosts = {{"Hs_Ujina", "1.ghosts/c.sampling", "", "", 7, 8, 0}};
    test::write_text(card_path, card_to_json(card));
    // The run file's header: magic, merge count 2, power 6, handling 5 (little-endian words).
    const std::string run_header("\x20\x02\x18\x00\x02\x00\x00\x00\x06\x00\x00\x00\x05\x00\x00\x00", 16);
    test::write_text(home.file("cards/1.ghosts/a.run"), run_header + std::string(48, 'r'));
    test::write_text(home.file("cards/1.ghosts/a.habit"), std::string(32, 'h'));

    const std::string keys = "20:gas,75:gas,87:right,89:gas,93:right,95:gas,110:gas,190:gas,250:gas,280:gas";
    const test::RaceRun r = run("ghost_battle", 1300, {"--flow-input", keys});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const std::string own_run = home.file("cards/1.ghosts/a.run"), own_habit = home.file("cards/1.ghosts/a.habit");
    EXPECT_TRUE(has(e, "flow: ghost rivals: Phantom from C1In_Kandabashi (eStage 262): ")) << e;
    EXPECT_TRUE(has(e, "flow: phantom MySet: the car's own run " + own_run + " (64 bytes, 2 merges), habit " + own_habit +
                       "\n"))
        << e;
    const std::string options = race_options(e);
    ASSERT_FALSE(options.empty()) << "no race was handed over\n" << e;
    EXPECT_TRUE(has(options, " --drive-mode phantom --drive-target-stage 262 ")) << options;
    EXPECT_TRUE(has(options, " --drive-phantom-run 0 " + own_run + " --drive-phantom-habit 0 " + own_habit + " ")) << options;
    EXPECT_TRUE(std::regex_search(options, std::regex(" --drive-sampling-out " + escaped(home.file("cards/1.ghosts/race_")) +
                                                      R"(\d+\.sampling )")))
        << options;
}

// A ghost battle started straight into the race without a rival keeps the pick's initial target stage,
// which is not the stage of its course: the race is refused before the logic starts (which such a race
// derails) and the flow returns to the title; the program goes on.
TEST_F(GhostRaceProgram, AGhostRaceWhoseTargetStageDoesNotFitItsCourseGoesBackToTheTitle) {
    write_card("C1In_Kandabashi");
    const test::RaceRun r = run("race", 30, {});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(race_options(e), " --drive-course C1In_Kandabashi --drive-mode ghost --drive-target-stage 260 ")) << e;
    EXPECT_TRUE(has(e, "flow: ghost race refused: target stage 260 does not fit C1In_Kandabashi (its stage is 262)\n"))
        << e;
    EXPECT_TRUE(has(e, "flow: race 1: the race did not load: back to the title\n")) << e;
    EXPECT_FALSE(has(e, "drive: car ")) << "the race logic was not started\n" << e;
    EXPECT_TRUE(std::regex_search(e, std::regex(R"(flow: frame \d+: screen (title_return|attract))"))) << e;
}

// A ghost battle left mid-race from the pause menu, by Back to title or by Quit, on a folder whose logic races
// it natively: the logic writes the race's sampling, run and habit files into the card's ghost folder as it
// stops, and they go with the race, which has no result to keep them for. Race files an earlier run left
// there (it died mid-race) go when the card's next ghost race starts.
TEST(GhostRaceLeftProgram, AGhostRaceLeftMidRaceLeavesNoRaceFilesInTheCardsFolder) {
    test::FakeGame game;
    test::GameFolderOptions options;
    options.menu_races = true;
    ASSERT_TRUE(test::write_game_folder(game, options).race_module);
    struct Way {
        bool to_title;
        std::string keys;  // from the race's start, through the pause menu
    };
    // Back to title is the second item from the menu's end and asks to confirm (Left: yes); that run then ends
    // from the menu on the title screen.
    const Way ways[] = {
        {true, "race+40:Escape,race+42:Up,race+44:Up,race+46:Enter,race+48:Left,race+50:Enter," +
                   test::quit_from_menu("attract", 10)},
        {false, test::quit_from_menu("race", 40)},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.to_title ? "back to title" : "quit");
        test::TempDir home;
        const std::string ghosts = home.file("cards/1.ghosts");
        for (const char* name : {"race_5.sampling", "race_5.run", "race_5.habit"})
            test::write_text(ghosts + "/" + name, "left by a run that died");

        // A new card (no file yet) races the default rival on the ramp.
        const test::RaceRun r = test::run_vorlyn(
            {"--data", game.root(), "--card-file", home.file("cards/1.json"), "--flow-start", "ghost_loading",
             "--flow-mode", "ghost", "--flow-course", "C1In_Kandabashi", "--play", "--no-launcher"},
            {"VL_KEY_SCRIPT=" + way.keys, "VL_QUIT_AFTER_PICTURES=5000"}, home.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string& e = r.err;
        test::LogOnFailure shown{e};
        size_t at = test::after(e, "flow: removed 3 race file(s) an earlier run left in " + ghosts + "\n", 0);
        at = test::after(e, ": race started\n", at);
        // The race's own files, written by the logic as it stopped.
        for (const std::string what : {"run", "habit", "sampling"}) {
            const std::regex written("drive: End: " + what + " [1-9]\\d* bytes -> " + escaped(ghosts) + "/race_\\d+\\." +
                                     what + "\n");
            EXPECT_TRUE(std::regex_search(e.substr(at), written)) << what;
        }
        EXPECT_EQ(has(e, "back to title: the race was ended by the player (no result)\n"), way.to_title);
        test::ended_from_the_menu(e);
        // Nothing of the race is left in the card's folder.
        for (const auto& entry : std::filesystem::directory_iterator(ghosts))
            ADD_FAILURE() << entry.path() << " left";
    }
}

// The card's own ghost, as the program records it: a ghost battle won to its goal against the race logic's
// own target keeps the race's recording as the car's ghost of the ramp and saves the card; the next ghost
// battle of that card races that ghost (the default rival) natively from its start to its goal, and the run
// it records there becomes the ghost in turn.
class GhostRaceOwnGhostProgram : public ::testing::Test {
protected:
    void SetUp() override {
        test::GameFolderOptions options;
        options.menu_races = true;
        ASSERT_TRUE(test::write_game_folder(game, options).race_module);
        FlowCard card = FlowCard::new_card(3, 0);
        card.driver = "RYO";
        card.confirmed_tutorials = {2, 6, 22, 52, 40, 41, 26};
        card.cars.resize(1);
        card.cars[0].player_car = test::GameFolderLayout::kPlayerCar;
        if (with_ghost) card.cars[0].ghosts = {{ramp, "1.ghosts/kept.sampling", "", "", 0, 0, 140000}};
        test::write_text(card_path, card_to_json(card));
    }

    // The course loading screen to the race, the accelerator held through it, then on through the screens
    // after it to the run result, which saves the card.
    test::RaceRun battle() {
        return test::run_vorlyn({"--data", game.root(), "--card-file", card_path, "--flow-start", "ghost_loading",
                                 "--flow-mode", "ghost", "--flow-course", ramp, "--flow-frames", "14000",
                                 "--flow-input", "post_race+1-2000/8:gas", "--flow-until", "run_result+1",
                                 "--drive-keys", "0-20000:gas"},
                                {"VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off"}, home.path());
    }

    bool with_ghost = false;
    const std::string ramp = "C1In_Kandabashi";
    test::FakeGame game;
    test::TempDir home;
    const std::string card_path = home.file("cards/1.json");
};

TEST_F(GhostRaceOwnGhostProgram, ARecordingTheProgramKeptIsRacedToTheGoalByTheNextGhostBattle) {
    const std::string ghost = home.file("cards/1.ghosts/" + std::string(test::GameFolderLayout::kPlayerCar) + "_" + ramp +
                                        ".sampling");
    const std::string won = "flow: ghost battle " + ramp + ": won, ";
    const std::string kept = ", the run is the car's ghost now\n";

    const test::RaceRun first = battle();
    ASSERT_EQ(first.status, 0) << first.err;
    {
        const std::string& e = first.err;
        test::LogOnFailure shown{e};
        size_t at = test::after(e, "flow: ghost rival: PLC_CP9A6_GSR from " + ramp + " (Target.eStage 262), no trail", 0);
        at = test::after(e, ": race started\n", at);
        at = test::after(e, ", goal, ", at);
        at = test::after(e, won, at);
        at = test::after(e, kept, at);
        test::after(e, "flow: card " + card_path + " written (save play result)\n", at);
    }
    const std::optional<std::string> recorded = test::read_text(ghost);
    ASSERT_TRUE(recorded.has_value()) << "the race's recording is the car's ghost";

    const test::RaceRun second = battle();
    ASSERT_EQ(second.status, 0) << second.err;
    const std::string& e = second.err;
    test::LogOnFailure shown{e};
    size_t at = test::after(e, "flow: ghost rival: PLC_CP9A6_GSR from " + ramp + " (Target.eStage 262), " + ghost + "\n", 0);
    at = test::after(e, " --drive-trail " + ghost + " ", at);
    at = test::after(e, "drive: ghost trail " + ghost + " (" + std::to_string(recorded->size()) + " bytes) for the native Init\n", at);
    at = test::after(e, ": race started\n", at);
    at = test::after(e, ", goal, ", at);
    at = test::after(e, won, at);
    test::after(e, kept, at);
    for (const char* fault : {"trail's start is not on its ramp", "not native", "did not load", "refused"})
        EXPECT_EQ(e.find(fault), std::string::npos) << fault;
}

// The built-in card, whose car is fully tuned (P17 H17), in a ghost battle against the race logic's own target,
// the accelerator held: the fast car's race, and the target's ahead of it, run natively over every area of the
// folder's road to the goal, and the results go on from there.
TEST(GhostRaceBuiltInCardProgram, ItsFullyTunedCarRacesTheLogicsOwnTargetToTheGoal) {
    test::FakeGame game;
    test::GameFolderOptions options;
    options.menu_races = true;
    ASSERT_TRUE(test::write_game_folder(game, options).race_module);
    test::TempDir home;
    const std::string ramp = "C1In_Kandabashi";
    const test::RaceRun r =
        test::run_vorlyn({"--data", game.root(), "--flow-start", "ghost_loading", "--flow-mode", "ghost", "--flow-course",
                          ramp, "--flow-frames", "14000", "--flow-until", "post_race+1", "--drive-keys", "0-20000:gas"},
                         {"VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    test::LogOnFailure shown{e};
    size_t at = test::after(e, "flow: ghost rival: PLC_CP9A6_GSR from " + ramp + " (Target.eStage 262), no trail", 0);
    at = test::after(e, " --drive-tune 17,17 ", at);
    at = test::after(e, "drive: native simulation", at);
    at = test::after(e, ": race started\n", at);
    at = test::after(e, ", goal, ", at);
    test::after(e, "flow: ghost battle " + ramp + ": ", at);
    for (const char* fault : {"not native", "the race logic stopped", "runtime error"})
        EXPECT_EQ(e.find(fault), std::string::npos) << fault;
}

// A card's own ghost whose file holds a number the race logic cannot drive (a sample's lateral NaN) is not
// raced: the course loading drops it, and the race runs natively against the logic's own target to its goal.
class GhostRaceDamagedOwnGhostProgram : public GhostRaceOwnGhostProgram {
protected:
    void SetUp() override {
        with_ghost = true;
        GhostRaceOwnGhostProgram::SetUp();
    }
};

TEST_F(GhostRaceDamagedOwnGhostProgram, ItIsNotRacedAndTheRaceRunsAgainstTheLogicsOwnTarget) {
    test::TrailFile damaged;
    damaged.areas = {"AREA_02"};
    damaged.ramp = ramp;
    damaged.records = test::drive_samples(120);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(damaged.records[40].data() + 4, &nan, 4);
    const std::string file = home.file("cards/1.ghosts/kept.sampling");
    const std::vector<uint8_t> bytes = test::trail_file_bytes(damaged);
    test::write_text(file, std::string(bytes.begin(), bytes.end()));
    const test::RaceRun r = battle();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    test::LogOnFailure shown{e};
    size_t at = test::after(e, "flow: ghost rival: PLC_CP9A6_GSR from " + ramp + " (Target.eStage 262), " + file + "\n", 0);
    at = test::after(e, "flow: ghost trail " + file + " refused (a road position that is not finite or out of range): the "
                        "race logic's own target\n", at);
    EXPECT_EQ(e.find("--drive-trail"), std::string::npos);
    at = test::after(e, "drive: native simulation", at);
    at = test::after(e, ": race started\n", at);
    at = test::after(e, ", goal, ", at);
    test::after(e, "flow: ghost battle " + ramp + ": ", at);
    for (const char* fault : {"runtime error", "not native", "did not load"})
        EXPECT_EQ(e.find(fault), std::string::npos) << fault;
}

}  // namespace
}  // namespace vl
