// UI drawing cost per picture for a full-screen menu movie with text: the static collection of 120 placed
// shapes (textured from two atlases and solid) plus 300 text glyph quads in labels of 20, batched and drawn
// into a 1920x1080 target. Argument 0 runs on the GPU layer's dummy backend (our own CPU work alone),
// argument 1 on OpenGL (Mesa's software renderer on SDL's offscreen driver): there "ms_per_picture" is the
// CPU time of collecting, batching and submitting, and "ms_with_gpu" adds waiting for the picture to be
// drawn. Side by side in one run: our batching (items sharing state merged into one draw call, one vertex
// upload) against drawing every item on its own; "budget" is our CPU time per picture as a share of a
// 60 Hz picture (16.7 ms), "x_unmerged" how many times longer the one-call-per-item way takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/lmb_writer.h"
#include "fixtures/nut_writer.h"
#include "fixtures/temp_dir.h"
#include "gpu/render_target.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "ui/ui_renderer.h"

namespace {

using namespace vl;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

test::LmbGraphic quad(float x, float w, uint32_t atlas, uint16_t fill) {
    return {atlas, fill, {{x, 0, 0, 0}, {x + w, 0, 1, 0}, {x + w, w, 1, 1}, {x, w, 0, 1}}, {3, 0, 1, 2, 3, 1}};
}

// Ten shape characters of four graphics each (two textured, one solid, one from the other atlas), placed
// 120 times over the stage.
std::string write_menu(const test::TempDir& dir) {
    test::LmbMovie m;
    m.strings = {"", "atlas_a", "atlas_b"};
    m.colors = {{255, 255, 255, 255}, {40, 80, 160, 255}};
    m.atlases = {{0, 1, 64, 64}, {1, 2, 64, 64}};
    m.props.root = 100;
    for (uint32_t c = 1; c <= 10; ++c)
        m.characters.push_back(test::lmb_shape(c, {quad(0, 20, 0, 65), quad(24, 20, 0, 65), quad(48, 20, 1, 0),
                                                   quad(72, 20, c % 2, 65)}));
    std::vector<test::LmbTags> frame;
    for (uint16_t i = 0; i < 120; ++i) {
        m.positions.push_back({float(i % 12) * 110, float(i / 12) * 75});
        test::LmbPlace p;
        p.character = 1 + i % 10;
        p.placement_id = i + 1;
        p.depth = uint16_t(16384 + i);
        p.transform = int32_t(0x80000000u | i);
        frame.push_back(test::lmb_place(p));
    }
    test::LmbSprite root;
    root.id = 100;
    root.frames = {frame};
    m.characters.push_back(test::lmb_sprite(root));
    const test::Bytes lmd = test::lmd_file(test::make_lmb(m));
    test::NutSpec nut;
    nut.textures = {test::nut_texture(1, test::kNutRgba, 64, 64), test::nut_texture(2, test::kNutRgba, 64, 64)};
    const test::Bytes tex = test::make_nut(nut);
    test::write_text(dir.file("menu.lmd"), std::string(lmd.begin(), lmd.end()));
    test::write_text(dir.file("menu.nut"), std::string(tex.begin(), tex.end()));
    return dir.file("menu.lmd");
}

// 300 glyph quads in labels of 20, each label after every eighth shape item.
void add_text(const GpuTexture& glyphs, std::vector<UiDraw>& items) {
    std::vector<UiDraw> out;
    int label = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        out.push_back(items[i]);
        if (i % 8 != 7 || label == 15) continue;
        for (int g = 0; g < 20; ++g) {
            UiDraw q;
            q.texture = &glyphs;
            q.text = 1;
            q.matrix = {1, 0, 0, 1, float(40 + g * 22), float(60 + label * 44)};
            q.cxform = {256, 256, 256, 256, 0, 0, 0, 0};
            const float u = float(g % 8) / 8;
            q.corners = {UiCorner{0, 0, u, 0}, UiCorner{20, 0, u + 0.125f, 0}, UiCorner{20, 24, u + 0.125f, 0.5f},
                         UiCorner{0, 24, u, 0.5f}};
            out.push_back(q);
        }
        ++label;
    }
    items = std::move(out);
}

bool set_up(bool gl) {
    gfx::Desc d;
    d.backend = gl ? gfx::Backend::gl : gfx::Backend::dummy;
    d.buffer_pool_size = 4096;
    if (gl) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window::Desc wd;
        wd.hidden = true;
        wd.width = wd.height = 64;
        std::string error;
        if (!window::open(wd, &error)) return false;
    }
    return gfx::setup(d);
}

void BM_UiMenuPicture(benchmark::State& state) {
    const bool gl = state.range(0) == 1;
    if (!set_up(gl)) return state.SkipWithError("no GPU layer");
    {
        test::TempDir dir;
        UiRenderer r;
        if (!r.load(write_menu(dir))) return state.SkipWithError("the menu movie did not load");
        std::vector<uint8_t> white(64 * 64 * 4, 255);
        GpuTexture glyphs = make_texture_rgba(64, 64, white.data());
        RenderTarget target = make_render_target(1920, 1080, gfx::PixelFormat::rgba8, false, 1);
        std::vector<UiDraw> items, one(1);
        double merged_s = 0, with_gpu_s = 0, unmerged_s = 0;
        size_t draws = 0, draws_unmerged = 0, pictures = 0;
        // One picture first: shaders, pipelines, samplers and buffers are made once for the run.
        items.clear();
        ui_collect(r.movie, 0, true, items);
        add_text(glyphs, items);
        r.draw_items(target, items, true, true);
        for (const UiDraw& item : items) {
            one[0] = item;
            r.draw_items(target, one, false, true);
        }
        gfx::commit();
        if (gl) gfx::finish();
        for (auto _ : state) {
            Clock::time_point t0 = Clock::now();
            items.clear();
            ui_collect(r.movie, 0, true, items);
            add_text(glyphs, items);
            r.draw_items(target, items, true, true);
            merged_s += seconds_since(t0);
            draws = r.last_draw_calls;
            gfx::commit();
            if (gl) gfx::finish();
            with_gpu_s += seconds_since(t0);

            t0 = Clock::now();
            items.clear();
            ui_collect(r.movie, 0, true, items);
            add_text(glyphs, items);
            draws_unmerged = 0;
            for (const UiDraw& item : items) {
                one[0] = item;
                r.draw_items(target, one, false, true);
                draws_unmerged += r.last_draw_calls;
            }
            gfx::commit();
            if (gl) gfx::finish();
            unmerged_s += seconds_since(t0);
            ++pictures;
        }
        const double ms = merged_s * 1000 / double(pictures);
        state.counters["items"] = double(items.size());
        state.counters["draws"] = double(draws);
        state.counters["draws_unmerged"] = double(draws_unmerged);
        state.counters["ms_per_picture"] = ms;
        state.counters["budget"] = ms / (1000.0 / 60);
        state.counters["ms_with_gpu"] = with_gpu_s * 1000 / double(pictures);
        state.counters["x_unmerged"] = unmerged_s / with_gpu_s;
        r.release();
        destroy_texture(glyphs);
        destroy_render_target(target);
    }
    gfx::shutdown();
    if (gl) window::close();
}
BENCHMARK(BM_UiMenuPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
