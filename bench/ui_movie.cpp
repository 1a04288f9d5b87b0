// The layout-movie player on a menu-sized movie (40 two-frame sprites of 10 shapes each): one tick plus
// one display-list collection, against the static collector building the same frame's list straight from
// the timeline without instances or scripts (x_static: how many times longer the player takes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "fixtures/movie_kit.h"
#include "ui/movie_player.h"

namespace {

using namespace vl::test;
using Clock = std::chrono::steady_clock;

MovieKit menu_movie() {
    MovieKit k;
    k.square(5, 10);
    k.movie.positions = {{0, 0}, {12, 0}};
    std::vector<LmbTags> shapes0, shapes1;
    for (int i = 0; i < 10; ++i) {
        LmbPlace at;
        at.transform = int32_t(0x80000000u);
        shapes0.push_back(MovieKit::place(5, i + 1, uint32_t(i + 1), 0, at));
        at.transform = int32_t(0x80000001u);
        at.mode = 2;
        shapes1.push_back(MovieKit::place(5, i + 1, uint32_t(i + 1), 0, at));
    }
    k.sprite(10, {shapes0, shapes1});
    std::vector<LmbTags> items;
    for (int i = 0; i < 40; ++i) items.push_back(MovieKit::place(10, i + 1, uint32_t(i + 1), k.str("i" + std::to_string(i))));
    k.sprite(1, {items});
    k.root(1);
    return k;
}

void BM_MovieTickAndCollect(benchmark::State& state) {
    vl::Lmd lmd;
    std::string error;
    if (!menu_movie().build(lmd, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    vl::UiMovie movie(lmd);
    movie.start();
    movie.set_draw_tag("i3", 7);
    std::vector<vl::UiDraw> items;
    size_t drawn = 0;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        movie.tick();
        items.clear();
        movie.collect(true, items);
        drawn = items.size();
    }
    const double player_s = std::chrono::duration<double>(Clock::now() - t0).count();
    const auto t1 = Clock::now();
    for (int64_t i = 0; i < state.iterations(); ++i) {
        items.clear();
        vl::ui_collect(lmd, 0, true, items);
        benchmark::DoNotOptimize(items.data());
    }
    const double static_s = std::chrono::duration<double>(Clock::now() - t1).count();
    if (drawn != items.size()) state.SkipWithError("the player and the static list differ in size");
    state.counters["items"] = double(drawn);
    state.counters["x_static"] = player_s / static_s;
}
BENCHMARK(BM_MovieTickAndCollect);

}  // namespace

BENCHMARK_MAIN();
