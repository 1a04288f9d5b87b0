// Concurrent loads, prefetches, cache drops and eviction over a small set of files, with budgets small
// enough that both the cache and the kept store evict all the time. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/files.h"
#include "data/folders.h"
#include "data/workers.h"
#include "fixtures/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The byte at k is (i * 31 + k * 7) mod 256 and each file is 97 bytes longer than the one before:
// file 0 has 300 bytes starting 0, 7, 14, file 1 has 397 starting 31, 38, 45. Another file's bytes
// or a cut buffer therefore never compare equal.
Bytes content_of(int i) {
    Bytes b(300 + static_cast<size_t>(i) * 97);
    for (size_t k = 0; k < b.size(); ++k) b[k] = static_cast<uint8_t>(i * 31 + k * 7);
    return b;
}

TEST(FilesStress, LoadsPrefetchesDropsAndEvictionsStayConsistent) {
    vl::test::TempDir root;
    vl::set_game_root(root.path());
    // The 24 files hold 33972 bytes unpacked, several times either budget, so they can't all stay
    // in memory. The second number is the limit that prefetch_kept_bytes() is checked against at
    // the end.
    vl::set_file_cache_budgets(8000, 6000);
    constexpr int kFiles = 24;
    std::vector<std::string> paths;
    std::vector<Bytes> want;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(root.file("data/s" + std::to_string(i) + ".bin"));
        want.push_back(content_of(i));
        // Files 0, 3, 6 and so on lie on disk plain, the others gzipped; want holds the unpacked
        // bytes, so a load has to handle both kinds.
        const Bytes on_disk = i % 3 ? vl::gzip_bytes(want.back()) : want.back();
        vl::test::write_text(paths.back(), std::string(on_disk.begin(), on_disk.end()));
    }
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(static_cast<unsigned>(t) * 7919u + 1);
            for (int step = 0; step < 400; ++step) {
                const int i = static_cast<int>(rng() % kFiles);
                switch (rng() % 8) {
                case 0: {
                    std::vector<std::string> list;
                    for (int k = 0; k < 6; ++k) list.push_back(paths[rng() % kFiles]);
                    vl::prefetch_files(list, rng() % 2 == 0);
                    break;
                }
                case 1:
                    if (step % 25 == 0) vl::drop_file_caches();
                    break;
                case 2:
                    if (vl::load_uncached(paths[i]) != want[i]) bad.fetch_add(1);
                    break;
                case 3: {
                    std::vector<Bytes> batch;
                    // The batch wraps past the last file: i = 22 takes 22, 23, 0 and 1. Result k
                    // has to belong to input k.
                    for (int k = 0; k < 4; ++k) batch.push_back(vl::gzip_bytes(want[(i + k) % kFiles]));
                    const auto out = vl::gunzip_each(std::move(batch));
                    for (int k = 0; k < 4; ++k)
                        if (out[static_cast<size_t>(k)] != want[(i + k) % kFiles]) bad.fetch_add(1);
                    break;
                }
                default:
                    if (vl::load(paths[i]) != want[i]) bad.fetch_add(1);
                }
                (void)vl::prefetch_kept_bytes();
                (void)vl::byte_stats();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
    // Whatever is still kept is consistent with the budget and the files.
    EXPECT_LE(vl::prefetch_kept_bytes(), 6000u);
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(vl::load(paths[i]), want[i]);
    vl::set_file_cache_budgets(0, 0);
    vl::drop_file_caches();
    vl::set_game_root("");
}

TEST(FilesStress, NestedParallelLoopsAndAsyncJobsFinish) {
    std::atomic<long> sum{0};
    std::atomic<int> async_done{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t) {
        callers.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                vl::run_async([&] { async_done.fetch_add(1); });
                // The inner loop starts inside a body of the outer one, so it has to finish even
                // when outer bodies occupy the workers. Its lambda refers to the outer i, which
                // requires parallel_for to return only after its bodies have ended.
                vl::parallel_for(16, [&](size_t i) {
                    vl::parallel_for(8, [&](size_t k) { sum.fetch_add(static_cast<long>(i * 8 + k)); });
                });
            }
        });
    }
    for (auto& c : callers) c.join();
    // i * 8 + k takes each value from 0 to 127 once, which adds 8128 per round; 60 rounds make
    // 487680. A body skipped or run twice changes the sum.
    EXPECT_EQ(sum.load(), 3L * 20 * (127 * 128 / 2));
    // Joining the callers doesn't wait for the jobs given to run_async, so all 60 (3 * 20) are
    // polled for; the limit turns a lost job into a failed check instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (async_done.load() < 60 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(async_done.load(), 60);
}

// At exit the pool drops queued prefetches; a load that waits for one of them reads the file itself
// instead of hanging the exit, and every running job ends before statics are destroyed.
TEST(FilesStressDeathTest, ExitDropsAQueuedPrefetchThatALoadWaitsFor) {
    // The threadsafe style starts the test program anew for the child, since a plain fork would
    // copy the pool's memory without its threads. The child also runs the lines before EXPECT_EXIT
    // and so makes its own file.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vl::test::TempDir root;
    const std::string path = root.file("data/w.bin");
    vl::test::write_text(path, std::string(5000, 'w'));
    EXPECT_EXIT(
        {
            vl::set_game_root(root.path());
            const int workers = vl::worker_count();
            if (workers == 0) {
                std::fprintf(stderr, "waiter got 5000 bytes\n");
                std::exit(0);
            }
            static std::atomic<int> started{0};
            static std::atomic<bool> go{false};
            static std::string waited_path;
            waited_path = path;
            vl::run_async([] {
                started.fetch_add(1);
                while (!go.load()) std::this_thread::yield();
                // This job holds one worker and the loop below holds the others, so the prefetch
                // stays queued and this load finds it pending. The main thread reads
                // prefetch_waits() before it sets go; read later, the count could already include
                // this wait and its last loop would never end.
                const size_t n = vl::load(waited_path).size();
                std::fprintf(stderr, "waiter got %zu bytes\n", n);
            });
            for (int i = 1; i < workers; ++i)
                vl::run_async([] {
                    started.fetch_add(1);
                    while (vl::worker_count() != 0) std::this_thread::yield();  // until exit stops the pool
                });
            while (started.load() < workers) std::this_thread::yield();
            vl::prefetch_files({path}, false);  // queued behind the busy workers
            const uint64_t waits = vl::prefetch_waits();
            go = true;
            while (vl::prefetch_waits() == waits) std::this_thread::yield();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "waiter got 5000 bytes");
}

}  // namespace
