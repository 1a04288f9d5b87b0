// Screens whose layout movies the game folder lacks never block the flow: each is entered on an empty game
// folder (dummy GPU backend, no server, no link) and ticked until it names the next screen, which must be
// the one its rules give for a missing movie, no later than they say.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/driver/flow.h"
#include "flow/driver/screen_registry.h"
#include "platform/gfx.h"
#include "screens/events/expedition.h"
#include "screens/modes/dressup.h"
#include "screens/post_race/after_race.h"

namespace vl {
namespace {

FlowInput gas() {
    FlowInput in;
    in.held[int(FlowKey::gas)] = in.pressed[int(FlowKey::gas)] = 1;
    return in;
}

bool confirmed(const FlowContext& ctx, int tutorial) {
    const std::vector<int32_t>& t = ctx.card.confirmed_tutorials;
    return std::find(t.begin(), t.end(), tutorial) != t.end();
}

struct Case {
    const char* screen;
    std::function<std::string(FlowContext&)> next;  // the name it must give (worked out before the visit)
    int first, last;                                // the ticks (0 = the first) it may name it on
    bool press_gas = false;                         // gas pressed on every tick
    bool first_screen = false;                      // the flow's first screen (ticked on its enter frame)
    std::function<void(FlowContext&)> prepare = {};
    std::function<void(const FlowContext&, const std::string& log)> check = {};
};

std::function<std::string(FlowContext&)> to(const char* name) {
    return [name](FlowContext&) { return std::string(name); };
}

class ScreensWithoutMovies : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        set_game_root(root.path());
    }
    void TearDown() override {
        set_game_root("");
        gfx::shutdown();
    }
    // The context of a card with one car, as the screens after an entry see it.
    static void card_car(FlowContext& ctx) {
        ctx.card = FlowCard::new_card(0, 0);
        ctx.card.cars.emplace_back();
        ctx.card.cars[0].player_car = "PLC_CP9A6_GSR";
        ctx.car_index = 0;
        ctx.card_in = true;
    }
    test::TempDir root;
};

TEST_F(ScreensWithoutMovies, NameTheirNextScreenInTime) {
    const Case cases[] = {
        {"move_terminal", to("data_check"), 0, 0},
        {"ghost_tutorial", to("ghost_battle"), 1, 4, false, false, card_car,
         [](const FlowContext& ctx, const std::string&) { EXPECT_TRUE(confirmed(ctx, 2)) << "tutorial 2 confirmed"; }},
        {"ghost_search_tutorial", to("ghost_search_way"), 1, 1, false, false, card_car,
         [](const FlowContext& ctx, const std::string&) { EXPECT_FALSE(confirmed(ctx, 6)) << "tutorial 6 not confirmed"; }},
        {"ghost_search_way", to("ghost_time_up"), 1000, 2000, true, false, card_car},  // gas is never taken
        {"ghost_search_none", to("ghost_search_way"), 85, 95},
        {"ghost_vs_unlock", levelup_and_honor_next, 1, 4, false, false, card_car},
        {"ghost_event_unlock", levelup_and_honor_next, 0, 1, false, false, card_car},
        {"ghost_rival", to("time_zone"), 601, 645, false, false, card_car},  // decided after 601, then taken out
        {"vs_opponent", to("data_check"), 1, 1},
        {"ghost_crown", levelup_and_honor_next, 0, 0, false, false, card_car},
        {"ghost_trophy", levelup_and_honor_next, 0, 0, false, false, card_car},
        {"ghost_crown_locked", to("ghost_battle"), 90, 96},  // timed out at t 3, then 90 frames to go out
        {"ghost_bingo_result", ghost_after_crown_next, 0, 0, false, false, card_car},
        {"ghost_ocm_challenge", to("ghost_rival"), 1, 120, true, false, card_car},
        {"ghost_koshien_challenge", to("ghost_rival"), 1, 120, true, false,
         [](FlowContext& ctx) { card_car(ctx), ctx.ghost_mode = 6; }},
        {"receive_stamp", to("data_check"), 1, 1, false, false, card_car},
        {"ghost_expedition_inherit", to("ghost_expedition_roulette"), 0, 0, false, false, card_car,
         [](const FlowContext& ctx, const std::string&) { EXPECT_TRUE(ctx.expedition_inherited); }},
        {"warning", to("attract"), 3, 3, false, true, {},
         [](const FlowContext&, const std::string& log) {
             EXPECT_NE(log.find("warning (CMN_NOTICE00): not loaded\n"), std::string::npos) << log;
         }},
        {"intrusion_check", to("mode_select"), 0, 0, false, false, card_car},
        {"wait_intruder", to("mode_select"), 0, 1, false, false, card_car},
        {"copycar_play", after_run_result, 25, 29, false, false, card_car},
        {"delete_copy_car", to("game_over"), 1, 300, false, false, card_car},
        {"story_finish", [](FlowContext& ctx) { return story_after_race_next(ctx, "story_finish"); }, 24, 28, false,
         false, card_car},
        {"story_tips", to("race"), 1, 995, false, false, card_car},
        {"ghost_expedition_result", [](FlowContext& ctx) { return expedition_after_next(ctx, "ghost_expedition_result"); },
         0, 0, false, false, card_car},
        {"expedition_winner_list", [](FlowContext& ctx) { return expedition_after_next(ctx, "expedition_winner_list"); },
         0, 0, false, false, card_car},
        {"expedition_wanted_submit",
         [](FlowContext& ctx) { return expedition_after_next(ctx, "expedition_wanted_submit"); }, 0, 0, false, false,
         card_car},
        {"ghost_vs", to("race"), 1, 900, false, false, card_car,
         [](const FlowContext&, const std::string& log) {
             EXPECT_NE(log.find(" (layouts missing)\n"), std::string::npos) << log;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        Flow flow;
        if (c.prepare) c.prepare(flow.context);
        FlowContext before = flow.context;
        const std::string want = c.next(before);
        bool found = false;
        testing::internal::CaptureStderr();
        flow.screen = make_flow_screen(c.screen, &found);
        ASSERT_TRUE(found);
        flow.screen_name = c.screen;
        flow.screen->enter(flow);
        // As the flow does: a screen switched to is first ticked on the step after, the first screen of the
        // flow on the step it was entered.
        if (!c.first_screen) ++flow.frame;
        std::string next;
        int tick = 0;
        for (; tick <= c.last + 5 && next.empty(); ++tick) {
            flow.step(c.press_gas ? gas() : FlowInput{});
            if (flow.race_pending) next = kFlowRace;
            else if (flow.screen_name != c.screen) next = flow.screen_name;
        }
        const std::string log = testing::internal::GetCapturedStderr();
        --tick;
        EXPECT_EQ(next, want) << log;
        EXPECT_GE(tick, c.first) << log;
        EXPECT_LE(tick, c.last) << log;
        if (c.check) c.check(flow.context, log);
    }
}

}  // namespace
}  // namespace vl
