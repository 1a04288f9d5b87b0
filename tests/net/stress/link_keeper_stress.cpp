#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "net/local_link.h"
#include "net/pb.h"

namespace vl::net {
namespace {

// A plain UDP socket on 127.0.0.1 that counts what reaches it.
class Sink {
public:
    Sink() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
    }
    ~Sink() { ::close(fd_); }
    int port() const { return port_; }
    // Reads what is waiting; the number of datagrams.
    int drain() {
        int n = 0;
        char buffer[8192];
        pollfd p{fd_, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && ::recv(fd_, buffer, sizeof buffer, 0) >= 0) ++n;
        return n;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The owner sends statuses and race packets, polls, and now and then stops for longer than the keeper
// waits, while the keeper sends the status on from its own thread; then the owner closes and reopens the
// link under it. The sends arrive, and the keeper has sent on during the stops.
TEST(LinkKeeper, SendsOnBesideABusyOwner) {
    Sink peer;
    LocalLink link;
    LinkConfig c;
    c.node = 0;
    c.group = 1;
    c.port = 0;
    c.multicast = false;
    c.peers = {"127.0.0.1:" + std::to_string(peer.port())};
    ASSERT_TRUE(link.open(c));
    link.keep_heard();
    uint8_t race[kRaceDataBytes] = {};
    int received = 0;
    for (int round = 0; round < 6; ++round) {
        for (int step = 0; step < 200; ++step) {
            link.poll(0);
            link.send_status(pb::Writer().u(1, uint64_t(step)).bytes);
            link.send_race(step, step, race);
            received += peer.drain();
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(LocalLink::kKeepStall + LocalLink::kKeepEvery));
        received += peer.drain();
        if (round == 3) ASSERT_TRUE(link.open(c));
    }
    EXPECT_GE(link.kept(), 1u);
    EXPECT_GE(received, 6 * 2 * 200);
}

}  // namespace
}  // namespace vl::net
