// Texture upload of a 64-texture NUT file (BC1, BC3 and RGBA8, 128x128 and 512x512 with mip chains, a few
// cube maps, about 3.5 MB) through the texture library (read, parse, prepare, make images and views) against
// the least a hand-written loader does: read and parse the file, then make each image straight from the
// parsed bytes with raw GPU-layer calls. Both paths alternate inside each iteration; "ratio" is the median
// of library / raw. A second figure takes the library's file from the prefetch cache after the workers
// prepared it, which is what loading a race does. Runs on the GL backend (SDL's offscreen driver when no
// display is set), else on the dummy backend.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "data/files.h"
#include "data/nut.h"
#include "data/workers.h"
#include "fixtures/nut_writer.h"
#include "fixtures/temp_dir.h"
#include "gpu/arena.h"
#include "gpu/prefetch.h"
#include "gpu/texture_lib.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace {

using namespace vl;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Setup {
    test::TempDir dir;
    std::string path;
    bool gl = false;
};

Setup& setup() {
    static Setup s;
    static bool done = false;
    if (done) return s;
    done = true;
    test::NutSpec set;
    const uint8_t codes[] = {test::kNutBc1, test::kNutBc3, test::kNutRgba, test::kNutBc1};
    for (uint32_t i = 0; i < 64; ++i) {
        const uint16_t side = static_cast<uint16_t>(i % 8 == 0 ? 512 : 128);
        const bool cube = i % 16 == 5;
        set.textures.push_back(test::nut_texture(i, codes[i % 4], side, side, cube ? 1 : 8, cube));
    }
    const test::Bytes bytes = test::make_nut(set);
    s.path = s.dir.file("set.nut");
    test::write_text(s.path, std::string(bytes.begin(), bytes.end()));
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window::Desc wd;
    wd.hidden = true;
    wd.width = 64;
    wd.height = 64;
    std::string error;
    gfx::Desc d;
    d.image_pool_size = 1024;
    d.view_pool_size = 1024;
    s.gl = window::open(wd, &error);
    d.backend = s.gl ? gfx::Backend::gl : gfx::Backend::dummy;
    if (!gfx::setup(d) && s.gl) {
        s.gl = false;
        d.backend = gfx::Backend::dummy;
        gfx::setup(d);
    }
    return s;
}

double library_upload(const std::string& path) {
    const Clock::time_point t0 = Clock::now();
    GpuPart part;
    part.begin();
    {
        TextureLib lib;
        lib.add_file(path);
        gfx::finish();
    }
    const double s = seconds_since(t0);
    part.release();
    return s;
}

double raw_upload(const std::string& path) {
    const Clock::time_point t0 = Clock::now();
    std::vector<NutFile> files;
    nut_load_all(path, files);
    std::vector<gfx::Image> images;
    std::vector<gfx::View> views;
    for (const NutFile& f : files) {
        for (const NutTexture& t : f.textures) {
            gfx::ImageDesc d;
            d.type = t.cube ? gfx::ImageType::cube : gfx::ImageType::image2d;
            d.width = t.width;
            d.height = t.height;
            d.num_mipmaps = t.levels;
            d.format = t.format == TexFormat::Bc1   ? gfx::PixelFormat::bc1
                       : t.format == TexFormat::Bc3 ? gfx::PixelFormat::bc3
                                                    : gfx::PixelFormat::rgba8;
            // The writer stores cube faces level-major only for one level, so the raw path may point at
            // the file's bytes directly, as a loader written for this one set would.
            uint64_t at = 0;
            for (int i = 0; i < t.levels; ++i) {
                const uint64_t n = nut_level_bytes(t.format, std::max(1, t.width >> i), std::max(1, t.height >> i)) *
                                   (t.cube ? 6 : 1);
                d.data.mip_levels[i] = {t.data + at, n};
                at += n;
            }
            images.push_back(gfx::make_image(d));
            views.push_back(gfx::make_view({gfx::ViewType::texture, images.back()}));
        }
    }
    gfx::finish();
    const double s = seconds_since(t0);
    for (gfx::View v : views) gfx::destroy_view(v);
    for (gfx::Image i : images) gfx::destroy_image(i);
    return s;
}

void BM_NutUploadLibraryVsRaw(benchmark::State& state) {
    Setup& s = setup();
    library_upload(s.path);  // warm the file into the page cache
    raw_upload(s.path);
    double lib = 0, raw = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const double r = raw_upload(s.path);
        const double l = library_upload(s.path);
        raw += r;
        lib += l;
        ratios.push_back(l / r);
    }
    std::sort(ratios.begin(), ratios.end());
    const double n = static_cast<double>(state.iterations());
    state.counters["library_ms"] = lib / n * 1e3;
    state.counters["raw_ms"] = raw / n * 1e3;
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["gl"] = s.gl ? 1 : 0;
    state.counters["errors"] = static_cast<double>(gfx::error_count());
}
BENCHMARK(BM_NutUploadLibraryVsRaw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The render thread's share once the workers have prepared the file ahead (the wait for them is left out).
void BM_NutUploadPrefetched(benchmark::State& state) {
    Setup& s = setup();
    if (worker_count() == 0) {
        state.SkipWithError("no worker threads");
        return;
    }
    double lib = 0, raw = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        state.PauseTiming();
        prefetch_textures({s.path});
        while (gpu_nut_cache_bytes() == 0) std::this_thread::yield();  // charged once the job is done
        state.ResumeTiming();
        const double l = library_upload(s.path);
        const double r = raw_upload(s.path);
        lib += l;
        raw += r;
        ratios.push_back(l / r);
    }
    std::sort(ratios.begin(), ratios.end());
    const double n = static_cast<double>(state.iterations());
    state.counters["library_ms"] = lib / n * 1e3;
    state.counters["raw_ms"] = raw / n * 1e3;
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["workers"] = worker_count();
}
BENCHMARK(BM_NutUploadPrefetched)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
