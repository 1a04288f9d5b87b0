// The saved cards list's reading, in one run:
// - a list of 100,000 card numbers against one of 3,000, each entry with a short name: "ratio" = time per
//   entry of the long list / time per entry of the short one (1 when the reading is linear in the list's size;
//   a search of all earlier entries at every entry made it about 33);
// - a list of 30 entries whose names are 100,000 characters each against the short list, per byte of the
//   file: "label_ratio" (the names are cut as they are read, and cost what their bytes cost);
// - a list of 300,000 numbers (past the list's size limit), refused unread: "refused_ms".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixtures/temp_dir.h"
#include "service/saved_cards.h"

namespace {

using namespace vl;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A list file of `count` entries with distinct numbers, each named with `label`.
std::string list_text(size_t count, const std::string& label) {
    std::string text = "{\"version\": 1, \"cards\": [";
    char code[21];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(code, sizeof code, "%020zu", 10000000000000000000u + i * 7919);
        text += std::string(i ? ",\n" : "\n") + "{\"code\": \"" + code + "\", \"chip\": \"\", \"label\": \"" + label +
                "\", \"added\": 1700000000, \"last_used\": 0, \"last_mode\": \"offline\"}";
    }
    return text + "]}\n";
}

// Seconds to load the list file `text` from the user folder of `home`; the entries read.
double load_seconds(const test::TempDir& home, const std::string& text, size_t& entries) {
    const std::string file = home.path() + "/.vorlyn/cards.json";
    std::filesystem::remove_all(home.path() + "/.vorlyn");
    test::write_text(file, text);
    const Clock::time_point t0 = Clock::now();
    const CardList list = card_list_load("", "", nullptr);
    const double s = seconds_since(t0);
    entries = list.cards.size();
    return s;
}

void BM_CardListLongAgainstShort(benchmark::State& state) {
    static test::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    const std::string small = list_text(3000, "name"), large = list_text(100000, "name");
    const std::string long_names = list_text(30, std::string(100000, 'n'));
    const std::string huge = list_text(300000, "name");
    if (large.size() > kCardListMaxBytes || huge.size() <= kCardListMaxBytes)
        return state.SkipWithError("the lists do not lie on both sides of the size limit");
    double small_s = 0, large_s = 0, long_s = 0, huge_s = 0;
    for (auto _ : state) {
        size_t n = 0;
        small_s += load_seconds(home, small, n);
        if (n != 3000) return state.SkipWithError("the short list was not read whole");
        large_s += load_seconds(home, large, n);
        if (n != 100000) return state.SkipWithError("the long list was not read whole");
        long_s += load_seconds(home, long_names, n);
        if (n != 30) return state.SkipWithError("the list of long names was not read whole");
        huge_s += load_seconds(home, huge, n);
        if (n != 0) return state.SkipWithError("the list past the limit was read");
    }
    const double iters = static_cast<double>(state.iterations());
    state.counters["short_ms"] = small_s / iters * 1e3;
    state.counters["long_ms"] = large_s / iters * 1e3;
    state.counters["long_names_ms"] = long_s / iters * 1e3;
    state.counters["refused_ms"] = huge_s / iters * 1e3;
    state.counters["ratio"] = (large_s / 100000) / (small_s / 3000);
    state.counters["label_ratio"] = (long_s / static_cast<double>(long_names.size())) /
                                    (small_s / static_cast<double>(small.size()));
}
BENCHMARK(BM_CardListLongAgainstShort)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
