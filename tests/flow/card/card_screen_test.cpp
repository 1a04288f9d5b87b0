/*
 * Steps the card screen and the notice screens without a game folder, so that the frame counts
 * come from the screens' own steps and not from movies. A test prepares the context, a card file
 * or a server hook, then run presses keys at chosen steps and reports the next screen and its
 * frame. The screen's members and the context are read afterwards. Expected frames are written as
 * sums, the step of the key press plus the length of each sequence after it. The card server's
 * state outlives a test, so it is reset around them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/file_hold.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card_files.h"
#include "flow/card/card_in.h"
#include "flow/card/card_notices.h"
#include "flow/card/card_screen.h"
#include "flow/driver/flow.h"

namespace vl {
namespace {

using test::ScopedEnv;

// A single key on a single step. Confirm brings gas along, so a screen that looks at either key
// sees it on the same tick.
FlowInput press(FlowKey key) {
    FlowInput in;
    in.pressed[static_cast<int>(key)] = 1;
    if (key == FlowKey::confirm) in.pressed[static_cast<int>(FlowKey::gas)] = 1;  // as the flow maps it
    return in;
}

// Stays at an empty name and frame -1 when the steps run out, which is what a test expects if the
// screen should still be at its prompt.
struct Outcome {
    std::string next;
    int frame = -1;  // frames after entering
};

// Steps the screen (no game folder: every layer stays without a movie) until it names the next screen;
// `input(d)` gives the keys of step d.
Outcome run(Flow& flow, FlowScreen& screen, int max_frames, const std::function<FlowInput(int)>& input) {
    // Step 0 is the first tick after enter. The input is made before the tick runs, so whatever
    // the callback changes in the flow is seen by that same tick.
    screen.enter(flow);
    for (int d = 0; d <= max_frames; ++d) {
        std::string next = screen.tick(flow, input(d));
        if (!next.empty()) return {next, d};
        ++flow.frame;
    }
    return {};
}

class CardScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        card_server_reset();
        flow.context.card = FlowCard::new_card(1, 0);
        // Tutorial 8 counts as confirmed here. The notice test at the end has a card without it
        // and gets full_tune_info from the chain, not car_select.
        flow.context.card.confirmed_tutorials = {8};
    }
    void TearDown() override { card_server_reset(); }

    // Takes the variable out of the environment for the length of the test, so an error forced
    // from the shell cannot replace the expected one.
    ScopedEnv no_forced{"VL_CARD_ERROR", std::nullopt};
    test::TempDir dir;
    Flow flow;
    CardScreen screen;
};

TEST_F(CardScreenTest, GoodCardInEndsInTheEntryChain70FramesAfterTheTouch) {
    FlowCard card = FlowCard::new_card(1, 0);
    card.confirmed_tutorials = {8};
    // The saved card has a car and the one in the context has none, so reaching car_select and not
    // card_info shows that the file was read.
    card.cars.emplace_back();
    card.cars[0].player_car = "PLC_FD3S";
    flow.context.card_path = dir.file("card.json");
    ASSERT_TRUE(card_save(flow.context.card_path, card));
    flow.context.transfer_seen = true;
    int asked = 0;
    // Counts the calls and answers false, as the count is never negative here, so the chain does
    // not stop for a transfer notice.
    card_server().transfer_notice = [&] { return ++asked < 0; };
    // The first second would end at frame 43 + 59 = 102, before the screen leaves at 120. Still
    // having 7 at the end shows that the touch at 50 stopped the countdown.
    flow.context.countdown_start = 7;

    const Outcome o = run(flow, screen, 400, [](int d) { return d == 50 ? press(FlowKey::card) : FlowInput{}; });
    EXPECT_EQ(o.next, "car_select");
    EXPECT_EQ(o.frame, 50 + 70);
    EXPECT_TRUE(flow.context.card_in);
    EXPECT_EQ(asked, 1) << "the once-flags are cleared on entry, so the chain asks again";
    EXPECT_EQ(flow.context.countdown_start, 0);
    EXPECT_EQ(flow.context.countdown_left, 7) << "the countdown stands still from the touch on";
}

TEST_F(CardScreenTest, GasOnThePromptOnlyOpensThePopupThenConfirmReadsTheCard) {
    Outcome o = run(flow, screen, 300, [](int d) {
        if (d == 50) return press(FlowKey::gas);
        if (d == 60) return press(FlowKey::confirm);
        return FlowInput{};
    });
    EXPECT_TRUE(screen.popup_open);
    EXPECT_EQ(o.next, "card_info") << "no cars on the card";
    // Counted from the confirm at 60. The gas at 50 starts no card read.
    EXPECT_EQ(o.frame, 60 + 70);
}

TEST_F(CardScreenTest, PlayingWithoutTheCardLeaves55FramesLater) {
    const Outcome o = run(flow, screen, 300, [](int d) {
        FlowInput in;
        // Both keys fall on one step, so right has to move the choice before gas decides;
        // otherwise gas would act on the card's choice.
        if (d == 50) {
            in.pressed[static_cast<int>(FlowKey::right)] = 1;
            in.pressed[static_cast<int>(FlowKey::gas)] = 1;
        }
        return in;
    });
    EXPECT_EQ(o.next, "new_card");
    EXPECT_EQ(o.frame, 50 + 55);
    EXPECT_FALSE(flow.context.card_in);
}

TEST_F(CardScreenTest, CountdownRunningOutLeavesWithoutTheCard) {
    flow.context.countdown_start = 1;
    const Outcome o = run(flow, screen, 400, [](int) { return FlowInput{}; });
    EXPECT_EQ(o.next, "new_card");
    EXPECT_EQ(o.frame, 43 + 59 + 55) << "one second of 60 steps, then the leave sequence";
}

// A card touched on the tick at which the countdown's second runs out: the countdown still steps on that
// tick, unless the touch started an error message. The countdown's first second ends at frame 43 + 59.
TEST_F(CardScreenTest, TheCountdownStepsOnTheTickOfACardTouch) {
    struct Case {
        const char* what;
        int seconds;
        bool broken_card;
        std::string next;
        int frame;
        bool card_in;
        int left;  // countdown_left handed on, -1 when not looked at
    };
    // The tick on which the first second runs out, so the touch and the countdown's step meet.
    const int touch = 43 + 59;
    // Traced from 102: with one second the leave sequence wins, 102 + 55 = 157. With two, the
    // card-in goes on to 102 + 70 = 172 and hands on 1. With a broken card the message takes 94
    // ticks, the held countdown makes its last step one tick later, and leaving takes 55, which
    // gives 252.
    const Case cases[] = {
        {"the last second runs out: the play goes on without the card", 1, false, "new_card", touch + 55, false, -1},
        {"a second runs out: the car select gets what is left", 2, false, "card_info", touch + 70, true, 1},
        {"a read error: the countdown waits for the prompt", 1, true, "new_card", touch + 94 + 1 + 55, false, -1},
    };
    for (const Case& c : cases) {
        // A new flow and screen for each case, since the countdown and the step counters would
        // carry over.
        Flow f;
        f.context.card = FlowCard::new_card(1, 0);
        f.context.card.confirmed_tutorials = {8};
        f.context.countdown_start = c.seconds;
        if (c.broken_card) {
            f.context.card_path = dir.file("broken.json");
            test::write_text(f.context.card_path, "{ broken");
        }
        CardScreen s;
        const Outcome o = run(f, s, 400, [&](int d) { return d == touch ? press(FlowKey::card) : FlowInput{}; });
        EXPECT_EQ(o.next, c.next) << c.what;
        EXPECT_EQ(o.frame, c.frame) << c.what;
        EXPECT_EQ(f.context.card_in, c.card_in) << c.what;
        if (c.left >= 0) {
            EXPECT_EQ(f.context.countdown_left, c.left) << c.what;
        }
    }
}

TEST_F(CardScreenTest, DeviceErrorShowsItsMessageThenLeavesWithoutTheCard) {
    flow.context.card_path = dir.file("folder");
    // A folder at the card's path exists but cannot be read as a file. That counts as a device
    // error, which ends in play without the card, while a broken text returns to the prompt.
    std::filesystem::create_directory(flow.context.card_path);
    const Outcome o = run(flow, screen, 400, [](int d) { return d == 50 ? press(FlowKey::card) : FlowInput{}; });
    EXPECT_EQ(screen.error_select, 0);
    EXPECT_EQ(o.next, "new_card");
    // No movie: the message goes out at its fourth step, its out animation ends after 90 more, then the
    // leave sequence takes 55.
    EXPECT_EQ(o.frame, 50 + 3 + 91 + 55);
    EXPECT_FALSE(flow.context.card_in);
}

TEST_F(CardScreenTest, ReadErrorBringsThePromptBack) {
    flow.context.card_path = dir.file("card.json");
    test::write_text(flow.context.card_path, "{ broken");
    // The message is over about 94 ticks after the touch, near frame 144, so the limit of 250
    // leaves the prompt idle for a while and shows that nothing leaves it.
    const Outcome o = run(flow, screen, 250, [](int d) { return d == 50 ? press(FlowKey::card) : FlowInput{}; });
    EXPECT_EQ(o.next, "");
    EXPECT_EQ(screen.error_select, 4);
    EXPECT_EQ(screen.error_step, -1) << "the message is over";
    EXPECT_EQ(screen.leave_step, -1);
    EXPECT_EQ(screen.touch_step, -1);
    EXPECT_TRUE(std::filesystem::exists(flow.context.card_path + ".damaged"));
    // A second hold on the same path gets the file only if the screen has released its own.
    FileHold other;
    EXPECT_EQ(other.take(flow.context.card_path), FileHold::Take::held) << "no play with that card: let go";
}

TEST_F(CardScreenTest, ServerRefusalArrivesAfterTheWaitAndShowsItsMessage) {
    bool answered = false;
    // Keeps the card-in waiting for as long as it returns false. It reads answered by reference,
    // so step 70 can end the wait.
    flow.net_answered_hook = [&](FlowContext&) { return answered; };
    // The server's answer (a refusal) arrives while the card-in waits at its step 8.
    const Outcome o = run(flow, screen, 200, [&](int d) {
        if (d == 50) return press(FlowKey::card);
        if (d == 70) {
            answered = true;
            // Set together with answered, so the tick that ends the wait already finds the
            // refusal. Code 10 is shown as message 2.
            flow.context.card_error = 10;
        }
        return FlowInput{};
    });
    EXPECT_EQ(o.next, "");
    EXPECT_EQ(screen.error_select, 2);
    EXPECT_FALSE(flow.context.card_in);
    EXPECT_TRUE(screen.header.running) << "the countdown goes on at the prompt";
}

TEST(CardErrors, MessageNumbers) {
    const std::pair<int, int> cases[] = {{100, 0}, {10, 2}, {14, 3}, {11, 4}, {12, 5}, {15, 11}, {16, 13}};
    for (const auto& [code, msg] : cases) {
        // Starts as true, so the six codes that return to the prompt pass only if the call writes
        // false.
        bool leave = true;
        EXPECT_EQ(card_error_message(code, &leave), msg) << code;
        EXPECT_EQ(leave, code == 100);
    }
}

TEST(CardNotices, TextsOfDistancesAndPeriods) {
    // Distances are in thousandths of a metre and are cut, not rounded: 12345 is 12.345 and shows
    // 12.34, and -678 shows -0.67. Zero has no sign.
    EXPECT_EQ(koshien_distance_text(12345), "+12.34m");
    EXPECT_EQ(koshien_distance_text(-678), "-0.67m");
    EXPECT_EQ(koshien_distance_text(0), "0.00m");
    // Names exist for 1 to 47 at most; the numbers just outside give an empty text.
    EXPECT_EQ(pref_name(0), "");
    EXPECT_EQ(pref_name(48), "");
    // The period is written in local time. The start is 22:13 in UTC, so a zone two hours to the
    // east would already show the 15th. tzset makes the C library take up the changed variable.
    ScopedEnv tz("TZ", std::string("UTC"));
    tzset();
    EXPECT_EQ(koshien_period_text(0, 0), "");
    EXPECT_EQ(koshien_period_text(1700000000, 1700600000), "11/14(火)～11/21(火)");
}

TEST(CardNotices, NoticeScreensWithoutMoviesGoOnThroughTheChain) {
    card_server_reset();
    Flow flow;
    flow.context.card = FlowCard::new_card(1, 0);
    flow.context.card.cars.emplace_back();
    BingoPrizeScreen bingo;
    bingo.enter(flow);
    EXPECT_EQ(bingo.tick(flow, {}), "full_tune_info") << "a window that does not load is skipped";

    KoshienNotice& notice = card_koshien_notice();
    // The notice is shared, so it is emptied before use and again at the end; this test has no
    // fixture to do it.
    notice = KoshienNotice{};
    notice.tutorial = 56;
    notice.steps.resize(2);
    KoshienNoticeScreen koshien;
    koshien.enter(flow);
    // One tick passes both steps, as neither has a movie, and the tutorial is still confirmed on
    // the way out.
    EXPECT_EQ(koshien.tick(flow, {}), "full_tune_info");
    EXPECT_TRUE(tutorial_confirmed(flow.context, 56)) << "shown once: confirmed on the card";
    notice = KoshienNotice{};
}

}  // namespace
}  // namespace vl
