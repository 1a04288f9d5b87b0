// The ghost battle's after-race routing, rule by rule, from the session alone (the server is off, so the
// stamps are never due and the common exit is the trophy screen when the race earned trophy points).
#include <gtest/gtest.h>

#include <string>

#include "flow/card/menu_session.h"
#include "net/client.h"
#include "screens/post_race/after_race.h"
#include "screens/modes/dressup.h"
#include "screens/events/expedition.h"

namespace vl {
namespace {

// The base that the cases below change: a finished ghost race in first place with a card car. Its
// trophy point makes the common exit easy to recognise, so a case that expects another screen
// proves that a rule came before it.
FlowContext ghost_race() {
    FlowContext ctx;
    ctx.mode = 3;
    ctx.card.cars.emplace_back();
    ctx.card.cars[0].player_car = "PLC_FD3S";
    ctx.car_index = 0;
    ctx.race_goal = true;
    ctx.race_rank = 0;
    ctx.result.trophies_gained = 1;  // the common exit shows as "ghost_trophy"
    return ctx;
}

TEST(GhostAfterRace, TheRulesInTheirOrder) {
    // The cases have no captures, so each converts to a plain function pointer; several
    // assignments are joined with commas to stay one expression.
    struct Case {
        const char* what;
        void (*set)(FlowContext&);
        const char* next;
    };
    // The dress-up is asked first, then the crown, then the rule of the ghost mode, and last the
    // common exit. A dress-up already shown no longer holds back the crown, so asking again after
    // that screen moves the road on. Retiring drops the crown, the bingo and the koshien result,
    // while running out of time drops the bingo but not the koshien. A competition needs its id as
    // well as phase 2 or 3.
    const Case cases[] = {
        {"plain race", [](FlowContext&) {}, "ghost_trophy"},
        {"dress-up level gained", [](FlowContext& c) { c.dressup_gain = 2; }, "ghost_dressup"},
        {"dress-up already shown", [](FlowContext& c) { c.dressup_gain = 1, c.dressup_shown = true; }, "ghost_trophy"},
        {"dress-up without a card car", [](FlowContext& c) { c.dressup_gain = 1, c.card_in = false; }, "ghost_trophy"},
        {"crown won", [](FlowContext& c) { c.crown_race = c.crown_locked = true; }, "ghost_crown"},
        {"dress-up before the crown",
         [](FlowContext& c) { c.dressup_gain = 1, c.crown_race = c.crown_locked = true; }, "ghost_dressup"},
        {"crown after the dress-up",
         [](FlowContext& c) { c.dressup_gain = 1, c.dressup_shown = true, c.crown_race = c.crown_locked = true; },
         "ghost_crown"},
        {"crown race retired", [](FlowContext& c) { c.crown_race = c.crown_locked = c.race_retired = true; },
         "ghost_trophy"},
        {"competition phase 2", [](FlowContext& c) { c.ghost_mode = 4, c.competition_id = 9, c.competition_phase = 2; },
         "ghost_ocm_minigame"},
        {"competition phase 3", [](FlowContext& c) { c.ghost_mode = 4, c.competition_id = 9, c.competition_phase = 3; },
         "ghost_ocm_minigame"},
        {"competition other phase skips the bingo rule",
         [](FlowContext& c) { c.ghost_mode = 4, c.competition_id = 9, c.competition_phase = 4, c.bingo_loaded = true; },
         "ghost_trophy"},
        {"competition without an id", [](FlowContext& c) { c.ghost_mode = 4, c.competition_phase = 2; }, "ghost_trophy"},
        {"expedition without an event", [](FlowContext& c) { c.ghost_mode = 7; }, "ghost_trophy"},
        {"bingo", [](FlowContext& c) { c.ghost_mode = 5, c.bingo_loaded = true; }, "ghost_bingo_result"},
        {"bingo not open", [](FlowContext& c) { c.ghost_mode = 5; }, "ghost_trophy"},
        {"bingo timed up", [](FlowContext& c) { c.ghost_mode = 5, c.bingo_loaded = c.race_time_up = true; },
         "ghost_trophy"},
        {"bingo retired", [](FlowContext& c) { c.ghost_mode = 5, c.bingo_loaded = c.race_retired = true; },
         "ghost_trophy"},
        {"koshien", [](FlowContext& c) { c.ghost_mode = 6, c.koshien_id = 3, c.pick.car_id = 77; },
         "ghost_koshien_result"},
        {"koshien timed up", [](FlowContext& c) { c.ghost_mode = 6, c.koshien_id = 3, c.pick.car_id = 77, c.race_time_up = true; },
         "ghost_koshien_result"},
        {"koshien retired", [](FlowContext& c) { c.ghost_mode = 6, c.koshien_id = 3, c.pick.car_id = 77, c.race_retired = true; },
         "ghost_trophy"},
        {"koshien result seen",
         [](FlowContext& c) { c.ghost_mode = 6, c.koshien_id = 3, c.pick.car_id = 77, c.koshien_result_seen = true; },
         "ghost_trophy"},
        {"koshien against a card ghost", [](FlowContext& c) { c.ghost_mode = 6, c.koshien_id = 3; }, "ghost_trophy"},
    };
    for (const Case& c : cases) {
        // Each case starts from a new context, so flags set by one case cannot decide the next.
        FlowContext ctx = ghost_race();
        c.set(ctx);
        EXPECT_EQ(ghost_after_race_next(ctx), c.next) << c.what;
    }
}

// These two roads are compared with the answer of the decider they hand over to, so the test holds
// whichever screen that decider picks.
TEST(GhostAfterRace, TheExpeditionChainAndTheLevelUpChainDecideTheirOwnScreens) {
    FlowContext ctx = ghost_race();
    ctx.ghost_mode = 7;
    ctx.expedition_id = 4;
    // The copy is taken before either call, because a decider may change the context it is given,
    // such as the car's level. Both calls then start from the same state.
    FlowContext same = ctx;
    EXPECT_EQ(ghost_after_race_next(ctx), expedition_after_next(same, ""));

    FlowContext plain = ghost_race();
    // Without trophy points the common exit is the level-up chain.
    plain.result.trophies_gained = 0;
    FlowContext copy = plain;
    const std::string next = ghost_after_race_next(plain);
    EXPECT_EQ(next, levelup_and_honor_next(copy));
    EXPECT_NE(next, "ghost_trophy");
}

// The ghost would qualify for a stamp by its car id, so the server being off is what holds it
// back, and the road after the crown goes straight to the trophy.
TEST(GhostAfterRace, StampsAreNeverDueWithTheServerOff) {
    FlowContext ctx = ghost_race();
    ctx.pick.car_id = 1234;  // a server ghost
    EXPECT_FALSE(ghost_stamp_due(ctx));
    EXPECT_EQ(ghost_after_crown_next(ctx), "ghost_trophy");
}

// With the server on (nothing is asked of it): a server ghost that is not the player's own car, once.
TEST(GhostAfterRace, StampsAreDueForAServerGhostOnce) {
    // The configuration holds for the whole process. Naming a server is enough to count as on,
    // since the deciders look at the session and send nothing.
    net::Config config;
    config.server = "http://127.0.0.1:9";
    net::configure(config);
    struct Case {
        const char* what;
        void (*set)(FlowContext&);
        bool due;
    };
    // When the list of picks is filled, it is judged in place of the single pick: one id of 55
    // among two is enough, while three picks without ids are not due although the single pick
    // still holds 1234. Of the ghost modes listed, bingo is the one that still allows a stamp.
    const Case cases[] = {
        {"server ghost", [](FlowContext&) {}, true},
        {"already shown", [](FlowContext& c) { c.stamp_due = 1; }, false},
        {"card ghost", [](FlowContext& c) { c.pick.car_id = 0; }, false},
        {"retired", [](FlowContext& c) { c.race_retired = true; }, false},
        {"timed up", [](FlowContext& c) { c.race_time_up = true; }, false},
        {"no card", [](FlowContext& c) { c.card_in = false; }, false},
        {"story", [](FlowContext& c) { c.mode = 1; }, false},
        {"competition", [](FlowContext& c) { c.ghost_mode = 4; }, false},
        {"koshien", [](FlowContext& c) { c.ghost_mode = 6; }, false},
        {"expedition", [](FlowContext& c) { c.ghost_mode = 7; }, false},
        {"bingo", [](FlowContext& c) { c.ghost_mode = 5; }, true},
        {"phantom with one server ghost",
         [](FlowContext& c) { c.pick.car_id = 0, c.picks.resize(2), c.picks[1].car_id = 55; }, true},
        {"phantom of card ghosts", [](FlowContext& c) { c.picks.resize(3); }, false},
    };
    for (const Case& c : cases) {
        FlowContext ctx = ghost_race();
        // The server ghost is set before the case runs, so that a case can take it away again.
        ctx.pick.car_id = 1234;
        c.set(ctx);
        EXPECT_EQ(ghost_stamp_due(ctx), c.due) << c.what;
        // The trophy point is still there, so this also shows that the stamp screen comes before
        // the trophy.
        if (c.due) EXPECT_EQ(ghost_after_crown_next(ctx), "ghost_stamp") << c.what;
    }
    // Back to the default, as the tests above rely on the server being off.
    net::configure(net::Config());
}

}  // namespace
}  // namespace vl
