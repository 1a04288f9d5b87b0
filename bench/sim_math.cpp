// Module-exact sine, cosine, arc tangent and logarithm against the C library's single-precision functions
// on the same inputs: each benchmark times both over one array and reports ns per call of each and their
// ratio (exact / library).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "sim/frame/module_math.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<float> inputs(float lo, float hi, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(4096);
    for (float& x : v) x = dist(gen);
    return v;
}

template <class Exact, class Library>
void compare(benchmark::State& state, const std::vector<float>& a, const std::vector<float>& b, Exact exact,
             Library library) {
    double exact_ns = 0, library_ns = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (size_t i = 0; i < a.size(); ++i) benchmark::DoNotOptimize(exact(a[i], b[i]));
        auto t1 = Clock::now();
        for (size_t i = 0; i < a.size(); ++i) benchmark::DoNotOptimize(library(a[i], b[i]));
        auto t2 = Clock::now();
        exact_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        library_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double calls = static_cast<double>(state.iterations()) * static_cast<double>(a.size());
    state.counters["exact_ns"] = exact_ns / calls;
    state.counters["libc_ns"] = library_ns / calls;
    state.counters["ratio"] = library_ns > 0 ? exact_ns / library_ns : 0;
    state.SetItemsProcessed(static_cast<int64_t>(calls) * 2);
}

void BM_SinSmall(benchmark::State& state) {  // the race's usual angles: within a few turns
    const auto x = inputs(-7.0f, 7.0f, 1);
    compare(state, x, x, [](float v, float) { return vl::sim::fp::sinf_(v); }, [](float v, float) { return std::sin(v); });
}
BENCHMARK(BM_SinSmall);

void BM_SinLarge(benchmark::State& state) {  // the integer reduction of arguments above 500000
    const auto x = inputs(5e5f, 1e9f, 2);
    compare(state, x, x, [](float v, float) { return vl::sim::fp::sinf_(v); }, [](float v, float) { return std::sin(v); });
}
BENCHMARK(BM_SinLarge);

void BM_Cos(benchmark::State& state) {
    const auto x = inputs(-7.0f, 7.0f, 3);
    compare(state, x, x, [](float v, float) { return vl::sim::fp::cosf_(v); }, [](float v, float) { return std::cos(v); });
}
BENCHMARK(BM_Cos);

void BM_Atan2(benchmark::State& state) {
    const auto y = inputs(-1000.0f, 1000.0f, 4), x = inputs(-1000.0f, 1000.0f, 5);
    compare(state, y, x, [](float a, float b) { return vl::sim::fp::atan2f_(a, b); },
            [](float a, float b) { return std::atan2(a, b); });
}
BENCHMARK(BM_Atan2);

void BM_Log(benchmark::State& state) {  // the range the race logic uses
    const auto x = inputs(0.1f, 0.995f, 6);
    compare(state, x, x, [](float v, float) { return vl::sim::fp::logf_(v); }, [](float v, float) { return std::log(v); });
}
BENCHMARK(BM_Log);

}  // namespace

BENCHMARK_MAIN();
