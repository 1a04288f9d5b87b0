// Layout movies read ahead on the worker pool: one job per announced path, taking before the job starts
// makes it stop, taking while it runs waits for its result, dropped paths are no longer found, and the
// renderer's load uses a prefetched result. The pool is held busy where a test needs a job not to start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "data/workers.h"
#include "fixtures/temp_dir.h"
#include "fixtures/ui_movie_kit.h"
#include "platform/gfx.h"
#include "ui/ui_prefetch.h"
#include "ui/ui_renderer.h"

namespace vl {
namespace {

// Keeps every worker busy until released.
class BusyPool {
public:
    BusyPool() {
        const int n = worker_count();
        for (int i = 0; i < n; ++i)
            run_async([this] {
                std::unique_lock<std::mutex> lock(m_);
                ++started_;
                cv_.notify_all();
                cv_.wait(lock, [this] { return released_; });
                ++left_;
                cv_.notify_all();
            });
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this, n] { return started_ == n; });
    }
    ~BusyPool() { release(); }
    // Lets the workers go and waits until each has left this object.
    void release() {
        std::unique_lock<std::mutex> lock(m_);
        released_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return left_ == started_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int started_ = 0;
    int left_ = 0;
    bool released_ = false;
};

// Waits (up to a minute) until the predicate holds.
template <typename F>
bool eventually(F f) {
    for (int i = 0; i < 60000; ++i) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return f();
}

bool claimed(const std::shared_ptr<KeptLmd>& e) {
    std::lock_guard<std::mutex> lock(e->m);
    return e->claimed;
}

class UiPrefetch : public ::testing::Test {
protected:
    void SetUp() override {
        if (worker_count() == 0) GTEST_SKIP() << "no worker threads";
        const test::UiMovieFiles f = test::ui_menu_movie();
        test::write_text(dir.file("menu.lmd"), std::string(f.lmd.begin(), f.lmd.end()));
        test::write_text(dir.file("menu.nut"), std::string(f.nut.begin(), f.nut.end()));
        test::write_text(dir.file("other.lmd"), std::string(f.lmd.begin(), f.lmd.end()));
        path = dir.file("menu.lmd");
        other = dir.file("other.lmd");
    }
    void TearDown() override { keep_prefetched_lmds({}); }

    test::TempDir dir;
    std::string path, other;
};

TEST_F(UiPrefetch, ATakeBeforeTheJobStartsLeavesTheReadToTheTaker) {
    std::shared_ptr<KeptLmd> entry;
    {
        BusyPool busy;
        prefetch_lmds({path});
        entry = prefetched_lmd(path);
        ASSERT_TRUE(entry);
        prefetch_lmds({path, path});  // announced again: the same entry, no second job
        EXPECT_EQ(prefetched_lmd(path), entry);
        EXPECT_EQ(entry.use_count(), 3) << "the cache, one job and this test";
        EXPECT_EQ(take_prefetched_lmd(path), nullptr);
        EXPECT_EQ(prefetched_lmd(path), nullptr);
    }
    ASSERT_TRUE(eventually([&] { return entry.use_count() == 1; })) << "the job never ran";
    EXPECT_FALSE(entry->done) << "the job read a movie that was already taken";
    EXPECT_EQ(take_prefetched_lmd("never announced"), nullptr);
}

TEST_F(UiPrefetch, ATakeWaitsForARunningJobAndGetsItsResult) {
    prefetch_lmds({path});
    const std::shared_ptr<KeptLmd> entry = prefetched_lmd(path);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(eventually([&] { return claimed(entry); }));
    const std::unique_ptr<PreparedLmd> got = take_prefetched_lmd(path);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->ok) << got->error;
    EXPECT_EQ(got->model.characters.size(), 5u);
    ASSERT_TRUE(got->nut);
    EXPECT_TRUE(got->nut->ok);
    EXPECT_EQ(got->nut->textures.size(), 1u);
    EXPECT_EQ(take_prefetched_lmd(path), nullptr) << "a result is taken once";
}

TEST_F(UiPrefetch, DroppedPathsAreNoLongerFound) {
    BusyPool busy;
    prefetch_lmds({path, other});
    keep_prefetched_lmds({path});
    EXPECT_EQ(prefetched_lmd(other), nullptr);
    EXPECT_EQ(take_prefetched_lmd(other), nullptr);
    EXPECT_NE(prefetched_lmd(path), nullptr);
}

std::atomic<int> g_waits{0};
void count_wait(const char* name, double) {
    if (std::string(name) == "loader/lmd wait") ++g_waits;
}

TEST_F(UiPrefetch, TheRendererLoadsAPrefetchedMovie) {
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    ASSERT_TRUE(gfx::setup(d));
    set_lmd_wait_sink(count_wait);
    {
        prefetch_lmds({path});
        const std::shared_ptr<KeptLmd> entry = prefetched_lmd(path);
        ASSERT_TRUE(entry);
        ASSERT_TRUE(eventually([&] {
            std::lock_guard<std::mutex> lock(entry->m);
            return entry->done;
        }));
        UiRenderer r;
        ASSERT_TRUE(r.load(path));
        EXPECT_EQ(prefetched_lmd(path), nullptr);
        EXPECT_EQ(r.movie.characters.size(), 5u);
        ASSERT_EQ(r.textures.size(), 1u);
        EXPECT_EQ(r.textures[0].width, 4);
        EXPECT_EQ(g_waits.load(), 1);
    }
    set_lmd_wait_sink(nullptr);
    gfx::shutdown();
}

}  // namespace
}  // namespace vl
