#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/prof_sinks.h"
#include "data/workers.h"
#include "fixtures/nud_writer.h"
#include "fixtures/nut_writer.h"
#include "fixtures/temp_dir.h"
#include "gpu/arena.h"
#include "gpu/draw_items.h"
#include "gpu/prefetch.h"
#include "gpu/texture_lib.h"
#include "platform/gfx.h"

namespace vl {
namespace {

using test::Bytes;

// Holds every worker of the process-wide pool in a job of its own until opened. Once all are held, every
// job queued before the gate has finished; jobs queued after it wait.
class PoolGate {
public:
    PoolGate() {
        const int n = worker_count();
        for (int i = 0; i < n; ++i) {
            run_async([s = state_] {  // the state outlives the gate while workers wake up
                std::unique_lock<std::mutex> lock(s->m);
                ++s->held;
                s->cv.notify_all();
                s->cv.wait(lock, [&] { return s->open; });
            });
        }
        std::unique_lock<std::mutex> lock(state_->m);
        state_->cv.wait(lock, [&] { return state_->held == n; });
    }
    ~PoolGate() { open(); }
    void open() {
        std::lock_guard<std::mutex> lock(state_->m);
        state_->open = true;
        state_->cv.notify_all();
    }

private:
    struct State {
        std::mutex m;
        std::condition_variable cv;
        int held = 0;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Waits until every job queued so far has finished.
void drain() { PoolGate gate; }

std::atomic<int> g_jobs{0};
void count_job(const std::string&) { ++g_jobs; }

constexpr uint64_t kTexBytes = 64 * 64 * 4;

class Prefetch : public ::testing::Test {
protected:
    void SetUp() override {
        if (worker_count() == 0) GTEST_SKIP() << "the worker pool has no threads here";
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        g_jobs = 0;
        set_prefetch_job_hook(count_job);
        set_gpu_cache_budget(kTexBytes + kTexBytes / 4);  // one file fits, two do not
    }
    void TearDown() override {
        drain();
        set_prefetch_job_hook(nullptr);
        gpu_premake_stop();
        gpu_drop_prefetched();
        set_gpu_cache_budget(0);
        gfx::shutdown();
    }

    // A NUT of one 64x64 RGBA texture with the id.
    std::string nut(const std::string& name, uint32_t id) {
        test::NutSpec s;
        s.textures = {test::nut_texture(id, test::kNutRgba, 64, 64)};
        const Bytes b = test::make_nut(s);
        const std::string path = dir.file(name);
        test::write_text(path, std::string(b.begin(), b.end()));
        return path;
    }
    test::TempDir dir;
};

TEST_F(Prefetch, OneJobPerPathAndTheTakerGetsItsResultOnce) {
    const std::string a = nut("a.nut", 1);
    prefetch_textures({a, a});
    prefetch_textures({a});
    drain();
    EXPECT_EQ(g_jobs, 1);
    EXPECT_EQ(gpu_nut_cache_bytes(), kTexBytes);
    const auto p = take_prepared_nut(a);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->ok);
    ASSERT_EQ(p->textures.size(), 1u);
    EXPECT_EQ(p->textures[0].first, 1u);
    EXPECT_EQ(gpu_nut_cache_bytes(), 0u);
    EXPECT_EQ(take_prepared_nut(a), nullptr);  // handed out once
    EXPECT_EQ(take_prepared_nut(dir.file("never.nut")), nullptr);

    // An unreadable file leaves a finished record without textures.
    prefetch_textures({dir.file("missing.nut")});
    drain();
    const auto m = take_prepared_nut(dir.file("missing.nut"));
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->ok);
}

TEST_F(Prefetch, TakingBeforeTheJobStartsLeavesTheJobNothingToDo) {
    const std::string a = nut("a.nut", 1);
    {
        PoolGate gate;  // the job stays queued
        prefetch_textures({a});
        EXPECT_TRUE(gpu_nut_cached(a));
        EXPECT_EQ(take_kept_nut(a), nullptr);
        EXPECT_FALSE(gpu_nut_cached(a));
    }
    drain();
    EXPECT_EQ(g_jobs, 0);  // the job found its record claimed
    EXPECT_EQ(gpu_nut_cache_bytes(), 0u);
}

std::mutex g_m;
std::condition_variable g_cv;
bool g_started = false, g_go = false;
void hold_job(const std::string&) {
    std::unique_lock<std::mutex> lock(g_m);
    g_started = true;
    g_cv.notify_all();
    g_cv.wait(lock, [] { return g_go; });
}

TEST_F(Prefetch, TakingWhileTheJobRunsWaitsForItsResult) {
    const std::string a = nut("a.nut", 1);
    g_started = g_go = false;
    set_prefetch_job_hook(hold_job);
    prefetch_textures({a});
    {
        std::unique_lock<std::mutex> lock(g_m);
        g_cv.wait(lock, [] { return g_started; });
    }
    std::atomic<bool> released{false};
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        released = true;
        std::lock_guard<std::mutex> lock(g_m);
        g_go = true;
        g_cv.notify_all();
    });
    const auto kept = take_kept_nut(a);
    const bool waited = released.load();
    opener.join();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(waited);
    EXPECT_TRUE(kept->done);
    ASSERT_TRUE(kept->prepared);
    EXPECT_TRUE(kept->prepared->ok);
}

TEST_F(Prefetch, OldestResultsAreForgottenBeyondTheBudget) {
    const std::string a = nut("a.nut", 1), b = nut("b.nut", 2), c = nut("c.nut", 3);
    for (const std::string& p : {a, b, c}) {
        prefetch_textures({p});
        drain();
    }
    EXPECT_FALSE(gpu_nut_cached(a));
    EXPECT_FALSE(gpu_nut_cached(b));
    EXPECT_TRUE(gpu_nut_cached(c));
    EXPECT_EQ(gpu_nut_cache_bytes(), kTexBytes);

    // Over the budget no new job is queued at all (an exact budget still admits).
    set_gpu_cache_budget(kTexBytes - 1);
    prefetch_textures({a});
    EXPECT_FALSE(gpu_nut_cached(a));
    set_gpu_cache_budget(kTexBytes);
    prefetch_textures({a});
    EXPECT_TRUE(gpu_nut_cached(a));
}

TEST_F(Prefetch, PremadeTexturesAreProtectedAndReleased) {
    const std::string a = nut("a.nut", 1), b = nut("b.nut", 2), c = nut("c.nut", 3), d = nut("d.nut", 4);
    gpu_premake_begin();
    prefetch_textures({a, b, c});
    drain();
    EXPECT_TRUE(gpu_nut_cached(a) && gpu_nut_cached(b) && gpu_nut_cached(c));  // over budget, but protected

    bool more = false;
    EXPECT_EQ(gpu_premake_step(0, &more), 0u);
    EXPECT_TRUE(more);
    GpuArena arena;
    arena.open();
    EXPECT_EQ(gpu_premake_step(1e9, &more), 3u);
    EXPECT_FALSE(more);
    EXPECT_TRUE(arena.objects.empty());  // made inside a keep scope
    EXPECT_EQ(gfx::pool_counts().images, 3);
    EXPECT_EQ(gpu_premake_step(1e9, &more), 0u);  // nothing left to make
    gpu_premake_stop();

    const auto p = take_prepared_nut(a);  // the taker makes its own: the ones made ahead go
    ASSERT_TRUE(p && p->ok);
    EXPECT_EQ(gfx::pool_counts().images, 2);
    EXPECT_EQ(gpu_premake_release(), 2u);
    EXPECT_EQ(gfx::pool_counts().images, 0);
    EXPECT_EQ(gfx::pool_counts().views, 0);
    // No longer protected: the cache is brought back within its budget at once, so that new prefetches
    // are admitted again.
    EXPECT_FALSE(gpu_nut_cached(b));
    EXPECT_TRUE(gpu_nut_cached(c));
    prefetch_textures({d});
    EXPECT_TRUE(gpu_nut_cached(d));
    drain();
    EXPECT_FALSE(gpu_nut_cached(c));
    EXPECT_TRUE(gpu_nut_cached(d));
    arena.release();
}

TEST_F(Prefetch, LibraryAdoptsTexturesMadeAheadIntoTheOpenArena) {
    set_gpu_cache_budget(0);
    const std::string a = nut("a.nut", 1), dup = nut("dup.nut", 1);
    gpu_premake_begin();
    prefetch_textures({a, dup});
    drain();
    EXPECT_EQ(gpu_premake_step(1e9, nullptr), 2u);
    gpu_premake_stop();
    ASSERT_EQ(gfx::pool_counts().images, 2);

    GpuArena arena;
    arena.open();
    TextureLib lib;
    lib.add_file(a);
    EXPECT_EQ(gfx::pool_counts().images, 2);  // nothing new was made
    ASSERT_NE(lib.get(1), nullptr);
    EXPECT_EQ(arena.objects.size(), 2u);      // image and view, handed over
    lib.add_file(dup);                        // its id is taken: the one made ahead is destroyed
    EXPECT_EQ(gfx::pool_counts().images, 1);
    EXPECT_EQ(arena.release(), 2u);
    EXPECT_EQ(gfx::pool_counts().images, 0);
    EXPECT_EQ(gpu_premake_release(), 0u);
}

TEST_F(Prefetch, ModelsKeepTheirPrefetchFilterAndBuffersMadeAhead) {
    set_gpu_cache_budget(0);
    test::NudSpec s;
    for (const char* name : {"keep", "other"}) {
        test::NudObjectSpec o;
        o.name = name;
        test::NudPolySpec p;
        for (int i = 0; i < 3; ++i) p.vertices.push_back({});
        p.indices = {0, 1, 2};
        o.polys = {p};
        s.objects.push_back(o);
    }
    const Bytes nud = test::make_nud(s);
    const std::string path = dir.file("m.nud"), path2 = dir.file("n.nud");
    test::write_text(path, std::string(nud.begin(), nud.end()));
    test::write_text(path2, std::string(nud.begin(), nud.end()));
    const DrawItemFilter keep_only = [](uint32_t, const std::string& n) { return n == "keep"; };
    const DrawItemFilter all = [](uint32_t, const std::string&) { return true; };

    prefetch_draw_items({path}, keep_only);
    drain();
    EXPECT_TRUE(gpu_items_cached(path));
    EXPECT_EQ(gpu_items_cache_bytes(), 2 * 256u);
    const std::vector<DrawItem> items = load_draw_items(path, all);
    ASSERT_EQ(items.size(), 1u);  // prepared with the filter it was prefetched with
    EXPECT_EQ(items[0].name, "keep");
    EXPECT_EQ(gfx::pool_counts().buffers, 2);
    EXPECT_EQ(gpu_items_cache_bytes(), 0u);

    gpu_premake_begin();
    prefetch_draw_items({path, path2}, all);
    drain();
    EXPECT_EQ(gpu_premake_step(1e9, nullptr), 4u);
    gpu_premake_stop();
    EXPECT_EQ(gfx::pool_counts().buffers, 6);
    GpuArena arena;
    arena.open();
    const std::vector<DrawItem> ahead = load_draw_items(path, all);
    ASSERT_EQ(ahead.size(), 2u);
    EXPECT_EQ(gfx::pool_counts().buffers, 6);  // adopted, not made
    EXPECT_EQ(arena.objects.size(), 2u);
    EXPECT_EQ(gpu_premake_release(), 2u);      // path2's pair, never taken
    EXPECT_FALSE(gpu_items_cached(path2));
    EXPECT_EQ(arena.release(), 2u);
    EXPECT_EQ(gfx::pool_counts().buffers, 2);
}

// The profiler's stage times the loaders report, by name, in order.
std::vector<std::string> g_laps;
void record_lap(const char* name, double) { g_laps.emplace_back(name); }

// A model load times the wait for a prefetch only when its job had started; otherwise it reads and prepares
// the file itself. Buffers made ahead are not made again.
TEST_F(Prefetch, AModelLoadTimesWhatItDid) {
    set_gpu_cache_budget(0);
    test::NudSpec s;
    test::NudObjectSpec o;
    o.name = "m";
    test::NudPolySpec p;
    for (int i = 0; i < 3; ++i) p.vertices.push_back({});
    p.indices = {0, 1, 2};
    o.polys = {p};
    s.objects.push_back(o);
    const Bytes nud = test::make_nud(s);
    const DrawItemFilter all = [](uint32_t, const std::string&) { return true; };
    using Laps = std::vector<std::string>;
    const Laps here = {"loader/model file", "loader/model prepare", "loader/model buffers"};
    struct Case {
        const char* what;
        bool prefetch, job_held, premake;
        Laps laps;
    };
    const Case cases[] = {
        {"not prefetched", false, false, false, here},
        {"taken before its job started", true, true, false, here},
        {"prepared ahead", true, false, false, {"loader/model wait", "loader/model buffers"}},
        {"buffers made ahead", true, false, true, {"loader/model wait"}},
    };
    prof::set_lap_sink(record_lap);
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir.file("m" + std::to_string(n++) + ".nud");
        test::write_text(path, std::string(nud.begin(), nud.end()));
        std::optional<PoolGate> gate;
        if (c.job_held) gate.emplace();
        if (c.premake) gpu_premake_begin();
        if (c.prefetch) prefetch_draw_items({path}, all);
        if (!c.job_held) drain();
        if (c.premake) {
            gpu_premake_step(1e9, nullptr);
            gpu_premake_stop();
        }
        g_laps.clear();
        EXPECT_EQ(load_draw_items(path, all).size(), 1u) << c.what;
        EXPECT_EQ(g_laps, c.laps) << c.what;
    }
    prof::set_lap_sink(nullptr);
}

// A texture file's reading is timed apart from the making of its textures; one that does not read makes none.
TEST_F(Prefetch, ATextureFileTimesItsReadingAndItsMaking) {
    const std::string a = nut("a.nut", 1);
    prof::set_lap_sink(record_lap);
    TextureLib lib;
    g_laps.clear();
    lib.add_file(a);
    EXPECT_EQ(g_laps, (std::vector<std::string>{"loader/nut", "loader/textures"}));
    EXPECT_NE(lib.get(1), nullptr);
    g_laps.clear();
    lib.add_file(dir.file("missing.nut"));
    EXPECT_EQ(g_laps, std::vector<std::string>{"loader/nut"});
    prof::set_lap_sink(nullptr);
}

TEST(PrefetchWithoutWorkers, NothingIsQueuedAndTakersLoadThemselves) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::ScopedEnv threads("VL_THREADS", "0");
    EXPECT_EXIT(
        {
            test::TempDir dir;
            test::NutSpec s;
            s.textures = {test::nut_texture(1u, test::kNutRgba, 4, 4)};
            const Bytes b = test::make_nut(s);
            test::write_text(dir.file("a.nut"), std::string(b.begin(), b.end()));
            prefetch_textures({dir.file("a.nut")});
            prefetch_draw_items({dir.file("a.nut")}, {});
            const bool quiet = worker_count() == 0 && !gpu_nut_cached(dir.file("a.nut")) &&
                               !gpu_items_cached(dir.file("a.nut")) && !take_prepared_nut(dir.file("a.nut"));
            std::exit(quiet ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vl
