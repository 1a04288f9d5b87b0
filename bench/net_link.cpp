// One LAN link poll, as each logic step makes it, side by side: the few datagrams a match sends a step, and
// a flood at full speed from another machine, of the largest status datagrams or of the smallest frames
// (a poll reads a bounded number of them; the rest wait or are dropped by the system). A step has 16.7 ms.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "fixtures/udp_port.h"
#include "net/local_link.h"
#include "net/pb.h"

namespace {

using namespace vl;

// range(0): 0 a match's traffic only (eight small datagrams a step), 1 a flood of the largest status
// datagrams from another thread at full speed, 2 a flood of the smallest frames.
void BM_LinkPoll(benchmark::State& state) {
    const int kind = int(state.range(0));
    const int port = test::free_port();
    net::LocalLink link;
    net::LinkConfig config;
    config.node = 0;
    config.port = port;
    config.multicast = false;
    if (!link.open(config)) {
        state.SkipWithError("the link does not open");
        return;
    }
    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(port));
    pb::Writer status;
    for (uint64_t n = 1; status.bytes.size() < (kind == 1 ? net::kStatusPayloadMax - 16 : 4); ++n) status.u(n, n);
    const std::string datagram = net::link_frame(1, 3, false, status.bytes.data(), status.bytes.size());
    auto send = [&] {
        ::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        while (kind != 0 && !stop) send();
    });
    int64_t read = 0;
    for (auto _ : state) {
        if (kind == 0) {
            state.PauseTiming();
            for (int i = 0; i < 8; ++i) send();
            state.ResumeTiming();
        }
        read += link.poll(0);
    }
    stop = true;
    flood.join();
    ::close(sender);
    state.counters["datagrams_per_poll"] = benchmark::Counter(double(read) / double(state.iterations()));
}
BENCHMARK(BM_LinkPoll)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
