// A cabinet that accepts challengers and one that comes in to challenge it, as two runs of the program on
// one machine (unicast on loopback, ports of their own): the first accepts challenges and waits on the mode
// select (menu timers off); the second starts once the first has announced that, sees it as a waiting
// cabinet, challenges it from the intrusion check, and the first gets the rival message before both match,
// race (the result is given) and end on the title-get screen after the results.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "link_runs.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

class VersusIntrusionProgram : public ::testing::Test {
protected:
    void SetUp() override { test::write_game_folder(game, {}); }

    std::string card(int node, const char* driver) { return test::write_cabinet_card(homes[node], driver); }

    std::vector<std::string> node_args(int node, const int ports[2], const char* until) {
        std::vector<std::string> args = {"--data", game.root(), "--flow-frames", test::kLinkFlowFrames, "--flow-until", until};
        test::add_link_args(args, node, {ports[0], ports[1]});
        return args;
    }

    test::FakeGame game;
    test::TempDir homes[2], gates;
};

TEST_F(VersusIntrusionProgram, AChallengerComesInAndTheWaitingCabinetGetsTheRivalMessage) {
    const int ports[2] = {test::free_port(), test::free_port()};
    const std::string ini = homes[0].file("operator.ini");
    test::write_text(ini, "[game]\nmenu_timers = off\n");
    std::vector<std::string> a = node_args(0, ports, "get_title");
    a.insert(a.end(), {"--config", ini, "--card-file", card(0, "RYO"), "--flow-start", "intrusion_mode_select",
                       "--flow-input", "intrusion_mode_select+40:right,intrusion_mode_select+45:gas"});
    const std::vector<std::string> env = {"VL_QUIT_AFTER_PICTURES=2", "VL_VS_SETUP=0", "VL_RACE_SAVE=off",
                                          "VL_FLOW_GATES=" + gates.path()};
    std::vector<std::string> a_env = env, b_env = env;
    a_env.push_back("VL_FLOW_RACE_RESULT=0");
    b_env.insert(b_env.end(), {"VL_FLOW_RACE_RESULT=1", "VL_HOLD_UP=wait_intruder+0^heard"});
    const std::string home_a = homes[0].path(), home_b = homes[1].path();
    std::atomic<int> pids[2] = {0, 0};
    std::future<test::RaceRun> first = std::async(std::launch::async, [a, a_env, home_a, &pids] {
        return test::run_linked(a, a_env, home_a, &pids[0]);
    });
    const bool accepting = test::log_reaches(home_a, "intrusion mode select: accept challenges (sync_id 3)", first);

    std::vector<std::string> b = node_args(1, ports, "get_title");
    b.insert(b.end(), {"--card-file", card(1, "KEI"), "--flow-start", "wait_intruder", "--flow-input",
                       "intrusion_check+40:right,intrusion_check+45:gas"});
    std::future<test::RaceRun> second = std::async(std::launch::async, [b, b_env, home_b, &pids] {
        return test::run_linked(b, b_env, home_b, &pids[1]);
    });
    test::LinkWatch watch({{home_a, &first, &pids[0]}, {home_b, &second, &pids[1]}});
    // Opened whatever comes, so that a first cabinet that never hears the second holds it for no longer.
    const bool heard = watch.reaches(0, "versus: node 0 hears node 1 at sync_id ");
    test::write_text(gates.file("heard"), "");
    watch.finish();
    const test::RaceRun waiting = first.get(), challenger = second.get();
    ASSERT_TRUE(watch.report.empty()) << watch.report;
    ASSERT_TRUE(accepting) << waiting.err;
    ASSERT_TRUE(heard) << waiting.err;
    test::expect_no_sanitizer_report(waiting.err);
    test::expect_no_sanitizer_report(challenger.err);

    for (const char* line : {"wait intruder (B051_14): another cabinet decides first", "wait intruder: the barrier is open",
                             "intrusion check (B051_13_1): a cabinet waits for a versus",
                             "flow: intrusion check: plate 0: RYO, PLC_CP9A6_GSR", "intrusion check: challenge (sync_id 5): versus",
                             "screen versus_wait", "versus: node 1 matched in", "reached get_title (--flow-until)"})
        EXPECT_TRUE(has(challenger.err, line)) << line << "\n" << challenger.err;
    for (const char* line : {"intrusion mode select: accept challenges (sync_id 3): mode select", "screen mode_select",
                             "versus: node 0 (accepting, sync_id 3): node 1 starts a versus (sync_id 5): sync_id 4",
                             "challenged (sync_id 4): rival message, then the versus",
                             "rival message (B091_01_RIVAL_MSG00): a challenger", "rival message over: versus (sync_id 5)",
                             "versus: node 0 matched in", "versus: VS intro (B091_07_VS00): RYO (",
                             "reached get_title (--flow-until)"})
        EXPECT_TRUE(has(waiting.err, line)) << line << "\n" << waiting.err;
}

}  // namespace
}  // namespace vl
