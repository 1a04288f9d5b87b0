// Two cabinets started apart: the first sends its status every step into a port nobody has bound yet (each
// such datagram is refused by the machine); the second opens later. Each must hear the other in the step
// after the other's first status, counted in steps: the refusals must not hold up the first cabinet's reading.

#include <gtest/gtest.h>

#include <string>

#include "fixtures/udp_port.h"
#include "net/local_link.h"
#include "net/pb.h"

namespace vl::net {
namespace {

double g_now = 50;
double fake_clock() { return g_now; }

LinkConfig unicast(int node, int port, int peer_port) {
    LinkConfig c;
    c.node = node;
    c.port = port;
    c.multicast = false;
    c.peers = {"127.0.0.1:" + std::to_string(peer_port)};
    return c;
}

std::string status(int step) { return pb::Writer().u(1, uint64_t(step)).bytes; }

// One step of a cabinet: read what came (waiting at most a generous time for the first datagram, which
// returns as soon as one is there), then send its status.
int step(LocalLink& link, int n, int wait_ms) {
    const int read = link.poll(wait_ms);
    link.send_status(status(n));
    return read;
}

TEST(LanLatePeer, TheFirstCabinetHearsALateSecondOneInTheNextStep) {
    const int port_a = test::free_port(), port_b = test::free_port();
    LocalLink a, b;
    a.clock = b.clock = fake_clock;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(a.open(unicast(0, port_a, port_b)));
    for (int n = 0; n < 500; ++n) step(a, n, 0);  // B is not there: every status is refused
    EXPECT_EQ(a.sent, 500u) << "a refused datagram still left the socket";
    EXPECT_TRUE(a.status[1].empty());

    g_now = 60;
    ASSERT_TRUE(b.open(unicast(1, port_b, port_a)));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(step(b, 0, 0), 0) << "what A sent before B opened is gone";
    EXPECT_TRUE(b.status[0].empty());

    // A's next step reads B's first status; B's next step reads A's status of that step.
    EXPECT_EQ(step(a, 500, 2000), 1);
    EXPECT_EQ(a.status[1], status(0));
    EXPECT_EQ(a.heard[1], 60);
    EXPECT_EQ(step(b, 1, 2000), 1);
    EXPECT_EQ(b.status[0], status(500));

    // And so on, one step behind at most, for as long as both run.
    for (int n = 1; n < 50; ++n) {
        EXPECT_EQ(step(a, 500 + n, 2000), 1);
        EXPECT_EQ(a.status[1], status(n));
        EXPECT_EQ(step(b, n + 1, 2000), 1);
        EXPECT_EQ(b.status[0], status(500 + n));
    }
    EXPECT_EQ(a.dropped + b.dropped, 0u);
}

}  // namespace
}  // namespace vl::net
