/*
 * Drives the worker pool through small pools built per test, and through the process-wide pool for
 * the default worker count and for process exit. Tests that depend on queue order first park the
 * workers on a flag, so what is queued or running is known instead of left to timing. They then
 * release the workers and poll atomics until a condition holds or a deadline passes. Plain,
 * non-atomic variables appear where the work must run on the calling thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "base/switches.h"
#include "data/workers.h"

namespace {

using namespace std::chrono_literals;

// Spins (yielding) until the condition holds or a generous timeout passes.
template <class F>
bool eventually(F cond) {
    // The condition is tested before the clock, so one that already holds returns true at once,
    // and a pool that hangs ends in a failed check after 60 seconds instead of blocking the run.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// Occupies every worker of a pool until released.
struct Blockers {
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    std::atomic<bool> release{false};
    // A parked job holds its worker until release, so no worker can take two. With 3 workers,
    // started reaching 3 therefore means that each has one job and none of these is left queued.
    // The flag must be false before the first job is queued, or jobs would return at once and one
    // worker could run several.
    void occupy(vl::WorkerPool& pool) {
        release = false;
        started = 0;
        ended = 0;
        for (int i = 0; i < pool.workers(); ++i)
            pool.run_async([this] {
                started.fetch_add(1);
                while (!release.load()) std::this_thread::yield();
                ended.fetch_add(1);
            });
        ASSERT_TRUE(eventually([&] { return started.load() == pool.workers(); }));
    }
    // Waits for the jobs to leave their loops, not just for the flag to be set. Otherwise a
    // following occupy could reset the flag and counters while an old job still reads them.
    void free_all() {
        release = true;
        ASSERT_TRUE(eventually([&] { return ended.load() == started.load(); }));
    }
    ~Blockers() { release = true; }
};

TEST(WorkerPool, WantedCountFromEnvironmentAndHardware) {
    struct Case {
        std::optional<std::string> env;
        unsigned hardware;
        int want;
    };
    // A setting is capped at 15 but not by the hardware: "3" on one core gives 3. Text that is not
    // a number, or a negative one, gives 0, while a number too big for an integer still counts as
    // large and gives 15. With no setting, one hardware thread is left for the caller: 8 gives 7,
    // 64 gives 63 and is capped to 15, and an unknown count of 0 gives 0, not -1.
    const Case cases[] = {
        {"0", 8, 0},  {"abc", 8, 0},  {"40", 8, 15},     {"15", 8, 15}, {"3", 1, 3},
        {"-2", 8, 0}, {"", 8, 0},     {std::nullopt, 8, 7},   {std::nullopt, 1, 0}, {std::nullopt, 0, 0},
        {std::nullopt, 64, 15}, {"99999999999999999999999", 8, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl::wanted_worker_count(c.env, c.hardware), c.want)
            << c.env.value_or("(unset)") << " with " << c.hardware << " hardware threads";
    EXPECT_EQ(vl::worker_count(), vl::wanted_worker_count(vl::switch_value("VL_THREADS"), std::thread::hardware_concurrency()));
}

TEST(WorkerPool, WithoutWorkersJobsRunInlineBeforeReturning) {
    vl::WorkerPool pool(0);
    EXPECT_EQ(pool.workers(), 0);
    std::thread::id ran_on;
    pool.run_async([&] { ran_on = std::this_thread::get_id(); });
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    // Needs no lock because the bodies run on this thread, which also makes the order of the
    // indices exact.
    std::vector<size_t> order;
    pool.parallel_for(5, [&](size_t i) { order.push_back(i); });
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4}));
}

TEST(WorkerPool, ParallelForOfZeroAndOneStayOnTheCaller) {
    vl::WorkerPool pool(3);
    int calls = 0;
    pool.parallel_for(0, [&](size_t) { ++calls; });
    EXPECT_EQ(calls, 0);
    std::thread::id ran_on;
    pool.parallel_for(1, [&](size_t i) {
        EXPECT_EQ(i, 0u);
        ran_on = std::this_thread::get_id();
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_EQ(pool.queued(), 0u);
}

TEST(WorkerPool, ParallelForRunsEachIndexOnceAndReturnsWhenAllFinished) {
    vl::WorkerPool pool(3);
    // 2 and 3 are fewer than the four threads that can take part (three workers and the caller);
    // 100 and 10000 make the threads compete for indices.
    for (size_t n : {2u, 3u, 100u, 10000u}) {
        std::vector<std::atomic<int>> hits(n);
        std::atomic<size_t> finished{0};
        pool.parallel_for(n, [&](size_t i) {
            if (i % 7 == 0) std::this_thread::yield();  // uneven bodies
            hits[i].fetch_add(1);
            finished.fetch_add(1);
        });
        EXPECT_EQ(finished.load(), n) << "returned before every body finished";
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(hits[i].load(), 1) << "index " << i << " of " << n;
    }
}

TEST(WorkerPool, ParallelForQueuesOneExtraJobPerWorkerAtMostAndTheyNeverTouchTheBodyLater) {
    vl::WorkerPool pool(3);
    Blockers blockers;
    blockers.occupy(pool);
    // The caller takes a share itself, so the extra jobs number the smaller of the worker count
    // and n - 1: min(3, 99) = 3 and min(3, 1) = 1.
    for (auto [n, extra] : {std::pair<size_t, size_t>{100, 3}, {2, 1}}) {
        auto body = std::make_unique<std::function<void(size_t)>>();
        std::atomic<size_t> calls{0};
        *body = [&](size_t) { calls.fetch_add(1); };
        // Every worker is busy, so the caller runs all indices and the extra jobs stay queued.
        pool.parallel_for(n, *body);
        EXPECT_EQ(calls.load(), n);
        EXPECT_EQ(pool.queued(), extra) << "n = " << n;
        body.reset();  // the body is gone; late extra jobs must not call it (AddressSanitizer would see it)
        blockers.free_all();
        ASSERT_TRUE(eventually([&] { return pool.queued() == 0; }));
        EXPECT_EQ(calls.load(), n);
        // The workers were just freed, so they are parked again for the n = 2 round; an idle
        // worker could take the extra job before queued() is read.
        if (n == 100) blockers.occupy(pool);
    }
}

TEST(WorkerPool, ExtraJobsGoBeforeQueuedBackgroundWork) {
    vl::WorkerPool pool(1);
    Blockers blockers;
    blockers.occupy(pool);
    std::atomic<bool> background_ran{false};
    pool.run_async([&] { background_ran = true; });
    std::atomic<bool> index1_done{false};
    // Starts as true so that the test fails if index 1 never runs to overwrite it.
    bool background_ran_before_index1 = true;
    // Index 0 waits inside its body, so the caller cannot reach index 1 and the single worker has
    // to run it. Had that worker taken the background job first, its flag would already be set
    // when index 1 reads it.
    pool.parallel_for(2, [&](size_t i) {
        if (i == 0) {
            // The caller holds index 0 and lets the worker go: it must take the extra job (index 1) first.
            blockers.release = true;
            EXPECT_TRUE(eventually([&] { return index1_done.load(); }));
        } else {
            background_ran_before_index1 = background_ran.load();
            index1_done = true;
        }
    });
    EXPECT_FALSE(background_ran_before_index1);
    EXPECT_TRUE(eventually([&] { return background_ran.load(); }));
}

std::atomic<int> g_hook_a{0};
std::atomic<int> g_hook_b{0};

TEST(WorkerPool, ThreadHookRunsOnceInWorkersStartedAfterIt) {
    g_hook_a = 0;
    g_hook_b = 0;
    vl::parallel_thread_hook([] { g_hook_a.fetch_add(1); });
    vl::WorkerPool pool(2);
    // Both workers must have run the first hook before it is replaced, or a slow starter could
    // pick up the second one.
    EXPECT_TRUE(eventually([] { return g_hook_a.load() == 2; }));
    vl::parallel_thread_hook([] { g_hook_b.fetch_add(1); });
    std::atomic<int> ran{0};
    for (int i = 0; i < 8; ++i) pool.run_async([&] { ran.fetch_add(1); });
    EXPECT_TRUE(eventually([&] { return ran.load() == 8; }));
    EXPECT_EQ(g_hook_a.load(), 2);
    EXPECT_EQ(g_hook_b.load(), 0) << "existing workers do not run a hook stored later";
    // The hook is shared by the whole process, so it is cleared to keep it out of workers that
    // later tests start.
    vl::parallel_thread_hook(nullptr);
}

TEST(WorkerPool, StopDropsQueuedJobsWaitsForRunningOnesThenRunsInline) {
    vl::WorkerPool pool(1);
    std::atomic<bool> started{false}, finish{false}, finished{false}, queued_ran{false};
    pool.run_async([&] {
        started = true;
        while (!finish.load()) std::this_thread::yield();
        finished = true;
    });
    pool.run_async([&] { queued_ran = true; });
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    // stop blocks until the running job ends, and that job waits for a flag set by this thread, so
    // calling stop here directly would deadlock.
    std::thread stopper([&] { pool.stop(); });
    // The worker count drops to 0 while the job is still running. Setting finish before that point
    // would let the worker go on to the queued job before stop could drop it.
    ASSERT_TRUE(eventually([&] { return pool.workers() == 0; }));  // stopping has begun
    finish = true;
    stopper.join();
    EXPECT_TRUE(finished.load()) << "stop returned while a job was running";
    EXPECT_FALSE(queued_ran.load());
    EXPECT_EQ(pool.workers(), 0);
    std::thread::id ran_on;
    pool.run_async([&] { ran_on = std::this_thread::get_id(); });
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    int calls = 0;
    pool.parallel_for(3, [&](size_t) { ++calls; });
    EXPECT_EQ(calls, 3);
}

// A job running when the process exits finishes before exit goes on to destroy statics; queued ones never
// start.
TEST(WorkerPoolDeathTest, ExitWaitsForTheRunningJobAndDropsTheQueue) {
    // Runs the child by starting the test program afresh, since a plain fork would copy only the
    // calling thread and leave the pool without its workers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (vl::worker_count() == 0) {
                std::fprintf(stderr, "running job done\n");
                std::exit(0);
            }
            static std::atomic<bool> started{false};
            for (int i = 0; i < vl::worker_count(); ++i)
                vl::run_async([] {
                    started = true;
                    // Keeps the job busy long enough for the main thread to see started and enter
                    // exit while it runs.
                    std::this_thread::sleep_for(50ms);
                    std::fprintf(stderr, "running job done\n");
                });
            vl::run_async([] { std::fprintf(stderr, "queued job ran\n"); });
            while (!started.load()) std::this_thread::yield();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "running job done");
}

}  // namespace
