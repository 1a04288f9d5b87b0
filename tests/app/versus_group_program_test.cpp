// Three or four runs of the program on one machine race a versus over the LAN link (unicast on loopback,
// ports of their own) on a folder whose logic module races the matched stage, the cars driven by the
// autopilot; the last of them leaves (it is killed) before the start, mid-race or at its goal. Those that stay
// let it go: they race on to their race's end, rank it alike (each a different place; one that left before
// its result froze behind them), save their cards and return to the menus.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <future>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/run_program.h"
#include "fixtures/udp_port.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "link_runs.h"
#include "link_starts.h"

namespace vl {
namespace {

using vl::test::has;

constexpr int kMostCabinets = 4;

// A linked race of `n` cabinets, nodes 0 to n - 1; the last one is the one that leaves.
class VersusGroup : public ::testing::Test {
protected:
    explicit VersusGroup(int n) : cabinets(n), leaver_node(n - 1) {}

    void SetUp() override {
        test::GameFolderOptions options;
        options.versus_race = true;
        ASSERT_TRUE(test::write_game_folder(game, options).race_module);
        const char* drivers[kMostCabinets] = {"RYO", "KEI", "JUN", "AYA"};
        for (int node = 0; node < cabinets; ++node) {
            cards[node] = test::write_cabinet_card(homes[node], drivers[node]);
            ports.push_back(test::free_port());
        }
    }

    // Starts cabinet `node` at the versus on the folder's ramp, the autopilot racing, each held on its run
    // result until the others that stay have shown their results (see let_the_winner_see_the_result), with `env`
    // beside; its running program's id goes to pids[node].
    void start(int node, const std::vector<std::string>& env = {}, const std::vector<std::string>& more = {},
               int as_node = -1) {
        std::vector<std::string> args = {"--flow-start", "versus", "--card-file", cards[node], "--flow-until",
                                         "attract|mode_select", "--flow-course", test::GameFolderLayout::kRampName,
                                         "--data", game.root(), "--flow-frames", test::kLinkFlowFrames,
                                         "--versus-lockstep", "30"};
        args.insert(args.end(), more.begin(), more.end());
        if (multicast_port)  // each wants two players, whoever the link brings
            test::add_multicast_args(args, as_node >= 0 ? as_node : node, multicast_port);
        else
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
    // held on its run result until each other one that stays shows its result, or has ended; opened whatever comes.
    static constexpr char kWinnerWaitsForTheResult[] = "run_result+0^other_result";
    void let_the_winner_see_the_result(test::LinkWatch& w, const std::vector<int>& stay) {
        std::vector<bool> opened(cabinets, false);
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

    // When the leaver goes: before the race's result froze (its rivals must notice it gone and stand it last), or
    // after (the race may end before they notice; if they do, it keeps the place it froze).
    enum class Left { kBeforeItsResult, kWithItsResult };

    // Every cabinet starts at the versus (the leaver with `leaver_env`); the leaver is killed once its log holds
    // `line`; those that stay must let it go, end their race, agree on their places and return to the menus.
    void race_until_the_last_leaves(const char* line, const std::vector<std::string>& leaver_env = {},
                                    Left left = Left::kBeforeItsResult) {
        std::vector<int> stay;
        std::vector<test::LinkWatch::Cabinet> watched;
        for (int node = 0; node < cabinets; ++node) {
            start(node, node == leaver_node ? leaver_env : std::vector<std::string>{});
            watched.push_back({homes[node].path(), &runs[node], &pids[node]});
            if (node != leaver_node) stay.push_back(node);
        }
        test::LinkWatch w(watched);
        const bool reached = w.reaches(size_t(leaver_node), line);
        if (const int p = pids[leaver_node].load(); reached && p > 0) kill(p, SIGKILL);
        let_the_winner_see_the_result(w, stay);
        w.finish();
        std::vector<test::RaceRun> r;
        for (int node = 0; node < cabinets; ++node) r.push_back(runs[node].get());
        ASSERT_TRUE(w.report.empty()) << w.report;
        ASSERT_TRUE(reached) << r[size_t(leaver_node)].err;
        EXPECT_NE(r[size_t(leaver_node)].status, 0) << "killed";
        const std::string leaver = "node " + std::to_string(leaver_node);
        const std::string gone = "versus: " + leaver + " sent nothing for 3 s at step ";
        const std::string last = leaver + " has left, the others race on: it stands last in the result";
        const std::string frozen = leaver + " has left, the others race on: it keeps the result it froze";
        std::vector<int> rank;
        for (int node : stay) {
            SCOPED_TRACE("node " + std::to_string(node));
            const std::string& err = r[size_t(node)].err;
            test::expect_no_sanitizer_report(err);
            EXPECT_EQ(r[size_t(node)].status, 0) << err;
            size_t at = 0;
            for (const std::string& step :
                 {"versus: node " + std::to_string(node) + " matched in", std::to_string(cabinets - 1) + " rival(s)"}) {
                at = err.find(step, at);
                ASSERT_NE(at, std::string::npos) << step << "\n" << err;
            }
            if (left == Left::kBeforeItsResult) {
                for (const std::string& step : {gone, last}) {
                    at = err.find(step, at);
                    ASSERT_NE(at, std::string::npos) << step << "\n" << err;
                }
            } else {
                EXPECT_FALSE(has(err, last)) << "the one that left with its result froze is not put last\n" << err;
                EXPECT_TRUE(!has(err, gone) || has(err, frozen)) << err;
            }
            for (const char* step : {"flow: race over at drive frame ", "screen post_race",
                                     ".json written (save play result)", "reached attract|mode_select (--flow-until)"}) {
                at = err.find(step, at);
                ASSERT_NE(at, std::string::npos) << step << "\n" << err;
            }
            EXPECT_FALSE(has(err, "with every rival gone")) << "the others that stay are still in the race\n" << err;
            // A rival let go stays let go until the race ends.
            EXPECT_FALSE(has(err, "back in the race")) << err;
            std::smatch m;
            ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(flow: race over at drive frame \d+ \(rank (\d), \d+ km, goal, )")))
                << "each ends its race at the goal\n" << err;
            rank.push_back(std::stoi(m[1]));
            ASSERT_TRUE(std::regex_search(
                err, m, std::regex(R"(flow: versus result: place (\d) of )" + std::to_string(cabinets))))
                << err;
            EXPECT_EQ(std::stoi(m[1]), rank.back() + 1) << err;
            FlowCard card;
            ASSERT_TRUE(card_from_json(test::read_text(cards[node]).value_or(""), card, nullptr));
            ASSERT_FALSE(card.cars.empty());
            EXPECT_EQ(card.cars[0].vs.play_count, 1) << "the race is on the card";
        }
        // One order on all: each that stays has a place of its own; where the one that left stands last, those
        // that stay take the first places.
        std::string logs;
        for (int node : stay) logs += "--- node " + std::to_string(node) + ":\n" + r[size_t(node)].err;
        std::vector<int> sorted = rank;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "two share a place\n" << logs;
        EXPECT_LT(sorted.back(), cabinets) << logs;
        if (left == Left::kBeforeItsResult) {
            EXPECT_EQ(sorted.back(), cabinets - 2) << "the one that left is last\n" << logs;
        }
        // After the race each announces its place with its car; each that stays gives its record of every other
        // that stays the rank that one announced.
        for (size_t i = 0; i < stay.size(); ++i)
            for (size_t j = 0; j < stay.size(); ++j) {
                const std::string taken = "flow: versus entry of node " + std::to_string(stay[j]) + " takes rank " +
                                          std::to_string(rank[j]) + " (its status)";
                EXPECT_TRUE(i == j || has(r[size_t(stay[i])].err, taken))
                    << "node " << stay[i] << ": " << taken << "\n" << r[size_t(stay[i])].err;
            }
    }

    // On a failure, each cabinet's matching and race as its log file tells them (a run the test stopped has
    // no captured output).
    void TearDown() override {
        if (!HasFailure()) return;
        for (int node = 0; node < cabinets; ++node) {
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

    // Nodes 0 and 1 (runs `r`) raced each other alone, to places of their own.
    static void expect_raced_each_other(const test::RaceRun (&r)[2]) {
        int place[2] = {0, 0};
        for (int node : {0, 1}) {
            SCOPED_TRACE("node " + std::to_string(node));
            const std::string& err = r[node].err;
            test::expect_no_sanitizer_report(err);
            EXPECT_TRUE(has(err, " 1 rival(s)")) << err;
            std::smatch m;
            ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(flow: versus result: place (\d) of 2)"))) << err;
            place[node] = std::stoi(m[1]);
        }
        EXPECT_NE(place[0], place[1]);
    }

    // Every cabinet started at once on multicast, each wanting two players, racing a short race; each held on its
    // run result until the others have shown theirs. They make one match of all (or matches apart, each of its own
    // members), each racing its own rivals only to a place of its own "of" its match's size. Each is held at its
    // versus until all have come there, as players who press their start together: a program's start-up on a
    // loaded machine takes seconds more or less than another's, and that is not what the match has to gather.
    void start_together_on_multicast() {
        multicast_port = test::free_port();
        std::vector<test::LinkWatch::Cabinet> watched;
        std::vector<int> all;
        for (int node = 0; node < cabinets; ++node) {
            start(node, {"VL_HOLD_UP=versus_wait+0^together," + std::string(kWinnerWaitsForTheResult)},
                  {"--drive-vs-dist", "500000"});
            watched.push_back({homes[node].path(), &runs[node], &pids[node]});
            all.push_back(node);
        }
        test::LinkWatch w(watched);
        for (int node = 0; node < cabinets; ++node) w.reaches(size_t(node), "until the gate together opens");
        for (int node = 0; node < cabinets; ++node) open_gate(node, "together");
        let_the_winner_see_the_result(w, all);
        w.finish();
        std::vector<std::string> logs;
        for (int node = 0; node < cabinets; ++node) logs.push_back(runs[node].get().err);
        ASSERT_TRUE(w.report.empty()) << w.report;
        for (int node = 0; node < cabinets; ++node) {
            SCOPED_TRACE("node " + std::to_string(node));
            test::expect_no_sanitizer_report(logs[size_t(node)]);
            EXPECT_TRUE(has(logs[size_t(node)], "flow: race over at drive frame ")) << logs[size_t(node)];
        }
        EXPECT_EQ(test::judge_matches(logs), "");
    }

    // Not 0: the cabinets meet by multicast on loopback on this port (each wanting two players), not by
    // unicast peers (each wanting all the others).
    int multicast_port = 0;
    const int cabinets, leaver_node;  // how many race, and which of them leaves (the last)
    test::FakeGame game;
    test::TempDir homes[kMostCabinets], gates[kMostCabinets];
    std::string cards[kMostCabinets];
    std::vector<int> ports;
    std::future<test::RaceRun> runs[kMostCabinets];
    std::atomic<int> pids[kMostCabinets] = {0, 0, 0, 0};
};

class VersusRaceOfThree : public VersusGroup {
protected:
    VersusRaceOfThree() : VersusGroup(3) {}
};

class VersusRaceOfFour : public VersusGroup {
protected:
    VersusRaceOfFour() : VersusGroup(4) {}
};

// Where the leaver is killed: mid-race (the logic of those that stay would wait for its finish at their goal
// for good); held up at its race's first step, before it ever answered the logic's link handshake, which holds
// the countdown of those that stay until every rival answers; at its goal, once the race's result froze (the
// autopilot brings the cars in together), where it keeps the place it froze.
constexpr char kMidRace[] = "drive: frame 1200, ";
constexpr char kHeldAtTheStart[] = "held up for 20 s on race (VL_HOLD_UP)";
constexpr char kHoldAtTheStart[] = "VL_HOLD_UP=race+1:20";
constexpr char kAtItsGoal[] = "result frozen at link frame ";

TEST_F(VersusRaceOfThree, TheTwoThatStayLetAThirdThatLeavesMidRaceGo) { race_until_the_last_leaves(kMidRace); }

TEST_F(VersusRaceOfThree, TheTwoThatStayLetAThirdThatLeavesBeforeTheStartGo) {
    race_until_the_last_leaves(kHeldAtTheStart, {kHoldAtTheStart});
}

TEST_F(VersusRaceOfFour, TheThreeThatStayLetAFourthThatLeavesBeforeTheStartGo) {
    race_until_the_last_leaves(kHeldAtTheStart, {kHoldAtTheStart});
}

TEST_F(VersusRaceOfFour, TheThreeThatStayLetAFourthThatLeavesMidRaceGo) { race_until_the_last_leaves(kMidRace); }

TEST_F(VersusRaceOfFour, TheThreeThatStayLetAFourthThatLeavesAtItsGoalGo) {
    race_until_the_last_leaves(kAtItsGoal, {}, Left::kWithItsResult);
}

// Started together on multicast, each wanting two players: the first two a cabinet hears are not its match
// while the others still come.
TEST_F(VersusRaceOfThree, ThreeStartedTogetherOnMulticastMakeOneMatch) { start_together_on_multicast(); }
TEST_F(VersusRaceOfFour, FourStartedTogetherOnMulticastMakeOneMatch) { start_together_on_multicast(); }

// A third cabinet starts matching once the other two show their course loading (each wanted two players; it was
// held at its versus until then): a match laid down is not one to join, nor one that races. The two race each
// other alone, to places of their own; the third hears them at their course loading and on in their race while it
// gathers alone at sync id 5 (the test ends it there: after their race a winner that hears it matching takes it
// for one that continues, and may match it anew). All three step in real time: the two are still at their loading
// and intro when the third comes whatever the pace of the build, and the third, matching, sends its status at a
// player's pace (a batch run unpaced sends one a step, tens of thousands a second, more than the two can take).
TEST_F(VersusRaceOfThree, AThirdThatComesWhileTwoMatchOrRaceJoinsNeither) {
    multicast_port = test::free_port();
    const std::vector<std::string> to_the_result = {"--drive-vs-dist", "500000", "--flow-until", "run_result"};
    for (int node : {0, 1}) start(node, {"VL_VS_REALTIME=1"}, to_the_result);
    start(2, {"VL_VS_REALTIME=1", "VL_HOLD_UP=versus_wait+0^others_loading"}, {"--drive-vs-dist", "500000"});
    test::PeakMemory most(pids[2]);
    test::LinkWatch w({{homes[0].path(), &runs[0], &pids[0]}, {homes[1].path(), &runs[1], &pids[1]}});
    const bool loading = w.reaches(1, "versus: course loading");
    open_gate(2, "others_loading");
    const std::regex heard_loading(R"(versus: node 2 sync_id 5, host 2, nodes 0:(1[7-9]|20) 1:(1[7-9]|20) 2:5\n)");
    std::string third_log;
    bool heard_racing = false;
    while (runs[2].wait_for(std::chrono::milliseconds(50)) != std::future_status::ready && !w.stopped()) {
        third_log = test::read_text(homes[2].file(".vorlyn/vorlyn.log")).value_or("");
        if ((heard_racing = has(third_log, " 0:21 1:21 2:5\n"))) break;
    }
    if (const int p = pids[2].load(); p > 0) kill(p, SIGKILL);
    const test::RaceRun third = runs[2].get();
    most.stop();
    let_the_winner_see_the_result(w, {0, 1});
    w.finish();
    const test::RaceRun r[2] = {runs[0].get(), runs[1].get()};
    ASSERT_TRUE(w.report.empty()) << w.report;
    ASSERT_TRUE(loading) << r[1].err;
    expect_raced_each_other(r);
    EXPECT_EQ(test::judge_matches({r[0].err, r[1].err}), "");
    test::expect_no_sanitizer_report(third.err);
    EXPECT_TRUE(std::regex_search(third_log, heard_loading)) << "heard the two at their loading\n" << third_log;
    EXPECT_TRUE(heard_racing) << third_log;
    EXPECT_FALSE(has(third_log, "versus: node 2 sync_id 5 -> 7")) << third_log;
    EXPECT_FALSE(has(third_log, "versus: node 2 matched")) << third_log;
    EXPECT_LT(most.kb(), 1500 * 1024) << "kB at most";
}

// The losers' players walk away at their continue question (no key there, nor on a title write before it):
// the winner's wait ends when their countdowns decide "no" and they leave, or, with the menu countdowns off (the
// default), once it has waited as long as a result and its continue stand with them; then it goes on to the mode
// select as when no rival waits. Two and three cabinets, each race a short one.
struct WalkAway {
    int cabinets;
    bool timers;
};
void PrintTo(const WalkAway& w, std::ostream* os) {
    *os << w.cabinets << " cabinets, countdowns " << (w.timers ? "on" : "off");
}

class VersusWalkAway : public VersusGroup, public ::testing::WithParamInterface<WalkAway> {
protected:
    VersusWalkAway() : VersusGroup(GetParam().cabinets) {}
};

TEST_P(VersusWalkAway, TheWinnerGoesOnWhenTheLosersWalkAwayAtTheirContinue) {
    const WalkAway& p = GetParam();
    std::vector<test::LinkWatch::Cabinet> watched;
    std::vector<int> all;
    for (int node = 0; node < cabinets; ++node) {
        const std::string ini = homes[node].file("operator.ini");
        test::write_text(ini, std::string("[game]\nmenu_timers = ") + (p.timers ? "arcade" : "off") + "\n");
        // Without countdowns the winner's wait ends at its bound, shortened here to keep the run short.
        start(node, p.timers ? std::vector<std::string>{} : std::vector<std::string>{"VL_VS_RESULT_WAIT=15"},
              {"--drive-vs-dist", "500000", "--config", ini, "--flow-input",
                         "title_write#*+60:right,title_write#*+70:gas,special_write#*+60:right,special_write#*+70:gas"});
        watched.push_back({homes[node].path(), &runs[node], &pids[node]});
        all.push_back(node);
    }
    test::LinkWatch w(watched);
    let_the_winner_see_the_result(w, all);
    // The winner's run ends on its mode select; a loser without countdowns stays at its question, and is ended then.
    int winner = -1;
    while (winner < 0 && !w.stopped()) {
        for (int node = 0; node < cabinets && winner < 0; ++node)
            if (runs[node].wait_for(std::chrono::milliseconds(20)) == std::future_status::ready &&
                has(test::read_text(homes[node].file(".vorlyn/vorlyn.log")).value_or(""), "screen versus_win_wait"))
                winner = node;
        if (std::all_of(all.begin(), all.end(), [this](int n) {
                return runs[n].wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            }))
            break;
    }
    std::vector<std::string> waiting_at_continue;
    if (!p.timers)
        for (int node = 0; node < cabinets; ++node)
            if (runs[node].wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                waiting_at_continue.push_back(test::read_text(homes[node].file(".vorlyn/vorlyn.log")).value_or(""));
                if (const int pid = pids[node].load(); pid > 0) kill(pid, SIGKILL);
            }
    w.finish();
    std::vector<std::string> logs;
    for (int node = 0; node < cabinets; ++node) logs.push_back(runs[node].get().err);
    ASSERT_TRUE(w.report.empty()) << w.report;
    ASSERT_GE(winner, 0) << "no winner went on";
    EXPECT_EQ(test::judge_matches(logs), "");
    const std::string& won = logs[size_t(winner)];
    EXPECT_TRUE(has(won, "versus winner: RESULT_WIN_TO_ENTRY (sync_id 3): mode select")) << won;
    EXPECT_EQ(has(won, "versus winner: no rival decided within "), !p.timers) << won;
    if (!p.timers) EXPECT_TRUE(has(won, "versus winner: no rival decided within 15 s")) << won;
    for (int node = 0; node < cabinets; ++node) {
        SCOPED_TRACE("node " + std::to_string(node));
        test::expect_no_sanitizer_report(logs[size_t(node)]);
        if (node == winner) continue;
        EXPECT_EQ(has(logs[size_t(node)], "continue no"), p.timers) << "decided by its countdown\n" << logs[size_t(node)];
    }
    EXPECT_EQ(waiting_at_continue.size(), p.timers ? 0u : size_t(cabinets - 1));
    for (const std::string& log : waiting_at_continue) EXPECT_TRUE(has(log, ": screen continue\n")) << log;
}

INSTANTIATE_TEST_SUITE_P(Rows, VersusWalkAway,
                         ::testing::Values(WalkAway{2, false}, WalkAway{2, true}, WalkAway{3, false},
                                           WalkAway{3, true}));

// Two cabinets come to the link as node 1, the second a little after the first. The one on the link first
// keeps the node: node 0 refuses whatever the other sent before it heard the first (said once) and races the
// first; the other hears the node taken, sends nothing more and makes no match.
TEST_F(VersusRaceOfThree, ASecondCabinetAsOneNodeIsRefused) {
    multicast_port = test::free_port();
    const std::vector<std::string> short_race = {"--drive-vs-dist", "1500000"};
    for (int node : {0, 1}) start(node, {}, short_race);
    test::LinkWatch w({{homes[0].path(), &runs[0], &pids[0]}, {homes[1].path(), &runs[1], &pids[1]}});
    const bool opened = w.reaches(1, "versus: link open: node 1");
    start(2, {}, short_race, 1);
    let_the_winner_see_the_result(w, {0, 1});
    w.finish();
    if (test::log_reaches(homes[2].path(), "versus: matching failed", runs[2]))
        if (const int p = pids[2].load(); p > 0) kill(p, SIGKILL);
    const test::RaceRun twin = runs[2].get();
    const test::RaceRun r[2] = {runs[0].get(), runs[1].get()};
    ASSERT_TRUE(w.report.empty()) << w.report;
    ASSERT_TRUE(opened) << r[1].err;
    EXPECT_LE(test::count_of(r[0].err, "versus: a second cabinet sends as node 1, on the link after the first: it is "
                                       "refused\n"),
              1)
        << "said once, if the other was heard before it heard the first\n" << r[0].err;
    expect_raced_each_other(r);
    test::expect_no_sanitizer_report(twin.err);
    for (const char* line : {"versus: another cabinet, on the link before this one, sends as node 1 too: this one "
                             "cannot race as node 1 and sends nothing more",
                             "versus: node 1: another cabinet on the link before this one is node 1: no match",
                             "versus: matching failed"})
        EXPECT_TRUE(has(twin.err, line)) << line << "\n" << twin.err;
    EXPECT_FALSE(has(twin.err, "race started")) << twin.err;
}

}  // namespace
}  // namespace vl
