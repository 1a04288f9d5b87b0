// A cabinet that accepts challengers and one that comes in to challenge it, as two runs of the program on
// one machine (unicast on loopback, ports of their own): the first accepts challenges and waits on the mode
// select (menu timers off); the second starts once the first has announced that, sees it as a waiting
// cabinet, challenges it from the intrusion check, and the first gets the rival message before both match,
// race (the result is given) and end on the title-get screen after the results.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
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

// A cabinet that starts a versus (its match waits at sync id 5) and is then killed leaves its last status on
// the link of a cabinet on the intrusion mode select. Once that one no longer hears it (3 s), it accepts
// challengers and waits on the mode select: the gone cabinet starts nothing there, and no challenge comes in.
// The waiting cabinet steps at the display rate (its mode select times out after 15 s of those).
TEST_F(VersusIntrusionProgram, ACabinetGoneWhileStartingAVersusNoLongerIntrudes) {
    const int ports[2] = {test::free_port(), test::free_port()};
    std::atomic<int> pids[2] = {0, 0};
    std::vector<std::string> b = {"--data", game.root(), "--flow-frames", test::kLinkFlowFrames, "--card-file",
                                  card(1, "KEI"), "--flow-start", "versus"};
    test::add_link_args(b, 1, {ports[0], ports[1]});
    const std::string home_a = homes[0].path(), home_b = homes[1].path();
    std::future<test::RaceRun> starter = std::async(std::launch::async, [b, home_b, &pids] {
        return test::run_linked(b, {"VL_QUIT_AFTER_PICTURES=2", "VL_VS_SETUP=0"}, home_b, &pids[1]);
    });
    const bool matching = test::log_reaches(home_b, "versus: please wait (B091_03), matching", starter);

    const std::string ini = homes[0].file("operator.ini");
    test::write_text(ini, "[game]\nmenu_timers = off\n");
    std::vector<std::string> a = {"--data", game.root(), "--flow-frames", "3000", "--config", ini, "--card-file",
                                  card(0, "RYO"), "--flow-start", "intrusion_mode_select", "--flow-input",
                                  "intrusion_mode_select+40/30^gone:right,intrusion_mode_select+40/30^right:gas,"
                                  "mode_select+60:right"};
    test::add_link_args(a, 0, {ports[0], ports[1]});
    std::future<test::RaceRun> waiting = std::async(std::launch::async, [a, home_a, this, &pids] {
        return test::run_linked(a, {"VL_QUIT_AFTER_PICTURES=2", "VL_VS_REALTIME=1", "VL_FLOW_GATES=" + gates.path()},
                                home_a, &pids[0]);
    });
    const bool heard = test::log_reaches(home_a, "versus: node 0 hears node 1 at sync_id 5\n", waiting);
    if (const int p = pids[1].load(); p > 0) kill(p, SIGKILL);
    const bool unheard = test::log_reaches(home_a, "versus: node 0 no longer hears node 1\n", waiting);
    test::write_text(gates.file("gone"), "");
    const bool right = test::log_reaches(home_a, "input right (intrusion_mode_select", waiting);
    test::write_text(gates.file("right"), "");
    const bool on = test::log_reaches(home_a, "input right (mode_select+60)", waiting);
    if (const int p = pids[0].load(); p > 0) kill(p, SIGKILL);
    const test::RaceRun w = waiting.get(), s = starter.get();
    ASSERT_TRUE(matching) << s.err;
    ASSERT_TRUE(heard && unheard && right && on) << w.err;
    test::expect_no_sanitizer_report(w.err);
    const size_t accepted = w.err.find("intrusion mode select: accept challenges (sync_id 3): mode select");
    ASSERT_NE(accepted, std::string::npos) << w.err;
    EXPECT_LT(w.err.find("no longer hears node 1"), accepted);
    for (const char* line : {"starts a versus", "challenged (sync_id 4)", "rival message"})
        EXPECT_FALSE(has(w.err, line)) << line << "\n" << w.err;
}

}  // namespace
}  // namespace vl
