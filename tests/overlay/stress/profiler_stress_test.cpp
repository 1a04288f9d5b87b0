// The profiler's two cross-thread paths under contention: audio callbacks and GPU completions arriving while
// the main thread ends pictures and reports.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "overlay/profiler.h"

namespace vl {
namespace {

// The totals run across the whole test: the loop reports four times, at i = 0, 50, 100 and 150,
// and the last report must still count what came before them.
TEST(ProfilerStress, AudioAndGpuReportsFromOtherThreadsAreAllCounted) {
    std::vector<std::string> lines;
    prof::Env env;
    double now = 0;
    // The closure reads a plain double that the main thread changes while the workers run, so the
    // workers' calls must not reach the clock.
    env.clock_ms = [&] { return now; };
    env.write = [&](const std::string& s) { lines.push_back(s); };
    env.gpu_label = [](int, bool) { return true; };
    prof::Profiler p({1, 0, 0, 0}, env);
    p.gpu_frame("x");  // the label exists before samples arrive
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 5000; ++i) p.audio_add(0.5 + t, 256);
        });
    threads.emplace_back([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 3000; ++i) p.gpu_sample(0, 1.0);
    });
    // Opened once the three workers exist, so that their samples overlap the main loop.
    go = true;
    for (int i = 0; i < 200; ++i) {
        now += 16;
        p.gpu_frame("x");
        p.picture_end();
        if (i % 50 == 0) p.report();
    }
    // Joining first makes the last report complete; clearing then keeps an earlier report from
    // satisfying the search.
    for (std::thread& t : threads) t.join();
    lines.clear();
    p.report();
    bool audio = false, gpu = false;
    for (const std::string& l : lines) {
        // Two threads of 5000 calls make 10000; half are 0.5 and half 1.5, hence mean 1.0 and
        // maximum 1.5.
        audio = audio || l.find("audio callback: 10000 calls, 1.000 ms mean, 1.500 ms max") != std::string::npos;
        gpu = gpu || l.find("GPU whole picture") != std::string::npos;
    }
    EXPECT_TRUE(audio);
    EXPECT_TRUE(gpu);
}

}  // namespace
}  // namespace vl
