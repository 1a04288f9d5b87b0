// The card screen and the entry chain's notice screens over small scripted layouts (dummy GPU backend):
// the values they give the movies and the pace of their in and out animations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/folders.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card_in.h"
#include "flow/card/card_notices.h"
#include "flow/card/card_screen.h"
#include "flow/driver/flow.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// One press of gas and no other key set. walk passes the same input to every tick, so gas counts
// as freshly pressed on each of them.
FlowInput gas() {
    FlowInput in;
    in.pressed[static_cast<int>(FlowKey::gas)] = 1;
    return in;
}

// Each test gets its own temp folder as the game root, holding a small movie under each of the
// five names below, so the screens load real layers and their animations have a length. A test
// that names a movie outside this list gets a layer that does not load.
class CardMovies : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        set_game_root(dir.path());
        for (const char* name : {"DRIVE/ghost_battle/B174_09_WINDOW00", "DRIVE/ghost_battle/B175_04_MSG_SEL00",
                                 "DRIVE/ghost_battle/B175_04_04_GETPARTS00", "DRIVE/entry/CMN_MSG_ENTRY00",
                                 "DRIVE/entry/B051_01_HAVE_CARD_SEL00"})
            test::write_menu_layer_movie(dir.path(), name);
        card_server_reset();
        flow.context.card = FlowCard::new_card(0, 0);
        // One car on the card: the entry chain sends a card without cars to card_info instead of
        // car_select.
        flow.context.card.cars.emplace_back();
    }
    void TearDown() override {
        // The prize list and the Koshien notice live outside the fixture and are reached by
        // reference, so what one test writes there would reach the next.
        card_bingo_prev().clear();
        card_koshien_notice() = KoshienNotice{};
        set_game_root("");  // no override: the folder follows ORVT_ROOT again
        gfx::shutdown();
    }
    // Ticks the screen until it names the next one; the name and the frames it took.
    std::pair<std::string, int> walk(FlowScreen& screen, int max, const FlowInput& in = {}) {
        // Makes up to max + 1 ticks. A screen that names the next one on its first tick gives 0.
        // Running out gives max too, so the empty name is what tells a timeout from an end on the
        // last tick.
        for (int d = 0; d <= max; ++d) {
            std::string next = screen.tick(flow, in);
            ++flow.frame;
            if (!next.empty()) return {next, d};
        }
        return {"", max};
    }

    test::TempDir dir;
    Flow flow;
};

TEST_F(CardMovies, BingoPrizeSlotsAndTheirPace) {
    // Set before enter, which fills the slots from it. The prize takes type 1 in the first slot,
    // and the two empty slots get the types left over, 0 and 2.
    card_bingo_prev() = {BingoPrize{{1, 19, 1500}}};
    BingoPrizeScreen screen;
    screen.enter(flow);
    ASSERT_TRUE(screen.layer.loaded());
    MenuLayer& l = screen.layer;
    EXPECT_EQ(l.number("get_item"), 1);
    EXPECT_EQ(l.number("item_type00"), 1) << "category 19 with an id of 1000 or more";
    EXPECT_EQ(l.number("new_get00"), 1);
    EXPECT_EQ(l.number("item_type01"), 0) << "the title slot";
    EXPECT_EQ(l.number("item_type02"), 2);
    // A value that was never set reads as NaN, which compares unequal even to itself, hence isnan
    // and not EXPECT_EQ.
    EXPECT_TRUE(std::isnan(l.number("new_get01"))) << "a slot without a prize is not new";

    // No key is pressed, so this is the screen's own pace. The bounds leave fewer than ten frames
    // on top of the 180 for the movie's animation.
    const auto [next, d] = walk(screen, 400);
    EXPECT_EQ(next, "car_select");
    EXPECT_GE(d, 180) << "shown 180 frames after its in animation";
    EXPECT_LT(d, 190);
}

TEST_F(CardMovies, BingoWithoutPrizesFillsTheSlotsFromTheCandidates) {
    MenuLayer layer;
    ASSERT_TRUE(layer.load("DRIVE/ghost_battle/B174_09_WINDOW00", 5));
    // fill needs just a loaded layer, with neither flow nor screen. With no prize to take a type
    // away, the slots get 0, 1 and 2 in order.
    BingoPrizeScreen::fill(layer, {});
    EXPECT_EQ(layer.number("get_item"), 0);
    EXPECT_EQ(layer.number("item_type00"), 0);
    EXPECT_EQ(layer.number("item_type01"), 1);
    EXPECT_EQ(layer.number("item_type02"), 2);
    EXPECT_TRUE(std::isnan(layer.number("new_get00")));
}

TEST_F(CardMovies, KoshienNoticeWalksItsMessagesAndStepsThenConfirmsTheTutorial) {
    // A reference to the shared notice, so it has to be complete before enter reads it.
    KoshienNotice& n = card_koshien_notice();
    n.tutorial = 59;
    n.round = 4;
    n.mvp[0] = {true, "TAKUMI", -678, 0};
    n.steps.resize(3);
    n.steps[0].messages = {{5, 1, true, true}, {6, 1, false, false}};
    n.steps[1].kind = 2;
    n.steps[1].messages = {{103, 5, true, false}};
    n.steps[2].kind = 7;  // counts as 3: its movie is missing, so the notice ends there

    KoshienNoticeScreen screen;
    screen.enter(flow);
    ASSERT_TRUE(screen.layer->loaded());
    EXPECT_EQ(screen.layer->number("round_text_sel00"), 2);
    EXPECT_EQ(screen.layer->number("toppa_fail_text_sel00"), 1);
    EXPECT_EQ(screen.layer->number("txt_color00"), 2) << "a negative first MVP score";
    EXPECT_EQ(screen.layer->number("msg_select00"), 5);

    // The second message keeps the movie: it is not shown, so the picture stays, only its text line goes.
    walk(screen, 400, {});
    // After 401 ticks without a key the notice has moved on by itself by one message, and is still
    // in its first step. The step is asserted first because the message index counts within a
    // step.
    ASSERT_EQ(screen.step, 0u);
    EXPECT_EQ(screen.message, 1u);
    EXPECT_EQ(screen.layer->number("msg_select00"), 5);
    EXPECT_EQ(screen.layer->number("toppa_text_show00"), 0);

    // Gas now leads through the rest of step 0 and through step 1. Step 2 cannot load, so the walk
    // ends with the index resting on it.
    const auto [next, d] = walk(screen, 1000, gas());
    EXPECT_EQ(screen.step, 2u);
    EXPECT_EQ(next, "car_select");
    EXPECT_LT(d, 100) << "gas takes every shown movie out at once";
    EXPECT_TRUE(tutorial_confirmed(flow.context, 59));
}

TEST_F(CardMovies, KoshienItemStepSelectsItsItemAndMeter) {
    KoshienNotice& n = card_koshien_notice();
    // A single step of kind 2, so enter loads the item movie at once and its slots can be read
    // without a tick.
    n.steps.resize(1);
    n.steps[0].kind = 2;
    n.steps[0].messages = {{103, 5, true, false}};
    KoshienNoticeScreen screen;
    screen.enter(flow);
    ASSERT_TRUE(screen.layer->loaded());
    EXPECT_EQ(screen.layer->number("item_select00"), 2);
    EXPECT_EQ(screen.layer->number("meter_select00"), 3) << "value 5 shows meter 3";
}

TEST_F(CardMovies, AnErrorMessageClosesWithGasOnceItIsIn) {
    flow.context.card_path = dir.file("card.json");
    // The file exists and can be read but holds nothing except blanks. That gives message 5, where
    // broken JSON gives message 4.
    test::write_text(flow.context.card_path, "   ");
    CardScreen screen;
    screen.enter(flow);
    FlowInput card;
    card.pressed[static_cast<int>(FlowKey::card)] = 1;
    // The card is touched on tick 45 and four more ticks follow, enough for the message to be up.
    // The frame counter is moved by hand, as walk does it.
    for (int d = 0; d < 50; ++d, ++flow.frame) screen.tick(flow, d == 45 ? card : FlowInput{});
    EXPECT_EQ(screen.error_select, 5) << "a blank file is not a card";
    EXPECT_GE(screen.error_step, 0);
    FlowPointerMap map;
    EXPECT_FALSE(screen.pointer(map)) << "no pointer targets while the message is up";

    // Stops on the tick that ends the message, so no further gas reaches the prompt, where it
    // would open the popup.
    for (int d = 0; d < 10 && screen.error_step >= 0; ++d, ++flow.frame) screen.tick(flow, gas());
    EXPECT_EQ(screen.error_step, -1) << "closed by gas, its out animation done";
    EXPECT_EQ(screen.leave_step, -1) << "back at the prompt";
    EXPECT_TRUE(screen.pointer(map));
    EXPECT_EQ(map.current, 0);
}

}  // namespace
}  // namespace vl
