#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "fixtures/udp_port.h"
#include "net/local_link.h"
#include "net/pb.h"

namespace vl::net {
namespace {

LinkConfig direct(int node, int port, int peer_port) {
    LinkConfig c;
    c.node = node;
    c.group = 1;
    c.port = port;
    c.multicast = false;
    c.peers = {"127.0.0.1:" + std::to_string(peer_port)};
    return c;
}

// Stops the owner (no poll, no send) until the keeper has sent the status on from its own thread; false when
// it has not after a minute, far beyond the half second it waits before it sends.
bool stopped_until_kept(const LocalLink& link) {
    const uint64_t before = link.kept();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (link.kept() == before) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The owner sends statuses and race packets, polls, and now and then stops until the keeper has sent the
// status on from its own thread; midway the owner reopens the link under it. The sends arrive at the peer,
// and the keeper has sent on during each stop.
TEST(LinkKeeper, SendsOnBesideABusyOwner) {
    const int port = test::free_port(), peer_port = test::free_port();
    LocalLink link, peer;
    ASSERT_TRUE(peer.open(direct(1, peer_port, port)));
    ASSERT_TRUE(link.open(direct(0, port, peer_port)));
    link.keep_heard();
    uint8_t race[kRaceDataBytes] = {};
    int received = 0;
    for (int round = 0; round < 6; ++round) {
        for (int step = 0; step < 200; ++step) {
            link.poll(0);
            link.send_status(pb::Writer().u(1, uint64_t(step)).bytes);
            link.send_race(step, step, race);
            received += peer.poll(0);
        }
        EXPECT_TRUE(stopped_until_kept(link)) << "round " << round;
        received += peer.poll(0);
        if (round == 3) {
            ASSERT_TRUE(link.open(direct(0, port, peer_port)));
        }
    }
    EXPECT_GE(link.kept(), 1u);
    EXPECT_GE(received, 6 * 2 * 200);
}

}  // namespace
}  // namespace vl::net
