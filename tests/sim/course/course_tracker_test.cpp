#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "course_harness.h"
#include "sim/course/course_ops.h"
#include "sim/course/course_tracker.h"
#include "sim/frame/seq_missing.h"

using namespace vl::sim;
using course_test::CourseImage;
using vl::test::CourseArea;
using vl::test::CourseKit;
using vl::test::CourseZone;
using vl::test::ModuleKit;

namespace {

constexpr float kLen = 40960.0f;   // each straight area: 10 segments 4096 apart
constexpr float kSpacing = 4096.0f;
constexpr float kLeft = -5250.0f, kRight = 4750.0f;
constexpr float kSlope = 0.03125f, kGrade = 0.0625f;

// Areas 1..4 run straight along c0 (the lateral points to -c1); heights rise with the course distance. Area 2
// has a kerb on its right from segment 3 on.
void straight_course(CourseKit& c, bool with_end = true) {
    for (int n = 1; n <= 4; ++n) {
        CourseArea a;
        a.number = n;
        a.length = kLen;
        const float start = kLen * static_cast<float>(n - 1);
        a.segments = vl::test::straight_segments(10, kSpacing, start, 0.0f, 1.0f, 0.0f, kLeft, kRight,
                                                 1000.0f + kGrade * start, kGrade, kSlope);
        a.links[0] = n - 1;
        a.links[2] = n < 4 ? n + 1 : (with_end ? 0 : 1);
        if (n == 2) {
            a.zones[0] = {CourseZone{0, 0, 0, 0}, CourseZone{3, -1500.0f, 0.25f, 7}, CourseZone{6, -2500.0f, 0.5f, 7},
                          CourseZone{10, 0, 0, 0}};
            a.zone_count[0] = 3;
        }
        c.add_area(a);
    }
}

struct Track {
    CourseImage w;
    Obj proc, T;
    explicit Track(bool with_end = true, uint32_t table = CourseKit::kListedTable)
        : w([&](ModuleKit&, CourseKit& c) { straight_course(c, with_end); }) {
        proc = w.list_proc(table, {1, 2, 3, 4});
        T = w.alloc(trk::kSize);
        T.set_ptr(trk::kProcessor, proc);
    }
    // Places the tracker with a course location record.
    void place(int area, int index, float d, float start, float lateral) {
        const Obj loc = w.alloc(32);
        loc.set_i32(0, index);
        loc.set_ptr(8, w.area(area));
        loc.set_f32(0x10, d);
        loc.set_f32(0x14, start);
        loc.set_f32(0x18, lateral);
        course_place(T, loc, w.img);
    }
    // The point at course distance d and lateral offset l on the straight.
    void go(float d, float l) {
        const float p[2] = {d, -l};
        course_track(T, p, w.img);
    }
    int area() const { return CourseImage::number(T.ptr(trk::kCursor)); }
};

TEST(CourseTracker, PlacementSetsTheRoadAndRemembersThePlace) {
    Track k;
    k.place(1, 0, 10000.0f, 0.0f, 300.0f);
    EXPECT_EQ(k.T.f32(trk::kDistance), 10000.0f);
    EXPECT_EQ(k.T.f32(trk::kLateral), 300.0f);
    EXPECT_EQ(k.T.i32(trk::kSegment), 2);
    EXPECT_NEAR(k.T.f32(trk::kPosition), 10000.0f, 1e-3);
    EXPECT_NEAR(k.T.f32(trk::kPosition + 4), -300.0f, 1e-3);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(k.T.f32(trk::kPlaced + 4 * i), 10000.0f);
    EXPECT_EQ(k.T.f32(trk::kPlaced), 300.0f);
    EXPECT_EQ(k.T.u32(trk::kPlacedWord), k.T.u32(trk::kWord));
    EXPECT_NEAR(k.T.f32(trk::kWord), 10000.0f / 1024.0f, 1e-4);
}

TEST(CourseTracker, KerbHeightAndEdgesByHand) {
    Track k;
    k.place(2, 1, 1000.0f, kLen, 0.0f);
    // Area 2, segment 4, half way to segment 5; 3616 right of the centre line, so that the point lies 16384
    // from the records' side line and its lateral direction comes out exact.
    const float d = kLen + 4.0f * kSpacing + 2048.0f;
    for (int i = 0; i < 3; ++i) k.go(d, 3616.0f);  // two segments a call
    EXPECT_EQ(k.T.i32(trk::kSegment), 4);
    EXPECT_EQ(k.T.f32(trk::kT), 0.5f);
    EXPECT_EQ(k.T.f32(trk::kDistance), d);
    EXPECT_EQ(k.T.f32(trk::kChordLat), 3616.0f);
    EXPECT_EQ(k.T.f32(trk::kLateral), 3616.0f);
    EXPECT_EQ(k.T.f32(trk::kLeft), kLeft);
    EXPECT_EQ(k.T.f32(trk::kRight), kRight);
    // Kerb: offset -1500 + 0.5 x -1000 = -2000 from the right edge (2750), factor 0.375: 0.375 x (3616 - 2750).
    // Road: 1000 + 0.0625 d along, 3616 x 0.03125 across.
    const float road = 1000.0f + kGrade * d;
    EXPECT_EQ(k.T.f32(trk::kHeight), 324.75f + (113.0f + road));
    EXPECT_EQ(course_bank(k.T), k.T.f32(trk::kHeight));
    // Inside the kerb's edge nothing is added.
    k.go(d, 300.0f);
    EXPECT_NEAR(k.T.f32(trk::kHeight), 300.0f * kSlope + road, 1e-3f);
    EXPECT_EQ(k.T.i16(trk::kHeading), 0);
    EXPECT_EQ(k.T.f32(trk::kCurvature), 0.0f);
}

TEST(CourseTracker, DistanceRisesAlongAStraightAcrossAreas) {
    Track k;
    k.place(1, 0, 10000.0f, 0.0f, 0.0f);
    float last = k.T.f32(trk::kDistance);
    for (float d = 11499.75f; d < 150000.0f; d += 1499.75f) {
        const float l = 250.0f + std::fmod(d, 700.0f);
        k.go(d, l);
        const float got = k.T.f32(trk::kDistance);
        ASSERT_GT(got, last) << d;
        ASSERT_NEAR(got, d, 0.02f) << d;
        ASSERT_NEAR(k.T.f32(trk::kLateral), l, 1e-3f) << d;
        const int area = static_cast<int>(d / kLen) + 1;
        ASSERT_EQ(k.area(), area) << d;
        ASSERT_EQ(k.T.f32(trk::kBase), kLen * static_cast<float>(area - 1));
        ASSERT_NEAR(k.T.f32(trk::kHeight), 1000.0f + kGrade * d + l * kSlope, 0.01f) << d;
        last = got;
    }
}

TEST(CourseTracker, MovesAtMostTwoSegmentsACall) {
    Track k;
    k.place(1, 0, 10000.0f, 0.0f, 0.0f);
    const int g0 = k.T.i32(trk::kSegment);
    k.go(10000.0f + 5.0f * kSpacing, 0.0f);
    EXPECT_EQ(k.T.i32(trk::kSegment), g0 + 2);
    k.go(10000.0f + 5.0f * kSpacing, 0.0f);
    k.go(10000.0f + 5.0f * kSpacing, 0.0f);
    EXPECT_NEAR(k.T.f32(trk::kDistance), 10000.0f + 5.0f * kSpacing, 0.02f);
    // Set road steps at most two segments as well.
    k.place(1, 0, 10000.0f, 0.0f, 0.0f);
    course_set_road(k.T, 10000.0f + 6.0f * kSpacing, 0.0f, k.w.img);
    EXPECT_EQ(k.T.i32(trk::kSegment), g0 + 2);
    EXPECT_GT(k.T.f32(trk::kT), 1.0f);  // not clamped: the distance lies beyond R2
    // A point exactly on a record's lateral line is not behind it.
    const Obj r1 = road_point(k.T, 1);
    const float on[2] = {r1.f32(rp::kCentre), r1.f32(rp::kCentre + 4) + 123.0f};
    EXPECT_FALSE(road_behind(r1, on));
}

TEST(CourseTracker, SeekLocateAndLocationAcrossAreas) {
    Track k;
    k.place(1, 0, 10000.0f, 0.0f, 0.0f);
    const float far = 2.0f * kLen + 3.0f * kSpacing + 1024.0f;  // area 3, segment 3, a quarter on
    const LocatedPoint lp = course_locate(k.T, far, k.w.img);
    EXPECT_EQ(CourseImage::number(lp.area), 3);
    EXPECT_EQ(lp.segment, 3);
    EXPECT_EQ(lp.fraction, 0.25f);
    EXPECT_EQ(k.area(), 1);  // locate does not move the tracker
    // In the last stretch of an area the next segment is the successor's first.
    const LocatedPoint tail = course_locate(k.T, kLen - 1024.0f, k.w.img);
    EXPECT_EQ(tail.segment, 9);
    EXPECT_EQ(tail.fraction, 0.75f);

    alignas(8) uint8_t out[32] = {};
    course_location(k.T, Obj(static_cast<void*>(out)), far, 77.0f, u_vcall, &k.w.world);
    const Obj loc(static_cast<void*>(out));
    EXPECT_EQ(CourseImage::number(loc.ptr(8)), 3);
    EXPECT_EQ(loc.i32(0), 2);
    EXPECT_EQ(loc.f32(0x10), far - 2.0f * kLen);
    EXPECT_EQ(loc.f32(0x14), 2.0f * kLen);
    EXPECT_EQ(loc.f32(0x18), 77.0f);
    // Past the end of a route without successors the location stops on the last area, at its length.
    course_location(k.T, loc, 9.0f * kLen, 0.0f, u_vcall, &k.w.world);
    EXPECT_EQ(CourseImage::number(loc.ptr(8)), 4);
    EXPECT_EQ(loc.f32(0x10), kLen);

    course_seek(k.T, far, -120.0f, k.w.img);
    EXPECT_EQ(k.area(), 3);
    EXPECT_EQ(k.T.f32(trk::kBase), 2.0f * kLen);
    EXPECT_EQ(k.T.i32(trk::kSegment), 3);
    EXPECT_EQ(k.T.f32(trk::kDistance), far);
    EXPECT_NEAR(k.T.f32(trk::kPosition), far, 1e-2);
    EXPECT_NEAR(k.T.f32(trk::kPosition + 4), 120.0f, 1e-3);
    float at[2];
    course_point_at(k.T, at, far + 500.0f, 40.0f);
    EXPECT_NEAR(at[0], far + 500.0f, 1e-2);
    EXPECT_NEAR(at[1], -40.0f, 1e-3);
    // Back again: the seek walks back through the areas.
    course_seek(k.T, 5000.0f, 0.0f, k.w.img);
    EXPECT_EQ(k.area(), 1);
    EXPECT_EQ(k.T.f32(trk::kBase), 0.0f);
}

TEST(CourseTracker, StaysOnTheLastAreaPastTheRouteEnd) {
    // A fixed route ends on area 4 although the area runs on into area 1.
    Track k(false, CourseKit::kFixedTable);
    k.place(4, 3, 30000.0f, 3.0f * kLen, 0.0f);
    const int before = course_past_end_count();
    testing::internal::CaptureStderr();
    const float end = 4.0f * kLen;
    for (int i = 0; i < 6; ++i) {
        // Each call tries to move on past the last segment of area 4.
        k.go(end - 100.0f + 1000.0f * static_cast<float>(i), 0.0f);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(k.area(), 4);
    EXPECT_EQ(k.T.i32(trk::kSegment), 9);
    const int printed = course_past_end_count() - before;
    EXPECT_GE(printed, 1);
    const std::string line =
        "sim: course tracker: past the last area of its processor (the DLL crashes here), kept on it\n";
    size_t n = 0;
    for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++n;
    EXPECT_EQ(static_cast<int>(n), std::max(0, std::min(printed, 4 - before)));
}

// Areas 1..3 form one circle of radius 100000, a third each (counterclockwise when turn > 0).
constexpr float kArcStep = 0.104719755f;  // 2 pi / 60
CourseImage circle(float turn) {
    return CourseImage([turn](ModuleKit&, CourseKit& c) {
        const float step = kArcStep * turn;
        for (int n = 1; n <= 3; ++n) {
            CourseArea a;
            a.number = n;
            a.segments = vl::test::arc_segments(20, 0.0f, 0.0f, 100000.0f, step * 20.0f * (n - 1), step, kLeft, kRight);
            a.length = 100000.0f * std::fabs(step) * 20.0f;
            a.links[0] = n == 1 ? 3 : n - 1;
            a.links[2] = n == 3 ? 1 : n + 1;
            c.add_area(a);
        }
    });
}

TEST(CourseTracker, CurvatureAndLateralOnACircle) {
    for (float turn : {1.0f, -1.0f}) {
        SCOPED_TRACE(turn);
        CourseImage w = circle(turn);
        const Obj proc = w.list_proc(CourseKit::kLoopTable, {1, 2, 3});
        const Obj T = w.alloc(trk::kSize);
        T.set_ptr(trk::kProcessor, proc);
        const Obj loc = w.alloc(32);
        loc.set_ptr(8, w.area(1));
        loc.set_f32(0x10, 30000.0f);
        course_place(T, loc, w.img);
        // Drive once round at 400 outside the centre line (the lateral points outward on a left turn).
        const float r = 100000.0f, len = r * kArcStep * 60.0f;
        float last = T.f32(trk::kDistance);
        for (float s = 31000.0f; s < len + 20000.0f; s += 2500.0f) {
            const double a = static_cast<double>(s) / r * turn;
            const double rr = r + 400.0 * turn;
            const float p[2] = {static_cast<float>(rr * std::cos(a)), static_cast<float>(rr * std::sin(a))};
            course_track(T, p, w.img);
            const float d = T.f32(trk::kDistance);
            // The curved centre line is the B-spline of the segment centres, which runs inside the circle
            // by about r (1 - cos step) / 4.
            const float inside = r * (1.0f - std::cos(kArcStep)) / 4.0f;
            EXPECT_NEAR(T.f32(trk::kLateral), 400.0f + turn * inside, 2.0f) << s;
            EXPECT_NEAR(T.f32(trk::kCurvature), turn / r, 0.02f / r) << s;
            EXPECT_GT(d, last) << s;  // rises on, also where the loop starts again
            last = d;
        }
        EXPECT_NEAR(course_curvature(T, 0.0f, 20000.0f, w.img), turn / r, 0.03f / r);
        // The road heading a quarter turn on differs by 16384 units, wrapping in 16 bits.
        const int16_t h0 = course_road_heading(T, 0.0f, 2000.0f, w.img);
        const int16_t h1 = course_road_heading(T, r * 1.5707963f, 2000.0f, w.img);
        EXPECT_NEAR(static_cast<int16_t>(h1 - h0), 16384 * turn, 40.0f);
    }
}

TEST(CourseTracker, HeadingWrapsToSixteenBits) {
    CourseImage w([](ModuleKit&, CourseKit& c) {
        CourseArea a;
        a.number = 1;
        a.length = kLen;
        a.segments = vl::test::straight_segments(10, kSpacing, 0.0f, 0.0f, -1.0f, 0.0f, kLeft, kRight, 0, 0, 0);
        a.links[0] = 1;
        a.links[2] = 1;
        c.add_area(a);
    });
    const Obj T = w.alloc(trk::kSize);
    T.set_ptr(trk::kProcessor, w.list_proc(CourseKit::kLoopTable, {1}));
    const Obj loc = w.alloc(32);
    loc.set_ptr(8, w.area(1));
    loc.set_f32(0x10, 8192.0f);
    course_place(T, loc, w.img);
    // Along -c0 the angle is pi: 32768 units, stored as -32768.
    EXPECT_EQ(course_road_heading(T, 0.0f, 1000.0f, w.img), -32768);
    EXPECT_EQ(T.i16(trk::kHeading), -32768);
}

TEST(CourseTracker, RefusesToRunOffAnAreaWithoutNeighbours) {
    CourseImage w([](ModuleKit&, CourseKit& c) {
        CourseArea a;
        a.number = 1;
        a.length = kLen;
        a.segments = vl::test::straight_segments(10, kSpacing, 0, 0, 1, 0, kLeft, kRight, 0, 0, 0);
        c.add_area(a);
    });
    const Obj T = w.alloc(trk::kSize);
    T.set_ptr(trk::kProcessor, w.list_proc(CourseKit::kListedTable, {1}));
    const Obj loc = w.alloc(32);
    loc.set_ptr(8, w.area(1));
    loc.set_f32(0x10, 1000.0f);
    // Segment 0's record needs the segment before it: with no area there the native race stops.
    EXPECT_THROW(course_place(T, loc, w.img), SeqMissing);
}

}  // namespace
