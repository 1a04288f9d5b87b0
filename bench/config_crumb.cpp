// Configuration parse and typed-read cost on a 2,000-line file, and breadcrumb cost per call with 1 and 8
// writer threads.
#include <benchmark/benchmark.h>

#include <string>

#include "base/crumb.h"
#include "config/config.h"

namespace {

// Each section gives one header and 19 keys, 100 x 20 = 2,000 lines after the opening comment.
// Values differ throughout because k stays below 100: key7 of section3 is 307.
std::string big_config() {
    std::string text = "# a large configuration\n";
    for (int s = 0; s < 100; ++s) {
        text += "[section" + std::to_string(s) + "]\n";
        for (int k = 0; k < 19; ++k)
            text += "key" + std::to_string(k) + " = " + std::to_string(s * 100 + k) + " # note\n";
    }
    return text;  // 2,001 lines
}

void BM_ConfigParse2000Lines(benchmark::State& state) {
    const std::string text = big_config();
    for (auto _ : state) {
        // Built inside the loop so that each parse fills an empty configuration; its construction
        // and destruction are therefore timed too.
        vl::AppConfig c;
        vl::config_parse(text, "/bench/vorlyn.ini", c);
        benchmark::DoNotOptimize(c.sections.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ConfigParse2000Lines);

void BM_ConfigTypedReads(benchmark::State& state) {
    vl::AppConfig c;
    vl::config_parse(big_config(), "/bench/vorlyn.ini", c);
    int i = 0;
    for (auto _ : state) {
        // The section, and KEY7 below, are spelled in another case than in the text. Building this
        // string is part of the time per iteration.
        const std::string sec = "Section" + std::to_string(i % 100);
        benchmark::DoNotOptimize(c.number(sec, "KEY7", 0));
        benchmark::DoNotOptimize(c.flag(sec, "key3", false));
        ++i;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_ConfigTypedReads);

// Each benchmark thread runs this function with its own i, so the threads share no counter here.
void BM_Crumb(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) vl::crumb("event %d of picture %lld", ++i, 42LL);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Crumb)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
