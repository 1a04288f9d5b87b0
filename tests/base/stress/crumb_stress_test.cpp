// Writers on many threads and a reader at the same time: every record the reader accepts must be whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "base/crumb.h"

namespace {

TEST(CrumbStress, ConcurrentWritersAndReader) {
    constexpr int kWriters = 8;
    constexpr int kPerWriter = 20000;
    // A writer goes on past its share until the reader has accepted records read while every writer was
    // still writing, however the threads are scheduled; this bound only ends a reader that accepts nothing.
    constexpr long kWriterLimit = 1000L * kPerWriter;
    std::atomic<bool> done{false};
    std::atomic<bool> read_while_writing{false};
    std::atomic<long> accepted{0};
    std::atomic<long> torn{0};

    std::thread reader([&] {
        static vl::CrumbCopy copies[vl::kCrumbCount];
        while (!done.load()) {
            const size_t n = vl::crumbs_read(copies, vl::kCrumbCount);
            bool whole = false;
            for (size_t i = 0; i < n; ++i) {
                int writer = -1, seq = -1;
                char tail[8] = {};
                // Every text is "w<writer> n<seq> <padding matching the writer>": a torn copy mixes them.
                if (std::sscanf(copies[i].text, "w%d n%d %7s", &writer, &seq, tail) != 3 ||
                    tail[0] != static_cast<char>('a' + writer) || tail[6] != static_cast<char>('a' + writer))
                    torn.fetch_add(1);
                else
                    whole = true;
                accepted.fetch_add(1);
            }
            // No writer stops before this is set, so the pass that accepted a writer's record overlapped them all.
            if (whole) read_while_writing.store(true);
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([w, &read_while_writing] {
            const std::string pad(7, static_cast<char>('a' + w));
            for (long i = 0; i < kPerWriter || (!read_while_writing.load() && i < kWriterLimit); ++i)
                vl::crumb("w%d n%ld %s", w, i, pad.c_str());
        });
    }
    for (auto& t : writers) t.join();
    done.store(true);
    reader.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(accepted.load(), 0);
    EXPECT_TRUE(read_while_writing.load()) << "the reader accepted nothing while the writers wrote";
    EXPECT_GE(vl::g_crumbs.counter.load(), static_cast<uint64_t>(kWriters) * kPerWriter);
}

}  // namespace
