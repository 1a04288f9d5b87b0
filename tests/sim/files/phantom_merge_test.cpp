#include "sim/files/phantom_merge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "fixtures/temp_dir.h"
#include "sim/files/habit_block.h"
#include "sim/files/race_files_harness.h"
#include "sim/files/trail_file.h"
#include "sim/frame/globals.h"

namespace {

using vl::sim::MergeStats;
using vl::sim::Obj;
using vl::sim::PhantomRun;
using vl::sim::RunSeg;
namespace rf = vl::sim::run_f;

// One section of a test run: its place, how many records it holds after the one before it, and its time.
struct Sec {
    int32_t area, section, records;
    float duration;
};

// A run 5 m a record at a constant lateral, one tenth of a second a record, with the segments as the segment
// builder lays them out (record 0 before the first, one lead-out record after the last).
PhantomRun make_run(const std::vector<Sec>& secs, float lateral, uint64_t stamp, uint32_t merges) {
    PhantomRun run;
    run.merges = merges;
    run.power = 12;
    run.handling = 9;
    const auto add = [&](int32_t area, int32_t section) {
        const size_t i = run.count();
        run.records.resize(run.records.size() + rf::kSize);
        const Obj r = run.record(i);
        r.set_f32(rf::kDistance, 5000.0f * static_cast<float>(i));
        r.set_f32(rf::kAreaDistance, 5000.0f * static_cast<float>(i));
        r.set_f32(rf::kLateral, lateral);
        r.set_f32(rf::kSpeed, 50000.0f);
        r.set_u32(rf::kArea, static_cast<uint32_t>(area));
        r.set_i32(rf::kSection, section);
        r.set_f32(rf::kTime, 0.1f * static_cast<float>(i));
    };
    add(secs.front().area, secs.front().section);
    for (const Sec& s : secs) {
        RunSeg seg;
        seg.area = s.area;
        seg.section = s.section;
        seg.first = static_cast<int32_t>(run.count()) - 1;
        for (int i = 0; i < s.records; ++i) add(s.area, s.section);
        seg.last = static_cast<int32_t>(run.count()) - 1;
        seg.duration = s.duration;
        run.segments.push_back(seg);
        run.stamps.push_back(stamp);
    }
    add(secs.back().area, secs.back().section);
    run.segment_count = static_cast<int32_t>(run.segments.size());
    return run;
}

std::vector<float> laterals(const PhantomRun& run) {
    std::vector<float> v;
    for (size_t i = 0; i < run.count(); ++i) v.push_back(run.record(i).f32(rf::kLateral));
    return v;
}

struct MergeTest : ::testing::Test {
    race_files_test::RaceImage im;
};

TEST_F(MergeTest, SameLayoutTakesTheFasterSectionsAndAddsTheMergeCounts) {
    const PhantomRun race = make_run({{1, 0, 3, 10.0f}, {1, 1, 3, 10.0f}, {2, 0, 3, 10.0f}}, 100.0f, 50, 1);
    // The stored run is faster in the first section, slower in the second and level in the last: level goes to
    // the stored run.
    const PhantomRun stored = make_run({{1, 0, 3, 9.0f}, {1, 1, 3, 11.0f}, {2, 0, 3, 10.0f}}, 200.0f, 50, 4);
    PhantomRun out;
    MergeStats stats;
    ASSERT_TRUE(vl::sim::run_merge(out, race, stored, im.img, &stats));
    EXPECT_EQ(stats.layouts_differ, 0);
    EXPECT_EQ(stats.from_file, 2);
    EXPECT_EQ(stats.from_race, 1);
    EXPECT_EQ(out.merges, 5u);
    EXPECT_EQ(out.power, 12);
    // Record 0 from the race; records 1-3 stored, 4-6 race, 7-9 and the lead-out stored.
    EXPECT_EQ(laterals(out), (std::vector<float>{100, 200, 200, 200, 100, 100, 100, 200, 200, 200, 200}));
    // Times stay continuous: every record one tenth of a second after the one before.
    for (size_t i = 1; i < out.count(); ++i)
        EXPECT_NEAR(out.record(i).f32(rf::kTime) - out.record(i - 1).f32(rf::kTime), 0.1f, 1e-5f) << i;
    // The lines turn by less than 0.35 degrees at the joins (or the join is the last one): none is eased.
    EXPECT_EQ(stats.joins_eased, 0);
}

TEST_F(MergeTest, AnOlderStoredSectionMustBeatTheAgeAllowance) {
    constexpr uint64_t kDay = 86400;
    const struct {
        const char* what;
        uint64_t race_stamp, stored_stamp;
        float stored_duration;
        int from_file;  // of the first section
    } cases[] = {
        {"level, same race stamp", 100 * kDay, 100 * kDay, 10.0f, 1},
        {"1% faster, 12 days older: allowance 1.25%", 100 * kDay, 88 * kDay, 9.9f, 0},
        {"1% faster, 12 days older than an unstamped race", 0, 88 * kDay, 9.9f, 1},
        {"3% faster, years older: allowance at most 2.5%", 2000 * kDay, 1 * kDay, 9.7f, 1},
        {"1% faster, newer than the race (no negative age)", 88 * kDay, 100 * kDay, 9.9f, 1},
    };
    for (const auto& c : cases) {
        const PhantomRun race = make_run({{1, 0, 2, 10.0f}, {1, 1, 2, 5.0f}}, 0.0f, c.race_stamp, 1);
        const PhantomRun stored = make_run({{1, 0, 2, c.stored_duration}, {1, 1, 2, 9.0f}}, 0.0f, c.stored_stamp, 1);
        PhantomRun out;
        MergeStats stats;
        EXPECT_TRUE(vl::sim::run_merge(out, race, stored, im.img, &stats)) << c.what;
        EXPECT_EQ(stats.from_file, c.from_file) << c.what;
    }
}

TEST_F(MergeTest, ShortOrForeignRunsAreNotMerged) {
    const PhantomRun race = make_run({{1, 0, 2, 10.0f}, {2, 0, 2, 10.0f}, {3, 0, 2, 10.0f}}, 100.0f, 7, 3);
    PhantomRun out;
    MergeStats stats;
    // A stored run of a single section is replaced by the race's run, and the counts stay as they were.
    const PhantomRun single = make_run({{1, 0, 4, 1.0f}}, 200.0f, 7, 2);
    EXPECT_FALSE(vl::sim::run_merge(out, race, single, im.img, &stats));
    EXPECT_EQ(laterals(out), laterals(race));
    EXPECT_EQ(out.merges, 3u);
    EXPECT_EQ(stats.from_file + stats.from_race, 0);
    // A stored run over other areas with no section in common: the race's run, with a merge count of 0.
    const PhantomRun foreign = make_run({{7, 0, 2, 1.0f}, {8, 0, 2, 1.0f}, {9, 0, 2, 1.0f}}, 200.0f, 7, 2);
    EXPECT_FALSE(vl::sim::run_merge(out, race, foreign, im.img, &stats));
    EXPECT_EQ(stats.layouts_differ, 1);
    EXPECT_EQ(laterals(out), laterals(race));
    EXPECT_EQ(out.merges, 0u);
}

TEST_F(MergeTest, DifferentLayoutsMergeFromTheFirstCommonSection) {
    // The stored run took another way before area 2 and after area 3.
    const PhantomRun race = make_run({{1, 0, 2, 10.0f}, {2, 0, 2, 10.0f}, {3, 0, 2, 10.0f}, {4, 0, 2, 10.0f}}, 100.0f, 7, 1);
    const PhantomRun stored = make_run({{9, 0, 2, 1.0f}, {2, 0, 2, 5.0f}, {3, 0, 2, 20.0f}, {8, 0, 2, 1.0f}}, 200.0f, 7, 1);
    PhantomRun out;
    MergeStats stats;
    ASSERT_TRUE(vl::sim::run_merge(out, race, stored, im.img, &stats));
    EXPECT_EQ(stats.layouts_differ, 1);
    EXPECT_EQ(stats.from_file, 1);  // area 2 only: the stored run is slower through area 3
    EXPECT_EQ(stats.from_race, 3);
    EXPECT_EQ(out.merges, 2u);
    ASSERT_EQ(out.count(), race.count());
    // The stored section lies between straight race sections on another line: its ends are eased towards them,
    // the middle of the stored records keeps the stored line.
    EXPECT_EQ(out.record(0).f32(rf::kLateral), 100.0f);
    EXPECT_GT(stats.joins_eased, 0);
    for (size_t i = 1; i < out.count(); ++i)
        EXPECT_GT(out.record(i).f32(rf::kDistance), out.record(i - 1).f32(rf::kDistance)) << i;
}

// A race of the given mode whose sampling block holds samples every 1.5 m from 2 m on.
void race(race_files_test::RaceImage& im, int32_t mode, int samples) {
    namespace sf = vl::sim::sample_f;
    namespace bf = vl::sim::sampling_f;
    const Obj cfg = im.alloc(1128);
    cfg.set_i32(0x70, mode);
    cfg.set_i32(0x24, 14);
    cfg.set_i32(0x28, 6);
    cfg.set_u64(0x40, 123456789);
    im.img.set_ptr(vl::sim::rva::kConfig, cfg);
    const Obj b = im.sampling(samples + 1);
    const Obj recs = b.ptr(bf::kRecords);
    for (int i = 0; i < samples; ++i) {
        const Obj s = recs.at(52 * i);
        s.set_f32(sf::kDistance, 2000.0f + 1500.0f * static_cast<float>(i));
        s.set_f32(sf::kAreaDistance, 2000.0f + 1500.0f * static_cast<float>(i));
        s.set_f32(sf::kSpeed, 30000.0f);
        s.set_u32(sf::kArea, 7);
        s.set_f32(sf::kTimeScale, 1.0f);
    }
    b.set_i32(bf::kCount, samples);
    const Obj seen = im.alloc(vl::sim::observe_f::kSize);
    im.img.set_ptr(vl::sim::kHabitObservationRva, seen);
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST_F(MergeTest, RaceEndMergesTheStoredRunAndDeletesIt) {
    vl::test::TempDir dir;
    const std::string path = dir.file("player.bin");
    race(im, 7, 40);
    // A stored run of two sections (read back and cut into segments again).
    PhantomRun stored = make_run({{7, 0, 4, 1.0f}, {8, 0, 4, 1.0f}}, 300.0f, 5, 2);
    write_file(path, vl::sim::run_bytes(stored));
    const vl::sim::PhantomEndOut out = vl::sim::phantom_end(im.world, path);
    EXPECT_TRUE(out.produced);
    EXPECT_TRUE(out.merged);
    EXPECT_FALSE(std::filesystem::exists(path));
    PhantomRun back;
    ASSERT_FALSE(out.run.empty());
    write_file(path, out.run);
    ASSERT_TRUE(vl::sim::run_read(back, path.c_str()));
    // The race stayed in one section: a race run of a single segment gives way to the stored run.
    EXPECT_FALSE(out.merge_result);
    EXPECT_EQ(back.power, 12);
    EXPECT_EQ(laterals(back), laterals(stored));
    ASSERT_EQ(out.habit.size(), 256u);
    const Obj habit(static_cast<const void*>(out.habit.data()));
    EXPECT_EQ(habit.u32(0), vl::sim::kHabitMagic);
    EXPECT_EQ(habit.u32(vl::sim::habit_f::kCheck), vl::sim::habit_check(habit));
}

TEST_F(MergeTest, RaceEndReportsABrokenStoredRunAndLeavesOtherRacesAlone) {
    vl::test::TempDir dir;
    const std::string path = dir.file("player.bin");
    // Not a ghost or phantom race: nothing is produced and the stored run stays.
    race(im, 3, 40);
    write_file(path, {1, 2, 3});
    vl::sim::PhantomEndOut out = vl::sim::phantom_end(im.world, path);
    EXPECT_FALSE(out.produced);
    EXPECT_TRUE(out.run.empty());
    EXPECT_TRUE(std::filesystem::exists(path));
    // A phantom race with a broken stored run: its own run alone, the broken file gone.
    im.img.ptr(vl::sim::rva::kConfig).set_i32(0x70, 7);
    testing::internal::CaptureStderr();
    out = vl::sim::phantom_end(im.world, path);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("is broken (not merged)"), std::string::npos) << err;
    EXPECT_TRUE(out.produced);
    EXPECT_FALSE(out.merged);
    EXPECT_FALSE(out.run.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
