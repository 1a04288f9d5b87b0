// The race HUD's CPU time per picture in each race kind, side by side, against the 16.7 ms of a 60 Hz
// picture: the HUD fed one logic frame of records (the race record and the kind's own: story gaps with
// three rival marks on screen, the ghost's target record, the phantoms', the versus places with a junction
// ahead, the time-attack splits) and drawn on the dummy GPU backend. "budget_share" is the median picture
// time / 16.7 ms; the kind with the largest share is the busiest. The movies are the small scripted ones of
// the tests' HUD kit and race-kind layers, so the figure is the HUD's own work (feed, globals, ticks,
// marker placement, display lists, batching), not that of the game's larger movies.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/hud_race.h"
#include "gpu/render_target.h"
#include "hud/hud_layer.h"
#include "platform/gfx.h"

namespace {

using namespace vl;
using Clock = std::chrono::steady_clock;

constexpr double kBudgetMs = 1000.0 / 60.0;

void put_f32(uint8_t* p, size_t at, float v) { std::memcpy(p + at, &v, 4); }
void put_i32(uint8_t* p, size_t at, int32_t v) { std::memcpy(p + at, &v, 4); }

// The records of logic frame f of a race of the given kind, every rival close ahead.
struct Records {
    std::array<uint8_t, kRaceInfoBytes> race{};
    std::array<uint8_t, 36> time_attack{};
    std::array<uint8_t, 20> story{};
    std::array<uint8_t, 8> target{};
    std::array<uint8_t, 16> places{}, jct{};

    HudFrameIn frame(int mode, int f) {
        put_f32(race.data(), 4, 100.0f);
        put_f32(race.data(), 8, f / 60.0f);
        put_f32(race.data(), 12, 2000000.0f - f * 500.0f);
        for (int k = 0; k < 3; ++k) put_f32(race.data(), 16 + 4 * size_t(k), 1990000.0f - f * 480.0f - k * 5000.0f);
        put_f32(race.data(), 28, 4.0f);
        HudFrameIn in;
        in.race = race.data();
        in.play_state = 2;
        const float gap = float(f % 120) * 100.0f - 6000.0f;  // mm: the rivals pass and fall back
        for (int k = 0; k < 3; ++k) {
            put_f32(story.data(), 4 * size_t(k), gap + 4000.0f * k);
            story[12 + size_t(k)] = 1;
            put_f32(places.data(), 4 + 4 * size_t(k), gap + 4000.0f * k);
            in.rival_marks[size_t(k)] = {true, 0.3f + 0.2f * k, 0.5f, 0.95f};
        }
        put_i32(target.data(), 0, 1);
        put_f32(target.data(), 4, gap);
        put_i32(places.data(), 0, 1);
        switch (mode) {
            case 3: in.story = story.data(); break;
            case 4:
                in.battle = places.data();
                put_i32(jct.data(), 0, 1);
                put_i32(jct.data(), 4, 9);
                put_i32(jct.data(), 8, 10);
                in.jct_select = jct.data();
                break;
            case 5:
                put_f32(time_attack.data(), 0, f / 60.0f);
                in.time_attack = time_attack.data();
                break;
            case 6: in.target = target.data(); break;
            case 7: in.phantom = places.data(); break;
            default: break;
        }
        return in;
    }
};

void HudPicture(benchmark::State& state) {
    const int mode = int(state.range(0));
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    if (!gfx::setup(d)) {
        state.SkipWithError("no dummy GPU backend");
        return;
    }
    {
        test::FakeGame game;
        test::write_folder_race_hud(game);
        RenderTarget target = make_render_target(1360, 768, gfx::PixelFormat::rgba8, false, 1);
        HudLayer layer;
        RaceSetup setup;
        setup.mode = mode;
        setup.ta_stage = 123;
        for (size_t k = 0; k < 3; ++k) {
            setup.rival_ids[k] = int32_t(k) + 1;
            setup.rival_cars[k] = "PLC_NONE";
            setup.rival_names[k] = "RIVAL";
        }
        if (!layer.meter.init("PLC_NONE", false, 0, 0, 0, "") || !layer.init_race("PLC_NONE", setup)) {
            state.SkipWithError("the HUD movies did not load");
            return;
        }
        std::array<uint8_t, 32> meter{};
        meter[0] = 1;
        Records records;
        const HudMeterGetter meter_get = [&](int f) {
            const float speed = float(f % 200);
            std::memcpy(meter.data() + 8, &speed, 4);
            return meter.data();
        };
        const HudFrameGetter in_get = [&](int f) { return records.frame(mode, f); };
        int frame = 0;
        for (; frame < 30; ++frame) layer.update(meter_get, frame, in_get);  // past the start and the markers' delay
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
// Race kinds: 5 time attack, 3 story, 6 ghost battle, 7 phantoms, 4 versus.
BENCHMARK(HudPicture)->ArgName("mode")->Arg(5)->Arg(3)->Arg(6)->Arg(7)->Arg(4)->Iterations(600)->Unit(
    benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
