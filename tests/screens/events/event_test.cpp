// The event-mode screens stepped in the test without layouts (every wait for an animation ends at once) on
// a scripted LAN link: the title's sync and hang-up, the entry's answers (to the race, no entries, a
// cancel), the link's absence, the result and the game over.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flow/driver/flow.h"
#include "flow/driver/screen_registry.h"
#include "net/trial_nodes.h"
#include "screens/events/event.h"
#include "screens/attract/test_settings.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

// Sets both held and pressed, so an input function that returns this on consecutive frames gives a
// fresh press on each of them, not one long hold.
FlowInput press(FlowKey key) {
    FlowInput in;
    in.held[int(key)] = in.pressed[int(key)] = 1;
    return in;
}

// This cabinet (node 0, announcing the flow's sync id) and the others of the event group on the link.
struct Link {
    // The defaults describe a cabinet sitting on the title. The entry tests use sync_id 3 for an
    // entry and 2 for a refusal, and 22 for a cabinet past its race.
    struct Other {
        int sync_id = 100;
        int activity = 3;
    };
    std::vector<Other> others;
    bool up = true;
    int own = 0;  // this cabinet's node; -1: the link has none of ours

    // The hook keeps a pointer to this Link and a reference to the flow, so both must stay alive
    // and in place while it can be called. It reads them anew on each call, which lets a test
    // change the link in the middle of a run.
    void install(Flow& flow) {
        flow.trial_nodes_hook = [this, &flow](net::TrialNodes& nodes) {
            if (!up) return false;
            nodes = {};
            nodes.own_node = own;
            // vs_presence is read at the time of the call, so an id that a screen sets in one tick
            // reaches its own counts at the next query. With own at -1 this node keeps its default
            // value while the hook still answers true.
            if (own == 0) nodes.nodes[0] = {true, flow.context.vs_presence, 0, "", "", 3, test_settings().event_mode};
            // The others take nodes 1 to 3; a fourth entry in the list would be ignored.
            for (size_t i = 0; i < others.size() && i < 3; ++i)
                nodes.nodes[i + 1] = {true, others[i].sync_id, 0, "", "", others[i].activity, test_settings().event_mode};
            return true;
        };
    }
};

// When the frames run out before a screen is named, next stays empty and at stays -1.
struct StepRun {
    std::string next;
    int at = -1;  // frames after the first tick
    std::string log;
};

// Steps a fresh screen from flow frame 0 (enter first) until it names the next screen or `frames` pass;
// `input(elapsed)` gives each step's keys and may change the link.
StepRun step(Flow& flow, const char* name, int frames, const std::function<FlowInput(int)>& input) {
    // The screen is new for each run but the flow is the caller's, so context values left by one
    // run are there for the next.
    std::unique_ptr<FlowScreen> screen = make_flow_screen(name);
    StepRun run;
    // Capturing starts before enter so that lines written there are in the log too. It must be
    // ended before the next run, since the test library allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    flow.frame = 0;
    screen->enter(flow);
    // f and flow.frame both start at 0 and advance together, so the frame numbers in the log can
    // be compared directly with `at` and with the input's argument.
    for (int f = 0; f < frames; ++f, ++flow.frame) {
        // The input function runs before the tick it feeds, so a link change made at frame f is
        // already seen by the tick of frame f.
        run.next = screen->tick(flow, input(f));
        if (!run.next.empty()) {
            run.at = f;
            break;
        }
    }
    run.log = testing::internal::GetCapturedStderr();
    return run;
}

class EventModeScreens : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings live outside the fixture and would carry over between tests. The reset
        // comes first so that the event_mode set after it stands.
        test_settings_reset();
        test_settings().event_mode = 1;
        link.install(flow);
    }
    Flow flow;
    Link link;
};

TEST(EventDriveNum, CabinetsTakingPart) {
    // The index is the argument: 2 gives no cabinets, 3 gives one and 4 gives two, while 0, 1, 5
    // and 6 give the full three.
    const int expected[7] = {3, 3, 0, 1, 2, 3, 3};
    for (int n = 0; n < 7; ++n) EXPECT_EQ(event_drive_num(n), expected[n]) << n;
}

TEST_F(EventModeScreens, TheTitleWaitsForTheGroupsCabinetsAndTakesNoEntryMeanwhile) {
    test_settings().event_mode_count = 3;
    // One other cabinet and this one make 2 of the 3 required, so the sync cannot end. Gas is
    // pressed on each of the 200 frames to show that it is ignored meanwhile.
    link.others = {{100, 3}};
    const StepRun r = step(flow, "event_attract", 200, [](int) { return press(FlowKey::gas); });
    EXPECT_EQ(r.next, "");
    EXPECT_TRUE(has(r.log, "flow: frame 0: event mode 1 (attract: B141_0_3 sync on the link, B141_1 title)\n")) << r.log;
    for (const char* line : {"flow: frame 60: event mode: B141_0_3 waiting (2 of 3 cabinets, 0 below 100)\n",
                             "flow: frame 120: event mode: B141_0_3 waiting (2 of 3 cabinets, 0 below 100)\n"})
        EXPECT_TRUE(has(r.log, line)) << r.log;
    EXPECT_FALSE(has(r.log, "entry")) << r.log;
    EXPECT_EQ(flow.context.vs_presence, 100);
}

TEST_F(EventModeScreens, ASyncedTitleTakesTheEntryAndALostCabinetHangsItUp) {
    test_settings().event_mode_count = 3;
    link.others = {{100, 3}, {100, 3}};
    const StepRun entered = step(flow, "event_attract", 100, [](int f) { return f >= 3 ? press(FlowKey::gas) : FlowInput{}; });
    EXPECT_EQ(entered.next, "event_entry");
    EXPECT_EQ(entered.at, 4) << "the entry is taken after frame 3";
    EXPECT_TRUE(has(entered.log, "flow: frame 0: event mode: B141_0_3 sync end (3 cabinets): sync_id 113\n"))
        << entered.log;
    EXPECT_EQ(flow.context.vs_presence, 113);

    // A lambda cannot capture a member by name, so a local reference stands in for it.
    Link& l = link;
    const StepRun hung = step(flow, "event_attract", 400, [&l](int f) {
        // Three cabinets drop to two in the tick of frame 10. Gas starts at frame 21, well after
        // the hang-up, and must have no effect up to the last frame.
        if (f == 10) l.others.pop_back();
        return f > 20 ? press(FlowKey::gas) : FlowInput{};
    });
    EXPECT_EQ(hung.next, "") << "a hung-up title stays";
    EXPECT_TRUE(has(hung.log, "flow: frame 10: event mode: hang-up (playMax 2, last 3, cabinets 2): sync_id 90, "
                              "CMN_MSG_EVENT00 message 0\n"))
        << hung.log;
    EXPECT_EQ(flow.context.vs_presence, 90);
    EXPECT_FALSE(has(hung.log, ": event mode: entry")) << hung.log;
}

TEST_F(EventModeScreens, WithoutALinkTheTitleTakesTheEntryAtOnce) {
    link.up = false;
    // Values left from an earlier event, set so that the checks below can see the title clear
    // them.
    flow.context.store_event = flow.context.race_done = true;
    flow.context.race_rank = 2;
    const StepRun r = step(flow, "event_attract", 100, [](int f) { return f >= 3 ? press(FlowKey::card) : FlowInput{}; });
    EXPECT_EQ(r.next, "event_entry");
    EXPECT_EQ(r.at, 4);
    EXPECT_TRUE(has(r.log, "(attract: B141_0_3 sync, no link, B141_1 title)")) << r.log;
    EXPECT_FALSE(flow.context.store_event);
    EXPECT_FALSE(flow.context.race_done);
    EXPECT_EQ(flow.context.race_rank, -1);
}

// A link on which this cabinet has no node (none configured) carries nothing of it to the others: no link.
TEST_F(EventModeScreens, ALinkWithoutThisCabinetsNodeIsNoLink) {
    // Unlike the test above, the hook answers true here and another cabinet is present; the
    // absence of our own node alone must lead to the no-link path.
    link.own = -1;
    link.others = {{100, 3}};
    const StepRun r = step(flow, "event_attract", 100, [](int f) { return f >= 3 ? press(FlowKey::gas) : FlowInput{}; });
    EXPECT_EQ(r.next, "event_entry");
    EXPECT_TRUE(has(r.log, "(attract: B141_0_3 sync, no link, B141_1 title)")) << r.log;
    EXPECT_FALSE(has(r.log, "waiting (")) << r.log;
}

TEST_F(EventModeScreens, TwoEntriesOfThreeGoToTheRaceAsAnEventVersus) {
    // One other cabinet has entered (3) and one has refused (2). Gas sets our own id to 3, giving
    // allowCount 2 and denyCount 1, which is enough for a race.
    link.others = {{3, 4}, {2, 4}};
    // Starts from a different mode so that the 4 expected below must come from the screen.
    flow.context.mode = 1;
    const StepRun r = step(flow, "event_entry", 100, [](int f) { return f == 5 ? press(FlowKey::gas) : FlowInput{}; });
    EXPECT_EQ(r.next, "card");
    EXPECT_EQ(flow.context.mode, 4);
    EXPECT_TRUE(flow.context.store_event);
    EXPECT_TRUE(flow.context.accept_challenges);
    EXPECT_EQ(flow.context.vs_presence, 3);
    EXPECT_TRUE(has(r.log, "flow: frame 5: event mode: entry (B141_2_1) (B141_2_2)\n")) << r.log;
    EXPECT_TRUE(has(r.log, "event mode: B141_2_1 playMax 3 allowCount 2 denyCount 1 -> IsEntryGoToRace\n")) << r.log;
}

TEST_F(EventModeScreens, OneEntryOfThreeShowsNoEntriesAndGoesBackToTheTitle) {
    link.others = {{2, 4}, {2, 4}};
    const StepRun r = step(flow, "event_entry", 400, [](int f) { return f == 5 ? press(FlowKey::gas) : FlowInput{}; });
    EXPECT_EQ(r.next, "attract");
    // Gas at frame 5 sets the own id, the query at frame 6 counts it, and the message then stays
    // for 180 frames: 186 in all.
    EXPECT_EQ(r.at, 6 + 180) << "the own entry reaches the counts on the next step";
    EXPECT_FALSE(flow.context.store_event);
    EXPECT_TRUE(has(r.log, "allowCount 1 denyCount 2 -> IsNotFoundEntry\n")) << r.log;
    EXPECT_TRUE(has(r.log, "flow: frame 6: event mode: B141_2_4 (message 3: no entries)\n")) << r.log;
}

TEST_F(EventModeScreens, ACancelWaitsUntilTheOthersEntriesAreSettled) {
    link.others = {{3, 4}, {3, 4}};
    Link& l = link;
    const StepRun r = step(flow, "event_entry", 1200, [&l](int f) {
        // The cancel screen appears at 605, 600 frames after the key, and is held there by the two
        // entries with id 3. Once they show 22 they count as denied, so allowCount falls from 2 to
        // 0 and the screen leaves in the same tick.
        if (f == 900) l.others = {{22, 5}, {22, 5}};  // the other two are past their race
        return f == 5 ? press(FlowKey::view) : FlowInput{};
    });
    EXPECT_EQ(r.next, "attract");
    EXPECT_EQ(r.at, 900);
    EXPECT_EQ(flow.context.vs_presence, 2);
    EXPECT_FALSE(flow.context.accept_challenges);
    EXPECT_TRUE(has(r.log, "flow: frame 605: event mode: B141_1_3 (entry cancelled)\n")) << r.log;
    EXPECT_TRUE(has(r.log, "flow: frame 605: event mode: B141_1_3 waiting (allowCount 2)\n")) << r.log;
    EXPECT_TRUE(has(r.log, "flow: frame 900: event mode: B141_1_3 out (playMax 3 allowCount 0 denyCount 3)\n"))
        << r.log;
}

TEST_F(EventModeScreens, WithoutALinkAnEntryWaitsAndACancelGoesOn) {
    link.up = false;
    const StepRun entry = step(flow, "event_entry", 2000, [](int f) { return f == 5 ? press(FlowKey::gas) : FlowInput{}; });
    EXPECT_EQ(entry.next, "");
    EXPECT_TRUE(has(entry.log, "(message 1)")) << entry.log;
    // With no link there are no other entries to wait for, so the cancel leaves at 605, the frame
    // at which the linked case above begins its wait.
    const StepRun cancel = step(flow, "event_entry", 2000, [](int f) { return f == 5 ? press(FlowKey::view) : FlowInput{}; });
    EXPECT_EQ(cancel.next, "attract");
    EXPECT_EQ(cancel.at, 605);
}

TEST_F(EventModeScreens, TheResultSavesNothingAndTheGameOverClearsTheEvent) {
    flow.context.vs_presence = 22;
    flow.context.race_rank = 1;
    const StepRun result = step(flow, "event_result", 10, [](int) { return FlowInput{}; });
    EXPECT_EQ(result.next, "event_game_over");
    EXPECT_EQ(result.at, 0);
    EXPECT_EQ(flow.context.vs_presence, 23);
    EXPECT_TRUE(has(result.log, "flow: frame 0: event mode: not save (bookkeeping only), race_rank 1\n")) << result.log;

    // Set by hand so that the clearing is visible; race_rank was given 1 above and must return to
    // -1.
    flow.context.store_event = flow.context.race_done = true;
    const StepRun over = step(flow, "event_game_over", 1000, [](int f) { return f == 100 ? press(FlowKey::gas) : FlowInput{}; });
    EXPECT_EQ(over.next, "attract");
    EXPECT_EQ(over.at, 600) << "without its movie the game over takes its full time; gas waits for the movie";
    EXPECT_FALSE(flow.context.store_event);
    EXPECT_FALSE(flow.context.race_done);
    EXPECT_EQ(flow.context.race_rank, -1);
}

}  // namespace
}  // namespace vl
