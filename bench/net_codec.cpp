// The protobuf codec on a typical ghost-list answer (error code, then one entry per ghost holding a
// server car message of about thirty fields and its run): writing it and reading every field a ghost
// list uses, each against a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "net/pb.h"

namespace {

using Clock = std::chrono::steady_clock;

vl::pb::Writer ghost_list(int ghosts) {
    vl::pb::Writer answer;
    answer.u(1, 0);
    for (int g = 0; g < ghosts; ++g) {
        vl::pb::Writer car;
        car.u(1, 100000 + g).u(2, 5000 + g).s(4, "ＧＨＯＳＴ" + std::to_string(g)).u(5, 1).u(6, 20 + g % 30).u(7, g % 3);
        car.u(8, g % 40).u(9, 0);
        for (int f = 10; f <= 16; ++f) car.u(f, (g * f) % 7);
        for (int f = 24; f <= 28; ++f) car.u(f, (g + f) % 11);
        car.u(31, 16).u(32, 8).s(33, "TITLE OF THE DRIVER").u(34, 30 + g % 10).u(35, 1).u(47, g % 5);
        vl::pb::Writer run;
        run.u(1, 180000 + g * 37).u(2, g % 39).u(3, g % 66).f(4, 123.25f);
        vl::pb::Writer entry;
        entry.s(1, car.bytes).s(2, run.bytes).u(3, g);
        answer.s(2, entry.bytes);
    }
    return answer;
}

// What a ghost list takes from the answer.
uint64_t read_ghosts(const std::string& bytes) {
    vl::pb::Message answer;
    if (!answer.parse(bytes) || answer.u(1, 1) != 0) return 0;
    uint64_t sum = 0;
    for (const vl::pb::Message& entry : answer.ms(2)) {
        const vl::pb::Message car = entry.m(1);
        const vl::pb::Message run = entry.m(2);
        sum += car.u(1, 0) + car.s(4).size() + car.u(6, 0) + car.u(7, 0) + car.u(31, 0) + car.u(32, 0) +
               car.s(33).size() + car.u(34, 8) + run.u(1, 0) + run.u(2, 0) + uint64_t(run.f(4, 0));
    }
    return sum;
}

// Runs `ours` for the benchmark's iterations and the same number of memcpy of `size` bytes; reports the
// ratio of the two.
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

void BM_EncodeGhostList(benchmark::State& state) {
    const int ghosts = int(state.range(0));
    const size_t size = ghost_list(ghosts).bytes.size();
    against_memcpy(state, size, [&] { benchmark::DoNotOptimize(ghost_list(ghosts).bytes.data()); });
}
BENCHMARK(BM_EncodeGhostList)->Arg(40)->Arg(200);

void BM_DecodeGhostList(benchmark::State& state) {
    const std::string bytes = ghost_list(int(state.range(0))).bytes;
    against_memcpy(state, bytes.size(), [&] { benchmark::DoNotOptimize(read_ghosts(bytes)); });
}
BENCHMARK(BM_DecodeGhostList)->Arg(40)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
