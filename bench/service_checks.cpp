// Service figures, each against its floor in the same run:
// - the game-data check over a list shaped like the game's (1,858 folders, 24,374 files) on a tree of
//   sparse files, against one stat() per folder and file of the same list (what the check must do anyway);
// - the crash notes of one picture (screen and picture numbers), with the same screen and with a new screen
//   every picture, against one string compare and one atomic store.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "service/crash_notes.h"
#include "service/data_check.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

constexpr int kFolders = 1858;
constexpr int kFiles = 24374;

struct Tree {
    vl::test::TempDir dir;
    std::string list;
    std::vector<std::string> paths;  // every folder and file the check looks at

    Tree() {
        int file = 0;
        for (int f = 0; f < kFolders; ++f) {
            const std::string folder = (f < kFolders / 2 ? "data/d" : "data_jp/j") + std::to_string(f % 40) + "/s" + std::to_string(f);
            list += "/" + folder + "\n";
            paths.push_back(dir.path() + "/" + folder);
            fs::create_directories(dir.path() + "/" + folder);
            const int here = (kFiles - file) / (kFolders - f);
            for (int k = 0; k < here; ++k, ++file) {
                const std::string name = "file" + std::to_string(k) + ".nut";
                const uint64_t size = 1000 + static_cast<uint64_t>(file) * 37;
                list += name + "\t" + std::to_string(size) + (k % 20 == 0 ? "," + std::to_string(size + 1) : "") + "\n";
                const std::string path = dir.path() + "/" + folder + "/" + name;
                vl::test::write_text(path, "");
                fs::resize_file(path, size);
                paths.push_back(path);
            }
        }
    }
};

Tree& tree() {
    static Tree t;  // destroyed at exit, which removes the temporary folder
    return t;
}

void BM_DataCheck(benchmark::State& state) {
    Tree& t = tree();
    double t_check = 0, t_stat = 0;
    uint32_t files = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const vl::DataCheck c = vl::check_game_data_list(t.dir.path(), t.list);
        t_check += seconds_since(t0);
        files = c.files;
        if (c.missing || c.odd_size) state.SkipWithError("the tree does not match its list");
        t0 = Clock::now();
        struct stat st;
        for (const std::string& p : t.paths) benchmark::DoNotOptimize(::stat(p.c_str(), &st));
        t_stat += seconds_since(t0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["files"] = files;
    state.counters["check_ms"] = t_check * 1e3 / n;
    state.counters["stat_ms"] = t_stat * 1e3 / n;
    state.counters["check/stat"] = t_check / t_stat;
}
BENCHMARK(BM_DataCheck)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_PictureNotes(benchmark::State& state) {
    const bool changing = state.range(0) != 0;
    const std::string screens[2] = {"title", "mode_select"};
    std::atomic<int64_t> word{0};
    char published[64] = "title";
    double t_notes = 0, t_floor = 0;
    int64_t picture = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int k = 0; k < 256; ++k, ++picture) {
            vl::crash_note_screen(screens[changing ? picture & 1 : 0]);
            vl::crash_note_rire(picture, -1, -1);
        }
        t_notes += seconds_since(t0);
        t0 = Clock::now();
        for (int k = 0; k < 256; ++k) {
            benchmark::DoNotOptimize(std::strncmp(screens[0].c_str(), published, 63));
            word.store(picture + k, std::memory_order_relaxed);
        }
        t_floor += seconds_since(t0);
    }
    const double calls = static_cast<double>(state.iterations()) * 256;
    state.counters["ns_per_picture"] = t_notes * 1e9 / calls;
    state.counters["floor_ns"] = t_floor * 1e9 / calls;
    state.counters["notes/floor"] = t_notes / t_floor;
}
BENCHMARK(BM_PictureNotes)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
