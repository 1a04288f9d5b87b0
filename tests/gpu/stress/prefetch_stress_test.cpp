// Prefetch jobs on eight workers racing the render thread's takes, with a budget small enough that
// eviction runs all the time: every take must come back empty (the caller loads the file itself) or with a
// finished result, nothing may hang, and the caches' byte counts must come back to zero.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "data/workers.h"
#include "fixtures/nud_writer.h"
#include "fixtures/nut_writer.h"
#include "fixtures/temp_dir.h"
#include "gpu/draw_items.h"
#include "gpu/prefetch.h"
#include "platform/gfx.h"

namespace vl {
namespace {

TEST(PrefetchStress, TakesRaceJobsAndEviction) {
    setenv("VL_THREADS", "8", 0);  // before the pool is first used
    ASSERT_GT(worker_count(), 0);
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    d.image_pool_size = 512;
    d.view_pool_size = 512;
    d.buffer_pool_size = 512;
    ASSERT_TRUE(gfx::setup(d));

    test::TempDir dir;
    std::vector<std::string> nuts, models;
    for (int i = 0; i < 24; ++i) {
        test::NutSpec s;
        s.textures = {test::nut_texture(uint32_t(i), test::kNutRgba, 32, 32, 3)};
        const test::Bytes b = test::make_nut(s);
        nuts.push_back(dir.file("t" + std::to_string(i) + ".nut"));
        test::write_text(nuts.back(), std::string(b.begin(), b.end()));

        test::NudSpec m;
        test::NudObjectSpec o;
        o.name = "o";
        test::NudPolySpec p;
        for (int v = 0; v < 3 + i; ++v) p.vertices.push_back({});
        p.indices = {0, 1, 2};
        o.polys = {p};
        m.objects = {o};
        const test::Bytes nb = test::make_nud(m);
        models.push_back(dir.file("m" + std::to_string(i) + ".nud"));
        test::write_text(models.back(), std::string(nb.begin(), nb.end()));
    }
    const DrawItemFilter all = [](uint32_t, const std::string&) { return true; };
    set_gpu_cache_budget(5 * 32 * 32 * 4);

    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        if (round % 10 == 3) gpu_premake_begin();
        prefetch_textures(nuts);
        prefetch_draw_items(models, all);
        if (round % 10 == 5) gpu_premake_step(0.5, nullptr);
        for (int k = 0; k < 12; ++k) {
            const std::string& n = nuts[rng() % nuts.size()];
            if (const auto p = take_prepared_nut(n)) {
                ASSERT_TRUE(p->ok);
                ASSERT_EQ(p->textures.size(), 1u);
                ASSERT_EQ(p->textures[0].second.mips, 3);
            }
            const size_t m = rng() % models.size();
            const std::vector<DrawItem> items = load_draw_items(models[m], all);
            ASSERT_EQ(items.size(), 1u);
            ASSERT_EQ(items[0].box_min[0], 0.0f);
            for (const DrawItem& it : items) {
                gfx::destroy_buffer(it.vertex_buffer);
                gfx::destroy_buffer(it.index_buffer);
            }
        }
        if (round % 10 == 8) gpu_premake_release();
    }
    gpu_premake_release();
    for (const std::string& n : nuts) take_prepared_nut(n);
    for (const std::string& m : models)
        for (const DrawItem& it : load_draw_items(m, all)) {
            gfx::destroy_buffer(it.vertex_buffer);
            gfx::destroy_buffer(it.index_buffer);
        }
    EXPECT_EQ(gpu_nut_cache_bytes(), 0u);
    EXPECT_EQ(gpu_items_cache_bytes(), 0u);
    EXPECT_EQ(gfx::pool_counts().images, 0);
    EXPECT_EQ(gfx::pool_counts().buffers, 0);
    stop_workers();  // no job outlives the test's files
    set_gpu_cache_budget(0);
    gfx::shutdown();
}

}  // namespace
}  // namespace vl
