// The process-wide worker pool at exit: one exit handler for the whole run, and no job running while
// statics are destroyed, whenever those statics were made.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "data/workers.h"

namespace {

using namespace std::chrono_literals;

void wait_for(const std::atomic<bool>& flag) {
    while (!flag.load()) std::this_thread::yield();
}

TEST(WorkerPoolExit, TheExitHandlerIsRegisteredOnceHoweverOftenWorkStarts) {
    if (vl::worker_count() == 0) GTEST_SKIP() << "no worker threads (VL_THREADS=0)";
    // Bursts of work well apart, each on an idle pool, as over a long run.
    for (int burst = 0; burst < 3; ++burst) {
        if (burst > 0) std::this_thread::sleep_for(1100ms);
        std::atomic<bool> ran{false};
        vl::run_async([&] { ran = true; });
        wait_for(ran);
        std::atomic<bool> looped{false};
        vl::parallel_for(2 * static_cast<size_t>(vl::worker_count()), [&](size_t) { looped = true; });
        EXPECT_TRUE(looped.load());
    }
    EXPECT_EQ(vl::worker_exit_registrations(), 1);
}

TEST(WorkerPoolExitDeathTest, AStaticMadeAfterWorkBeganOutlivesTheRunningJob) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (vl::worker_count() == 0) {
                std::fprintf(stderr, "late static intact\n");
                std::exit(0);
            }
            static std::atomic<bool> first{false};
            vl::run_async([] { first = true; });
            wait_for(first);
            static const std::string late(4096, 'x');  // made after work began
            static std::atomic<bool> started{false};
            vl::run_async([] {
                started = true;
                std::this_thread::sleep_for(100ms);
                const bool intact = late.size() == 4096 && late.find_first_not_of('x') == std::string::npos;
                std::fprintf(stderr, "late static %s\n", intact ? "intact" : "destroyed");
            });
            wait_for(started);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "late static intact");
}

}  // namespace
