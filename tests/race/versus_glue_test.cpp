// The versus link glue without a network: the link settings merged from the command line and the
// configuration, the versus states without a match, and a session that hands out no link it does not have.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "net/local_link.h"
#include "net/pb.h"
#include "net/trial_nodes.h"
#include "race/replay_player.h"

namespace vl {
namespace {

TEST(VersusLink, TheConfigurationFillsWhatTheCommandLineLeavesOpen) {
    ReplayPlayer s;
    s.link_config.group = 3;
    s.link_config.peers = {"10.0.0.9"};
    s.config_link.node = 2;
    s.config_link.group = 7;
    s.config_link.port = 50800;
    s.config_link.peers = {"10.0.0.1", "10.0.0.2"};
    s.config_link.multicast = false;
    s.config_link.interface = "10.0.0.5";
    s.config_link.room = "room";

    net::LinkConfig c = s.versus_link_config();
    EXPECT_EQ(c.node, -1) << "without the configuration's settings nothing is filled";
    s.config_link_set = true;
    c = s.versus_link_config();
    EXPECT_EQ(c.node, 2);
    EXPECT_EQ(c.group, 3) << "the command line's group stays";
    EXPECT_EQ(c.port, 50800);
    EXPECT_EQ(c.peers, (std::vector<std::string>{"10.0.0.9"}));
    EXPECT_FALSE(c.multicast);
    EXPECT_EQ(c.interface, "10.0.0.5");
    EXPECT_EQ(c.room, "room");

    s.multicast_given = true;
    EXPECT_TRUE(s.versus_link_config().multicast) << "--versus-multicast given: the command line's";
    s.config_link.relay = "relay.example";
    EXPECT_EQ(s.versus_link_config().node, -1) << "with a relay the node is assigned, not configured";
}

TEST(VersusLink, WithoutAMatchTheStepsAnswerTheirEmptyValues) {
    ReplayPlayer s;
    EXPECT_EQ(s.versus_step(), -1);
    s.versus_state = 2;
    EXPECT_EQ(s.versus_step(), 1) << "matched and applied";
    EXPECT_TRUE(s.versus_rival_wins().empty());
    EXPECT_TRUE(s.versus_rival_cars().empty());
    EXPECT_EQ(s.versus_status_rank(1), -1);
    EXPECT_EQ(s.versus_status_rank(7), -1);
    EXPECT_EQ(s.take_lan_link(), nullptr);
    s.link_config.node = 5;
    net::LinkConfig out;
    EXPECT_FALSE(s.versus_open_link(out)) << "a node above 3 without a relay";
    EXPECT_FALSE(s.link);
}

// A direct link opened without a node of this cabinet hears the others but is never heard: the match does
// not start on it (it could only wait for its time-out).
TEST(VersusLink, ADirectLinkWithoutANodeIsNoLinkToMatchOn) {
    ReplayPlayer s;
    s.link_config.multicast = false;
    s.link_config.port = 0;  // any free port
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.versus_begin());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("versus: no node (--versus-node 0..3"), std::string::npos) << log;
    EXPECT_EQ(s.versus_state, 0);
    EXPECT_FALSE(s.versus);
    EXPECT_GE(s.versus_peek(), 0) << "the open link still hears the others";
    net::TrialNodes nodes;
    EXPECT_TRUE(s.versus_trial_nodes(nodes));
    EXPECT_EQ(nodes.own_node, -1) << "the trial reads a view without its own node as a failed read";
}

// The sync id of the last status a listener heard from a node; -1 when none.
int heard_sync(net::LocalLink& listener, int node) {
    listener.poll(200);
    pb::Message m;
    if (listener.status[node].empty() || !m.parse(listener.status[node]) || !m.has(9)) return -1;
    return int(m.m(9).si(2, -1));
}

// A session whose match is made (or raced) announces nothing: its statuses are the match's own. When the
// race is over the link goes on to a fresh session, which announces the cabinet again: the result phase
// (sync id 22) that a winner waiting for challengers reads.
TEST(VersusLink, AFinishedMatchHandsItsLinkToAFreshSessionThatAnnouncesTheResult) {
    net::LocalLink listener;
    net::LinkConfig heard_on;
    heard_on.node = 1;
    heard_on.port = 0;
    heard_on.multicast = false;
    ASSERT_TRUE(listener.open(heard_on));

    ReplayPlayer matched;
    matched.link_config.node = 0;
    matched.link_config.port = 0;
    matched.link_config.multicast = false;
    matched.link_config.peers = {"127.0.0.1:" + std::to_string(listener.local_port())};
    EXPECT_FALSE(matched.versus_presence_tick(3, "", 4, 0, ""));
    ASSERT_EQ(heard_sync(listener, 0), 3) << "before the match: the presence";

    matched.versus_state = 2;
    EXPECT_FALSE(matched.versus_presence_tick(22, "", 4, 0, ""));
    EXPECT_EQ(heard_sync(listener, 0), 3) << "a matched session sends no presence";

    std::unique_ptr<net::LocalLink> link = matched.take_lan_link();
    ASSERT_TRUE(link);
    ReplayPlayer fresh;
    fresh.link_config = matched.link_config;
    fresh.link = std::move(link);
    EXPECT_FALSE(fresh.versus_presence_tick(22, "", 4, 0, ""));
    EXPECT_EQ(heard_sync(listener, 0), 22) << "the fresh session announces the result phase on the same link";
}

// A cabinet whose race is over races on for each rival still waiting at its goal (state 7), each for its own
// 600 steps from when this cabinet first saw it there; a rival gone, racing or finished keeps nothing going.
// With three rivals, the first to run out of steps does not end the race while the others still wait.
TEST(VersusLink, EachRivalWaitingAtItsGoalKeepsTheRaceOnForItsOwnSteps) {
    constexpr int kWait = 7, kRacing = 5;
    struct Step {
        std::array<int, 4> states, frames;
        int gone;
        bool on;
        const char* why;
    };
    const Step steps[] = {
        {{0, kRacing, kRacing, kRacing}, {0, 50, 60, 70}, 0, false, "every rival still races"},
        {{0, kWait, kRacing, kWait}, {0, 100, 110, 120}, 1 << 3, true, "node 1 waits (node 3 waits but is gone)"},
        {{0, kWait, kWait, kRacing}, {0, 400, 400, 400}, 0, true, "nodes 1 and 2 wait"},
        {{0, kWait, kWait, kWait}, {0, 701, 701, 701}, 0, true, "node 1 at its 601st step; nodes 2 and 3 go on"},
        {{0, kWait, kWait, kWait}, {0, 1001, 1001, 1001}, 0, true, "node 2 at its 601st step; node 3 goes on"},
        {{0, kWait, kWait, kWait}, {0, 1302, 1302, 1302}, 0, false, "node 3's steps ran out too"},
    };
    std::array<int, 4> since{-1, -1, -1, -1};
    testing::internal::CaptureStderr();
    for (const Step& s : steps) EXPECT_EQ(rivals_keep_race_on({1, 2, 3}, s.gone, s.states, s.frames, since, 9), s.on) << s.why;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(since, (std::array<int, 4>{-1, kRaceOnOver, kRaceOnOver, kRaceOnOver}));
    for (const char* line : {"node 1 still waits at its goal at step 9", "node 2 still waits at its goal at step 9",
                             "node 3 still waits at its goal at step 9", "node 3 still waits at its goal 600 of its steps on"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // A rival that leaves its goal wait (it has the finish) keeps nothing going; one whose steps ran out is not
    // taken up again.
    std::array<int, 4> fresh{-1, -1, -1, -1};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(rivals_keep_race_on({1, 2}, 0, {0, kWait, kWait, 0}, {0, 10, 10, 0}, fresh, 0));
    EXPECT_FALSE(rivals_keep_race_on({1, 2}, 0, {0, 8, 8, 0}, {0, 20, 20, 0}, fresh, 1)) << "both have the finish";
    EXPECT_TRUE(rivals_keep_race_on({1, 2}, 0, {0, kWait, 0, 0}, {0, 600, 0, 0}, fresh, 2));
    EXPECT_FALSE(rivals_keep_race_on({1, 2}, 0, {0, kWait, 0, 0}, {0, 611, 0, 0}, fresh, 3));
    EXPECT_FALSE(rivals_keep_race_on({1, 2}, 0, {0, kWait, 0, 0}, {0, 612, 0, 0}, fresh, 4)) << "its steps ran out";
    testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace vl
