// A story race that fills a car's tuning, taken as a player takes it: a play run (no developer option) on the
// synthetic folder with a card whose car stands one tune-up level short of full, Enter pressed every half
// second from the attract through the story's explanation to the next episode, and the accelerator held
// through its race. The win's last level leads to the ticket and then the tune explanation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/hud_race.h"
#include "fixtures/standin_race.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"
#include "road_log.h"

namespace vl {
namespace {


using test::after;

// A card of one car that has cleared the first two chapters of the second division (episodes 041..050) and
// holds 33 tune-up levels with 115 of the 120 points towards the next; no explanation has been seen yet.
FlowCard nearly_full_card() {
    FlowCard card = FlowCard::new_card(1, 0);
    card.driver = "RYO";
    card.cars.emplace_back();
    FlowCar& car = card.cars[0];
    car.player_car = test::GameFolderLayout::kPlayerCar;
    car.tune_power = 17;
    car.tune_handling = 16;
    car.story.st_clear_div_count = 2;
    car.story.st_clear_bits = 0x3FF;
    car.story.st_clear_count = 50;
    car.story.tuning_point = 115;
    return card;
}

TEST(StoryTicketProgram, TheWinThatFillsTheTuningLeadsFromTheStoryExplanationToTheTicketAndTheTuneExplanation) {
    test::FakeGame game;
    test::GameFolderOptions options;
    options.standin_module = test::standin_module_path();
    options.race_hud = true;
    if (!test::write_game_folder(game, options).standin)
        GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    test::TempDir home;
    const std::string race = home.file("race.kova");
    test::write_hud_race_template(race, test::HudRaceKind::story, 1000.0f);
    // The older single card file: the launcher takes it over as the card of its access code.
    test::write_text(home.file(".vorlyn/card.json"), card_to_json(nearly_full_card()));
    std::string script;
    for (int p = 30; p <= 3600; p += 30) script += std::to_string(p) + ":Enter,";
    script += "race+20-900:W";

    const test::RaceRun r = test::run_vorlyn({"--data", game.root(), "--drive-template", race},
                                             {"VL_KEY_SCRIPT=" + script, "VL_QUIT_AFTER_PICTURES=3600", "VL_RACE_SAVE=off"},
                                             home.path(), "340x192", nullptr, test::kHungPlayRun);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    SCOPED_TRACE(e);
    size_t at = after(e, ": RYO, 1 cars\n", 0);
    at = after(e, ": screen mode_select\n", at);
    at = after(e, ": screen story_tutorial\n", at);
    at = after(e, ": screen episode_select\n", at);
    at = after(e, ": episode 051\n", at);
    at = after(e, ": story episode 051, the race\n", at);
    at = after(e, ": race started\n", at);
    test::won_at_the_goal(e, at);
    at = after(e, ": screen tune_up\n", at);
    at = after(e, ": screen set_parts\n", at);
    at = after(e, ": screen get_ticket\n", at);
    at = after(e, ": screen tune_tutorial\n", at);
    after(e, "written (save play result)\n", at);
    EXPECT_EQ(e.find("VL_FLOW_RACE_RESULT"), std::string::npos);
}

}  // namespace
}  // namespace vl
