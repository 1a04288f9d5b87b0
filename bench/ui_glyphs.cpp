// The Chinese glyph cache over a menu session: fifteen screens of six labels of twelve ideographs each,
// drawn from a pool of 600 with a steep word-frequency curve (so common characters come back from screen to
// screen), each screen shown for 120 pictures, every label's glyphs looked up every picture as text layout
// does. The folder's bitmap fonts have no ideographs, so each one comes from the TrueType glyph source
// (our own square font) once and from the font's fallback cache after that, on the GPU layer's dummy
// backend. Side by side in one run: "hit_rate" over the session, the glyphs fetched, and the time of a
// screen's first picture (where the new glyphs are fetched) against a later one ("x_first").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "data/folders.h"
#include "data/lang.h"
#include "fixtures/fake_game.h"
#include "fixtures/font_kit.h"
#include "fixtures/temp_dir.h"
#include "overlay/ttf_glyphs.h"
#include "platform/gfx.h"
#include "ui/ui_font.h"

namespace {

using namespace vl;
using Clock = std::chrono::steady_clock;

constexpr int kPool = 600, kScreens = 15, kLabels = 6, kLabelLength = 12, kPictures = 120;

std::vector<uint32_t> pool_codes() {
    std::vector<uint32_t> codes;
    for (int i = 0; i < kPool; ++i) codes.push_back(0x4E00 + uint32_t(i) * 13);
    return codes;
}

// Each screen's text: ranks drawn with weights 1/(rank+1), from a fixed seed.
std::vector<std::vector<uint32_t>> session_screens(const std::vector<uint32_t>& pool) {
    std::vector<double> weights;
    for (int r = 0; r < kPool; ++r) weights.push_back(1.0 / (r + 1));
    std::mt19937 rng(7);
    std::discrete_distribution<int> rank(weights.begin(), weights.end());
    std::vector<std::vector<uint32_t>> screens(kScreens);
    for (auto& s : screens)
        for (int i = 0; i < kLabels * kLabelLength; ++i) s.push_back(pool[size_t(rank(rng))]);
    return screens;
}

void BM_UiGlyphSession(benchmark::State& state) {
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    d.image_pool_size = 4096;  // as the program: each fetched glyph is a picture of its own
    if (!gfx::setup(d)) return state.SkipWithError("no GPU layer");
    {
        test::FakeGame game;
        test::write_folder_fonts(game);
        set_game_root(game.root());
        const std::vector<uint32_t> pool = pool_codes();
        const test::Bytes ttf = test::make_square_ttf(pool);
        const std::string ttf_path = game.write("square_cjk.ttf", std::string(ttf.begin(), ttf.end()));
        setenv("VL_CJK_FONT_FILE", ttf_path.c_str(), 1);
        g_ui_cjk_glyph = cjk_ttf_glyph;
        set_ui_lang(kUiChinese);
        UiFont* font = ui_font(5);  // FONT_20X20
        if (!font) return state.SkipWithError("the folder's font did not load");
        const auto screens = session_screens(pool);
        double first_s = 0, later_s = 0;
        uint64_t hits = 0, misses = 0, firsts = 0, laters = 0;
        size_t missing = 0;
        for (auto _ : state) {
            font->lang_glyphs.clear();
            font->lang_hits = font->lang_misses = 0;
            for (const auto& text : screens)
                for (int p = 0; p < kPictures; ++p) {
                    const Clock::time_point t0 = Clock::now();
                    for (uint32_t c : text) missing += font->glyph(c) ? 0 : 1;
                    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
                    (p == 0 ? first_s : later_s) += s;
                    ++(p == 0 ? firsts : laters);
                }
            hits += font->lang_hits;
            misses += font->lang_misses;
        }
        if (missing) state.SkipWithError("glyphs were missing: the TrueType source did not answer");
        state.counters["hit_rate"] = double(hits) / double(hits + misses);
        state.counters["fetched_per_session"] = double(misses) / double(state.iterations());
        state.counters["us_first_picture"] = first_s * 1e6 / double(firsts);
        state.counters["us_later_picture"] = later_s * 1e6 / double(laters);
        state.counters["x_first"] = (first_s / double(firsts)) / (later_s / double(laters));
    }
    gfx::shutdown();
}
BENCHMARK(BM_UiGlyphSession)->Iterations(1)->Unit(benchmark::kMillisecond);  // the first fetch of each glyph is the cost shown

}  // namespace

BENCHMARK_MAIN();
