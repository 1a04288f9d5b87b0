#include "sim/files/phantom_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "fixtures/race_files_writer.h"
#include "fixtures/temp_dir.h"
#include "sim/course/course_harness.h"
#include "sim/files/trail_file.h"
#include "sim/files/work_files.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"

namespace {

using course_test::CourseImage;
using vl::sim::Obj;
using vl::sim::PhantomRun;
using vl::test::CourseKit;
using vl::test::ModuleKit;
using vl::test::RecordBytes;
namespace rf = vl::sim::run_f;
namespace sf = vl::sim::sample_f;
namespace bf = vl::sim::sampling_f;

constexpr uint32_t kLists = 0x29E000;  // free room in the module's data section for the section end lists

// A module image (with its real size, so that table reads are bounded) with section end lists: area 7 has
// sections ending at 8000 and 20000, area 8 one section; area 9 has no list.
struct Image {
    CourseImage w{[](ModuleKit&, CourseKit&) {}};
    Obj img = w.img;
    Image() {
        img.set_f32(vl::sim::rva::kFrameTime, 1.0f / 60.0f);
        img.set_f32(vl::sim::rva::kTimeScale, 1.0f);
        list(7, kLists, {8000.0f, 20000.0f, 1e9f});
        list(8, kLists + 0x40, {30000.0f, 1e9f});
    }
    void list(uint32_t area, uint32_t at, const std::vector<float>& ends) {
        for (size_t i = 0; i < ends.size(); ++i) img.set_f32(at + 4 * static_cast<uint32_t>(i), ends[i]);
        img.set_ptr(vl::sim::kSectionEndsRva + 8 * area, img.at(at));
    }
};

std::vector<uint8_t> run_rec(float d, float lateral, float speed, uint32_t area, float in_area, int32_t section,
                             float time) {
    RecordBytes b(60);
    b.f32(rf::kDistance, d).f32(rf::kLateral, lateral).f32(rf::kSpeed, speed).u32(rf::kFour, 4);
    b.u32(rf::kArea, area).f32(rf::kAreaDistance, in_area).f32(rf::kOne, 1.0f);
    b.u32(rf::kSection, static_cast<uint32_t>(section)).f32(rf::kTime, time);
    return b.b;
}

Obj obj(std::vector<uint8_t>& b) { return Obj(static_cast<void*>(b.data())); }

TEST(PhantomBuild, InterpolatesUnderConstantAcceleration) {
    std::vector<uint8_t> q = run_rec(10000, 100, 10000, 5, 1000, 2, 0.0f);
    std::vector<uint8_t> r = run_rec(20000, 300, 10000, 5, 11000, 2, 1.0f);
    obj(q).set_i16(rf::kYaw, 32000);
    obj(r).set_i16(rf::kYaw, -32000);  // 1536 units on across the half turn
    obj(q).set_f32(rf::kWallSpeed, 700.0f);
    obj(r).set_f32(rf::kWallSpeed, 300.0f);
    obj(q).set_i16(rf::kHitLevel, 9);
    obj(r).set_i16(rf::kHitLevel, -2);
    std::vector<uint8_t> out(60, 0xEE);
    vl::sim::interp(obj(out), obj(q), obj(r), 5000.0f, 1.0f / 60.0f);
    const Obj o = obj(out);
    EXPECT_EQ(o.f32(rf::kDistance), 15000.0f);
    EXPECT_EQ(o.f32(rf::kAreaDistance), 6000.0f);
    EXPECT_EQ(o.f32(rf::kSpeed), 10000.0f);
    EXPECT_EQ(o.f32(rf::kTime), 0.5f);
    EXPECT_EQ(o.f32(rf::kLateral), 200.0f);
    EXPECT_EQ(o.i16(rf::kYaw), -32768);
    EXPECT_EQ(o.f32(rf::kWallSpeed), 700.0f);
    EXPECT_EQ(o.i16(rf::kHitLevel), -2);
    EXPECT_EQ(o.u32(rf::kArea), 5u);
    EXPECT_EQ(o.i32(rf::kSection), 2);
    EXPECT_EQ(o.i32(rf::kFour), 4);
    EXPECT_EQ(o.u8(22), 0xEE);  // never written
    EXPECT_EQ(o.u8(23), 0xEE);

    // From 10 to 20 m/s over 15 m in one second: 7.5 m take (sqrt(2.5e8) - 1e4) / 1e4 s.
    std::vector<uint8_t> a = run_rec(0, 0, 10000, 5, 0, 0, 0.0f), b = run_rec(15000, 0, 20000, 5, 15000, 0, 1.0f);
    vl::sim::interp(obj(out), obj(a), obj(b), 7500.0f, 1.0f / 60.0f);
    EXPECT_NEAR(o.f32(rf::kTime), 0.5811388, 1e-6);
    EXPECT_NEAR(o.f32(rf::kSpeed), 15811.388, 1e-2);

    // r in the next area (its distances restart): past r's area start the point belongs to r's area.
    std::vector<uint8_t> c = run_rec(100000, 0, 5000, 5, 38000, 3, 0.0f), d = run_rec(105000, 0, 5000, 6, 3000, 0, 1.0f);
    vl::sim::interp(obj(out), obj(c), obj(d), 4000.0f, 1.0f / 60.0f);
    EXPECT_EQ(o.u32(rf::kArea), 6u);
    EXPECT_EQ(o.i32(rf::kSection), 0);
    EXPECT_EQ(o.f32(rf::kAreaDistance), 2000.0f);
    vl::sim::interp(obj(out), obj(c), obj(d), 1000.0f, 1.0f / 60.0f);
    EXPECT_EQ(o.u32(rf::kArea), 5u);
    EXPECT_EQ(o.f32(rf::kAreaDistance), 39000.0f);
}

// A sampling block of samples at the given distances (area 7, in-area distance = distance), 30 m/s.
Obj block_of(Image& im, const std::vector<float>& distances) {
    const Obj B = Obj(im.w.heap.alloc(bf::kSize));
    const Obj t = Obj(im.w.heap.alloc(52 * distances.size() + 1));
    for (size_t i = 0; i < distances.size(); ++i) {
        const Obj s = t.at(52 * static_cast<std::ptrdiff_t>(i));
        s.set_f32(sf::kDistance, distances[i]);
        s.set_f32(sf::kSpeed, 30000.0f);
        s.set_i32(sf::kFour, 4);
        s.set_u32(sf::kArea, 7);
        s.set_f32(sf::kAreaDistance, distances[i]);
        s.set_f32(sf::kTimeScale, 1.0f);
    }
    B.set_ptr(bf::kRecords, t);
    B.set_i32(bf::kCount, static_cast<int>(distances.size()));
    B.set_i32(bf::kCapacity, static_cast<int>(distances.size()));
    B.set_i32(bf::kFileInterval, 3);
    return B;
}

std::vector<float> field(const PhantomRun& run, int off) {
    std::vector<float> v;
    for (size_t i = 0; i < run.count(); ++i) v.push_back(run.record(i).f32(off));
    return v;
}

TEST(PhantomBuild, RunFromSamplingResamplesEveryFiveMetres) {
    Image im;
    // 1.5 m apart (30 m/s, every third frame); the car stands still once (a repeated distance).
    std::vector<float> d;
    for (int i = 0; i < 10; ++i) d.push_back(2000.0f + 1500.0f * static_cast<float>(i));
    d.insert(d.begin() + 4, d[3]);
    PhantomRun run;
    run.power = 11;
    run.stamps = {4};
    run.segments.resize(2);
    vl::sim::run_from_sampling(run, block_of(im, d), im.img);
    EXPECT_EQ(run.power, 11);
    EXPECT_TRUE(run.stamps.empty());
    EXPECT_TRUE(run.segments.empty());
    EXPECT_EQ(field(run, rf::kDistance), (std::vector<float>{0, 5000, 10000, 15000, 20000}));
    const std::vector<float> t = field(run, rf::kTime);
    ASSERT_EQ(t.size(), 5u);
    // Sample k (after the stop sample, one later) lies at 0.05 s x its index; the stop adds 0.05 s.
    EXPECT_FLOAT_EQ(t[0], 0.0f);
    EXPECT_FLOAT_EQ(t[1], 0.1f);            // sample 2 at exactly 5000
    EXPECT_NEAR(t[2], 0.3 + 500.0 / 30000.0, 1e-6);  // 500 past the sample at 9500 (index 6)
    EXPECT_FLOAT_EQ(t[4], 0.5f);            // the last sample (index 10) kept with its own time
    EXPECT_EQ(field(run, rf::kAreaDistance).front(), 0.0f);
    EXPECT_EQ(field(run, rf::kAreaDistance).back(), 20000.0f);
    std::vector<int32_t> sections;
    for (size_t i = 0; i < run.count(); ++i) sections.push_back(run.record(i).i32(rf::kSection));
    EXPECT_EQ(sections, (std::vector<int32_t>{0, 0, 1, 1, 1}));
    for (size_t i = 0; i < run.count(); ++i) EXPECT_EQ(run.record(i).f32(rf::kOne), 1.0f);
}

TEST(PhantomBuild, ShortRaces) {
    Image im;
    const struct {
        std::vector<float> samples;
        std::vector<float> run;
    } cases[] = {
        {{1000, 2500}, {0, 5000}},    // within one step: the first moved back, the last on to the next step
        {{7000}, {5000, 10000}},      // a single sample: two copies
        {{7000, 7000, 7000}, {5000, 10000}},  // standing still: only the first sample of the stop is kept
        {{}, {}},
    };
    for (const auto& c : cases) {
        PhantomRun run;
        vl::sim::run_from_sampling(run, block_of(im, c.samples), im.img);
        EXPECT_EQ(field(run, rf::kDistance), c.run) << c.samples.size();
    }
}

PhantomRun run_of(const std::vector<std::vector<uint8_t>>& recs) {
    PhantomRun run;
    for (const auto& r : recs) run.records.insert(run.records.end(), r.begin(), r.end());
    return run;
}

TEST(PhantomBuild, SegmentsTimeTheSectionsBetweenTheirEnds) {
    Image im;
    // 5 m/s, one record a second: area 7 (sections end at 8000 and 20000), then area 8.
    PhantomRun run = run_of({
        run_rec(0, 0, 5000, 7, 0, 0, 0),          run_rec(5000, 0, 5000, 7, 5000, 0, 1),
        run_rec(10000, 0, 5000, 7, 10000, 1, 2),  run_rec(15000, 0, 5000, 7, 15000, 1, 3),
        run_rec(20000, 0, 5000, 8, 0, 0, 4),      run_rec(25000, 0, 5000, 8, 5000, 0, 5),
    });
    vl::sim::run_build_segments(run, im.img);
    ASSERT_EQ(run.segment_count, 3);
    ASSERT_EQ(run.segments.size(), 3u);
    const int32_t want[3][4] = {{7, 0, 0, 1}, {7, 1, 1, 3}, {8, 0, 3, 4}};
    const float durations[3] = {1.6f, 2.4f, 1.0f};  // 0 -> 1.6 (8000), 1.6 -> 4.0 (20000), 4.0 -> the last record
    for (int i = 0; i < 3; ++i) {
        const vl::sim::RunSeg& s = run.segments[static_cast<size_t>(i)];
        EXPECT_EQ(s.area, want[i][0]) << i;
        EXPECT_EQ(s.section, want[i][1]) << i;
        EXPECT_EQ(s.first, want[i][2]) << i;
        EXPECT_EQ(s.last, want[i][3]) << i;
        EXPECT_FLOAT_EQ(s.duration, durations[i]) << i;
    }

    // Area 9 has no list, and a section beyond area 7's list: the segment's own records time it.
    PhantomRun bare = run_of({
        run_rec(0, 0, 5000, 9, 0, 0, 0),  run_rec(5000, 0, 5000, 9, 5000, 0, 1), run_rec(10000, 0, 5000, 7, 0, 40, 2),
        run_rec(15000, 0, 5000, 7, 5000, 40, 3), run_rec(20000, 0, 5000, 7, 10000, 40, 4),
    });
    vl::sim::run_build_segments(bare, im.img);
    ASSERT_EQ(bare.segment_count, 2);
    EXPECT_FLOAT_EQ(bare.segments[0].duration, 1.0f);  // record 0 to record 1
    EXPECT_FLOAT_EQ(bare.segments[1].duration, 3.0f);  // record 1 to the last record

    // Two records make one segment; fewer make none.
    PhantomRun two = run_of({run_rec(0, 0, 5000, 7, 0, 0, 0), run_rec(5000, 0, 5000, 7, 5000, 0, 1)});
    vl::sim::run_build_segments(two, im.img);
    EXPECT_EQ(two.segment_count, 1);
    EXPECT_FLOAT_EQ(two.segments[0].duration, 1.0f);
    PhantomRun one = run_of({run_rec(0, 0, 5000, 7, 0, 0, 0)});
    vl::sim::run_build_segments(one, im.img);
    EXPECT_EQ(one.segment_count, 0);
    EXPECT_TRUE(one.segments.empty());
}

// Three straight areas of 409600 along c0, segment words zero; area 1 carries the given speed-profile entries
// (8 floats each: distance, -, profile C, profile B, profile A) and sections ending at 200000 and 409600. The
// route lists areas 1 to 3; the start placement is 10000 into area 1.
struct Road {
    static constexpr float kArea = 409600.0f;
    CourseImage w;
    Obj img, route, start;
    explicit Road(const std::vector<std::vector<float>>& profile)
        : w([&](ModuleKit&, CourseKit& c) {
              for (int n = 1; n <= 3; ++n) {
                  vl::test::CourseArea a;
                  a.number = n;
                  a.length = kArea;
                  a.segments = vl::test::straight_segments(100, 4096.0f, kArea * static_cast<float>(n - 1), 0.0f, 1.0f,
                                                           0.0f, -5000.0f, 5000.0f, 0.0f, 0.0f, 0.0f);
                  for (auto& g : a.segments) g.word = 0.0f;
                  a.links[0] = n - 1;
                  a.links[2] = n < 3 ? n + 1 : 0;
                  if (n == 1)
                      for (const auto& e : profile) a.add_range(5, e);
                  c.add_area(a);
              }
          }) {
        img = w.img;
        img.set_f32(vl::sim::rva::kFrameTime, 1.0f / 60.0f);
        for (const auto& [i, v] : {std::pair{0, 200000.0f}, {1, kArea}, {2, 1e9f}}) img.set_f32(kLists + 4 * i, v);
        img.set_ptr(vl::sim::kSectionEndsRva + 8, img.at(kLists));
        route = w.list_proc(CourseKit::kListedTable, {1, 2, 3});
        start = w.alloc(32);
        start.set_ptr(8, w.area(1));
        start.set_f32(0x10, 10000.0f);
        img.set_u32(vl::sim::rva::kRandomState, 12345u);
    }
    PhantomRun generate(bool varied, int p, int h, float limit) {
        PhantomRun run;
        run.stamps = {1};
        vl::sim::run_generate(run, varied, p, h, route, start, limit, img);
        return run;
    }
};

std::vector<float> entry(float d, float c0, float c1, float b0, float b1, float a0, float a1) {
    return {d, 0.0f, c0, c1, b0, b1, a0, a1};
}

TEST(PhantomBuild, GeneratedRunFollowsTheProfileToPastTheLimit) {
    Road road({entry(0, 10000, 0, 0, 0, 0, 0), entry(100000, 30000, 0, 0, 0, 0, 0)});
    const PhantomRun run = road.generate(false, 0, 0, 300000.0f);
    EXPECT_EQ(run.magic, vl::sim::kRunMagic);
    EXPECT_EQ(run.merges, 0u);
    // From step 2 (10000) to step (300000 + 400000) / 5000 + 1 = 141.
    ASSERT_EQ(run.count(), 140u);
    EXPECT_EQ(run.record(0).f32(rf::kDistance), 10000.0f);
    EXPECT_EQ(run.record(139).f32(rf::kDistance), 705000.0f);
    // P = H = 0 weighs profile C alone; 0.88 of it without variation; the last entry holds beyond itself.
    const struct {
        size_t k;
        float speed;
    } speeds[] = {{0, 0.88f * 12000.0f}, {8, 0.88f * 20000.0f}, {28, 0.88f * 30000.0f}, {58, 0.88f * 30000.0f},
                  {59, 33888.887f}, {139, 33888.887f}};
    for (const auto& s : speeds) EXPECT_FLOAT_EQ(run.record(s.k).f32(rf::kSpeed), s.speed) << s.k;
    // Three draws: the lateral offset comes from the first.
    uint32_t x = vl::sim::lcg_next(12345u);
    const float lateral = std::sqrt(static_cast<float>(x >> 8) * 0x1p-24f) * 0.6f * 1000.0f;
    x = vl::sim::lcg_next(vl::sim::lcg_next(x));
    EXPECT_EQ(road.img.u32(vl::sim::rva::kRandomState), x);
    for (const size_t k : {size_t{0}, size_t{70}, size_t{139}}) {
        const Obj r = run.record(k);
        EXPECT_FLOAT_EQ(r.f32(rf::kLateral), lateral) << k;
        EXPECT_EQ(r.i16(rf::kYaw), -32768) << k;  // straight along the course: heading 0, turned half a turn
        EXPECT_EQ(r.i32(rf::kFour), 4);
        EXPECT_EQ(r.f32(rf::kOne), 1.0f);
    }
    // Areas, sections and times.
    EXPECT_EQ(run.record(38).u32(rf::kArea), 1u);  // 200000
    EXPECT_EQ(run.record(38).i32(rf::kSection), 1);
    EXPECT_EQ(run.record(37).i32(rf::kSection), 0);
    EXPECT_EQ(run.record(80).u32(rf::kArea), 2u);  // 410000
    EXPECT_EQ(run.record(80).f32(rf::kAreaDistance), 400.0f);
    EXPECT_EQ(run.record(0).f32(rf::kTime), 0.0f);
    const float v0 = run.record(0).f32(rf::kSpeed), v1 = run.record(1).f32(rf::kSpeed);
    EXPECT_FLOAT_EQ(run.record(1).f32(rf::kTime), 10000.0f / (v0 + v1));
    EXPECT_EQ(run.segment_count, vl::sim::run_segments(run));
    EXPECT_EQ(run.stamps, std::vector<uint64_t>{1});  // not built here
}

TEST(PhantomBuild, GeneratedSpeedWeighsTheProfilesByTunePoints) {
    // One entry: C0 10000, B1 20000, A1 30000.
    Road road({entry(0, 10000, 0, 0, 20000, 0, 30000)});
    const struct {
        int p, h;
        float base;
    } cases[] = {
        {0, 0, 10000.0f},                                       // C alone
        {10, 10, 20000.0f},                                     // P + H = 20: B lane 1 alone
        {11, 10, 30000.0f / 14.0f + 20000.0f * (13.0f / 14.0f)},  // 21: the (P - 10) / 14 rule
        {5, 0, 0.5f * 20000.0f + 10000.0f},                     // cP above cH
    };
    for (const auto& c : cases) {
        const PhantomRun run = road.generate(false, c.p, c.h, 100000.0f);
        ASSERT_GT(run.count(), 0u);
        EXPECT_NEAR(run.record(0).f32(rf::kSpeed), 0.88 * c.base, 0.02) << c.p << "," << c.h;
        EXPECT_EQ(run.power, c.p);
        EXPECT_EQ(run.handling, c.h);
    }
    // Varied: four draws; the gain lies in [0.89, 0.98) and the wave adds at most 1388.9.
    const uint32_t before = road.img.u32(vl::sim::rva::kRandomState);
    const PhantomRun run = road.generate(true, 0, 0, 100000.0f);
    uint32_t x = before;
    for (int i = 0; i < 4; ++i) x = vl::sim::lcg_next(x);
    EXPECT_EQ(road.img.u32(vl::sim::rva::kRandomState), x);
    bool differs = false;
    for (size_t k = 0; k < run.count() && run.record(k).f32(rf::kDistance) <= 100000.0f; ++k) {
        const float v = run.record(k).f32(rf::kSpeed);
        EXPECT_GE(v, 0.89f * 10000.0f - 1388.9f) << k;
        EXPECT_LE(v, 0.98f * 10000.0f + 1388.9f) << k;
        differs = differs || v != run.record(0).f32(rf::kSpeed);
    }
    EXPECT_TRUE(differs);
}

TEST(PhantomBuild, PlayerRunIsGeneratedIntoItsFile) {
    vl::test::TempDir dir;
    std::filesystem::create_directories(dir.file("data/Kova"));
    vl::sim::set_work_dir(dir.path());
    Road road({entry(0, 10000, 0, 0, 20000, 0, 30000)});
    vl::sim::InitCtx ctx(road.w.world, road.w.dll, nullptr);
    ctx.config = road.w.alloc(1128);
    ctx.config.set_i32(0x24, 12);
    ctx.config.set_i32(0x28, 9);
    road.img.set_ptr(vl::sim::init_rva::kProcessor, road.route);
    vl::sim::phantom_player_run(ctx, road.start, 50000.0f);
    road.img.set_u32(vl::sim::rva::kRandomState, 12345u);
    const PhantomRun want = road.generate(false, 12, 9, 50000.0f);

    PhantomRun back;
    EXPECT_TRUE(vl::sim::run_read(back, "data/Kova/ytPhantomPlayerRun.bin"));
    EXPECT_EQ(back.records, want.records);
    EXPECT_EQ(back.power, 12);
    EXPECT_EQ(back.handling, 9);
    EXPECT_EQ(back.merges, 0u);
    vl::sim::set_work_dir("");
}

}  // namespace
