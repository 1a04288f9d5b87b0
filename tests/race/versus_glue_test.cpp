// The versus link glue without a network: the link settings merged from the command line and the
// configuration, the versus states without a match, and a session that hands out no link it does not have.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vl
