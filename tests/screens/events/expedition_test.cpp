/*
 * Checks which screen follows which after an expedition race, where the car select leads, and how
 * a date range is written. expedition_after_next takes the context and the current screen's name
 * and answers the next screen due; chain feeds each answer back in until the roulette comes up.
 * The answer depends on the race flags, the confirmed tutorials and the hostage's name, and for
 * the carry-over also on the loaded board, the car's items and its points. The board and the time
 * zone are held outside the context, so the tests that change them put them back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "flow/card/menu_session.h"
#include "screens/events/expedition.h"
#include "screens/events/sugoroku.h"

namespace vl {
namespace {

// A race of the expedition already applied (so the routing reads the fields as they are set here).
FlowContext after_race(bool won, bool wanted, const std::vector<int32_t>& tutorials) {
    FlowContext ctx;
    ctx.card.confirmed_tutorials = tutorials;
    ctx.expedition_won = won;
    ctx.expedition_against_wanted = wanted;
    return ctx;
}

// The whole chain from an empty name, as the screens walk it.
std::vector<std::string> chain(FlowContext& ctx) {
    std::vector<std::string> out;
    std::string at;
    // The roulette is stored as the last name before the loop stops. The limit of 8 ends the walk
    // if the routing ever goes in a circle, so such an error fails the comparison and does not
    // hang.
    for (int i = 0; i < 8 && at != "ghost_expedition_roulette"; ++i) out.push_back(at = expedition_after_next(ctx, at));
    return out;
}

TEST(ExpeditionRouting, TheChainRunsTheDueScreensInOrderAndEndsAtTheRoulette) {
    struct Case {
        const char* what;
        bool won, wanted;
        const char* hostage;
        std::vector<int32_t> tutorials;
        std::vector<std::string> chain;
    };
    // Tutorial 38 in the list keeps expedition_wanted_tutorial2 out of the chain, and 39 does the
    // same for expedition_reward_tutorial.
    const std::vector<Case> cases = {
        {"lost, tutorials seen", false, false, "", {38, 39}, {"ghost_expedition_roulette"}},
        {"won, no tutorial seen", true, false, "", {},
         {"expedition_wanted_tutorial2", "ghost_expedition_result", "expedition_winner_list",
          "expedition_reward_tutorial", "ghost_expedition_roulette"}},
        {"won, reward tutorial seen", true, false, "", {39},
         {"expedition_wanted_tutorial2", "ghost_expedition_result", "expedition_winner_list",
          "ghost_expedition_roulette"}},
        {"won against a wanted car with a hostage", true, true, "KAEDE", {38, 39},
         {"ghost_expedition_result", "expedition_wanted_submit", "expedition_winner_list",
          "ghost_expedition_roulette"}},
        {"won against a wanted car without a hostage", true, true, "", {38, 39},
         {"ghost_expedition_result", "expedition_winner_list", "ghost_expedition_roulette"}},
    };
    for (const Case& c : cases) {
        FlowContext ctx = after_race(c.won, c.wanted, c.tutorials);
        // The driver's name is what marks a hostage: with the same won and wanted flags, an empty
        // name drops expedition_wanted_submit.
        ctx.pick.wanted_car.driver = c.hostage;
        EXPECT_EQ(chain(ctx), c.chain) << c.what;
    }
}

TEST(ExpeditionRouting, AnUnlistedNameStartsFromTheTopAndTheRouletteNeverEndsEmpty) {
    FlowContext ctx = after_race(true, false, {38});
    EXPECT_EQ(expedition_after_next(ctx, "no_such_screen"), "ghost_expedition_result");
    EXPECT_EQ(expedition_after_next(ctx, "expedition_winner_list"), "expedition_reward_tutorial");
    EXPECT_EQ(expedition_after_next(ctx, "ghost_expedition_roulette"), "ghost_expedition_roulette");
}

TEST(ExpeditionRouting, WithTheServerOffTheCarSelectGoesToTheDataCheck) {
    FlowContext ctx;
    EXPECT_EQ(car_data_check_next(ctx), "data_check");
}

// Before the roulette, a car new to this board that owns an older board's goal carries it over, once.
TEST(ExpeditionRouting, TheCarryOverComesBeforeTheRouletteOnlyForACarNewToTheBoard) {
    // The first board's goal gives item 101 through CAT_STAMP; the second has a plain goal. With
    // expedition_id 1 the first is the older board.
    sugoroku::load_board_text(R"(ItemTable = { [CAT_STAMP] = { {101} } }
SquareTable = { { { START, GOAL CAT_STAMP 1 } }, { { START, NORMAL, GOAL } } })");
    FlowContext ctx = after_race(false, false, {38, 39});
    ctx.expedition_id = 1;
    ctx.card.cars.resize(1);
    ctx.card.cars[0].items = {{27, 101}};
    // The total equals this race's moves, so the car had 0 points before it and is new to the
    // board. With 10 below, 7 are from earlier.
    ctx.expedition_moves = ctx.expedition_sugoroku = 3;
    EXPECT_EQ(expedition_after_next(ctx, ""), "ghost_expedition_inherit");
    EXPECT_EQ(expedition_after_next(ctx, "ghost_expedition_roulette"), "ghost_expedition_inherit");
    ctx.expedition_sugoroku = 10;  // points from before this race: it already walks this board
    EXPECT_EQ(expedition_after_next(ctx, ""), "ghost_expedition_roulette");
    // From here one condition fails at a time, the previous one being restored first: already
    // inherited, then no goal item owned.
    ctx.expedition_sugoroku = 3;
    ctx.expedition_inherited = true;
    EXPECT_EQ(expedition_after_next(ctx, ""), "ghost_expedition_roulette");
    ctx.expedition_inherited = false;
    ctx.card.cars[0].items.clear();
    EXPECT_EQ(expedition_after_next(ctx, ""), "ghost_expedition_roulette");
    sugoroku::load_board_text("");
}

TEST(ExpeditionCardResult, DatesAreLocalCivilDatesWithTheirWeekdays) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ; the same call is needed after restoring it.
    tzset();
    EXPECT_EQ(expedition_dates(1736078400, 1739361600), "01/05(日)～02/12(水)");
    EXPECT_EQ(expedition_dates(0, 0), "");
    // A start of 0 is a real date when the end is set; the empty text above needs both to be 0.
    EXPECT_EQ(expedition_dates(0, 86400), "01/01(木)～01/02(金)");
    // A variable that was not set is removed again, since an empty TZ is not the same as none.
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace vl
