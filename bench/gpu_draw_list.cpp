// The deferred draw list's flush of 10,000 entries spread over its passes (about the count of a busy race
// picture: course items, car parts, effects) against a baseline that sorts the same entries once by pass
// row and key and calls them. Both run the same trivial callbacks; "ratio" is the median of flush /
// baseline per iteration. Each iteration also queues the entries anew, timed as "queue_ns_per_entry".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <vector>

#include "gpu/draw_list.h"

namespace {

using namespace vl;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

constexpr int kEntries = 10000;

struct Queued {
    int slot, sub;
    float z, prio;
};

std::vector<Queued> queued_entries() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> depth(-3000.0f, -1.0f), prio(0.0f, 2.0f);
    const int slot_of[10][2] = {{0, 0}, {1, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 4}, {3, 3}, {3, 5}};
    const int weight[10] = {45, 3, 2, 25, 2, 5, 5, 3, 8, 2};  // mostly opaque and sorted course items
    std::vector<Queued> out;
    for (int i = 0; i < kEntries; ++i) {
        int pick = static_cast<int>(rng() % 100), row = 0;
        while (pick >= weight[row]) pick -= weight[row++];
        out.push_back({slot_of[row][0], slot_of[row][1], depth(rng), prio(rng)});
    }
    return out;
}

// The baseline: one stable sort on (row, key) of the whole list, then the calls.
int row_of(const Queued& s) {
    switch (s.slot) {
        case 0: return 0;
        case 1: return s.sub == 1 ? 1 : s.sub == 2 ? 2 : -1;
        case 2: return 3;
        case 3: {
            const int rows[6] = {4, 5, 6, 8, 7, 9};
            return s.sub >= 0 && s.sub < 6 ? rows[s.sub] : -1;
        }
        default: return -1;
    }
}

double baseline(const std::vector<Queued>& in, std::vector<std::function<void()>>& fns) {
    const Clock::time_point t0 = Clock::now();
    std::vector<std::pair<uint64_t, uint32_t>> order;
    order.reserve(in.size());
    for (uint32_t i = 0; i < in.size(); ++i) {
        const int row = row_of(in[i]);
        if (row < 0) continue;
        uint32_t key = 0;
        if (row == 0) key = ~nu_sort_key(in[i].z);
        else if (row == 3) key = nu_sort_key(in[i].z);
        else if (row == 5 || row == 6 || row == 8) key = ~nu_sort_key(in[i].prio);
        order.emplace_back(uint64_t(row) << 32 | key, i);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, i] : order) fns[i]();
    return seconds_since(t0);
}

void BM_DrawListFlushVsOneSort(benchmark::State& state) {
    const std::vector<Queued> in = queued_entries();
    int calls = 0;
    std::vector<std::function<void()>> fns(in.size(), [&calls] { ++calls; });
    DrawSink sink;
    sink.label = "bench";
    double flush = 0, base = 0, queue = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (size_t i = 0; i < in.size(); ++i) sink.add(in[i].slot, in[i].sub, in[i].z, in[i].prio, fns[i]);
        queue += seconds_since(t0);
        const Clock::time_point t1 = Clock::now();
        sink.flush();
        const double f = seconds_since(t1);
        const double b = baseline(in, fns);
        flush += f;
        base += b;
        ratios.push_back(f / b);
    }
    std::sort(ratios.begin(), ratios.end());
    const double n = static_cast<double>(state.iterations());
    state.counters["flush_us"] = flush / n * 1e6;
    state.counters["one_sort_us"] = base / n * 1e6;
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["queue_ns_per_entry"] = queue / n / kEntries * 1e9;
    if (calls != 2 * kEntries * static_cast<int>(state.iterations())) state.SkipWithError("entries went missing");
}
BENCHMARK(BM_DrawListFlushVsOneSort)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
