// A trial between three runs of the program on one machine (unicast on loopback, ports of their own): a
// cabinet accepts challengers (sync id 3) and waits on the mode select, so the trial is open; a second
// touches its card on the attract, becomes the trial's host and recruits; a third touches its card once the
// host is starting, enters as a client, and both choose their cars. At the sync screen the client's tune is
// raised to the host's level; the host goes into the linked versus and the link's presence check challenges
// the client and the accepting cabinet, until all three match; they race the matched stage on their own logic
// to the goal (the cars drive themselves) and agree on the order.
// A card without a car touched for a trial ends in the trial's message and the attract.
// Menu timers are off: every wait waits on the others' published states, not on time.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "link_runs.h"
#include "road_log.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

constexpr int kNodes = 3;
// After a lost race: "no" on the continue screen.
const std::string kDecline = ",continue+30:right,continue+40:gas";
enum Node { kAccepting, kHost, kClient };

class TrialProgram : public ::testing::Test {
protected:
    void SetUp() override {
        test::GameFolderOptions options;
        options.versus_race = true;
        ASSERT_TRUE(test::write_game_folder(game, options).race_module);
        for (int i = 0; i < kNodes; ++i) ports[i] = test::free_port();
    }

    std::string card(int node, const char* driver, int power, int handling) {
        return test::write_cabinet_card(homes[node], driver, power, handling);
    }

    std::vector<std::string> node_args(int node) {
        const std::string ini = homes[node].file("operator.ini");
        test::write_text(ini, "[game]\nmenu_timers = off\n");
        // The versus course is the ramp the folder's module lays the match-distance stage out from (a cabinet
        // entered at the title would race its default versus course, which this module does not lay out).
        std::vector<std::string> args = {"--data", game.root(), "--config", ini, "--flow-frames", test::kLinkFlowFrames,
                                         "--flow-until", "attract|mode_select|game_over", "--flow-mode", "versus",
                                         "--flow-course", test::GameFolderLayout::kRampName, "--versus-lockstep", "30"};
        test::add_link_args(args, node, std::vector<int>(ports, ports + kNodes));
        return args;
    }

    std::future<test::RaceRun> start(int node, std::vector<std::string> args) {
        const std::vector<std::string> env = {"VL_QUIT_AFTER_PICTURES=2", "VL_VS_SETUP=0", "VL_RACE_SAVE=off",
                                              "KOVA_RIRE_AUTOPILOT=race", "VL_FLOW_GATES=" + gates.path()};
        const std::string home = homes[node].path();
        std::atomic<int>* pid = &pids[node];
        return std::async(std::launch::async, [args, env, home, pid] {
            return test::run_vorlyn(args, env, home, "340x192", pid, test::kLinkRunLimit);
        });
    }

    // On a failure, each cabinet's road as its log file tells it (a run killed on its time limit has no
    // captured output).
    void TearDown() override {
        if (!HasFailure()) return;
        for (int i = 0; i < kNodes; ++i) {
            const std::string log = test::read_text(homes[i].path() + "/.vorlyn/vorlyn.log").value_or("");
            std::string road;
            for (size_t at = 0, end; at < log.size(); at = end + 1) {
                end = log.find('\n', at);
                if (end == std::string::npos) end = log.size();
                const std::string line = log.substr(at, end - at);
                if (line.find("friend_state") == std::string::npos && line.find(": input ") == std::string::npos &&
                    (line.find("flow: frame") == 0 || line.find("versus: node") == 0))
                    road += line + "\n";
            }
            ADD_FAILURE() << "node " << i << ":\n" << road;
        }
    }

    test::FakeGame game;
    test::TempDir homes[kNodes], gates;
    int ports[kNodes] = {};
    std::atomic<int> pids[kNodes] = {0, 0, 0};
};

// The match as a cabinet's log tells it: the ramp, the seed and the start order.
std::string match_of(const std::string& log) {
    const size_t at = log.find(" matched in ");
    const size_t from = log.find(": ramp ", at), to = log.find(", distance", at);
    return at == std::string::npos || from == std::string::npos || to == std::string::npos || to < from
               ? std::string()
               : log.substr(from, to - from);
}

// The host's keys on the matching screen: gas pressed for one step every 100 steps, which enters the
// recruitment once a client has started (the explanation waits for it) and never holds long enough to close
// it; once the host counts the client in (a gate the test opens on that line of the host's log), gas held
// for good, which closes the recruitment after a second (this is the player watching the friends' pictures).
const std::string kHostMatchingKeys = ",trial_matching+100/100:gas,trial_matching+0-2000000000^joined:gas";

// A card without a car touched for a trial, while another cabinet accepts challengers: the trial reads it,
// says that the card holds no car, and leaves for the attract as the step after the one that decided so. The
// chip id is logged by its last four characters only.
TEST_F(TrialProgram, ACardWithoutACarIsToldSoAndTheAttractFollows) {
    std::vector<std::string> accepting = node_args(kAccepting);
    accepting.insert(accepting.end(), {"--card-file", card(kAccepting, "RYO", 0, 0), "--flow-start",
                                       "intrusion_mode_select", "--flow-input",
                                       "intrusion_mode_select+40:right,intrusion_mode_select+45:gas"});
    std::future<test::RaceRun> a, t;
    test::LinkWatch watch({{homes[kAccepting].path(), &a, &pids[kAccepting]}, {homes[kHost].path(), &t, &pids[kHost]}});
    a = start(kAccepting, accepting);
    const bool open = watch.reaches(kAccepting, "accept challenges (sync_id 3): mode select");

    const std::string no_car = homes[kHost].file("card.json");
    test::write_text(no_car, card_to_json(FlowCard::new_card(0, 0)));
    std::vector<std::string> touching = node_args(kHost);
    // A batch long enough for the touch, the message and the way back (--flow-until needs a race).
    *std::find(touching.begin(), touching.end(), test::kLinkFlowFrames) = "1500";
    touching.insert(touching.end(), {"--card-file", no_car, "--versus-trial", "--card-chip", "SHOP1", "--flow-start",
                                     "attract", "--flow-input", "attract+400:card,trial_matching+0/20:gas"});
    t = start(kHost, touching);
    const bool back = watch.reaches(kHost, "flow: 1500 frames, screen attract");
    if (const int pid = pids[kAccepting].load(); pid > 0) ::kill(pid, SIGKILL);  // it would wait for good
    watch.finish();
    const test::RaceRun acc = a.get(), tch = t.get();
    ASSERT_TRUE(open) << acc.err;
    ASSERT_TRUE(back) << tch.err;
    const test::LogOnFailure show{tch.err};
    test::expect_no_sanitizer_report(tch.err);
    size_t at = test::after(tch.err, "trial: card touch (chip ...HOP1): matching_state 1, TrialMatchingRootSequence\n", 0);
    at = test::after(tch.err, "trial: TrialMatchingRootSequence (card chip ...HOP1, matching_state 2)\n", at);
    at = test::after(tch.err, "trial: CarNotRegisteredState::do_entry (matching_state 0, B092_MSG 7)\n", at);
    std::smatch back_at, over_at;
    const std::string rest = tch.err.substr(at);
    ASSERT_TRUE(std::regex_search(rest, back_at, std::regex(R"(flow: frame (\d+): trial: ReturnToAttractState::do_entry)")));
    ASSERT_TRUE(std::regex_search(rest, over_at, std::regex(R"(flow: frame (\d+): trial: over -> attract\n)")));
    EXPECT_EQ(std::stoi(over_at[1]), std::stoi(back_at[1]) + 1) << "the answer is the return state's own step";
    test::after(tch.err, ": screen attract\n", at);
    EXPECT_FALSE(has(tch.err, "SHOP1")) << "the whole chip id in the log";
}

TEST_F(TrialProgram, AHostRecruitsAClientAndBothComeIntoTheLinkedVersus) {
    std::vector<std::string> accepting = node_args(kAccepting);
    accepting.insert(accepting.end(), {"--card-file", card(kAccepting, "RYO", 0, 0), "--flow-start",
                                       "intrusion_mode_select", "--flow-input",
                                       "intrusion_mode_select+40:right,intrusion_mode_select+45:gas" + kDecline});
    std::future<test::RaceRun> a, h, c;
    // The host and the client must not fall back to the attract (a matching that failed).
    const std::vector<test::OffRoad> trial_off = {{"trial: over -> attract", ""}};
    test::LinkWatch watch({{homes[kAccepting].path(), &a, &pids[kAccepting]},
                           {homes[kHost].path(), &h, &pids[kHost], trial_off},
                           {homes[kClient].path(), &c, &pids[kClient], trial_off}});
    a = start(kAccepting, accepting);
    const bool open = watch.reaches(kAccepting, "accept challenges (sync_id 3): mode select");

    std::vector<std::string> host = node_args(kHost);
    host.insert(host.end(), {"--card-file", card(kHost, "KEI", 12, 10), "--versus-trial", "--card-chip", "SHOP1",
                             "--flow-start", "attract", "--flow-input",
                             "attract+400:card" + kHostMatchingKeys + ",car_select+100:gas,data_check+200:gas" + kDecline});
    h = start(kHost, host);
    const bool hosting = watch.reaches(kHost, "trial: HostStartState::do_entry");

    std::vector<std::string> client = node_args(kClient);
    client.insert(client.end(), {"--card-file", "none", "--versus-trial", "--card-chip", "SHOP1", "--flow-start",
                                 "attract", "--flow-input", std::string("attract+400:card,trial_matching+0/20:gas,new_card+20/60:gas") + kDecline});
    c = start(kClient, client);

    // Opened whatever comes, so that a host that never counts the client in still ends its run.
    const bool joined = watch.reaches(kHost, "trial: B092_4_1 recruitment: 2 joined");
    test::write_text(gates.file("joined"), "");

    watch.finish();
    const test::RaceRun acc = a.get(), hst = h.get(), cli = c.get();
    ASSERT_TRUE(watch.report.empty()) << watch.report;
    ASSERT_TRUE(open) << acc.err;
    ASSERT_TRUE(hosting) << hst.err;
    ASSERT_TRUE(joined) << hst.err << "\n" << cli.err;
    test::expect_no_sanitizer_report(acc.err);
    test::expect_no_sanitizer_report(hst.err);
    test::expect_no_sanitizer_report(cli.err);

    for (const char* line : {"trial: card touch (chip ...HOP1): matching_state 1, TrialMatchingRootSequence",
                             "trial: HostStartState::do_entry (matching_state 4)",
                             "trial: WaitEntryForHostState::do_entry (matching_state 4, B092_MSG 3)",
                             "trial: WaitMatchingForHostState::do_entry (matching_state 5)",
                             "trial: B092_4_1 recruitment closed (start held 1 s), 2 joined",
                             "trial: matched, 2 joined (matching_state 6): entry", "screen car_select",
                             "car select: B141_5 (the trial's, matching_state 6)", "screen data_check",
                             "trial: ChoiceCarForTrialIntrusion: PLC_CP9A6_GSR (car 0 of the card)",
                             "trial: SyncTrialIntrusionAsHost::do_entry (matching_state 7)",
                             "trial: host: the clients are at 14: sync_id 1, matching_state 8",
                             "trial: host: the clients are at 15: versus (sync_id 5, 3 players)", "screen versus_wait",
                             "versus: node 1 matching for 3 players: PLC_CP9A6_GSR P12 H10"})
        EXPECT_TRUE(has(hst.err, line)) << line << "\n" << hst.err;
    for (const char* line : {"trial: card touch (chip ...HOP1): matching_state 1, TrialMatchingRootSequence",
                             "trial: ClientStartState::do_entry (matching_state 11)",
                             "trial: WaitMatchingForClientState::do_entry (matching_state 12, B092_MSG 11)",
                             "trial: the host matched (matching_state 13): entry", "screen new_card",
                             "new car: B092_MSG 16 (a trial client)",
                             "trial: SyncTrialIntrusionAsClient::do_entry (matching_state 14)",
                             "trial: SyncAtTuningLevelByHost after: level=22 (5 + 17), host_level=22",
                             "trial: client: the host is at 8: sync_id 3, matching_state 15 (3 players)",
                             // the host, or the accepting cabinet already matching with it, whichever it hears first
                             "versus: node 2 (accepting, sync_id 3): node ",
                             "challenged (sync_id 4): rival message, then the versus", "screen versus_wait",
                             "versus: node 2 matching for 3 players: PLC_SE3P P5 H17"})
        EXPECT_TRUE(has(cli.err, line)) << line << "\n" << cli.err;
    for (const char* line : {"challenged (sync_id 4): rival message, then the versus", "screen versus_wait"})
        EXPECT_TRUE(has(acc.err, line)) << line << "\n" << acc.err;
    // The versus is hosted by its lowest member, the accepting cabinet (node 0), which lays the start order
    // down: first the nodes in the order it first counted them at sync ids 5 to 7, itself first (it counts its
    // own node from its first step), then any member it has not counted yet (a late one, after those). The
    // trial's host (node 1) starts the versus and the client (node 2) is challenged only by a cabinet already
    // in it, so node 1 is there before node 2; yet node 0 counts a node only while it was heard in the last
    // 3 s, and counts node 2 first if node 1 went unheard that long (a loaded machine can stall it). So the
    // rules fix node 0 as the host and first starter and leave nodes 1 and 2 places 1 and 2 in either order.
    // Each races as its own node, and every cabinet gives each rival the player it races as.
    for (int node : {kAccepting, kHost, kClient}) {
        const std::string& err = (node == kAccepting ? acc : node == kHost ? hst : cli).err;
        const std::string matched = "versus: node " + std::to_string(node) + " matched in ";
        const size_t at = err.find(matched);
        ASSERT_NE(at, std::string::npos) << err;
        EXPECT_EQ(err.substr(err.find('(', at), 7), node == kAccepting ? "(host):" : "(guest)")
            << err.substr(at, err.find('\n', at) - at);
    }
    int player_of[kNodes] = {-1, -1, -1};
    for (int node : {kAccepting, kHost, kClient}) {
        const std::string& err = (node == kAccepting ? acc : node == kHost ? hst : cli).err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(\(ERamp 4, Battle\.eStage 261\), link play: self PCB (\d) player (\d), 2 rival\(s\))")))
            << err;
        EXPECT_EQ(std::stoi(m[1]), node) << m[0];
        player_of[node] = std::stoi(m[2]);
    }
    const std::vector<int> players(player_of, player_of + kNodes);
    EXPECT_TRUE(players == (std::vector<int>{0, 1, 2}) || players == (std::vector<int>{0, 2, 1}))
        << "players of nodes 0, 1, 2: " << players[0] << ", " << players[1] << ", " << players[2];
    for (int node : {kAccepting, kHost, kClient}) {
        const std::string& err = (node == kAccepting ? acc : node == kHost ? hst : cli).err;
        const std::regex rival(R"(versus:   node (\d) \([^)]*\): player (\d+), )");
        int rivals = 0;
        for (auto it = std::sregex_iterator(err.begin(), err.end(), rival); it != std::sregex_iterator() && rivals < 2;
             ++it, ++rivals)
            EXPECT_EQ(std::stoi((*it)[2]), player_of[std::stoi((*it)[1])]) << "node " << node << ": " << (*it)[0];
        EXPECT_EQ(rivals, 2) << err;
    }
    // Each cabinet races the matched stage on its own logic to the goal, shows its results and goes on: the
    // winner to the mode select, the others (declining to continue) to the end of their game. The ranks are one
    // each: the three agree on the order.
    std::vector<int> ranks;
    for (const test::RaceRun* r : {&hst, &cli, &acc}) {
        const std::string& err = r->err;
        for (const char* line : {"drive: falling back", "drive: the helper runs", "is not native"})
            EXPECT_FALSE(has(err, line)) << line << "\n" << err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(flow: race over at drive frame \d+ \(rank (\d), \d+ km, goal, )")))
            << err;
        ranks.push_back(std::stoi(m[1]));
        const std::string after = m.suffix();
        // The cabinets with a card apply a versus of three: the stars count the opponents beaten.
        if (r != &cli) {
            EXPECT_TRUE(has(after, "flow: versus result: place " + std::to_string(ranks.back() + 1) + " of 3, "))
                << after;
        }
        for (const char* line : {"screen run_result", ranks.back() == 0 ? "screen mode_select" : "screen game_over",
                                 "reached attract|mode_select|game_over (--flow-until)"})
            EXPECT_TRUE(has(after, line)) << line << "\n" << after;
    }
    std::sort(ranks.begin(), ranks.end());
    EXPECT_EQ(ranks, (std::vector<int>{0, 1, 2}));
    // One match of three: the same ramp, seed and start order on every cabinet; the host races the client's
    // car at the tune it was raised to.
    EXPECT_FALSE(match_of(hst.err).empty()) << hst.err;
    EXPECT_EQ(match_of(cli.err), match_of(hst.err));
    EXPECT_EQ(match_of(acc.err), match_of(hst.err));
    const size_t rival = hst.err.find("versus:   node 2 (PORT2): player ");
    ASSERT_NE(rival, std::string::npos) << hst.err;
    EXPECT_NE(hst.err.substr(rival, hst.err.find('\n', rival) - rival).find("PLC_SE3P P5 H17"), std::string::npos)
        << hst.err.substr(rival, 80);
}

}  // namespace
}  // namespace vl
