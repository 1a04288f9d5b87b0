// The race HUD's CPU time per picture in the busiest race kind set up (a story race: main, shift, rest
// distance, race start, reverse run, before finish, time up and result layers, the meter), fed one logic
// frame of records and drawn on the dummy GPU backend, against the 16.7 ms of a 60 Hz picture.
// "budget_share" is the median picture time / 16.7 ms. The movies are the small scripted ones of the
// tests' HUD kit, so the figure is the HUD's own work (feed, globals, ticks, display lists, batching), not
// that of the game's larger movies.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/hud_kit.h"
#include "gpu/render_target.h"
#include "hud/hud_layer.h"
#include "platform/gfx.h"

namespace {

using namespace vl;
using Clock = std::chrono::steady_clock;

constexpr double kBudgetMs = 1000.0 / 60.0;

void HudPicture(benchmark::State& state) {
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    if (!gfx::setup(d)) {
        state.SkipWithError("no dummy GPU backend");
        return;
    }
    {
        test::FakeGame game;
        test::write_folder_hud_movies(game);
        RenderTarget target = make_render_target(1360, 768, gfx::PixelFormat::rgba8, false, 1);
        HudLayer layer;
        RaceSetup setup;
        setup.mode = 3;
        if (!layer.meter.init("PLC_NONE", false, 0, 0, 0, "") || !layer.init_race("PLC_NONE", setup)) {
            state.SkipWithError("the HUD movies did not load");
            return;
        }
        std::array<uint8_t, kRaceInfoBytes> race{};
        std::array<uint8_t, 32> meter{};
        meter[0] = 1;
        const HudMeterGetter meter_get = [&](int) { return meter.data(); };
        const HudFrameGetter in_get = [&](int f) {
            const float values[] = {0, 100, f / 60.0f, 2000000.0f - f * 500.0f};
            std::memcpy(race.data(), values, sizeof values);
            const float speed = float(f % 200);
            std::memcpy(meter.data() + 8, &speed, 4);
            HudFrameIn in;
            in.race = race.data();
            in.play_state = 2;
            return in;
        };
        int frame = 0;
        layer.update(meter_get, frame, in_get);
        gfx::commit();
        std::vector<double> ms;
        for (auto _ : state) {
            const Clock::time_point t0 = Clock::now();
            layer.update(meter_get, ++frame, in_get);
            layer.draw(target);
            gfx::commit();
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms.empty() ? 0 : ms[ms.size() / 2];
        state.counters["picture_ms"] = median;
        state.counters["budget_ms"] = kBudgetMs;
        state.counters["budget_share"] = median / kBudgetMs;
        destroy_render_target(target);
    }
    gfx::shutdown();
}
BENCHMARK(HudPicture)->Iterations(600)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
