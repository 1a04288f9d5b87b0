// The star glare's afterglow across races in a run of the program on the synthetic folder: two night time
// attacks, one after the other from the menus.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/hud_race.h"
#include "fixtures/picture_file.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"
#include "road_log.h"

namespace vl {
namespace {


// The first race raced to the goal, the continue question answered yes, the same course and time zone again:
// the second race's first pictures are the first race's, with the glare the first race left behind added
// (the afterglow is carried from picture to picture for the whole run, not started afresh with each race).
TEST(AfterglowProgram, TheNextRaceStartsWithTheLastRacesAfterglow) {
    test::FakeGame game;
    test::GameFolderOptions options;
    options.standin_module = test::standin_module_path();
    if (!test::write_game_folder(game, options).standin)
        GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    test::TempDir home;
    const std::string race = home.file("race.kova"), card_path = home.file("cards/1.json");
    test::write_hud_race_template(race, test::HudRaceKind::story, 300.0f);
    FlowCard card = FlowCard::new_card(1, 0);
    card.driver = "RYO";
    card.confirmed_tutorials = {1, 26};  // the time attack's tutorial and the full-tune notice
    card.cars.emplace_back();
    card.cars[0].player_car = test::GameFolderLayout::kPlayerCar;
    test::write_text(card_path, card_to_json(card));

    const std::string first = home.file("first.png"), second = home.file("second.png");
    std::string script;
    for (const char* screen : {"ta_course", "time_zone", "post_race", "run_result", "continue", "ta_course#2",
                               "time_zone#2"})
        for (int p = 30; p <= 600; p += 30) script += std::string(screen) + "+" + std::to_string(p) + ":Enter,";
    script += "race+20-900:W";
    const test::RaceRun r = test::run_vorlyn(
        {"--data", game.root(), "--flow-start", "ta_course", "--flow-mode", "ta", "--flow-time", "night",
         "--card-file", card_path, "--drive-template", race},
        {"VL_KEY_SCRIPT=" + script, "VL_QUIT_AFTER_PICTURES=2400", "VL_RACE_SAVE=off",
         "VL_WINDOW_SHOT=race+1:" + first + ",race#2+1:" + second},
        home.path(), "340x192", nullptr, test::kHungPlayRun);
    ASSERT_EQ(r.status, 0) << r.err;
    const test::LogOnFailure show{r.err};
    size_t at = test::after(r.err, ": time zone night, ", 0);
    at = test::after(r.err, ": race started\n", at);
    test::won_at_the_goal(r.err, at);
    at = test::after(r.err, ": continue yes\n", at);
    at = test::after(r.err, ": time zone night, ", at);
    test::after(r.err, ": race started\n", at);

    const test::PictureFile a = test::read_picture(first), b = test::read_picture(second);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.rgba.size(), b.rgba.size());
    int brighter = 0, darker = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            int sum = 0;
            for (int c = 0; c < 3; ++c) sum += b.at(x, y, c) - a.at(x, y, c);
            brighter += sum > 0;
            darker += sum < 0;
        }
    EXPECT_GE(brighter, a.w * a.h / 50) << "the second race starts without the first one's afterglow";
    EXPECT_EQ(darker, 0) << "the second race's picture differs by more than the afterglow";
}

}  // namespace
}  // namespace vl
