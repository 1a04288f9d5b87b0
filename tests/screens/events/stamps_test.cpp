// The stamp screens over the dummy GPU backend: which stamps the exchange presses after a ghost race (won,
// lost, several rivals, a challenger listed twice), where each screen goes when its movies are missing, the
// sheet movie's values and its frame limits, and the VL_STAMP_REWARD list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/folders.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/temp_dir.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/screen_registry.h"
#include "platform/gfx.h"
#include "screens/post_race/after_race.h"
#include "screens/events/stamps.h"
#include "screens/events/stamp_player.h"

namespace vl {
namespace {

FlowInput press(FlowKey key) {
    FlowInput in;
    in.pressed[static_cast<int>(key)] = 1;
    return in;
}

class StampScreens : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        set_game_root(dir.path());
        FlowContext& ctx = flow.context;
        ctx.card = FlowCard::new_card(0, 0);
        ctx.card.cars.emplace_back();
        ctx.card.cars[0].player_car = "PLC_FD3S";
        ctx.car_index = 0;
        ctx.mode = 3;
        ctx.race_goal = true;
        ctx.race_rank = 0;
        ctx.lead_first = 1500;
    }
    void TearDown() override {
        screen.reset();
        set_game_root("");
        gfx::shutdown();
    }

    FlowCar& car() { return flow.context.card.cars[0]; }

    void enter(const std::string& name) {
        bool found = false;
        screen = make_flow_screen(name, &found);
        ASSERT_TRUE(found) << name;
        screen->enter(flow);
    }
    // Ticks until the screen names the next one; the name and the tick (0 = the first) that named it.
    std::pair<std::string, int> walk(int max, const FlowInput& in = {}) {
        for (int d = 0; d <= max; ++d) {
            std::string next = screen->tick(flow, in);
            ++flow.frame;
            if (!next.empty()) return {next, d};
        }
        return {"", max};
    }
    // The exit the chain takes after the stamps when no trophy was earned.
    std::string level_up_exit() {
        FlowContext copy = flow.context;
        return levelup_and_honor_next(copy);
    }

    test::TempDir dir;
    Flow flow;
    std::unique_ptr<FlowScreen> screen;
};

FlowGhostPick rival(uint32_t id, const char* driver) {
    FlowGhostPick p;
    p.car_id = id;
    p.driver = driver;
    return p;
}

TEST_F(StampScreens, AWonRaceReceivesTheChallengersStampAndTheWinStamp) {
    FlowContext& ctx = flow.context;
    ctx.pick = rival(900, "KEI");
    ctx.challenger_stamps = {{900, 12}, {901, 30}};
    ctx.stamps_added = 1;
    enter("ghost_stamp");
    EXPECT_EQ(ctx.stamp_due, 1);
    EXPECT_EQ(ctx.stamp_senders, std::vector<uint32_t>({900}));
    EXPECT_EQ(car().stamp_sheet, std::vector<int32_t>({12, 0}));
    EXPECT_EQ(ctx.stamps_added, 3);
    // No movie: every step passes at once; the first sheet's second stamp won design 2.
    const auto [next, at] = walk(10);
    EXPECT_EQ(next, "ghost_stamp_reward");
    EXPECT_EQ(ctx.stamp_rewards, std::vector<int>({2}));
    EXPECT_TRUE(car().has_item(27, 2));
}

TEST_F(StampScreens, ALostRaceReceivesNothing) {
    FlowContext& ctx = flow.context;
    ctx.pick = rival(900, "KEI");
    ctx.challenger_stamps = {{900, 12}};
    ctx.lead_first = -20;
    enter("ghost_stamp");
    EXPECT_TRUE(ctx.stamp_senders.empty());
    EXPECT_TRUE(car().stamp_sheet.empty());
    EXPECT_EQ(ctx.stamps_added, 0);
    const std::string exit = level_up_exit();
    EXPECT_EQ(walk(10).first, exit);
}

TEST_F(StampScreens, SeveralRivalsNeedEveryLeadForTheWinStamp) {
    FlowContext& ctx = flow.context;
    ctx.picks = {rival(900, "A"), rival(0, "CARD"), rival(902, "C")};
    ctx.challenger_stamps = {{902, 14}, {902, 15}};  // listed twice: both are pressed
    ctx.lead_count = 3;
    ctx.leads[0] = 100;
    ctx.leads[1] = -1;
    ctx.leads[2] = 40;
    ctx.lead_first = 100;
    enter("ghost_stamp");
    EXPECT_EQ(car().stamp_sheet, std::vector<int32_t>({14, 15})) << "no win stamp: one rival was not beaten";
    EXPECT_EQ(ctx.stamp_senders, std::vector<uint32_t>({902, 902}));

    // Every lead above 0: the win stamp follows.
    FlowCar& c = car();
    c.stamp_sheet.clear();
    ctx.stamp_senders.clear();
    ctx.leads[1] = 5;
    enter("ghost_stamp");
    EXPECT_EQ(c.stamp_sheet, std::vector<int32_t>({14, 15, 0}));
}

TEST_F(StampScreens, TheRewardScreenWithoutItsMoviesKeepsTheStamp) {
    FlowContext& ctx = flow.context;
    car().rg_stamp = 3;
    ctx.stamp_rewards = {4, 0, -2};
    ctx.result.trophies_gained = 1;
    enter("ghost_stamp_reward");
    EXPECT_EQ(walk(5).first, "ghost_trophy");
    EXPECT_EQ(car().rg_stamp, 3);
    EXPECT_EQ(ctx.rg_stamp_earned, 0);
}

TEST_F(StampScreens, NoChallengerGoesOnToTheDataCheck) {
    enter("receive_stamp");
    const auto [next, at] = walk(5);
    EXPECT_EQ(next, "data_check");
    EXPECT_EQ(at, 1);
}

// A sheet movie that never raises its animation flag: in at once (its scene flag), stamping ends after 600
// frames, the player waits 60 more, then goes out; a press during the stamping does nothing.
TEST_F(StampScreens, TheSheetMovieIsCarriedThroughByItsFrameLimits) {
    test::write_menu_layer_movie(dir.path(), "DRIVE/ghost_battle/B071_27_GET_STAMP_SHEET00");
    car().stamp_sheet.assign(3, 1);
    int added = 0;
    stamps::Player player;
    ASSERT_TRUE(player.start(&car(), {{0, 0, 1}}, nullptr, added));
    MenuLayer* l = player.layer();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->number("sheet_num00"), 1);
    EXPECT_EQ(l->number("sheet_num01"), 2);
    EXPECT_EQ(as::to_string(l->get("mass_states00_00")),
              "0:1:1:0:3:0,1:1:1:1:1:0,2:1:1:0:3:0,3:3:0:0:3:0,4:0:0:0:3:0");
    int frames = 0;
    while (!player.tick(flow, frames == 100 ? press(FlowKey::gas) : FlowInput{}) && frames < 2000) ++frames;
    EXPECT_GE(player.in_at, 2);
    EXPECT_LT(player.in_at, 10);
    EXPECT_EQ(player.anim_end_at - player.in_at, 600);
    EXPECT_EQ(player.out_at - player.anim_end_at, 60);
    EXPECT_LE(frames, player.out_at + 60);
}

TEST(StampRewardHook, DesignsFromTheText) {
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"", {}}, {"7", {7}}, {"7,9", {7, 9}}, {"7,", {7}}, {",3", {0, 3}}, {"5,,6", {5, 0, 6}}, {"x,4", {0, 4}},
    };
    for (const auto& [text, want] : cases) {
        std::vector<int> got;
        add_stamp_reward_hook(got, text);
        EXPECT_EQ(got, want) << '"' << text << '"';
    }
    std::vector<int> kept = {1};
    add_stamp_reward_hook(kept, nullptr);
    EXPECT_EQ(kept, std::vector<int>({1}));
}

}  // namespace
}  // namespace vl
