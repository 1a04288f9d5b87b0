// The race hand-over and return: the test result text, the hand-over with and without a race, abandon,
// title state and return, and the challenger during and between races (no game folder: layers load
// nothing, which the hand-over must survive).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixtures/temp_dir.h"
#include "flow/driver/flow.h"
#include "flow/results/race_handover.h"

namespace vl {
namespace {

// The variable is cleared on both sides of each test because the environment belongs to the whole
// process: a value left by the shell or by an earlier test would make hand_over take a given
// result instead of starting a race. GoogleTest builds a new fixture for each test, so flow starts
// in its default state every time.
struct HandOver : ::testing::Test {
    void SetUp() override { unsetenv("VL_FLOW_RACE_RESULT"); }
    void TearDown() override { unsetenv("VL_FLOW_RACE_RESULT"); }
    Flow flow;
};

// The text reads as rank, distance, then words in the order given. Of the two texts here only the
// one with "rear" returns true, and that answer is what later sends hand_over to the rear event.
TEST(TestRaceResult, RankDistanceAndEnd) {
    FlowContext c;
    EXPECT_FALSE(read_test_race_result(c, "1,1200,timeup"));
    EXPECT_EQ(c.race_rank, 1);
    EXPECT_EQ(c.race_distance, 1200);
    EXPECT_TRUE(c.race_time_up);
    EXPECT_FALSE(c.race_goal);
    EXPECT_FALSE(c.race_retired);
    EXPECT_FALSE(c.race_log_valid);
    // The two end flags are also mirrored into the log, byte 24 for time up and byte 25 for
    // retired. This happens without a log= part, while race_log_valid stays false.
    EXPECT_EQ(c.race_log[24], 1);
    EXPECT_EQ(c.race_log[25], 0);
    EXPECT_EQ(c.zoziv_count, 0);

    FlowContext d;
    // The x stands where the distance belongs: the default of 12 stays and the words after it are
    // still read. Four lead values are given but three are counted: 120.5 is lead_first, 40 and 7
    // are leads[1] and leads[2], and the 9 is left out.
    EXPECT_TRUE(read_test_race_result(d, "0,x,retire,ep=012,zoziv=3,lead=120.5/40/7/9,rear"));
    EXPECT_EQ(d.race_distance, 12) << "no digit after the comma: kept";
    EXPECT_TRUE(d.race_retired);
    EXPECT_EQ(d.mode, 1);
    EXPECT_EQ(d.story_episode, "012");
    EXPECT_EQ(d.zoziv_count, 3);
    EXPECT_EQ(d.lead_count, 3);
    EXPECT_FLOAT_EQ(d.lead_first, 120.5f);
    EXPECT_FLOAT_EQ(d.leads[1], 40);
    EXPECT_FLOAT_EQ(d.leads[2], 7);
    EXPECT_EQ(d.race_log[25], 1);
}

TEST(TestRaceResult, TimeAttackAndLog) {
    FlowContext c;
    std::string log = "log=";
    // The text holds 35 pairs, three more than the 32 log bytes, so a reader without a limit would
    // write past the array. Pair 25 is a5, yet byte 25 is expected to be 0: the end flags are laid
    // over whatever the log says, and this text has neither timeup nor retire.
    for (int i = 0; i < 35; ++i) log += i == 24 ? "00" : "a5";  // 70 digits
    read_test_race_result(c, "0,ta=C1In,night," + log);
    EXPECT_EQ(c.mode, 2);
    EXPECT_EQ(c.ta_course, "C1In");
    EXPECT_EQ(c.night, 1);
    EXPECT_EQ(c.race_time_ms, 600000);
    EXPECT_TRUE(c.race_log_valid);
    EXPECT_EQ(c.race_log[0], 0xa5);
    EXPECT_EQ(c.race_log[31], 0xa5) << "32 bytes taken, the rest ignored";
    EXPECT_EQ(c.race_log[24], 0) << "bytes 24 and 25 are the end flags";
    EXPECT_EQ(c.race_log[25], 0);

    FlowContext d;
    // Reading stops at zz, so the 03 behind it never reaches byte 2, and the two bytes already
    // read still make a valid log. With neither timeup nor retire in the text the race counts as a
    // goal, at rank 2 too.
    read_test_race_result(d, "2,log=0102zz03");
    EXPECT_TRUE(d.race_log_valid);
    EXPECT_EQ(d.race_log[0], 1);
    EXPECT_EQ(d.race_log[1], 2);
    EXPECT_EQ(d.race_log[2], 0) << "stops at the first pair that is not hexadecimal";
    EXPECT_TRUE(d.race_goal);
}

TEST_F(HandOver, TestHookSkipsTheRaceAndLogs) {
    setenv("VL_FLOW_RACE_RESULT", "1,1200,timeup", 1);
    int starts = 0, counted = 0;
    // The comma expression counts the call and still returns true, so if the hook were called by
    // mistake the race would start and several checks below would fail.
    flow.start_race_hook = [&](FlowContext&) { return ++starts, true; };
    flow.race_counted_hook = [&](const std::string&, const FlowContext&) { ++counted; };
    flow.race_pending = true;
    // GoogleTest allows one stderr capture at a time, so each capture is closed by
    // GetCapturedStderr before another may begin.
    testing::internal::CaptureStderr();
    flow.hand_over();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("race result rank 1, time up (VL_FLOW_RACE_RESULT)\n"), std::string::npos) << err;
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(counted, 0) << "a given result is no race for the bookkeeping";
    EXPECT_FALSE(flow.race_pending);
    EXPECT_FALSE(flow.racing);
    EXPECT_TRUE(flow.context.race_done);
    EXPECT_EQ(flow.screen_name, "post_race");
    // State 4 is the fade back in. It starts at level 1, full black, and a step of 1/30 clears it
    // in thirty steps.
    EXPECT_EQ(flow.fade_state, 4);
    EXPECT_FLOAT_EQ(flow.fade_level, 1);
    EXPECT_FLOAT_EQ(flow.fade_step, 1.0f / 30);
}

// A given result normally ends on post_race with racing off. With "rear" the flow instead asks
// race_over_hook for the rear event and, when that returns true, counts as racing on the race
// screen.
TEST_F(HandOver, RearEventRunsInTheRacesPlace) {
    setenv("VL_FLOW_RACE_RESULT", "0,rear", 1);
    bool asked_rear = false;
    // The hook stores its argument and returns true. As asked_rear starts false, the check proves
    // both that the hook ran and that it was called with rear set.
    flow.race_over_hook = [&](FlowContext&, bool rear) { return asked_rear = rear, true; };
    flow.hand_over();
    EXPECT_TRUE(asked_rear);
    EXPECT_TRUE(flow.racing);
    EXPECT_EQ(flow.screen_name, "race");
}

// Three outcomes of a hand-over without a given result: the hook starts the race, the race does
// not start, and the hook itself leaves for the title before it reports failure.
TEST_F(HandOver, RaceStartsOrGoesBackToTheTitleWithoutAResult) {
    int counted = 0;
    flow.start_race_hook = [](FlowContext&) { return true; };
    flow.race_counted_hook = [&](const std::string&, const FlowContext&) { ++counted; };
    flow.hand_over();
    EXPECT_EQ(counted, 1) << "the race handed over is counted";
    EXPECT_TRUE(flow.racing);
    EXPECT_EQ(flow.screen_name, "race");
    EXPECT_FALSE(flow.context.race_done);

    // A race that did not start earns nothing, in a versus too (where the title is otherwise refused until
    // the versus has its result).
    for (const bool hooked : {true, false}) {
        // Mode 4 is the versus, mode 1 the story. Each of the four combinations gets its own Flow,
        // so nothing cleaned up in one pass can hide a leftover in the next.
        for (const int mode : {1, 4}) {
            SCOPED_TRACE(std::string(hooked ? "the hook refused" : "no hook") + ", mode " + std::to_string(mode));
            Flow failed;
            // In the other pass the hook stays empty, and calling an empty std::function throws.
            // hand_over has to treat a missing hook like one that returned false.
            if (hooked) failed.start_race_hook = [](FlowContext&) { return false; };
            failed.context.mode = uint8_t(mode);
            // A winning result is planted first, so that the checks below prove it is wiped: rank
            // 0 becomes -1, the goal flag falls, and the distance of 40 returns to 12. Otherwise a
            // race that never ran could be credited as a win.
            failed.context.race_rank = 0;
            failed.context.race_goal = true;
            failed.context.race_distance = 40;
            failed.screen_name = "versus_wait";
            testing::internal::CaptureStderr();
            failed.hand_over();
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_NE(err.find("race could not start\n"), std::string::npos) << err;
            EXPECT_NE(err.find("back to title (from race, the race did not start)\n"), std::string::npos) << err;
            EXPECT_FALSE(failed.racing);
            EXPECT_FALSE(failed.context.race_handed_over);
            EXPECT_EQ(failed.screen_name, "title_return");
            EXPECT_EQ(failed.title_from, "race");
            EXPECT_FALSE(failed.context.race_done);
            EXPECT_EQ(failed.context.race_rank, -1);
            EXPECT_FALSE(failed.context.race_goal);
            EXPECT_EQ(failed.context.race_distance, 12) << "the default distance, not the one set before";
        }
    }

    Flow sent_back;
    // The hook moves the flow to the title while hand_over is still running, then returns false.
    // The failure path must cope with a screen that has already changed under it.
    sent_back.start_race_hook = [&sent_back](FlowContext&) {
        sent_back.return_to_title();
        return false;
    };
    sent_back.hand_over();
    EXPECT_EQ(sent_back.screen_name, "title_return") << "the race side's own way out is kept";
    EXPECT_FALSE(sent_back.context.race_done);
}

// Abandoning needs no result: the planted win, done with rank 0, is dropped. State 3 at level 1
// means the screen is black at once, with no fade out of the race.
TEST_F(HandOver, AbandonGoesToTheTitleInBlack) {
    flow.racing = true;
    flow.context.race_done = true;
    flow.context.race_rank = 0;
    flow.race_abandoned();
    EXPECT_EQ(flow.screen_name, "title_return");
    EXPECT_EQ(flow.title_from, "race");
    EXPECT_FALSE(flow.racing);
    EXPECT_FALSE(flow.context.race_done);
    EXPECT_EQ(flow.context.race_rank, -1);
    EXPECT_EQ(flow.fade_state, 3);
    EXPECT_FLOAT_EQ(flow.fade_level, 1);
}

TEST_F(HandOver, TitleState) {
    // The state is 0 when the title is refused, 1 when it may come at once and 2 when it comes
    // after the results. The why text is filled for a refusal and stays empty otherwise.
    struct Case {
        const char* screen;
        int mode;
        bool race_done, results_shown, store_event, rival;
        int state;
        const char* why;
    };
    // Rows that differ in one field show which condition decides. The two versus_wait rows differ
    // only in race_done and give 0 and 1; mode_select gives 1 until a challenger or the store
    // event turns it into 0.
    const Case cases[] = {
        {"attract", 1, false, false, false, false, 0, "This is the title screen."},
        {"event_attract", 1, false, false, false, false, 0, "This is the title screen."},
        {"game_over", 1, false, false, false, false, 0, "The play is ending: the title comes next."},
        {"test_mode", 1, false, false, false, false, 0, "The test mode has its own exit."},
        {"mode_select", 1, false, false, false, true, 0, "A challenger is coming in."},
        {"mode_select", 1, false, false, true, false, 0, "Not during the store event."},
        {"versus_wait", 4, false, false, false, false, 0, "Not during a versus."},
        {"versus_wait", 4, true, false, false, false, 1, ""},
        {"run_result", 1, true, true, false, false, 2, ""},
        {"mode_select", 1, false, false, false, false, 1, ""},
    };
    for (const Case& k : cases) {
        Flow f;
        f.screen_name = k.screen;
        f.context.mode = static_cast<uint8_t>(k.mode);
        f.context.race_done = k.race_done;
        f.context.results_shown = k.results_shown;
        f.context.store_event = k.store_event;
        // -1 means no challenger message, and 0 is the message's first frame. A test for values
        // above 0 would miss a challenger who has only just come in.
        f.rival_frames = k.rival ? 0 : -1;
        std::string why;
        EXPECT_EQ(f.title_state(&why), k.state) << k.screen;
        EXPECT_EQ(why, k.why) << k.screen;
    }
}

TEST_F(HandOver, ReturnToTitleNowOrAfterTheResults) {
    flow.screen_name = "mode_select";
    // Both a waiting race and a settings request are set, because either one would otherwise
    // outlive the trip to the title.
    flow.race_pending = true;
    flow.settings_requested = true;
    testing::internal::CaptureStderr();
    flow.return_to_title();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("back to title (from mode_select, the race not started)"),
              std::string::npos);
    EXPECT_EQ(flow.screen_name, "title_return");
    EXPECT_EQ(flow.title_from, "mode_select");
    EXPECT_FALSE(flow.race_pending);
    EXPECT_FALSE(flow.settings_requested);

    // With the results on screen title_state gives 2, so the request is only noted in
    // title_after_results and the screen stays. Repeated requests must neither leave early nor
    // fill the log.
    Flow after;
    after.screen_name = "run_result";
    after.context.results_shown = true;
    testing::internal::CaptureStderr();
    after.return_to_title();
    after.return_to_title();
    after.return_to_title();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "back to title after the results (from run_result)";
    ASSERT_NE(err.find(line), std::string::npos);
    // The second search starts one character past the first hit, so it finds the line only if it
    // was logged again.
    EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos) << "logged once";
    EXPECT_TRUE(after.context.title_after_results);
    EXPECT_EQ(after.screen_name, "run_result");

    // The attract screen is a refusal, state 0, and the call must leave the screen as it is.
    Flow refused;
    refused.screen_name = "attract";
    refused.return_to_title();
    EXPECT_EQ(refused.screen_name, "attract");
}

TEST_F(HandOver, ChallengerDuringTheRace) {
    flow.racing = true;
    // The fade starts in state 3, black, so the expected state 1 can only come from
    // intrude_during_race.
    flow.fade_state = 3;
    flow.intrude_during_race();
    EXPECT_EQ(flow.rival_frames, 0);
    EXPECT_EQ(flow.context.vs_presence, 4);
    EXPECT_EQ(flow.fade_state, 1);
    EXPECT_EQ(flow.rival_layer, nullptr) << "the message did not load: no overlay";
    // The flow's own step advances the message while racing.
    const FlowInput none;
    // Two steps take rival_frames from 0 to 2. vs_presence is then set to 2 by hand, so a second
    // intrusion that restarted the message would show up as 0 frames and presence 4.
    flow.step(none);
    flow.step(none);
    flow.context.vs_presence = 2;
    flow.intrude_during_race();
    EXPECT_EQ(flow.rival_frames, 2) << "a second challenger while the message is up changes nothing";
    EXPECT_EQ(flow.context.vs_presence, 2);
    race_rival_step(flow);
    EXPECT_EQ(flow.fade_state, 2) << "the race fades to black from the message's second step";
    EXPECT_EQ(flow.rival_frames, 3);

    // This ends the message as well as the race: rival_frames goes back to -1, and the flow waits
    // for the versus in mode 4.
    flow.intruded_after_race();
    EXPECT_EQ(flow.rival_frames, -1);
    EXPECT_FALSE(flow.racing);
    EXPECT_EQ(flow.context.mode, 4);
    EXPECT_EQ(flow.screen_name, "versus_wait");
    EXPECT_EQ(flow.fade_state, 4) << "fades back in";
}

// A ghost race left without a result, whichever way, removes its sampling, run and habit files as a retired
// one does, and no later race writes there.
TEST_F(HandOver, ARaceLeftWithoutAResultRemovesItsFiles) {
    // leave is a plain function pointer, which works because the lambdas in the table capture
    // nothing.
    struct Way {
        const char* name;
        void (*leave)(Flow&);
        const char* screen;
    };
    const Way ways[] = {
        {"abandoned", [](Flow& f) { f.race_abandoned(); }, "title_return"},
        {"not started", [](Flow& f) { f.race_not_started(); }, "title_return"},
        {"back to title", [](Flow& f) { f.return_to_title(); }, "title_return"},
        {"challenger during the race", [](Flow& f) { f.intruded_after_race(); }, "versus_wait"},
        {"challenger before the race", [](Flow& f) { f.intruded(); }, "rival_msg"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        test::TempDir dir;
        Flow f;
        f.screen_name = "race";
        f.context.mode = 3;
        // Only the sampling path is stored. The run and habit files are found from it by changing
        // the ending, race_77.sampling to race_77.run and race_77.habit, so all three must share
        // folder and stem.
        f.context.sampling_out = dir.file("race_77.sampling");
        const std::string files[] = {f.context.sampling_out, dir.file("race_77.run"), dir.file("race_77.habit")};
        for (const std::string& file : files) test::write_text(file, "recorded");
        const std::string other = dir.file("PLC_A_C1In_Kandabashi.sampling");
        test::write_text(other, "the car's ghost");
        way.leave(f);
        EXPECT_EQ(f.screen_name, way.screen);
        for (const std::string& file : files) EXPECT_FALSE(std::filesystem::exists(file)) << file;
        EXPECT_TRUE(std::filesystem::exists(other)) << "only the race's own files go";
        EXPECT_EQ(f.context.sampling_out, "");
    }
}

// Between races the challenger's message is a screen of its own, rival_msg, not an overlay on the
// race. The waiting race and the last result are both dropped, or they would carry over into the
// versus.
TEST_F(HandOver, ChallengerBetweenRaces) {
    flow.race_pending = true;
    flow.context.race_done = true;
    flow.intruded();
    EXPECT_FALSE(flow.race_pending);
    EXPECT_FALSE(flow.context.race_done);
    EXPECT_EQ(flow.context.mode, 4);
    EXPECT_EQ(flow.context.vs_presence, 4);
    EXPECT_EQ(flow.screen_name, "rival_msg");
}

}  // namespace
}  // namespace vl
