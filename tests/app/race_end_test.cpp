// The race-end check's pieces: the second half of a split story race and the check's conditions.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/race_end.h"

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

}  // namespace
}  // namespace vl
