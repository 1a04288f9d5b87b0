// The title screens and the return to the title in runs of the program on the synthetic game folder: a
// card play returns to the attract loop with its card written once; the ordinary title chain writes the
// earned title onto the card car and confirms it, or keeps the old one and skips the confirmation.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

class TitleProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game = new test::FakeGame;
        test::write_game_folder(*game, {});
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
    }

    // A card of one car with the title "OLD" in a fresh home; the run starts at `screen`.
    test::RaceRun run(const std::string& screen, const std::string& input, int frames) {
        FlowCard card = FlowCard::new_card(1, 0);
        card.driver = "RYO";
        card.cars.emplace_back();
        card.cars[0].player_car = "PLC_FD3S";
        card.cars[0].title = "OLD";
        test::write_text(card_path, card_to_json(card));
        return test::run_vorlyn({"--data", game->root(), "--flow-start", screen, "--card-file", card_path,
                                 "--flow-frames", std::to_string(frames), "--flow-input", input},
                                {"VL_QUIT_AFTER_PICTURES=2"}, home.path());
    }

    static test::FakeGame* game;
    test::TempDir home;
    const std::string card_path = home.file("cards/1.json");
};

test::FakeGame* TitleProgram::game = nullptr;

TEST_F(TitleProgram, TheTitleReturnWritesTheCardAndFadesToTheAttractLoop) {
    const test::RaceRun r = run("title_return", "", 60);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "title return from : the card play ends")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: card " + card_path + " written (back to title)")) << r.err;
    // The 0.4 s fade-out (black after 23 steps of 1/24), then the 12th black tick names the attract loop.
    EXPECT_TRUE(has(r.err, "flow: frame 34: screen attract")) << r.err;
}

TEST_F(TitleProgram, WritingTheEarnedTitleIsConfirmedThenTheTailGoesOn) {
    // get_title: gas once the title is in; title_write: gas decides "write"; title_rewrite: gas closes.
    const test::RaceRun r =
        run("get_title", "get_title+10:gas,title_write+10:gas,title_rewrite+10:gas", 200);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "get_title: 1 titles")) << r.err;
    EXPECT_TRUE(has(r.err, "screen title_write")) << r.err;
    EXPECT_TRUE(has(r.err, "title written\n")) << r.err;
    EXPECT_TRUE(has(r.err, "screen title_rewrite")) << "the plate changed\n" << r.err;
    EXPECT_TRUE(has(r.err, "screen full_tune_popup")) << "tutorial 26 not confirmed\n" << r.err;
}

TEST_F(TitleProgram, KeepingTheOldTitleSkipsTheConfirmation) {
    const test::RaceRun r = run("get_title", "get_title+10:gas,title_write+6:right,title_write+10:gas", 160);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "title kept\n")) << r.err;
    EXPECT_FALSE(has(r.err, "screen title_rewrite")) << r.err;
    EXPECT_TRUE(has(r.err, "screen full_tune_popup")) << r.err;
}

}  // namespace
}  // namespace vl
