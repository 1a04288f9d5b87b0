// The server client's transport against the loopback test game server: calls per second and the latency
// of one "load_car" call (plain HTTP and TLS, each a fresh connection as the transport makes them), and
// the answer readers on the largest answers they take (a full time-attack ranking, a full competition
// ranking, a user with every item) against a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/game_server.h"
#include "fixtures/temp_dir.h"
#include "net/client.h"
#include "net/exchange_card_touch.h"
#include "net/exchange_entry.h"
#include "net/exchange_results.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vl;

void BM_LoadCarCall(benchmark::State& state) {
    const bool tls = state.range(0) != 0;
    test::ScopedEnv no_proxy("no_proxy", "127.0.0.1");
    vl::test::GameServer server(tls);
    test::ScopedEnv trust("SSL_CERT_FILE", tls ? std::optional<std::string>(server.ca_file()) : std::nullopt);
    const uint32_t car = server.with_state([](test::GsState& s) {
        return s.add_car(s.add_user("11112222333344445555").id, test::gs_car_message("BENCH", 3, 41, 2)).id;
    });
    net::Config c;
    c.server = server.url();
    c.timeout = 10;
    net::configure(c);
    // The transport logs one line per call: away from the figures.
    std::fflush(stderr);
    const int saved = ::dup(2), null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    std::vector<double> ms;
    for (auto _ : state) {
        vl::pb::Message answer;
        const auto t0 = Clock::now();
        if (!net::rpc("load_car", vl::pb::Writer().u(1, car), answer, nullptr)) state.SkipWithError("call failed");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    ::dup2(saved, 2);
    ::close(saved);
    ::close(null);
    std::sort(ms.begin(), ms.end());
    state.counters["calls_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["p50_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["p99_ms"] = ms.empty() ? 0 : ms[ms.size() * 99 / 100];
}
BENCHMARK(BM_LoadCarCall)->Arg(0)->Arg(1)->Iterations(200)->UseRealTime();

// Runs `ours` for the benchmark's iterations and as many memcpy of `size` bytes; reports the ratio.
template <typename F>
void against_memcpy(benchmark::State& state, size_t size, F ours) {
    const auto t0 = Clock::now();
    for (auto _ : state) ours();
    const double ours_s = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<char> from(size, 'x'), to(size);
    const auto t1 = Clock::now();
    for (int64_t i = 0; i < state.iterations(); ++i) {
        benchmark::DoNotOptimize(from.data());
        std::memcpy(to.data(), from.data(), size);
        benchmark::ClobberMemory();
    }
    const double copy_s = std::chrono::duration<double>(Clock::now() - t1).count();
    state.counters["answer_KB"] = double(size) / 1e3;
    state.counters["x_memcpy"] = ours_s / copy_s;
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}

void BM_ReadTaRanking(benchmark::State& state) {
    vl::pb::Writer w;
    w.u(1, 0);
    for (size_t i = 0; i < net::kRankingLimit; ++i) w.u(i % 2 ? 3 : 2, 60000 + i * 7);
    for (int f = 4; f <= 11; ++f) w.u(f, 1000 * f);
    against_memcpy(state, w.bytes.size(), [&] {
        vl::pb::Message m;
        m.parse(w.bytes);
        NetTaRecord r;
        benchmark::DoNotOptimize(net::decode_ta_record(m, r));
    });
}
BENCHMARK(BM_ReadTaRanking);

void BM_ReadCompetitionRanking(benchmark::State& state) {
    vl::pb::Writer w;
    w.u(1, 0).u(2, 3).u(3, 1000);
    for (size_t i = 0; i < net::kCompetitionRowLimit; ++i)
        w.s(6, vl::pb::Writer().u(1, i + 1).si(2, -int64_t(i) * 1234).u(3, 100000 + i).s(4, "ＤＲＩＶＥＲ")
                   .s(13, "TOKYO").bytes);
    against_memcpy(state, w.bytes.size(), [&] {
        vl::pb::Message m;
        m.parse(w.bytes);
        net::CompetitionRanking r;
        benchmark::DoNotOptimize(net::decode_competition_ranking(m, r));
    });
}
BENCHMARK(BM_ReadCompetitionRanking);

void BM_ReadUserItems(benchmark::State& state) {
    vl::pb::Writer w;
    w.u(1, 0).u(6, 1001);
    for (size_t i = 0; i < net::kAnswerListLimit; ++i) w.s(13, vl::pb::Writer().u(1, 203).u(2, 1 + i % 5).u(3, i).bytes);
    for (int i = 0; i < 200; ++i) w.u(15, i % 2);
    against_memcpy(state, w.bytes.size(), [&] {
        vl::pb::Message m;
        m.parse(w.bytes);
        net::UserItems items;
        benchmark::DoNotOptimize(net::decode_user_items(m, items));
    });
}
BENCHMARK(BM_ReadUserItems);

}  // namespace

BENCHMARK_MAIN();
