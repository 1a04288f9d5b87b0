/*
 * Writes numbered text events into the process-wide crumb ring and reads them back oldest first,
 * checking overwriting, text length and the reader's limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/crumb.h"
#include "base/crash_record.h"

namespace {

TEST(Crumb, RingKeepsTheLast256InOrder) {
    // The ring is shared by the whole process, so numbers are checked relative to the counter's
    // value here. Event 1 takes number start, and event 257 takes start + 256.
    const uint64_t start = vl::g_crumbs.counter.load();
    vl::g_crash_rire.picture.store(77);
    for (int i = 1; i <= 257; ++i) vl::crumb("event %d", i);
    static vl::CrumbCopy copies[vl::kCrumbCount];
    const size_t n = vl::crumbs_read(copies, vl::kCrumbCount);
    ASSERT_EQ(n, vl::kCrumbCount);
    EXPECT_STREQ(copies[0].text, "event 2") << "the 257th overwrote the 1st";
    EXPECT_STREQ(copies[255].text, "event 257");
    EXPECT_EQ(copies[255].number, start + 256);
    EXPECT_EQ(copies[255].picture, 77);
    for (size_t i = 1; i < n; ++i) {
        EXPECT_EQ(copies[i].number, copies[i - 1].number + 1);
        EXPECT_GE(copies[i].time_ms, copies[i - 1].time_ms);
    }
    vl::g_crash_rire.picture.store(0);
}

TEST(Crumb, LongTextsAreCutTo111Bytes) {
    const std::string long_text(300, 'x');
    vl::crumb("%s", long_text.c_str());
    static vl::CrumbCopy copies[vl::kCrumbCount];
    // Earlier crumbs may still be in the ring; the newest is the last copy.
    const size_t n = vl::crumbs_read(copies, vl::kCrumbCount);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(copies[n - 1].text), std::string(111, 'x'));
}

TEST(Crumb, ReaderHonoursItsLimit) {
    // Ten crumbs ensure that the limit of 3, not a short ring, ends the read.
    for (int i = 0; i < 10; ++i) vl::crumb("x %d", i);
    vl::CrumbCopy copies[3];
    EXPECT_EQ(vl::crumbs_read(copies, 3), 3u);
}

}  // namespace
