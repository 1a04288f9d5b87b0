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
    test::TempDir homes[2], gates;
};

// The winner (rank 0) and the loser (rank 1) match and take their given results. The loser continues once
// (sync id 24) and declines the second time. The winner's wait goes on to another match when the loser
// continues, and to the mode select once the loser has left (its program ends on its card save, and its
// status, unheard for 3 s, no longer counts). Each run stops on a screen reached only in the second round: the
// loser's card save, the winner's mode select; neither has a number of steps that could run out first.
// The winner's wait decides by what the loser announces at that moment, and a loser not yet on its result
// still announces its match, as one that matches again does; each cabinet steps as fast as it can, so the
// winner could reach its wait while the loser was still there. In each round the winner is held on its run
// result, the screen before its wait, until the loser shows that round's result (a gate the test opens on
// that line of the loser's log), as on cabinets at their display rate, where the winner's results take
// seconds. Not on the wait itself: a cabinet held takes in nothing, and the wait would decide on the first of
// the statuses that queued up meanwhile.
TEST_F(VersusWinnerProgram, TheWinnerWaitsForTheLoserAndGoesOnWhenItContinues) {
    const int ports[2] = {test::free_port(), test::free_port()};
    const std::vector<std::string> env = {"VL_QUIT_AFTER_PICTURES=2", "VL_VS_SETUP=0", "VL_RACE_SAVE=off",
                                          "VL_FLOW_GATES=" + gates.path()};
    std::vector<std::string> a_env = env, b_env = env;
    a_env.insert(a_env.end(), {"VL_FLOW_RACE_RESULT=0", "VL_HOLD_UP=run_result#1+0^result1,run_result#2+0^result2"});
    b_env.push_back("VL_FLOW_RACE_RESULT=1");
    const std::vector<std::string> a = node_args(0, ports, "mode_select", "continue#1+60:gas");
    const std::vector<std::string> b = node_args(1, ports, "save_card", "continue#1+60:gas");
    const std::string home_a = homes[0].path(), home_b = homes[1].path();
    std::atomic<int> pids[2] = {0, 0};
    std::future<test::RaceRun> first = std::async(std::launch::async, [a, a_env, home_a, &pids] {
        return test::run_linked(a, a_env, home_a, &pids[0]);
    });
    std::future<test::RaceRun> second = std::async(std::launch::async, [b, b_env, home_b, &pids] {
        return test::run_linked(b, b_env, home_b, &pids[1]);
    });
    test::LinkWatch watch({{home_a, &first, &pids[0]}, {home_b, &second, &pids[1]}});
    // The loser's result of each round; opened whatever comes, so that a loser that ends early holds nobody.
    watch.reaches(1, "flow: versus result: sync_id 23");
    test::write_text(gates.file("result1"), "");
    watch.reaches(1, "flow: versus result: sync_id 23", 2);
    test::write_text(gates.file("result2"), "");
    watch.finish();
    const test::RaceRun winner = first.get(), loser = second.get();
    ASSERT_TRUE(watch.report.empty()) << watch.report;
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
