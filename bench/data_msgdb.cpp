// Message database on a synthetic 60,000-message msgdb.lua: the build (scan of the whole file) against
// taking the file from the file cache alone, and the cost of an answer after the first request for its key
// against a bare hash map of the same keys, with the heap allocations an answer makes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unordered_map>

#include "data/files.h"
#include "data/folders.h"
#include "data/msgdb.h"
#include "fixtures/msgdb_writer.h"
#include "fixtures/temp_dir.h"

namespace {

std::atomic<bool> g_count_allocs{false};
std::atomic<uint64_t> g_allocs{0};

}  // namespace

// Counts the allocations of the measured loop. Out of line, like the deletes below: the pairs are malloc
// and free, whatever the inliner would make of them.
__attribute__((noinline)) void* operator new(size_t size) {
    if (g_count_allocs.load(std::memory_order_relaxed)) g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

// The game folder with the database, made the game root once for the whole run.
struct Fixture {
    vl::test::TempDir dir;
    vl::test::SyntheticMsgdb db = vl::test::synthetic_msgdb(60000, 11);
    std::string path;
    std::vector<std::string> keys;  // each key once, in file order
    Fixture() {
        path = vl::test::write_msgdb(dir.path(), db.messages, db.translations);
        vl::set_game_root(dir.path());
        std::unordered_map<std::string, bool> seen;
        for (const auto& m : db.messages)
            if (seen.emplace(m.key, true).second) keys.push_back(m.key);
    }
};

Fixture& fixture() {
    static Fixture* f = new Fixture;
    return *f;
}

void BM_MsgdbBuild60k(benchmark::State& state) {
    Fixture& f = fixture();
    std::fprintf(stderr, "bench: the build's log lines follow\n");
    double build_s = 0;
    for (auto _ : state) {
        vl::msgdb_reload();
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(vl::msgdb_index(f.keys[0]));
        build_s += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    // The same number of cached loads of the file: what a build costs beyond having the bytes.
    size_t bytes = 0;
    const auto t0 = Clock::now();
    for (int64_t i = 0; i < state.iterations(); ++i) bytes = vl::load(f.path).size();
    const double load_s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["build_ms"] = build_s * 1e3 / static_cast<double>(state.iterations());
    state.counters["x_cached_load"] = build_s / load_s;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MsgdbBuild60k)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MsgdbHit(benchmark::State& state) {
    Fixture& f = fixture();
    vl::msgdb_reload();
    for (const std::string& k : f.keys) benchmark::DoNotOptimize(vl::msgdb(k).size());  // first requests

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> plain;
    for (const std::string& k : f.keys) plain.emplace(k, vl::msgdb(k));
    std::vector<std::string_view> order(f.keys.begin(), f.keys.end());
    const size_t n = order.size();

    size_t i = 0;
    g_allocs = 0;
    g_count_allocs = true;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vl::msgdb(order[i]).data());
        if (++i == n) i = 0;
    }
    const double ours = std::chrono::duration<double>(Clock::now() - t0).count();
    g_count_allocs = false;
    const double allocs = static_cast<double>(g_allocs.load());

    i = 0;
    const auto t1 = Clock::now();
    for (int64_t k = 0; k < state.iterations(); ++k) {
        benchmark::DoNotOptimize(plain.find(order[i])->second.data());
        if (++i == n) i = 0;
    }
    const double base = std::chrono::duration<double>(Clock::now() - t1).count();
    state.counters["allocs_per_hit"] = allocs / static_cast<double>(state.iterations());
    state.counters["x_plain_map"] = ours / base;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MsgdbHit);

}  // namespace

BENCHMARK_MAIN();
