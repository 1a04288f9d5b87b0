/*
 * Checks how a phantom run is counted into segments, written to disk and read back, each test in
 * its own temporary work folder. Runs are built in memory from 60-byte records, then either
 * written by the code under test and compared with bytes laid out by the test helpers, or laid out
 * by the helpers, damaged and given to the reader. What links the tests is the segment count: it
 * is derived from the records and decides how many stamps a file must hold. The reader's result
 * has to be taken together with what it leaves in the run, since false can come with loaded
 * records and true with none.
 */
#include "sim/files/phantom_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/race_files_writer.h"
#include "fixtures/temp_dir.h"
#include "sim/files/work_files.h"

namespace {

using vl::sim::PhantomRun;
using vl::test::RecordBytes;
using vl::test::RunFile;
namespace rf = vl::sim::run_f;

// Relative to the work folder: write() and file() resolve it through work_path, while run_read and
// run_write are given it as it stands, so both sides meet at the same file.
constexpr char kPath[] = "data/Kova/ytPhantomPlayerRun.bin";

class RunFileTest : public ::testing::Test {
protected:
    vl::test::TempDir dir;
    RunFileTest() {
        vl::sim::set_work_dir(dir.path());
        std::filesystem::create_directories(dir.file("data/Kova"));
    }
    // Runs before the member dir is destroyed, so the work folder setting stops naming the
    // temporary folder while that folder's owner still exists.
    ~RunFileTest() override { vl::sim::set_work_dir(""); }
    void write(const std::vector<uint8_t>& b) {
        vl::test::write_text(vl::sim::work_path(kPath), std::string(b.begin(), b.end()));
    }
    // A missing file and an empty one both come back as an empty vector.
    std::vector<uint8_t> file() {
        const auto t = vl::test::read_text(vl::sim::work_path(kPath));
        return t ? std::vector<uint8_t>(t->begin(), t->end()) : std::vector<uint8_t>{};
    }
};

std::vector<uint8_t> rec(float distance, uint32_t area, int32_t section, float time) {
    RecordBytes b(60);
    b.f32(rf::kDistance, distance).u32(rf::kFour, 4).u32(rf::kArea, area).f32(rf::kOne, 1.0f);
    b.u32(rf::kSection, static_cast<uint32_t>(section)).f32(rf::kTime, time).f32(rf::kSpeed, 25000.0f);
    return b.b;
}

// (area, section) per record.
std::vector<std::vector<uint8_t>> recs(const std::vector<std::pair<uint32_t, int32_t>>& at) {
    // Records lie 5000 apart in distance and 0.2 apart in time: record 2 gets distance 10000 and
    // time 0.4.
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < at.size(); ++i)
        out.push_back(rec(5000.0f * static_cast<float>(i), at[i].first, at[i].second, 0.2f * static_cast<float>(i)));
    return out;
}

// Fills the records only. Stamps and segment_count keep their defaults, so a test that needs them
// sets them itself.
PhantomRun run_of(const std::vector<std::vector<uint8_t>>& r) {
    PhantomRun run;
    for (const auto& x : r) run.records.insert(run.records.end(), x.begin(), x.end());
    return run;
}

// The expected values fit one boundary for each change between records i-1 and i with 2 <= i <=
// n-2, plus one. With six records, changes at i = 2 and i = 3 give 3 segments; with three records
// no i qualifies.
TEST_F(RunFileTest, SegmentsAreCountedAwayFromTheLeadInAndLeadOut) {
    const struct {
        std::vector<std::pair<uint32_t, int32_t>> at;
        int32_t segments;
    } cases[] = {
        {{}, 1},
        {{{1, 0}, {2, 0}, {3, 0}}, 1},                           // three records: never a boundary
        {{{1, 0}, {1, 0}, {2, 0}, {2, 0}}, 2},                   // the one place four records can show one
        {{{1, 0}, {2, 0}, {2, 0}, {3, 0}}, 1},                   // changes next to the ends do not count
        {{{1, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 1}, {2, 1}}, 3},   // a section change counts like an area change
    };
    for (const auto& c : cases) EXPECT_EQ(vl::sim::run_segments(run_of(recs(c.at))), c.segments) << c.at.size();
}

TEST_F(RunFileTest, WritesTheFileFormatAndReadsItBack) {
    // Changes at records 2 and 4 make three segments, which is why three stamps are set below and
    // the read returns true.
    const auto r = recs({{4, 0}, {4, 0}, {4, 1}, {4, 1}, {6, 0}, {6, 0}});
    PhantomRun run = run_of(r);
    run.merges = 3;
    run.power = 7;
    run.handling = -2;
    // The second stamp needs more than 32 bits, so a stamp cut to half its width would show.
    run.stamps = {1700000000ull, 0x123456789ull, 42};
    ASSERT_EQ(vl::sim::run_segments(run), 3);
    ASSERT_TRUE(vl::sim::run_write(run, kPath));
    RunFile want;
    want.merges = 3;
    want.power = 7;
    want.handling = -2;
    want.stamps = run.stamps;
    want.records = r;
    // Compared with bytes built apart from the writer, because a round trip alone would not notice
    // a mistake that writer and reader share.
    EXPECT_EQ(file(), vl::test::run_file_bytes(want));

    PhantomRun back;
    EXPECT_TRUE(vl::sim::run_read(back, kPath));
    EXPECT_EQ(back.magic, vl::sim::kRunMagic);
    EXPECT_EQ(back.merges, 3u);
    EXPECT_EQ(back.power, 7);
    EXPECT_EQ(back.handling, -2);
    EXPECT_EQ(back.stamps, run.stamps);
    EXPECT_EQ(back.records, run.records);
    EXPECT_EQ(back.segment_count, 3);

    // Without stamps: one zero stamp per counted segment, so that the file reads back whole.
    run.stamps.clear();
    ASSERT_TRUE(vl::sim::run_write(run, kPath));
    EXPECT_TRUE(vl::sim::run_read(back, kPath));
    EXPECT_EQ(back.stamps, std::vector<uint64_t>(3, 0));
}

// Here false does not mean an empty run: records, stamps and the derived segment count are all
// kept, unlike for a broken file.
TEST_F(RunFileTest, StampsThatDoNotMatchTheSegmentsLoadButSayNo) {
    RunFile f;
    f.stamps = {5};
    f.records = recs({{4, 0}, {4, 0}, {5, 0}, {5, 0}});  // two segments
    write(vl::test::run_file_bytes(f));
    PhantomRun run;
    EXPECT_FALSE(vl::sim::run_read(run, kPath));
    EXPECT_EQ(run.count(), 4u);
    EXPECT_EQ(run.segment_count, 2);
    EXPECT_EQ(run.stamps, std::vector<uint64_t>{5});
}

// A missing file counts as success and clears just the records and segment_count; power and stamps
// keep their earlier values. A caller must look at count() to know whether there is a run.
TEST_F(RunFileTest, AMissingFileLeavesTheRunWithoutRecords) {
    PhantomRun run = run_of(recs({{1, 0}, {1, 0}, {1, 0}}));
    run.power = 9;
    run.stamps = {8};
    run.segment_count = 4;
    EXPECT_TRUE(vl::sim::run_read(run, "data/Kova/none.bin"));
    EXPECT_EQ(run.count(), 0u);
    EXPECT_EQ(run.segment_count, 0);
    EXPECT_EQ(run.power, 9);
    EXPECT_EQ(run.stamps, std::vector<uint64_t>{8});
}

TEST_F(RunFileTest, BrokenFilesEmptyTheRun) {
    RunFile good;
    good.merges = 2;
    good.power = 3;
    good.stamps = {1};
    good.records = recs({{1, 0}, {1, 0}, {1, 0}});
    const std::vector<uint8_t> ok = vl::test::run_file_bytes(good);
    RunFile magic = good;
    magic.magic = 0x180221u;
    std::vector<uint8_t> check = ok;
    // Hits the first of the four check bytes at the end; the records stay intact, so the check
    // alone can give the damage away.
    check[check.size() - 4] ^= 0x10;
    std::vector<uint8_t> many = ok;
    // R becomes 0xFFFFFF = 16777215, about 1 GB at 60 bytes a record, in a file that holds three.
    many[20] = many[21] = many[22] = 0xFF;  // R near 2^24: far more records than bytes
    std::vector<uint8_t> stamps = ok;
    // S becomes 0x7F000001; at 8 bytes a stamp the size no longer fits in 32 bits.
    stamps[19] = 0x7F;  // S near 2^31
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        // The magic expected in the run after the refusal: the one found in the file if that is
        // what was wrong, otherwise kRunMagic.
        uint32_t magic;
    } cases[] = {
        {"empty", {}, vl::sim::kRunMagic},
        {"wrong magic", vl::test::run_file_bytes(magic), 0x180221u},
        {"short header", std::vector<uint8_t>(ok.begin(), ok.begin() + 20), vl::sim::kRunMagic},
        {"short records", std::vector<uint8_t>(ok.begin(), ok.end() - 5), vl::sim::kRunMagic},
        {"no check", std::vector<uint8_t>(ok.begin(), ok.end() - 4), vl::sim::kRunMagic},
        {"wrong check", check, vl::sim::kRunMagic},
        {"more records than bytes", many, vl::sim::kRunMagic},
        {"more stamps than bytes", stamps, vl::sim::kRunMagic},
    };
    for (const auto& c : cases) {
        write(c.bytes);
        // Starts from a filled run, so the zeros checked below show that the reader cleared it and
        // are not just defaults.
        PhantomRun run = run_of(recs({{1, 0}, {1, 0}, {1, 0}}));
        run.merges = 5;
        run.power = 5;
        run.handling = 5;
        run.stamps = {1, 2};
        EXPECT_FALSE(vl::sim::run_read(run, kPath)) << c.what;
        EXPECT_EQ(run.magic, c.magic) << c.what;
        EXPECT_EQ(run.merges, 0u) << c.what;
        EXPECT_EQ(run.power, 0) << c.what;
        EXPECT_EQ(run.handling, 0) << c.what;
        EXPECT_TRUE(run.records.empty()) << c.what;
        EXPECT_TRUE(run.stamps.empty()) << c.what;
    }
}

TEST_F(RunFileTest, EveryCutOrFlippedByteIsRefusedSafely) {
    RunFile f;
    f.stamps = {9};
    f.records = recs({{1, 0}, {1, 0}, {1, 0}});
    const std::vector<uint8_t> ok = vl::test::run_file_bytes(f);
    // Stops one byte short of the full length, which would load.
    for (size_t n = 0; n < ok.size(); ++n) {
        write(std::vector<uint8_t>(ok.begin(), ok.begin() + static_cast<std::ptrdiff_t>(n)));
        PhantomRun run;
        EXPECT_FALSE(vl::sim::run_read(run, kPath)) << n << " bytes";
        EXPECT_TRUE(run.records.empty()) << n << " bytes";
    }
    for (size_t i = 0; i < ok.size(); ++i) {
        std::vector<uint8_t> b = ok;
        // XOR with a nonzero value changes the byte whatever it held, so header, stamp, records
        // and check are each damaged in turn.
        b[i] ^= 0x5A;
        write(b);
        PhantomRun run;
        EXPECT_FALSE(vl::sim::run_read(run, kPath)) << "byte " << i;
    }
}

TEST_F(RunFileTest, RunsOfFewerThanThreeRecordsAreNeverWritten) {
    const PhantomRun two = run_of(recs({{1, 0}, {1, 0}}));
    EXPECT_TRUE(vl::sim::run_bytes(two).empty());
    EXPECT_FALSE(vl::sim::run_write(two, kPath));
    // The fixture has already made the folder, so the file is absent because the run was refused.
    EXPECT_FALSE(std::filesystem::exists(vl::sim::work_path(kPath)));
    // A folder that is not there: nothing written, false.
    const PhantomRun three = run_of(recs({{1, 0}, {1, 0}, {1, 0}}));
    EXPECT_FALSE(vl::sim::run_write(three, "no/such/folder/run.bin"));
    // Header 24, one 8-byte stamp for the single segment, three records of 60 and the 4-byte
    // check: 216 bytes. The run itself can be written, so the false above comes from the folder.
    EXPECT_EQ(vl::sim::run_bytes(three).size(), 24u + 8u + 180u + 4u);
}

}  // namespace
