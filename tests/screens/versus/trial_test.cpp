// The trial screens stepped by hand over a scripted link: this cabinet's node mirrors the context (as the
// program's trial hook does), the other node's matching state and versus state are the test's. Without
// layouts the message timings still run: 30 frames in, the decision, 20 frames out.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "fixtures/game_server.h"
#include "fixtures/temp_dir.h"
#include "flow/driver/flow.h"
#include "flow/driver/net_wait.h"
#include "flow/server/card_server.h"
#include "flow/server/server_session.h"
#include "net/client.h"
#include "net/versus_messages.h"
#include "screens/versus/trial.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

FlowInput press(FlowKey key) {
    FlowInput in;
    in.held[int(key)] = in.pressed[int(key)] = 1;
    return in;
}

FlowInput hold(FlowKey key) {
    FlowInput in;
    in.held[int(key)] = 1;
    return in;
}

using vl::test::has;

TEST(TrialTune, AClientRisesToTheHostsLevel) {
    const struct {
        int level, host_handling, power, handling, want_power, want_handling;
    } cases[] = {
        {24, 12, 10, 6, 10, 14},
        {30, 12, 10, 6, 13, 17},
        {20, 8, 5, 5, 12, 8},
        {10, 8, 12, 8, 12, 8},                    // already above: unchanged
        {2000000000, 24, 0, 0, 17, 17},           // a peer's absurd level is held to a full tune
    };
    for (const auto& c : cases) {
        int p = c.power, h = c.handling;
        trial_sync_tune(c.level, c.host_handling, p, h);
        EXPECT_EQ(p, c.want_power) << c.level;
        EXPECT_EQ(h, c.want_handling) << c.level;
    }
}

TEST(TrialTune, PlayerCountCountsTheTrialAndAcceptingChallengers) {
    net::TrialNodes nodes;
    nodes.own_node = 0;
    EXPECT_EQ(trial_player_count(nodes), 2) << "at least two";
    for (int i : {0, 1, 2, 3}) nodes.nodes[i].present = true;
    nodes.nodes[0].count = 8;
    nodes.nodes[1].count = 15;
    nodes.nodes[2].count = 0;
    nodes.nodes[2].sync_id = 3;
    nodes.nodes[3].count = 3;
    EXPECT_EQ(trial_player_count(nodes), 3);
}

// A flow whose trial hook shows this cabinet as node 0 and one other cabinet as node 1.
struct TrialRun {
    TrialRun() {
        flow.context.chip_id = "CHIP1";
        flow.context.card.cars.resize(1);
        flow.context.card.cars[0].player_car = "PLC_CP9A6_GSR";
        flow.trial_nodes_hook = [this](net::TrialNodes& nodes) {
            nodes = net::TrialNodes{};
            nodes.own_node = 0;
            nodes.nodes[0] = {true, flow.context.vs_presence, flow.context.matching_state, flow.context.chip_id, {}, 4, 0};
            nodes.nodes[1] = peer;
            return true;
        };
        peer.present = true;
        peer.text = "CHIP1";
    }
    void start(const std::string& name) {
        screen = make_flow_screen(name);
        screen->enter(flow);
    }
    std::string step(const FlowInput& in = {}) {
        ++flow.frame;
        return screen->tick(flow, in);
    }
    // Steps (with the input) until the matching state is `state` or a screen is named.
    std::string until(int state, int limit, const FlowInput& in = {}) {
        for (int i = 0; i < limit && flow.context.matching_state != state; ++i)
            if (std::string next = step(in); !next.empty()) return next;
        return {};
    }
    Flow flow;
    net::TrialNode peer;
    int drop_peer_at = -1;  // the other node leaves the link once this cabinet's matching state is this
    std::unique_ptr<FlowScreen> screen;
};

TEST(TrialMatching, AHostRecruitsAClientAndGoesToTheCarEntry) {
    testing::internal::CaptureStderr();
    TrialRun r;
    r.start("trial_matching");
    EXPECT_EQ(r.flow.context.matching_state, 2);
    EXPECT_EQ(r.until(4, 20), "");
    EXPECT_TRUE(r.flow.context.trial_host);
    EXPECT_TRUE(r.flow.context.card_in);
    r.until(-1, 40);                       // the overview's message comes in
    r.step(press(FlowKey::gas));
    r.peer.count = 11;                     // the client starts
    r.until(-1, 400);                      // the explanation waits for a client, then the entry comes
    EXPECT_EQ(r.until(5, 400, press(FlowKey::gas)), "");
    r.peer.count = 12;
    r.until(-1, 35);
    int held = 0;
    std::string next;
    while (next.empty() && held < 200) {
        next = r.step(hold(FlowKey::gas));
        ++held;
    }
    EXPECT_EQ(next, "car_select");
    EXPECT_EQ(r.flow.context.matching_state, 6);
    EXPECT_EQ(r.flow.context.trial_state, 6) << "mirrored for the entry screens";
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* line : {"trial: TrialMatchingRootSequence (card chip ...HIP1, matching_state 2)",
                             "trial: CheckOtherHostState::do_entry (matching_state 3)",
                             "trial: HostStartState::do_entry (matching_state 4)",
                             "trial: ShowOverviewState::do_entry (matching_state 4, B092_MSG 0)",
                             "trial: ExplanationOfEntryState::do_entry (matching_state 4, B092_MSG 2)",
                             "trial: WaitEntryForHostState::do_entry (matching_state 4, B092_MSG 3)",
                             "trial: WaitMatchingForHostState::do_entry (matching_state 5)",
                             "trial: B092_4_1 recruitment closed (start held 1 s), 2 joined",
                             "trial: matched, 2 joined (matching_state 6): entry"})
        EXPECT_TRUE(has(err, line)) << line << "\n" << err;
}

TEST(TrialMatching, ARecruitmentWithOnlyTheHostEndsInTheCardEntry) {
    testing::internal::CaptureStderr();
    TrialRun r;
    r.start("trial_matching");
    r.until(4, 20);
    r.until(-1, 40);
    r.step(press(FlowKey::gas));
    r.peer.count = 11;
    r.until(-1, 400);
    r.until(5, 400, press(FlowKey::gas));
    r.peer.count = 0;  // the client went away
    r.until(-1, 35);
    std::string next;
    for (int i = 0; i < 200 && r.flow.context.matching_state == 5; ++i) next = r.step(hold(FlowKey::gas));
    EXPECT_EQ(r.flow.context.matching_state, 0);
    next = r.until(-1, 100);
    EXPECT_EQ(next, "") << "the message waits for gas or ten seconds";
    for (int i = 0; i < 100 && next.empty(); ++i) next = r.step(press(FlowKey::gas));
    EXPECT_EQ(next, "card") << "the player had entered";
    EXPECT_EQ(r.flow.context.vs_presence, 100);
    EXPECT_FALSE(r.flow.context.trial_host);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(err, "recruitment closed (start held 1 s), 1 joined")) << err;
    EXPECT_TRUE(has(err, "MatchingNotSuccessfulState::do_entry (matching_state 0, B092_MSG 13)")) << err;
    EXPECT_TRUE(has(err, "trial: over -> card")) << err;
}

TEST(TrialMatching, AClientEntersAndFollowsItsHost) {
    TrialRun r;
    r.start("trial_matching");
    r.peer.count = 4;  // node 1 hosts this trial
    EXPECT_EQ(r.until(11, 5), "");
    EXPECT_FALSE(r.flow.context.card_in);
    r.until(-1, 40);
    EXPECT_EQ(r.until(12, 100, press(FlowKey::gas)), "");
    r.peer.count = 6;
    std::string next;
    for (int i = 0; i < 100 && next.empty(); ++i) next = r.step();
    EXPECT_EQ(next, "new_card");
    EXPECT_EQ(r.flow.context.matching_state, 13);
}

// The client's 30 seconds to enter are a menu countdown: with the menu timers off it waits for the player
// however long the host takes; with them on it runs out into the failure message.
TEST(TrialMatching, TheEntryCountdownStandsWhileTheMenuTimersAreOff) {
    for (const bool timers : {false, true}) {
        set_menu_timers_run(timers);
        TrialRun r;
        r.start("trial_matching");
        r.peer.count = 4;
        r.until(11, 5);
        r.until(-1, 3000);
        EXPECT_EQ(r.flow.context.matching_state, timers ? 0 : 11) << "timers " << timers;
        if (!timers) {
            EXPECT_EQ(r.until(12, 100, press(FlowKey::gas)), "") << "the entry is still open";
        }
        EXPECT_EQ(r.flow.context.matching_state, timers ? 0 : 12);
    }
    set_menu_timers_run(true);
}

TEST(TrialMatching, WithoutALinkViewTheCardCannotBeMatched) {
    testing::internal::CaptureStderr();
    Flow flow;
    auto screen = make_flow_screen("trial_matching");
    screen->enter(flow);
    std::string next;
    for (int i = 0; i < 300 && next.empty(); ++i) {
        ++flow.frame;
        next = screen->tick(flow, {});
    }
    EXPECT_EQ(next, "attract") << "no chip id: the read failed";
    EXPECT_TRUE(has(testing::internal::GetCapturedStderr(), "ReadFailedState::do_entry (matching_state 0)"));
}

// The failures of the matching: each shows its state (and message), and the screen answers "attract" (or
// "card" once the player had entered) on the tick after the return state was entered.
TEST(TrialMatching, FailuresShowTheirMessageAndReturn) {
    const test::ScopedEnv no_proxy("no_proxy", "127.0.0.1");
    test::GameServer server;
    server.with_state([](test::GsState& s) {
        test::GsUser& user = s.add_user("11112222333344445555");
        s.add_car(user.id, test::gs_car_message("KEPT", 1, 2, 3));
        user.extra = pb::Writer().u(22, 2).bytes;  // its data still waits to be transferred
    });
    const auto client_at = [](int matching_state) {
        return [matching_state](TrialRun& r) {
            r.peer.count = 4;  // node 1 hosts this trial
            r.drop_peer_at = matching_state;
        };
    };
    const struct {
        const char* name;
        std::function<void(TrialRun&)> setup;
        const char* entry;  // the failure's entry line after "trial: "
        const char* answer;
    } cases[] = {
        {"a failed card touch", [](TrialRun& r) { r.flow.context.touch_failed = true; },
         "NetworkErrorState::do_entry (matching_state 0)\n", "attract"},
        {"a card without a car", [](TrialRun& r) { r.flow.context.card.cars.clear(); },
         "CarNotRegisteredState::do_entry (matching_state 0, B092_MSG 7)\n", "attract"},
        {"a card still to be transferred",
         [&server](TrialRun& r) {
             net::Config c;
             c.server = server.url();
             c.access_code = "11112222333344445555";
             c.async = 0;  // the card is read within the step that waits for it
             net::configure(c);
             card_server().card_touch = [](FlowContext& ctx) { net_card_touch(ctx); };
             r.flow.context.card.cars.clear();
         },
         "NeedToTransferState::do_entry (matching_state 0, B092_MSG 10)\n", "attract"},
        {"another host", [](TrialRun& r) {
             r.peer.count = 4;
             r.peer.text = "CHIP2";
         },
         "DuplicateHostState::do_entry (matching_state 0, B092_MSG 8)\n", "attract"},
        {"the link lost while entering", client_at(11),
         "MatchingCommunicationFailedState::do_entry (matching_state 0, B092_MSG 14)\n", "attract"},
        {"the link lost after the entry", client_at(12),
         "MatchingCommunicationFailedState::do_entry (matching_state 0, B092_MSG 15)\n", "card"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        std::string next;
        {
            TrialRun r;
            c.setup(r);
            r.start("trial_matching");
            for (int i = 0; i < 2000 && next.empty(); ++i) {
                const int state = r.flow.context.matching_state;
                if (state == r.drop_peer_at) r.peer.present = false;
                // The client enters while its entry is open.
                next = r.step(r.drop_peer_at == 12 && state == 11 ? press(FlowKey::gas) : FlowInput{});
            }
            EXPECT_EQ(r.flow.context.matching_state, 0);
            net_wait(r.flow.context, true);
        }
        net::configure(net::Config{});
        card_server_reset();
        server_session_reset();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(next, c.answer) << err;
        EXPECT_TRUE(has(err, std::string("trial: ") + c.entry)) << err;
        std::smatch back, over;
        ASSERT_TRUE(std::regex_search(err, back, std::regex(R"(flow: frame (\d+): trial: (ReturnToAttract|CancelTrialAndGoToEntry)State::do_entry)")))
            << err;
        ASSERT_TRUE(std::regex_search(err, over, std::regex(R"(flow: frame (\d+): trial: over -> )"))) << err;
        EXPECT_EQ(std::stoi(over[1]), std::stoi(back[1]) + 1) << "the answer is the return state's own step";
    }
}

TEST(TrialSync, TheHostWaitsForItsClientsThenStartsTheVersus) {
    TrialRun r;
    r.flow.context.trial_host = true;
    r.start("trial_sync");
    EXPECT_EQ(r.flow.context.matching_state, 7);
    EXPECT_TRUE(r.flow.context.trial_intruded);
    r.peer.count = 14;
    r.until(8, 40);
    EXPECT_EQ(r.flow.context.vs_presence, 1);
    r.peer.count = 15;
    EXPECT_EQ(r.until(-1, 50), "") << "the client is not at a versus state yet";
    r.peer.sync_id = 3;
    EXPECT_EQ(r.step(), "versus_wait");
    EXPECT_EQ(r.flow.context.mode, 4);
    EXPECT_EQ(r.flow.context.versus_players, 2);
}

TEST(TrialSync, AClientTakesTheHostsTuneLevel) {
    TrialRun r;
    r.flow.context.card.cars[0].tune_power = 5;
    r.flow.context.card.cars[0].tune_handling = 5;
    r.start("trial_sync");
    EXPECT_EQ(r.flow.context.matching_state, 14);
    net::VsCar host;
    host.tune_power = 12;
    host.tune_handling = 8;
    r.peer.car = host.write().bytes;
    r.peer.count = 8;
    EXPECT_EQ(r.until(15, 60), "");
    EXPECT_EQ(r.flow.context.tune_power_override, 12);
    EXPECT_EQ(r.flow.context.tune_handling_override, 8);
    EXPECT_EQ(r.flow.context.trial_host_level, 20);
    EXPECT_EQ(r.flow.context.vs_presence, 3);
    EXPECT_EQ(r.until(-1, 100), "") << "the versus comes from the link, not from this screen";
}

double g_seconds = 2000;
double test_seconds() { return g_seconds; }

// The sync waits on the others no longer than their car choice and the host's start take with their countdowns:
// a host whose client never comes, or a client whose host never starts the versus, gives the trial up as a
// failure after its entry does (the matching state 0, no host, sync id 100) and goes to the card entry.
TEST(TrialSync, AWaitForACabinetThatNeverSyncsEnds) {
    set_flow_clock(test_seconds);
    for (const bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "client");
        TrialRun r;
        r.flow.context.trial_host = host;
        r.start("trial_sync");
        r.peer.count = host ? 14 : 8;  // the other goes as far as the first step only
        EXPECT_EQ(r.until(-1, 500), "") << "steps, however many, are no time";
        g_seconds += 89;
        EXPECT_EQ(r.until(-1, 10), "");
        g_seconds += 2;
        EXPECT_EQ(r.step(), "card");
        EXPECT_EQ(r.flow.context.matching_state, 0);
        EXPECT_FALSE(r.flow.context.trial_host);
        EXPECT_EQ(r.flow.context.vs_presence, 100);
    }
    set_flow_clock(nullptr);
}

// A cabinet waiting for the host to be chosen while another reads its card waits on that one no longer than a card
// read and decision take: then it fails as a link that lost the other does.
TEST(TrialMatching, AWaitForTheHostToBeChosenEnds) {
    set_flow_clock(test_seconds);
    TrialRun r;
    r.peer.count = 3;  // another cabinet reads its card, for good
    testing::internal::CaptureStderr();
    r.start("trial_matching");
    EXPECT_EQ(r.until(-1, 500), "") << "steps, however many, are no time";
    g_seconds += 91;
    const std::string next = r.until(-1, 2000);
    const std::string err = testing::internal::GetCapturedStderr();
    set_flow_clock(nullptr);
    EXPECT_EQ(next, "attract") << err;
    EXPECT_TRUE(has(err, "trial: WaitForHostToBeChosenState::do_entry")) << err;
    EXPECT_TRUE(has(err, "trial: no host chosen within 90 s")) << err;
    EXPECT_TRUE(has(err, "trial: MatchingCommunicationFailedState::do_entry")) << err;
}

}  // namespace
}  // namespace vl
