// The attract screen's page machine and way out, stepped in the test without a game folder or a server
// (every layout is missing, so every page runs its full time): the offline loop's page lengths, the first
// frames without input, the 32 ticks between the press and the next screen, the view key on the title and
// the coin ranking, the trial link on a card touch, and the show-off page's place in the loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "flow/driver/flow.h"
#include "net/trial_nodes.h"
#include "screens/attract/attract.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

FlowInput press(FlowKey key) {
    FlowInput in;
    in.held[int(key)] = in.pressed[int(key)] = 1;
    return in;
}

struct AttractRun {
    std::string next;  // the screen named, empty when the run ended first
    int frame = -1;    // the frame it was named on
    std::string log;
};

// Steps a fresh attract screen from frame 0 for at most `frames` steps; `input` gives each step's keys.
template <class Input>
AttractRun step_attract(Flow& flow, int frames, Input input) {
    setenv("VL_ATTRACT_LOG", "1", 1);
    std::unique_ptr<FlowScreen> screen = make_attract_screen();
    AttractRun run;
    testing::internal::CaptureStderr();
    for (flow.frame = 0; flow.frame < frames; ++flow.frame) {
        run.next = screen->tick(flow, input(flow.frame));
        if (!run.next.empty()) {
            run.frame = flow.frame;
            break;
        }
    }
    screen->leave(flow);
    run.log = testing::internal::GetCapturedStderr();
    return run;
}

using vl::test::has;

TEST(AttractScreen, TheOfflineLoopRunsEachPageItsTime) {
    Flow flow;
    const AttractRun run = step_attract(flow, 10600, [](int) { return FlowInput{}; });
    EXPECT_EQ(run.next, "");
    // Title 614, time-attack ranking 904 + 6, coin ranking 923, logo until 1200 without its layout, the
    // movie page 6930 without a movie, then the title again.
    for (const char* line :
         {"flow: frame 0: attract page 0 starts", "flow: frame 614: attract page 1 starts",
          "flow: frame 1524: attract page 2 starts", "flow: frame 2447: attract page 4 starts",
          "flow: frame 3648: attract page 5 starts", "flow: frame 10578: attract page 0 starts"})
        EXPECT_TRUE(has(run.log, line)) << line << "\n" << run.log;
    EXPECT_FALSE(has(run.log, "attract page 3 starts")) << "no crowns offline";
}

TEST(AttractScreen, GasLeavesForTheCardEntry32TicksAfterFrameFour) {
    Flow early;
    const AttractRun ignored = step_attract(early, 200, [](int f) { return f == 3 ? press(FlowKey::gas) : FlowInput{}; });
    EXPECT_EQ(ignored.next, "") << "no input before frame 4";

    Flow flow;
    const AttractRun run = step_attract(flow, 200, [](int f) { return f == 4 ? press(FlowKey::gas) : FlowInput{}; });
    EXPECT_EQ(run.next, "card");
    EXPECT_EQ(run.frame, 4 + 32);
}

TEST(AttractScreen, ACardTouchWithATrialOpenGoesToTheTrialMatching) {
    Flow flow;
    flow.context.versus_trial = true;
    flow.trial_nodes_hook = [](net::TrialNodes& nodes) {
        nodes.own_node = 0;
        nodes.nodes[0].present = nodes.nodes[1].present = true;
        nodes.nodes[1].sync_id = 3;  // accepting challenges
        return true;
    };
    const AttractRun trial = step_attract(flow, 200, [](int f) { return f == 10 ? press(FlowKey::card) : FlowInput{}; });
    EXPECT_EQ(trial.next, "trial_matching");
    EXPECT_EQ(trial.frame, 42);
    EXPECT_TRUE(has(trial.log, "trial: card touch (chip")) << trial.log;
    EXPECT_EQ(flow.context.matching_state, 1);

    Flow alone;
    alone.context.versus_trial = true;
    const AttractRun card = step_attract(alone, 200, [](int f) { return f == 10 ? press(FlowKey::card) : FlowInput{}; });
    EXPECT_EQ(card.next, "card") << "no link: the ordinary card entry";
}

TEST(AttractScreen, TheViewKeyEndsTheTitleButNotTheCoinRanking) {
    Flow flow;
    const AttractRun run = step_attract(flow, 1700, [](int f) {
        return f == 100 || f == 1600 ? press(FlowKey::view) : FlowInput{};
    });
    EXPECT_TRUE(has(run.log, "flow: frame 100: attract: View skips the page")) << run.log;
    EXPECT_TRUE(has(run.log, "flow: frame 101: attract page 1 starts")) << "the title ends on that tick\n" << run.log;
    // The time-attack ranking ran its full 910 ticks; the coin ranking then ignored the key.
    EXPECT_TRUE(has(run.log, "flow: frame 1011: attract page 2 starts")) << run.log;
    EXPECT_TRUE(has(run.log, "flow: frame 1600: attract: View skips the page")) << run.log;
    EXPECT_FALSE(has(run.log, "attract page 4 starts")) << run.log;
}

TEST(AttractScreen, IntrudeStepsTheTimeAttackCourse) {
    Flow flow;
    // The ranking page starts at 614: counter 124 is frame 738 (too early), 125 is frame 739.
    const AttractRun run = step_attract(flow, 1700, [](int f) {
        return f == 738 || f == 739 ? press(FlowKey::intrude) : FlowInput{};
    });
    EXPECT_FALSE(has(run.log, "flow: frame 738: TA ranking course")) << run.log;
    EXPECT_TRUE(has(run.log, "flow: frame 739: TA ranking course 1")) << run.log;
    // The out frame moved to 125 + 780 = 905, so the page ends at 911.
    EXPECT_TRUE(has(run.log, "flow: frame 1525: attract page 2 starts")) << run.log;
}

TEST(AttractScreen, TheShowOffPageFollowsTheTitleAndEndsWithoutItsLayouts) {
    Flow flow;
    FlowRivalShow show;
    show.name = "RYO";
    show.player_car = "PLC_FD3S";
    flow.context.showcase_rivals.assign(5, show);
    const AttractRun run = step_attract(flow, 1300, [](int) { return FlowInput{}; });
    EXPECT_TRUE(has(run.log, "flow: frame 614: attract page 6 starts")) << run.log;
    EXPECT_TRUE(has(run.log, "flow: attract: B041_9_3 (show-off page) after child 0: PLC_FD3S \"RYO\", PLC_FD3S"))
        << run.log;
    // No back layer: in at once (tick 2), out 300 later, over 2 ticks after that.
    EXPECT_TRUE(has(run.log, "flow: attract: B041_9_3 in at 2, out at 302, end at 304")) << run.log;
    EXPECT_TRUE(has(run.log, "flow: frame 919: attract page 1 starts")) << run.log;

    Flow welcome;
    welcome.context.showcase_rivals.assign(1, show);
    welcome.context.welcome_rivals.assign(1, show);
    const AttractRun w = step_attract(welcome, 700, [](int) { return FlowInput{}; });
    EXPECT_TRUE(has(w.log, "B041_8_1 (intrusion welcome) after child 0")) << "the welcome list wins\n" << w.log;
}

}  // namespace
}  // namespace vl
