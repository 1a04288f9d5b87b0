// The card's save in a run of the program, as a trusted store commits it: "written" is said only once the
// file and its folder are on the disk, and a temporary file that an earlier run left beside the card (the
// power went between its write and its rename) is cleared at the next save.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/disk_faults.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/temp_dir.h"
#include "race_runs.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// A time attack with its result given, on to the run result (which saves the card), with the card at
// `card_path`; `env` added.
test::RaceRun time_attack(const test::FakeGame& game, const std::string& home, const std::string& card_path,
                          const std::string& env) {
    std::string gas;
    for (int f = 80; f <= 1200; f += 10) gas += (gas.empty() ? "" : ",") + std::to_string(f) + ":gas";
    return test::run_vorlyn({"--data", game.root(), "--flow-start", "race", "--flow-frames", "1200", "--flow-until",
                             "run_result+1", "--flow-input", gas, "--card-file", card_path},
                            {"VL_FLOW_RACE_RESULT=0 ta=C1In", "VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off", env},
                            home);
}

// The card's folder cannot be synced after the rename (the disk turned read-only under the save): the save is
// said not written. Either way the stray temporary file of a run that is gone goes at the save.
TEST(SaveCommitProgram, TheCardIsSaidWrittenOnlyOnceItsFolderIsSynced) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    for (const bool synced : {false, true}) {
        SCOPED_TRACE(synced ? "synced" : "the folder sync fails");
        test::TempDir home;
        const std::string card_path = home.file("cards/1.json");
        test::write_text(card_path, "{\"driver\": \"RYO\", \"cars\": [{\"player_car\": \"PLC_SE3P\"}]}\n");
        const std::string stray = card_path + ".tmp." + std::to_string(test::gone_pid()) + ".0.5a3f1";
        test::write_text(stray, "the play a power cut took");

        const test::RaceRun r = time_attack(game, home.path(), card_path, synced ? "" : "VL_FILE_FAIL=sync_folder:1.json");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string written = "flow: card " + card_path + " written (save play result)\n";
        const std::string failed = "flow: card " + card_path + " could not be written (save play result)\n";
        EXPECT_TRUE(test::has(r.err, synced ? written : failed)) << r.err;
        EXPECT_FALSE(test::has(r.err, synced ? failed : written)) << r.err;
        EXPECT_FALSE(fs::exists(stray));
        EXPECT_TRUE(test::has(test::read_text(card_path).value_or(""), "\"C1In\"")) << "the new card is in place";
        for (const auto& e : fs::directory_iterator(home.file("cards")))
            EXPECT_FALSE(test::has(e.path().filename().string(), ".tmp.")) << e.path();
    }
}

}  // namespace
}  // namespace vl
