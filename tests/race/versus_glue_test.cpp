// The versus link glue without a network: the link settings merged from the command line and the
// configuration, the versus states without a match, and a session that hands out no link it does not have.
#include <gtest/gtest.h>

#include "net/local_link.h"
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

}  // namespace
}  // namespace vl
