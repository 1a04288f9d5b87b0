// The winner's wait between two runs of the program (unicast on loopback, ports of their own): both match and
// take a given result; the winner, who keeps the cabinet, waits on the winner's wait screen while the loser
// still shows its result, and goes on to another match once the loser continues.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "link_runs.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

class VersusWinnerProgram : public ::testing::Test {
protected:
    void SetUp() override { test::write_game_folder(game, {}); }

    std::string card(int node, const char* driver) { return test::write_cabinet_card(homes[node], driver); }

    std::vector<std::string> node_args(int node, const int ports[2], const std::string& until, const std::string& input) {
        std::vector<std::string> args = {"--data", game.root(), "--flow-start", "versus", "--flow-course",
                                         "C1In_Kandabashi", "--card-file", card(node, node == 0 ? "RYO" : "KEI"),
                                         "--flow-frames", test::kLinkFlowFrames, "--flow-input", input, "--flow-until", until};
        test::add_link_args(args, node, {ports[0], ports[1]});
        return args;
    }

    test::FakeGame game;
    test::TempDir homes[2];
};

// The winner (rank 0) and the loser (rank 1) match and take their given results. The loser continues once
// (sync id 24) and declines the second time. The winner's wait goes on to another match when the loser
// continues, and to the mode select once the loser has left (its program ends on its card save, and its
// status, unheard for 3 s, no longer counts). Each run stops on a screen reached only in the second round: the
// loser's card save, the winner's mode select; neither has a number of steps that could run out first.
TEST_F(VersusWinnerProgram, TheWinnerWaitsForTheLoserAndGoesOnWhenItContinues) {
    const int ports[2] = {test::free_port(), test::free_port()};
    const std::vector<std::string> env = {"VL_QUIT_AFTER_PICTURES=2", "VL_VS_SETUP=0", "VL_RACE_SAVE=off"};
    std::vector<std::string> a_env = env, b_env = env;
    a_env.push_back("VL_FLOW_RACE_RESULT=0");
    b_env.push_back("VL_FLOW_RACE_RESULT=1");
    const std::vector<std::string> a = node_args(0, ports, "mode_select", "continue#1+60:gas");
    const std::vector<std::string> b = node_args(1, ports, "save_card", "continue#1+60:gas");
    const std::string home_a = homes[0].path(), home_b = homes[1].path();
    std::future<test::RaceRun> first =
        std::async(std::launch::async, [a, a_env, home_a] { return test::run_linked(a, a_env, home_a); });
    std::future<test::RaceRun> second =
        std::async(std::launch::async, [b, b_env, home_b] { return test::run_linked(b, b_env, home_b); });
    const test::RaceRun winner = first.get(), loser = second.get();
    test::expect_no_sanitizer_report(winner.err);
    test::expect_no_sanitizer_report(loser.err);

    const auto at = [](const std::string& log, const std::string& line, size_t from = 0) {
        return log.find(line, from);
    };
    for (const test::RaceRun* run : {&winner, &loser}) {
        const std::string& err = run->err;
        const size_t over = at(err, "flow: versus race over: sync_id 22 (GID_SYNC_VS_RACE_END)");
        ASSERT_NE(over, std::string::npos) << "a given result ends the match as a race does\n" << err;
        EXPECT_NE(at(err, "flow: versus race over: sync_id 22", over + 1), std::string::npos) << "two rounds\n" << err;
        EXPECT_NE(at(err, "versus: matched", at(err, "versus: matched") + 1), std::string::npos) << err;
    }
    const std::string& w = winner.err;
    const size_t wait = at(w, "screen versus_win_wait");
    const size_t goes_on = at(w, "versus winner: a member continues: RESULT_WIN_CONTINE (WaitRetry, sync_id 24)");
    ASSERT_NE(wait, std::string::npos) << w;
    ASSERT_NE(goes_on, std::string::npos) << "the winner sees the loser continue\n" << w;
    EXPECT_LT(wait, goes_on);
    EXPECT_LT(goes_on, at(w, "versus: matched", at(w, "versus: matched") + 1)) << "then the second match\n" << w;
    const size_t second_wait = at(w, "screen versus_win_wait", goes_on);
    ASSERT_NE(second_wait, std::string::npos) << w;
    EXPECT_LT(second_wait, at(w, "versus winner: RESULT_WIN_TO_ENTRY (sync_id 3): mode select")) << w;
    EXPECT_TRUE(has(w, "reached mode_select (--flow-until)")) << w;

    const std::string& l = loser.err;
    const size_t again = at(l, "continue: sync_id 24 (a versus again)");
    ASSERT_NE(again, std::string::npos) << l;
    EXPECT_LT(again, at(l, "continue no")) << "yes after the first race, no after the second\n" << l;
    EXPECT_TRUE(has(l, "reached save_card (--flow-until)")) << l;
}

}  // namespace
}  // namespace vl
