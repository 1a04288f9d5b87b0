// Card file figures, each against its baseline in the same run, for a card with the longest lists (ten
// cars with every list at its reading cap, 100-row rankings on 20 courses):
// - save (JSON text, temporary file, sync, rename) against a plain write of the same bytes, with and
//   without a sync;
// - load (read and parse) against a plain read of the same bytes;
// - the text alone: writing and reading it in memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "fixtures/temp_dir.h"
#include "flow/card/card_files.h"
#include "flow/card/card_json.h"
#include "flow/server/ta_ranking.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs f once and returns its wall time in microseconds, fraction kept. Whatever f allocates and
// frees in its own body counts; objects the caller builds outside the lambda do not.
template <class F>
double time_us(F&& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

vl::FlowCard largest_card() {
    vl::FlowCard card;
    // Copied by value before the clear below destroys the element it comes from. A
    // default-constructed card must therefore hold at least one car.
    const vl::FlowCar base = card.cars[0];
    card.cars.clear();
    for (int c = 0; c < 10; ++c) {
        vl::FlowCar car = base;
        car.player_car = "PLC_CAR_" + std::to_string(c);
        car.special_titles = car.titles;
        for (int i = 0; i < 25; ++i) car.stamp_sheet.push_back(i);
        for (int i = 0; i < 10; ++i) car.revenge.emplace_back("ramp" + std::to_string(i), "driver" + std::to_string(i));
        for (int r = 0; r < 3; ++r) {
            vl::FlowCar::GhostRecord rec{"C1In_Kandabashi", "2026-12-13 23:00", "Shop", {}};
            for (int u = 0; u < 4; ++u) rec.users.push_back({"PLC_SE3P", "RIVAL", 13, "JPN", "status", -1200});
            car.ghost_history.records.push_back(rec);
        }
        car.ghost_history.battles = 3;
        for (int g = 0; g < 40; ++g)
            car.ghosts.push_back({"ramp" + std::to_string(g), "ghosts/" + std::to_string(g) + ".trail", "run", "habit", 12, 12, 180000});
        for (int t = 0; t < 20; ++t) {
            vl::FlowTaRecord r;
            // Course 3 of car 2 gets 60000 + 30 + 2 = 60032. With c below 10, no two pairs of
            // course and car share a time.
            r.time = 60000 + t * 10 + c;
            for (int& s : r.sections) s = 8000;
            car.time_attack.emplace_back("COURSE" + std::to_string(t), r);
        }
        card.cars.push_back(car);
    }
    for (int t = 0; t < 20; ++t) {
        // Bound by reference so that the rows land in the card itself; a copy would be filled and
        // dropped.
        auto& rows = vl::ranking_of(card, "COURSE" + std::to_string(t));
        for (int i = 0; i < 100; ++i) rows.push_back({60000 + i, i % 10, "PLC_CAR", "DRIVER", 12, 12});
    }
    return card;
}

// Truncating on open makes each call start from an empty file, whichever variant ran before it.
// Opening and closing count in both variants, so the two figures differ by the fsync.
void plain_write(const std::string& path, const std::string& bytes, bool sync) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    if (sync) ::fsync(fd);
    ::close(fd);
}

// The caller passes the size, so no stat is needed. Allocating and zero-filling the string is part
// of the measured time.
std::string plain_read(const std::string& path, size_t size) {
    std::string bytes(size, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(::read(fd, bytes.data(), size));
    ::close(fd);
    return bytes;
}

void BM_CardFile(benchmark::State& state) {
    vl::test::TempDir dir;
    const std::string card_path = dir.file("card.json"), plain_path = dir.file("plain.json");
    const vl::FlowCard card = largest_card();
    // Serialised once, outside the timing, so the plain writes pay only for file work on these
    // bytes.
    const std::string text = vl::card_to_json(card);
    double t_save = 0, t_write = 0, t_write_sync = 0, t_load = 0, t_read = 0, t_to = 0, t_from = 0;
    for (auto _ : state) {
        // The order within a round matters: the save creates the file that card_load reads, and
        // the plain writes leave the one that plain_read reads.
        t_save += time_us([&] { vl::card_save(card_path, card); });
        t_write_sync += time_us([&] { plain_write(plain_path, text, true); });
        t_write += time_us([&] { plain_write(plain_path, text, false); });
        // A new card each round, built outside the timed lambda, so loading never meets the lists
        // of the round before.
        vl::FlowCard back;
        t_load += time_us([&] { vl::card_load(card_path, back, nullptr, nullptr); });
        t_read += time_us([&] { benchmark::DoNotOptimize(plain_read(plain_path, text.size())); });
        t_to += time_us([&] { benchmark::DoNotOptimize(vl::card_to_json(card)); });
        vl::FlowCard parsed;
        t_from += time_us([&] { vl::card_from_json(text, parsed, nullptr); });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["save_us"] = t_save / n;
    state.counters["write_sync_us"] = t_write_sync / n;
    state.counters["write_us"] = t_write / n;
    state.counters["load_us"] = t_load / n;
    state.counters["read_us"] = t_read / n;
    // Ratios are taken from the totals, since the iteration count cancels: 40 ms over 10 ms in
    // total gives 4, as the means would.
    state.counters["save/write_sync"] = t_save / t_write_sync;
    state.counters["save/write"] = t_save / t_write;
    state.counters["load/read"] = t_load / t_read;
    state.counters["to_json_us"] = t_to / n;
    state.counters["from_json_us"] = t_from / n;
}
// The fixed count replaces the library's own choice of iterations and so bounds the number of
// synced writes; each mean covers 20 rounds.
BENCHMARK(BM_CardFile)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
