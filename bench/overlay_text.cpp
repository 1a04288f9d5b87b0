// The overlay's TrueType text, each against the straightforward way of doing the same work, in one run:
// - the halo of a CJK glyph texture (a 32-pixel glyph at 4x supersampling, a 10-texel halo): our scatter
//   from covered texels against the per-texel gather over every neighbour; "ratio" = scatter / gather;
// - measuring a 40-character line through the glyph atlas (rasterised once, then looked up) against
//   rasterising every glyph of the line each time; "ratio" = atlas / rasterise.
// Both use a small font written by the test font writer (the program's font files are not needed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "fixtures/ttf_writer.h"
#include "gpu/resolution.h"
#include "overlay/overlay.h"
#include "overlay/ttf_face.h"
#include "overlay/ttf_glyphs.h"

namespace {

using namespace vl;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

test::TtfSpec bench_font() {
    test::TtfSpec s;
    // A CJK-like glyph of several strokes: three bars and two posts.
    std::vector<std::vector<test::TtfPoint>> strokes;
    for (int16_t y : {100, 400, 700}) strokes.push_back({{50, y}, {50, int16_t(y + 80)}, {950, int16_t(y + 80)}, {950, y}});
    for (int16_t x : {250, 650}) strokes.push_back({{x, 0}, {x, 850}, {int16_t(x + 90), 850}, {int16_t(x + 90), 0}});
    s.glyphs.push_back({{0x4E00}, strokes, 1000, {}});
    s.glyphs.push_back({{'L'}, test::ttf_ell(), 500, {}});
    s.glyphs.push_back({{'M'}, test::ttf_square(50, 0, 400), 500, {}});
    s.glyphs.push_back({{' '}, {}, 250, {}});
    return s;
}

// The halo straight from its definition.
void halo_gather(const uint8_t* cov, int w, int h, double R, int r, uint8_t* rgba) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double c0 = cov[size_t(y) * w + x] / 255.0;
            double o = c0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const double k = std::clamp(R - std::sqrt(double(dx * dx + dy * dy)), 0.0, 1.0);
                    o = std::max(o, k * (cov[size_t(ny) * w + nx] / 255.0));
                }
            uint8_t* p = rgba + (size_t(y) * w + x) * 4;
            p[0] = p[1] = p[2] = uint8_t(o > 0 ? std::lround(c0 / o * 255) : 0);
            p[3] = uint8_t(std::lround(o * 255));
        }
}

void BM_HaloScatterVsGather(benchmark::State& state) {
    TtfFace face;
    if (!face.load(test::make_ttf(bench_font()))) return state.SkipWithError("the bench font did not load");
    const int p = 32, n = 4;
    const double spread = std::max(p / 14.0, 1.0) * n;
    const int r = static_cast<int>(std::ceil(spread)), m = r + 1;
    const int g = face.glyph_index(0x4E00);
    const float k = face.scale_for_em(float(p * n));
    int x0, y0, x1, y1;
    face.box(g, k, x0, y0, x1, y1);
    const int W = x1 - x0 + 2 * m, H = y1 - y0 + 2 * m;
    std::vector<uint8_t> cov(size_t(W) * H, 0), a(cov.size() * 4), b(cov.size() * 4);
    face.render(g, k, cov.data() + size_t(m) * W + m, x1 - x0, y1 - y0, W);
    double scatter = 0, gather = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        halo_texels(cov.data(), W, H, spread + 0.5, r, a.data());
        const double s = seconds_since(t0);
        const Clock::time_point t1 = Clock::now();
        halo_gather(cov.data(), W, H, spread + 0.5, r, b.data());
        const double q = seconds_since(t1);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        scatter += s;
        gather += q;
        ratios.push_back(s / q);
    }
    if (a != b) state.SkipWithError("the two halos differ");
    std::sort(ratios.begin(), ratios.end());
    const double iters = static_cast<double>(state.iterations());
    state.counters["texels"] = double(W) * H;
    state.counters["scatter_us"] = scatter / iters * 1e6;
    state.counters["gather_us"] = gather / iters * 1e6;
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_HaloScatterVsGather)->Unit(benchmark::kMillisecond);

void BM_AtlasTextVsRasterising(benchmark::State& state) {
    static test::TempDir dir;
    const test::Bytes font = test::make_ttf(bench_font());
    test::write_text(dir.file("bench-bold.ttf"), std::string(font.begin(), font.end()));
    setenv("VL_CJK_FONT_FILE", dir.file("bench-bold.ttf").c_str(), 1);
    set_render_res(1360, 768, 1);  // one pixel a stage unit
    std::string line;
    for (int i = 0; i < 10; ++i) line += "LM \xE4\xB8\x80";  // L, M, space, U+4E00
    TtfFace face;
    face.load(std::vector<uint8_t>(font));
    Overlay o;
    o.ttf_text = true;
    const float size = 28;
    const int px = static_cast<int>(std::lround(size * 0.95));
    const std::vector<uint32_t> codes = {'L', 'M', ' ', 0x4E00};
    o.text_width(line, size);  // the glyphs into the atlas once
    double atlas = 0, raster = 0, sink = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        sink += o.text_width(line, size);
        const double s = seconds_since(t0);
        const Clock::time_point t1 = Clock::now();
        TtfBitmap bm;
        for (int i = 0; i < 10; ++i)
            for (const uint32_t c : codes) {
                ttf_plain_glyph(face, px, c, bm);
                sink += bm.advance;
            }
        const double q = seconds_since(t1);
        atlas += s;
        raster += q;
        ratios.push_back(s / q);
    }
    benchmark::DoNotOptimize(sink);
    std::sort(ratios.begin(), ratios.end());
    const double iters = static_cast<double>(state.iterations());
    state.counters["atlas_us"] = atlas / iters * 1e6;
    state.counters["rasterise_us"] = raster / iters * 1e6;
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_AtlasTextVsRasterising)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
