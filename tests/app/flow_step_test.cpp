// The flow step: the repeat pulses and pressed edges of the menu input, and, in the real program, a race
// handed over by the menu flow in a batch of flow frames: the flow step advances it one logic step per
// flow step, the race-end check ends it at its goal, the scene is released and the flow moves on.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/flow_step.h"
#include "app/hooks.h"
#include "base/trace.h"
#include "fixtures/trace_stream.h"
#include "platform/gfx.h"
#include "race_runs.h"

namespace vl {
namespace {

TEST(MenuRepeat, PulsesOnTheFirstStepThenTheThirtiethAndEverySixthAfter) {
    MenuRepeat repeat;
    std::vector<int> pulses;
    for (int step = 1; step <= 50; ++step)
        if (repeat.step(1, true)) pulses.push_back(step);
    EXPECT_EQ(pulses, (std::vector<int>{1, 30, 36, 42, 48}));
    EXPECT_FALSE(repeat.step(1, false));
    EXPECT_TRUE(repeat.step(1, true)) << "released and held again starts over";
    EXPECT_FALSE(repeat.step(1, true));
    EXPECT_TRUE(repeat.step(0, true)) << "each direction counts on its own";
}

TEST(MenuEdges, PressedOnTheFirstHeldStepOrAPulseAndTheLeverFollowsTheFirstGear) {
    MenuEdges edges;
    const bool none[kFlowKeyCount] = {};
    FlowInput in;
    in.held[10] = 1;
    in.held[17] = in.held[19] = 1;  // gear 3 and gear 5
    edges.apply(in, none);
    EXPECT_EQ(in.pressed[10], 1);
    EXPECT_EQ(in.lever, 3);
    EXPECT_TRUE(in.lever_changed);

    FlowInput held = in;
    edges.apply(held, none);
    EXPECT_EQ(held.pressed[10], 0) << "held on: no new edge";
    EXPECT_FALSE(held.lever_changed);

    FlowInput pulsed;
    pulsed.held[9] = 1;
    bool pulse[kFlowKeyCount] = {};
    pulse[9] = true;
    edges.apply(pulsed, pulse);
    FlowInput again = pulsed;
    edges.apply(again, pulse);
    EXPECT_EQ(again.pressed[9], 1) << "a repeat pulse presses a held direction again";
    EXPECT_EQ(again.lever, 0);
    EXPECT_FALSE(again.lever_changed);
}

// A retire from the pause menu that the race's helper cannot carry out ends the race here: a retire with
// rank 1 and no distance, so the card car's odometer gains nothing from it.
TEST(FlowStep, ARetireTheHelperCannotTakeEndsTheRaceWithoutDistance) {
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    ASSERT_TRUE(gfx::setup(d));
    G.flow.~Flow();
    new (&G.flow) Flow();
    FlowContext& ctx = G.flow.context;
    ctx.card_in = true;
    ctx.car_index = 0;
    ctx.card.cars.emplace_back();
    ctx.card.cars[0].odometer = 100;
    ctx.race_distance = 7;  // the last race's
    G.racing = true;
    G.event_scene_on = false;
    g_menu_request = 2;
    testing::internal::CaptureStderr();
    flow_step(true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("race: retire (the pause menu): the helper's race ends here"), std::string::npos) << log;
    EXPECT_FALSE(G.racing);
    EXPECT_TRUE(ctx.race_retired);
    EXPECT_EQ(ctx.race_rank, 1);
    EXPECT_EQ(ctx.race_distance, 0);
    EXPECT_EQ(g_menu_request, 0);
    // The flow went on to the post-race screen in the same step, which applied the result to the car.
    EXPECT_EQ(G.flow.screen_name, "post_race");
    EXPECT_EQ(ctx.card.cars[0].play_count, 1) << "the result reached the car";
    EXPECT_EQ(ctx.card.cars[0].odometer, 100);
    G.flow.~Flow();
    new (&G.flow) Flow();
    gfx::shutdown();
}

int count_kind(const std::vector<test::TraceRecord>& records, uint16_t kind) {
    int n = 0;
    for (const test::TraceRecord& r : records) n += r.kind == kind;
    return n;
}

TEST(FlowRace, ABatchAdvancesTheRaceOneLogicStepPerFlowStepToItsEnd) {
    test::RaceFolder f(300.0f);
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const std::string trace = f.work.file("flow.trace");
    // Episode 003 is the synthetic folder's story series.
    const test::RaceRun r = test::run_vorlyn({"--data", f.game.root(), "--flow-start", "race", "--flow-course", "003",
                                              "--flow-frames", "400", "--flow-until", "post_race", "--drive",
                                              f.template_path(), "--drive-keys", "0-400:gas,"},
                                             {"VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off", "VL_DRIVE_RECORD=" + trace},
                                             f.work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("--drive-keys: cannot read"), std::string::npos) << "the trailing comma ends the list\n" << r.err;
    EXPECT_NE(r.err.find("flow: race 1: GPU resources before: "), std::string::npos) << r.err;
    // The module's result at the goal: the player ahead of the episode's rival.
    std::smatch over, reached;
    ASSERT_TRUE(std::regex_search(r.err, over, std::regex(R"(flow: race over at drive frame (\d+) \(rank 0, 0 km, goal, )")))
        << r.err;
    ASSERT_TRUE(std::regex_search(r.err, reached, std::regex(R"(flow: frame (\d+): reached post_race \(--flow-until\))")))
        << r.err;
    const int drive_frames = std::stoi(over[1]);
    // The race is handed over at flow frame 1 and then advanced once by each flow step until its end.
    EXPECT_EQ(std::stoi(reached[1]), drive_frames + 1);
    EXPECT_NE(r.err.find("flow: race 1: released "), std::string::npos) << "the race's scene is released";
    EXPECT_NE(r.err.find("flow: 400 frames, screen post_race\n"), std::string::npos) << r.err;

    const std::vector<test::TraceRecord> records = test::read_trace_file(trace);
    EXPECT_EQ(count_kind(records, kTraceInput), drive_frames) << "one input, one logic step, per flow step";
    bool goal = false;
    for (const test::TraceRecord& rec : records)
        goal = goal || (rec.kind == kTracePlayState && rec.frame == uint32_t(drive_frames) && rec.payload[0] == 8);
    EXPECT_TRUE(goal) << "the race ended at the frame whose play state is the goal";
}

// A batch that ends while the race runs: every picture after it advances the race by its due logic steps
// (one a picture at 60 pictures a second), so a run of six pictures races four steps further than one of two.
TEST(FlowRace, AfterABatchEachPictureAdvancesTheRunningRace) {
    test::RaceFolder f;
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const int pictures[2] = {2, 6};
    int steps[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::string trace = f.work.file("after_batch" + std::to_string(i) + ".trace");
        const test::RaceRun r =
            test::run_vorlyn({"--data", f.game.root(), "--flow-start", "race", "--flow-course", "003", "--flow-frames",
                              "60", "--drive", f.template_path(), "--drive-keys", "0-400:gas"},
                             {"VL_QUIT_AFTER_PICTURES=" + std::to_string(pictures[i]), "VL_RACE_SAVE=off",
                              "VL_DRIVE_RECORD=" + trace},
                             f.work.path());
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(std::regex_search(r.err, std::regex(R"(flow: 60 frames, screen \w* ?\(racing\)\n)"))) << r.err;
        steps[i] = count_kind(test::read_trace_file(trace), kTraceInput);
    }
    EXPECT_GT(steps[0], 0);
    EXPECT_EQ(steps[1] - steps[0], pictures[1] - pictures[0]);
}

// The race's trace log and sound capture that cannot be written are each named once; the race runs on, and
// the run ends as a failed one (its capture is not there).
TEST(FlowRace, ARaceWhoseLogsCannotBeWrittenNamesThemAndRunsOn) {
    test::RaceFolder f;
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const std::string trace = f.work.file("none/race.trace");  // a folder that does not exist
    const std::string wav = f.work.file("race.wav");
    std::filesystem::create_directories(wav);  // the capture's place is taken by a folder
    const test::RaceRun r =
        test::run_vorlyn({"--data", f.game.root(), "--flow-start", "race", "--flow-course", "003", "--flow-frames", "60",
                          "--drive", f.template_path(), "--drive-keys", "0-400:gas", "--sound-out", wav},
                         {"VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off", "VL_DRIVE_RECORD=" + trace}, f.work.path());
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(flow: 60 frames, screen \w* ?\(racing\)\n)"))) << r.err;
    for (const std::string& line : {"drive: cannot write " + trace + "\n", "sound: cannot write " + wav + "\n"}) {
        const size_t at = r.err.find(line);
        EXPECT_NE(at, std::string::npos) << line << r.err;
        EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "named once: " << line;
    }
}

TEST(FlowRace, ARaceWhoseCourseIsMissingEndsItsStartAndTheFlowGoesBackToTheTitle) {
    test::RaceFolder f;
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    std::filesystem::remove_all(f.game.path("data/course/stage"));
    const test::RaceRun r = test::run_vorlyn({"--data", f.game.root(), "--flow-start", "race", "--flow-course", "003",
                                              "--flow-frames", "30", "--drive", f.template_path()},
                                             {"VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off"}, f.work.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("replay: no course sections at the car (stage A_TOKYO_NGT_NML)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("flow: race 1: the race did not load: back to the title"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("flow: frame 0: screen title_return\n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vl
