// Three runs of the program on one machine race a versus over the LAN link (unicast on loopback, ports of
// their own) on a folder whose logic module races the matched stage, the cars driven by the autopilot; the
// third leaves (it is killed) mid-race or before the start. The two that stay let it go: they race on to
// their race's end, rank it alike (each a different place, the one that left behind them), save their cards
// and return to the menus.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <future>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/run_program.h"
#include "fixtures/udp_port.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "link_runs.h"

namespace vl {
namespace {

using vl::test::has;

constexpr int kCabinets = 3, kLeaver = 2;

class VersusRaceOfThree : public ::testing::Test {
protected:
    void SetUp() override {
        test::GameFolderOptions options;
        options.versus_race = true;
        ASSERT_TRUE(test::write_game_folder(game, options).race_module);
        const char* drivers[kCabinets] = {"RYO", "KEI", "JUN"};
        for (int node = 0; node < kCabinets; ++node) {
            cards[node] = test::write_cabinet_card(homes[node], drivers[node]);
            ports.push_back(test::free_port());
        }
    }

    // Starts cabinet `node` at the versus on the folder's ramp, the autopilot racing, each held on its run
    // result until the other that stays has shown its result (see let_the_winner_see_the_result), with `env`
    // beside; its running program's id goes to pids[node].
    void start(int node, const std::vector<std::string>& env = {}) {
        std::vector<std::string> args = {"--flow-start", "versus", "--card-file", cards[node], "--flow-until",
                                         "attract|mode_select", "--flow-course", test::GameFolderLayout::kRampName,
                                         "--data", game.root(), "--flow-frames", test::kLinkFlowFrames,
                                         "--versus-lockstep", "30"};
        test::add_link_args(args, node, ports);
        std::vector<std::string> all = {"VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off", "VL_VS_SETUP=0",
                                        "KOVA_RIRE_AUTOPILOT=race", "VL_FLOW_GATES=" + gates[node].path()};
        // A hold of its own (the leaver's) in place of the one on the run result, which it never reaches.
        if (std::none_of(env.begin(), env.end(), [](const std::string& e) { return e.rfind("VL_HOLD_UP=", 0) == 0; }))
            all.push_back("VL_HOLD_UP=" + std::string(kWinnerWaitsForTheResult));
        all.insert(all.end(), env.begin(), env.end());
        const std::string home = homes[node].path();
        std::atomic<int>* pid = &pids[node];
        runs[node] = std::async(std::launch::async, [args, all, home, pid] {
            return test::run_vorlyn(args, all, home, "340x192", pid, test::kLinkRunLimit);
        });
    }
    void open_gate(int node, const char* name) { test::write_text(gates[node].file(name), ""); }

    // The winner's wait decides on what the others announce then (see VersusRace): each cabinet that stays is
    // held on its run result until the other that stays shows its result, or has ended; opened whatever comes.
    static constexpr char kWinnerWaitsForTheResult[] = "run_result+0^other_result";
    void let_the_winner_see_the_result(test::LinkWatch& w, const std::vector<int>& stay) {
        std::vector<bool> opened(kCabinets, false);
        for (;;) {
            bool all = true;
            for (int node : stay) {
                if (opened[size_t(node)]) continue;
                bool others_shown = true;
                for (int other : stay) {
                    if (other == node) continue;
                    const std::optional<std::string> log = test::read_text(homes[other].file(".vorlyn/vorlyn.log"));
                    others_shown = others_shown && ((log && has(*log, "flow: versus result: sync_id 23")) ||
                                                    runs[other].wait_for(std::chrono::seconds(0)) ==
                                                        std::future_status::ready);
                }
                if (others_shown || w.stopped()) {
                    open_gate(node, "other_result");
                    opened[size_t(node)] = true;
                }
                all = all && opened[size_t(node)];
            }
            if (all) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // All three start at the versus (the leaver with `leaver_env`); the leaver is killed once its log holds
    // `line`; the two that stay must let it go, end their race, agree on their places and return to the menus.
    void race_until_the_third_leaves(const char* line, const std::vector<std::string>& leaver_env = {}) {
        for (int node = 0; node < kCabinets; ++node) start(node, node == kLeaver ? leaver_env : std::vector<std::string>{});
        test::LinkWatch w({{homes[0].path(), &runs[0], &pids[0]},
                           {homes[1].path(), &runs[1], &pids[1]},
                           {homes[2].path(), &runs[2], &pids[2]}});
        const bool reached = w.reaches(kLeaver, line);
        if (const int p = pids[kLeaver].load(); reached && p > 0) kill(p, SIGKILL);
        let_the_winner_see_the_result(w, {0, 1});
        w.finish();
        test::RaceRun r[kCabinets];
        for (int node = 0; node < kCabinets; ++node) r[node] = runs[node].get();
        ASSERT_TRUE(w.report.empty()) << w.report;
        ASSERT_TRUE(reached) << r[kLeaver].err;
        EXPECT_NE(r[kLeaver].status, 0) << "killed";
        int rank[2] = {-1, -1};
        for (int node : {0, 1}) {
            SCOPED_TRACE("node " + std::to_string(node));
            const std::string& err = r[node].err;
            test::expect_no_sanitizer_report(err);
            EXPECT_EQ(r[node].status, 0) << err;
            size_t at = 0;
            for (const std::string& step :
                 {std::string("versus: node ") + std::to_string(node) + " matched in", std::string("2 rival(s)"),
                  std::string("versus: node 2 sent nothing for 3 s at step "),
                  std::string("node 2 has left, the others race on: it stands last in the result"),
                  std::string("flow: race over at drive frame "), std::string("screen post_race"),
                  std::string(".json written (save play result)"), std::string("reached attract|mode_select (--flow-until)")}) {
                at = err.find(step, at);
                ASSERT_NE(at, std::string::npos) << step << "\n" << err;
            }
            EXPECT_FALSE(has(err, "with every rival gone")) << "the other that stays is still in the race\n" << err;
            EXPECT_FALSE(has(err, "versus: node " + std::to_string(1 - node) + " sent nothing")) << err;
            std::smatch m;
            ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(flow: race over at drive frame \d+ \(rank (\d), \d+ km, goal, )")))
                << "each ends its race at the goal\n" << err;
            rank[node] = std::stoi(m[1]);
            ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(flow: versus result: place (\d) of 3)"))) << err;
            EXPECT_EQ(std::stoi(m[1]), rank[node] + 1) << err;
            FlowCard card;
            ASSERT_TRUE(card_from_json(test::read_text(cards[node]).value_or(""), card, nullptr));
            ASSERT_FALSE(card.cars.empty());
            EXPECT_EQ(card.cars[0].vs.play_count, 1) << "the race is on the card";
        }
        // One order on both: the two that stay take the first two places, the one that left the last.
        EXPECT_EQ(std::min(rank[0], rank[1]), 0) << r[0].err << "\nnode 1:\n" << r[1].err;
        EXPECT_EQ(std::max(rank[0], rank[1]), 1) << r[0].err << "\nnode 1:\n" << r[1].err;
    }

    // On a failure, each cabinet's matching and race as its log file tells them (a run the test stopped has
    // no captured output).
    void TearDown() override {
        if (!HasFailure()) return;
        for (int node = 0; node < kCabinets; ++node) {
            const std::string log = test::read_text(homes[node].file(".vorlyn/vorlyn.log")).value_or("");
            std::string road;
            for (size_t at = 0, end; at < log.size(); at = end + 1) {
                end = std::min(log.find('\n', at), log.size());
                const std::string line = log.substr(at, end - at);
                if (line.rfind("versus: ", 0) == 0 || (line.rfind("flow: ", 0) == 0 && !has(line, ": screen ") &&
                                                        !has(line, ": key ") && !has(line, ": input ")))
                    road += line + "\n";
            }
            std::fprintf(stderr, "--- node %d:\n%s", node, road.c_str());
        }
    }

    test::FakeGame game;
    test::TempDir homes[kCabinets], gates[kCabinets];
    std::string cards[kCabinets];
    std::vector<int> ports;
    std::future<test::RaceRun> runs[kCabinets];
    std::atomic<int> pids[kCabinets] = {0, 0, 0};
};

// The third is killed mid-race; the logic of the two that stay would wait for its finish at their goal for good.
TEST_F(VersusRaceOfThree, TheTwoThatStayLetAThirdThatLeavesMidRaceGo) {
    race_until_the_third_leaves("drive: frame 1200, ");
}

// The third is held up at its race's first step and killed there, before it ever answered the logic's link
// handshake, which holds the countdown of the two that stay until every rival answers.
TEST_F(VersusRaceOfThree, TheTwoThatStayLetAThirdThatLeavesBeforeTheStartGo) {
    race_until_the_third_leaves("held up for 20 s on race (VL_HOLD_UP)", {"VL_HOLD_UP=race+1:20"});
}

}  // namespace
}  // namespace vl
