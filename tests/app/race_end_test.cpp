// The race-end check's pieces: the second half of a split story race, the check's conditions and the
// result read from the race's records.
#include <gtest/gtest.h>

#include <cstring>

#include "app/app.h"
#include "app/race_end.h"
#include "base/trace.h"
#include "drive/replay.h"

namespace vl {
namespace {

TEST(RaceEnd, TheSecondHalfOfASplitEpisodeEndsInB) {
    EXPECT_EQ(second_half_episode("009A"), "009B");
    EXPECT_EQ(second_half_episode("009a"), "009B");
    EXPECT_EQ(second_half_episode("010"), "010B");
    EXPECT_EQ(second_half_episode(""), "B");
}

TEST(RaceEnd, NothingEndsWhileNoRaceRunsOrAChallengerMessagePlays) {
    const bool racing = G.racing;
    const int challenger = G.flow.rival_frames;
    RaceSetup setup;
    G.hud.init_race("PLC_SE3P", setup);
    G.hud.update({}, 5, [](int f) {
        HudFrameIn in;
        in.play_state = f == 4 ? 8 : 2;
        return in;
    });
    ASSERT_TRUE(G.hud.race_finished()) << "the goal's play state at frame 4";
    EXPECT_EQ(G.hud.finished_at, 4);
    G.racing = false;
    flow_check_race_end();
    EXPECT_FALSE(G.flow.context.race_done) << "no race: nothing to end";
    G.racing = true;
    G.flow.rival_frames = 10;
    flow_check_race_end();
    EXPECT_TRUE(G.racing) << "a challenger message runs: the race goes on until it is over";
    G.racing = racing;
    G.flow.rival_frames = challenger;
    G.hud.~HudLayer();
    new (&G.hud) HudLayer();
}

// The play-result record at the first frame in a result state gives the result; its integer at +12 is
// passed on as the result value, and a race without such a frame leaves none from an earlier race.
TEST(RaceEnd, TheResultFramesIntegerIsTheResultValue) {
    Replay& r = G.replay.replay;
    r.begin_records();
    uint8_t result[32] = {};
    const float seconds = 83.5f;
    const int32_t value = -123456789;
    std::memcpy(result + 4, &seconds, 4);
    std::memcpy(result + 12, &value, 4);
    result[20] = 1;
    const uint8_t racing[4] = {2}, goal[4] = {8};
    r.add_record(kTracePlayState, 0, 3, racing, 4);
    r.add_record(kTracePlayResult, 0, 3, result, 32);  // not a result state: not the result frame
    r.add_record(kTracePlayState, 0, 5, goal, 4);
    r.add_record(kTracePlayResult, 0, 5, result, 32);
    r.end_records();

    FlowContext ctx;
    ctx.result_value = 7;
    read_race_result(ctx, 5);
    EXPECT_EQ(ctx.result_value, value);
    EXPECT_TRUE(ctx.race_goal);
    EXPECT_EQ(ctx.race_time_ms, 83500);

    ctx.result_value = 7;
    read_race_result(ctx, 4);
    EXPECT_EQ(ctx.result_value, 0) << "no result frame up to frame 4";
    EXPECT_FALSE(ctx.race_goal);
    ctx.result_value = 7;
    ctx.clear_race_result();
    EXPECT_EQ(ctx.result_value, 0) << "a retire's result has none";
    r.begin_records();
}

}  // namespace
}  // namespace vl
