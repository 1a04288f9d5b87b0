#include "sim/others/ghost_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sim/course/course_harness.h"
#include "sim/course/course_ops.h"
#include "sim/course/course_tracker.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/obj.h"
#include "sim/others/ghost_car.h"

using namespace vl::sim;

namespace {

constexpr int kRec = 60;

// A run of records {distance, lateral, speed, heading} in the heap-like buffer, with its {address, count}.
struct TestRun {
    std::vector<uint8_t> records;
    alignas(8) uint8_t head[16] = {};
    Obj obj() { return Obj(static_cast<void*>(head)); }
    Obj rec(int i) { return Obj(static_cast<void*>(records.data() + kRec * i)); }
    explicit TestRun(int n) : records(static_cast<size_t>(kRec * (n > 0 ? n : 1))) {
        obj().set_ptr(ghost_run::kRecords, Obj(static_cast<void*>(records.data())));
        obj().set_i32(ghost_run::kCount, n);
    }
    void set(int i, float d, float lat, float speed, int16_t heading) {
        rec(i).set_f32(0x00, d);
        rec(i).set_f32(0x04, lat);
        rec(i).set_f32(0x0C, speed);
        rec(i).set_i16(0x12, heading);
    }
};

Obj query(TestRun& r, std::vector<uint8_t>& out, float x) {
    out.assign(kRunQueryBytes, 0xEE);
    const Obj o(static_cast<void*>(out.data()));
    run_path_query(r.obj(), o, x);
    return o;
}

TEST(GhostDriver, RunQueryInterpolatesBetweenItsRecords) {
    std::vector<uint8_t> out;
    // An empty run: zeros with the word 4 and the factor 1.
    TestRun none(0);
    Obj q = query(none, out, 100.0f);
    EXPECT_EQ(q.i32(0x18), 4);
    EXPECT_EQ(q.f32(0x24), 1.0f);
    EXPECT_EQ(q.f32(0x0C), 0.0f);
    EXPECT_EQ(q.f32(0x04), 0.0f);

    TestRun run(4);
    run.set(0, 1000.0f, 100.0f, 20000.0f, 0);
    run.set(1, 6000.0f, 300.0f, 30000.0f, 32000);
    run.set(2, 11000.0f, 500.0f, 40000.0f, -32000);  // 1536 units on across the half turn
    run.set(3, 16000.0f, 700.0f, 50000.0f, -31000);
    run.rec(1).set_i32(0x1C, 9);
    run.rec(1).set_f32(0x20, 2.0f);
    run.rec(2).set_i32(0x1C, 9);
    run.rec(2).set_f32(0x20, 4.0f);
    run.rec(3).set_i32(0x1C, 11);
    run.rec(3).set_f32(0x20, 8.0f);
    run.rec(1).set_i16(0x32, 5);
    run.rec(1).set_i16(0x30, 77);
    run.rec(2).set_i16(0x32, 6);
    run.rec(2).set_i16(0x30, 88);
    run.rec(1).set_u32(0x18, 3);
    run.rec(2).set_u32(0x18, 12);

    // Before the first and after the last record: that record's own bytes.
    q = query(run, out, 0.0f);
    EXPECT_EQ(std::memcmp(out.data(), run.rec(0).data(), kRunQueryBytes), 0);
    q = query(run, out, 20000.0f);
    EXPECT_EQ(std::memcmp(out.data(), run.rec(3).data(), kRunQueryBytes), 0);

    // A quarter into the second segment.
    q = query(run, out, 7250.0f);
    EXPECT_EQ(q.f32(0x00), 7250.0f);
    EXPECT_EQ(q.f32(0x04), 350.0f);
    EXPECT_EQ(q.f32(0x0C), 32500.0f);
    EXPECT_EQ(q.i16(0x12), 32000 + 384);  // a quarter of the 1536 units the short way round
    EXPECT_EQ(q.u32(0x18), 3u);            // from the lower record
    EXPECT_EQ(q.i32(0x1C), 9);
    EXPECT_EQ(q.f32(0x20), 2.5f);          // same +0x1C: interpolated
    EXPECT_EQ(q.i16(0x30), 88);            // the upper's pair: its +0x32 is the larger
    // Across records with different +0x1C: the upper record's +0x20 as it is.
    q = query(run, out, 12000.0f);
    EXPECT_EQ(q.i32(0x1C), 11);
    EXPECT_EQ(q.f32(0x20), 8.0f);
    EXPECT_EQ(q.i16(0x30), 88);            // the lower's pair when the upper's +0x32 is not larger
}

struct Image {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x29B640);
    Obj img{static_cast<void*>(bytes.data())};
    Image() {
        img.set_f32(rva::kFrameTime, 1.0f / 60.0f);
        img.set_u32(rva::kRandomState, 0x2468ACE1u);
    }
};

TEST(GhostDriver, InitAdjustsTheHabitAndSeedsBothAttentionGenerators) {
    Image im;
    TestRun run(2);
    std::vector<uint8_t> habit(256), driver(kGhostDriverSize, 0xCC);
    const Obj h(static_cast<void*>(habit.data())), d(static_cast<void*>(driver.data()));
    h.set_f32(0x88, 0.6f);   // follow (driver +0x090)
    h.set_f32(0x8C, 0.3f);   // side: below 0.43 unchanged
    h.set_f32(0x90, 0.9f);   // side: mapped, at most 0.67
    h.set_f32(0x94, 0.7f);   // target weight: at most 0.45
    h.set_f32(0x9C, 0.03f);  // attention 1: below 0.05 counts as none
    h.set_f32(0xA0, 0.3f);   // attention 2
    ghost_driver_init(d, run.obj(), h, im.img, 777000.0f);

    EXPECT_EQ(d.ptr(0), run.obj());
    EXPECT_FLOAT_EQ(d.f32(0x090), 0.4f + 0.2f * 0.48148134f);
    EXPECT_EQ(d.f32(0x094), 0.3f);
    EXPECT_EQ(d.f32(0x098), 0.67f);
    EXPECT_EQ(d.f32(0x09C), 0.45f);
    EXPECT_EQ(d.u8(0x150), 0);
    EXPECT_EQ(d.f32(0x158), 1.0f);
    EXPECT_EQ(d.f32(0x140), 777000.0f);
    EXPECT_EQ(d.f32(0x144), 0.0f);

    // Four draws of the race's generator: period and elapsed of each generator, in that order.
    uint32_t s = 0x2468ACE1u;
    const float p1 = lcg_draw(s) * 1.2f + 2.6f;
    const float e1 = p1 * lcg_draw(s);
    const float p2 = lcg_draw(s) * 1.2f + 2.6f;
    const float e2 = p2 * lcg_draw(s);
    EXPECT_EQ(im.img.u32(rva::kRandomState), s);
    EXPECT_EQ(d.f32(0x108), p1);
    EXPECT_EQ(d.f32(0x114), e1);
    EXPECT_EQ(d.f32(0x124), p2);
    EXPECT_EQ(d.f32(0x130), e2);
    EXPECT_EQ(d.f32(0x10C), 0.0f);  // base level
    EXPECT_EQ(d.f32(0x110), 0.0f);  // level h of base 0
    EXPECT_EQ(d.f32(0x128), 0.3f);
    EXPECT_FLOAT_EQ(d.f32(0x12C), (0.3f - 0.08f) / 0.52000004f * 0.7f + 0.3f);
    EXPECT_EQ(d.f32(0x118), 0.0f);  // target, previous target and output start at 0
    EXPECT_EQ(d.f32(0x134), 0.0f);
}

TEST(GhostDriver, AttentionDrawsANewAimOncePerPeriodAndGlidesToIt) {
    Image im;
    alignas(8) uint8_t g[28] = {};
    const Obj gen(static_cast<void*>(g));
    gen.set_f32(0x00, 1.0f);             // period
    gen.set_f32(0x08, 0.25f);            // level h
    gen.set_f32(0x0C, 1.0f - 1.0f / 120.0f);  // half a frame before the period ends
    gen.set_f32(0x10, 0.5f);             // current aim
    const uint32_t before = im.img.u32(rva::kRandomState);
    noise_step(gen, im.img);
    uint32_t s = before;
    const float period = lcg_draw(s) * 1.2f + 2.6f;
    const float dv = lcg_draw(s);
    const float a = 1.0f - 0.25f;
    const float h = 1.0f - (a + ((a + 1.0f) - a) * dv);
    const float aim = h > 0.0f ? std::sqrt(std::sqrt(std::sqrt(h))) : 0.0f;
    EXPECT_EQ(im.img.u32(rva::kRandomState), s);
    EXPECT_EQ(gen.f32(0x0C), 0.0f);
    EXPECT_EQ(gen.f32(0x00), period);
    EXPECT_EQ(gen.f32(0x14), 0.5f);  // the old aim is the start of the glide
    EXPECT_FLOAT_EQ(gen.f32(0x10), aim);
    EXPECT_EQ(gen.f32(0x18), 0.5f);  // no time into the new period yet
    // A third of the period later the output has reached the aim; no draw meanwhile.
    for (int i = 0; i < 90; ++i) noise_step(gen, im.img);
    EXPECT_EQ(im.img.u32(rva::kRandomState), s);
    const float t = gen.f32(0x0C) / (period * 0.33f);
    EXPECT_FLOAT_EQ(gen.f32(0x18), t >= 1.0f ? aim : 0.5f + t * (aim - 0.5f));
}

// Areas 1..4 straight along c0, 10 segments 4096 apart each; the left limit tells the area (-5000 - 100 n) and
// the height rises by 1 every unit along the course. The reference lateral (segment word 9) is the segment's
// distance into its area / 1024 unless `reference` gives it from the course distance. The tracker stands
// `placed` into area 2.
using Reference = float (*)(float course_distance);
struct Straight {
    static constexpr float kLen = 40960.0f;
    course_test::CourseImage w;
    Obj T;
    explicit Straight(Reference reference = nullptr, float placed = 1000.0f)
        : w([reference](vl::test::ModuleKit&, vl::test::CourseKit& c) {
              for (int n = 1; n <= 4; ++n) {
                  vl::test::CourseArea a;
                  a.number = n;
                  a.length = kLen;
                  const float start = kLen * static_cast<float>(n - 1);
                  a.segments = vl::test::straight_segments(10, 4096.0f, start, 0.0f, 1.0f, 0.0f,
                                                           -5000.0f - 100.0f * static_cast<float>(n), 4750.0f, start,
                                                           1.0f, 0.0f);
                  if (reference)
                      for (vl::test::CourseSegment& g : a.segments) g.word = reference(start + g.distance);
                  a.links[0] = n - 1;
                  a.links[2] = n < 4 ? n + 1 : 0;
                  c.add_area(a);
              }
          }) {
        T = w.alloc(trk::kSize);
        T.set_ptr(trk::kProcessor, w.list_proc(vl::test::CourseKit::kListedTable, {1, 2, 3, 4}));
        const Obj loc = w.alloc(32);
        loc.set_i32(0, 1);
        loc.set_ptr(8, w.area(2));
        loc.set_f32(0x10, placed);
        loc.set_f32(0x14, kLen);
        course_place(T, loc, w.img);
    }
};

TEST(GhostDriver, CoursePointAheadWalksTheAreasFromTheTrackersOwn) {
    Straight s;
    const float L = Straight::kLen;
    const struct {
        float distance;
        float in_area;
        float left;
    } cases[] = {
        {L + 6144.0f, 6144.0f, -5200.0f},            // in the tracker's own area, between two rows
        {3 * L + 100.0f, 100.0f, -5400.0f},          // two areas on
        {L - 2048.0f, L - 2048.0f, -5100.0f},        // one area back
        {4 * L + 50000.0f, L, -5400.0f},             // past the route's end: held at the last area's end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        float out[10];
        course_point_ahead(s.T, out, s.w.img, c.distance);
        EXPECT_EQ(out[0], c.in_area);
        EXPECT_EQ(out[5], c.left);
        EXPECT_EQ(out[6], 4750.0f);
    }
    // The cursor of the tracker itself stays where it was.
    EXPECT_EQ(course_test::CourseImage::number(s.T.ptr(trk::kCursor)), 2);
}

// A ghost on the straight course with its driver, and the player's car.
struct Ghost {
    Straight s;
    Obj ghost, car, driver, player;
    TestRun run{3};
    explicit Ghost(Reference reference = nullptr, float placed = 1000.0f) : s(reference, placed) {
        const Obj img = s.w.img;
        img.set_f32(rva::kFrameRate, 60.0f);
        img.set_f32(rva::kFrameStep, 1.0f / 60.0f);
        img.set_f32(rva::kFrameTime, 1.0f / 60.0f);
        ghost = s.w.alloc(kGhostCarSize);
        car = ghost.at(8);
        std::memcpy(car.at(0x788).data(), s.T.data(), trk::kSize);
        img.set_ptr(rva::kGhostCar1, ghost);
        player = s.w.alloc(3624);
        img.set_ptr(rva::kPlayerCar, player);
        driver = s.w.alloc(kGhostDriverSize);
        for (int i = 0; i < 3; ++i) run.set(i, 30000.0f + 20000.0f * static_cast<float>(i), 1000.0f, 30000.0f, 0);
        std::vector<uint8_t> habit(256);
        ghost_driver_init(driver, run.obj(), Obj(static_cast<void*>(habit.data())), img, 60000.0f);
        driver.set_f32(0x148, -500.0f);  // the start lateral
        at(45000.0f, 45000.0f);
    }
    void at(float ghost_distance, float player_distance) {
        for (int off : {0x958, 0x98C}) car.set_f32(off, ghost_distance), player.set_f32(off, player_distance);
    }
    void think(float time) {
        driver.set_f32(0x144, time - 1.0f / 60.0f);
        ghost_driver_think(driver, ghost, s.w.img);
    }
};

TEST(GhostDriver, ThinkAimsAtTheStartLateralThenBlendsIntoTheRun) {
    Ghost g;
    const struct {
        float time, lateral;
    } cases[] = {{1.0f, -500.0f}, {7.8f, -500.0f}, {9.15f, 250.0f}, {10.5f, 1000.0f}, {30.0f, 1000.0f}};
    for (const auto& c : cases) {
        g.think(c.time);
        EXPECT_NEAR(g.driver.f32(0x15C), c.lateral, 0.01f) << c.time;
        EXPECT_EQ(g.driver.f32(0x158), 30000.0f);
    }
    EXPECT_EQ(g.driver.u8(0x150), 0);
    EXPECT_EQ(g.driver.u8(0x172), 0);
    // Far behind the player, then far past the goal.
    g.at(45000.0f, 120001.0f);
    g.think(31.0f);
    EXPECT_EQ(g.driver.u8(0x172), 1);
    EXPECT_EQ(g.driver.u8(0x150), 0);
    g.at(560001.0f, 560001.0f);
    g.think(32.0f);
    EXPECT_EQ(g.driver.u8(0x150), 1);
    EXPECT_EQ(g.driver.u8(0x172), 0);
}

TEST(GhostDriver, ThinkOnAnEmptyRunHoldsTheLeastTargetSpeed) {
    Ghost g;
    TestRun none(0);
    g.driver.set_ptr(0, none.obj());
    g.think(20.0f);
    EXPECT_EQ(g.driver.f32(0x158), 5555.5557f);
    EXPECT_EQ(g.driver.f32(0x15C), 0.0f);
    EXPECT_EQ(g.driver.f32(0x160), 0.0f);
    EXPECT_EQ(g.driver.u8(0x170), 0);
    EXPECT_EQ(g.driver.u8(0x171), 0);
}

// The reference-line curvature takes the points 16 m behind and ahead on the road's reference line there
// (each row's own reference lateral), not at the car's reference lateral: on a straight road whose reference
// line bends at the car, the curvature is that of the circle through the three points. With the straight
// road along the first axis and the lateral unit vector (0, -1), a point of the line is (s, -reference).
TEST(GhostDriver, ReferenceLineCurvatureFollowsTheLineAheadAndBehind) {
    constexpr float kAt = Straight::kLen + 20480.0f;  // a row of area 2; the rows 16 m off are in area 2 too
    const struct {
        const char* what;
        Reference reference;
    } cases[] = {
        {"steady", [](float) { return 300.0f; }},
        {"even drift", [](float s) { return (s - kAt) * 0.05f; }},
        {"bends left ahead", [](float s) { return s > kAt ? (s - kAt) * 0.1f : 0.0f; }},
        {"bends right ahead", [](float s) { return s > kAt ? (s - kAt) * -0.1f : 0.0f; }},
        {"comes from the left", [](float s) { return s < kAt ? (kAt - s) * 0.1f : 0.0f; }},
        {"a bump at the car", [](float s) { return std::fabs(s - kAt) < 8192.0f ? 0.0f : 800.0f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ghost g(c.reference, 20480.0f);
        g.at(kAt, kAt);
        ASSERT_EQ(g.car.f32(0x974), c.reference(kAt)) << "the car's own reference lateral";
        g.think(20.0f);
        // 1 / the radius of the circle through the three points; negative when the points behind and ahead
        // lie on average at a larger lateral than the car's (the line bends towards the larger lateral).
        const double rm = c.reference(kAt - 16000.0f), rc = c.reference(kAt), rp = c.reference(kAt + 16000.0f);
        const double cross = -16000.0 * (rc - rp) - (rc - rm) * 16000.0;
        const double sides = std::hypot(16000.0, rm - rc) * std::hypot(16000.0, rp - rc) * std::hypot(32000.0, rp - rm);
        const double k = 2.0 * std::fabs(cross) / sides;
        EXPECT_NEAR(g.driver.f32(0x168), rm + rp > 2.0 * rc ? -k : k, 1e-7 + 1e-3 * k) << k;
    }
}

}  // namespace
