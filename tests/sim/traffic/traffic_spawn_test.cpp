// Traffic spawning: the row search of the course tables, curvature and no-spawn zones, density and gap, the spawn
// window on the fixed and the schedule path with the link split, removal and the countdown clear.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "sim/frame/seq_missing.h"
#include "sim/traffic/traffic_harness.h"
#include "sim/traffic/traffic_spawn.h"

namespace traffic_test {
namespace {

using namespace vl::sim;
using vl::test::TrafficLists;

constexpr float kFlat = 50000.0f;  // the density of areas 7 and 8

// Areas 7 -> 8 with one density everywhere (7's centre line ends where 8's begins), and area 9, a circle of
// radius 500000, without traffic lists.
TrafficImage spawn_image() {
    return TrafficImage([](ModuleKit&, CourseKit& c) {
        for (int n : {7, 8}) {
            CourseArea a;
            a.number = n;
            a.links[0] = n == 8 ? 7 : 0;
            a.links[2] = n == 7 ? 8 : 0;
            a.length = 400000.0f;
            a.segments = vl::test::straight_segments(n == 7 ? 40 : 44, 10000.0f, 0.0f, n == 7 ? 0.0f : 400000.0f, 0.0f,
                                                     1.0f, -7000.0f, 7000.0f, 0.0f, 0.0f, 0.0f);
            TrafficLists l = vl::test::traffic_lists(a.length, n);
            for (auto& r : l.density)
                for (float& e : r.e) e = kFlat;
            vl::test::put_traffic_lists(a, l);
            c.add_area(a);
        }
        CourseArea arc;
        arc.number = 9;
        arc.length = 300000.0f;
        arc.segments = vl::test::arc_segments(34, 0.0f, 0.0f, 500000.0f, 0.0f, 0.02f, -7000.0f, 7000.0f);
        c.add_area(arc);
    });
}

// A traffic object on block b with its spawn cursor at the start of `area` of a listed route over `areas`.
Obj traffic_at(TrafficImage& t, int block, const std::vector<int>& areas, int area, int index, float start) {
    const Obj T = t.traffic(block, 31);
    T.set_ptr(0x50, t.list_proc(CourseKit::kListedTable, areas));
    traffic_cursor_init(T, t.cursor(area, index), start, 0.0f, t.env());
    return T;
}

TEST(TrafficSpawn, RowSearchTakesTheLastRowBelowAndInterpolationRefusesTheRowAfterTheTable) {
    const float rows[5] = {0.0f, 10.0f, 20.0f, 30.0f, 40.0f};
    const Obj r(static_cast<const void*>(rows));
    struct Case {
        int32_t count;
        float x;
        int32_t row;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{4, -5.0f, 0}, {4, 0.0f, 0}, {4, 10.0f, 0}, {4, 10.5f, 1}, {4, 35.0f, 3}, {4, nan, 0},
                          {1, 35.0f, 0}, {0, 35.0f, 0}, {2, 35.0f, 1}})
        EXPECT_EQ(traffic_row_search(r, c.count, 4, c.x), c.row) << c.count << " " << c.x;
    EXPECT_EQ(traffic_row_lerp(r, 4, 4, 1, 0, 15.0f, "t", 1).v, 15.0f);
    EXPECT_EQ(traffic_row_lerp(r, 4, 4, 1, 0, 99.0f, "t", 1).v, 20.0f);  // t held at 1
    EXPECT_EQ(traffic_row_lerp(r, 4, 4, 1, 0, -9.0f, "t", 1).v, 10.0f);  // and at 0
    // Past the last counted row the next is the one that ended the count; nothing lies beyond it.
    EXPECT_EQ(traffic_row_lerp(r, 4, 4, 3, 0, 35.0f, "t", 1).v, 35.0f);
    EXPECT_EQ(traffic_row_lerp(r, 1, 4, 0, 0, 5.0f, "t", 1).v, 5.0f);
    try {  // the refusal names the table and its area
        traffic_row_lerp(r, 4, 4, 4, 0, 45.0f, "density table", 7);
        ADD_FAILURE() << "row 5 of 4 was read";
    } catch (const SeqMissing& e) {
        EXPECT_NE(std::string(e.what()).find("density table of area 7: row 5 at 45"), std::string::npos) << e.what();
    }
    EXPECT_THROW(traffic_row_lerp(r, 0, 4, 0, 0, 5.0f, "t", 1), SeqMissing);
}

TEST(TrafficSpawn, CurvatureOfTheCentreLineAndNoneWherePointsRunOut) {
    TrafficImage t = spawn_image();
    EXPECT_EQ(course_curvature_at(t.area(7), 150000.0f), 0.0f);
    // 0.02 radians every 10000 along the arc (chord 9999.83): about 2e-6 per millimetre.
    EXPECT_NEAR(course_curvature_at(t.area(9), 120000.0f), 2.0e-6f, 2.0e-8f);
    EXPECT_THROW(course_curvature_at(t.area(9), 335000.0f), SeqMissing);  // past the 34th point
    // Past the last point of area 7 the line goes on with area 8's first.
    EXPECT_EQ(course_curvature_at(t.area(7), 395000.0f, t.area(8)), 0.0f);
    EXPECT_THROW(course_curvature_at(t.area(7), 395000.0f), SeqMissing);
}

TEST(TrafficSpawn, ZonesBarTheirStretchOnlyWithBitZero) {
    TrafficImage t = spawn_image();
    const float L = area_length(1);
    const Obj a = t.area(1);
    struct Case {
        float x;
        bool allowed;
    } cases[] = {{1000.0f, true},
                 {0.3f * L, true},  // the row search takes the zone before one that starts exactly here
                 {0.3f * L + 1.0f, false}, {0.3f * L + 20000.0f, false}, {0.3f * L + 20000.5f, true},
                 {0.6f * L + 100.0f, true}, {L, true}};
    for (const Case& c : cases) EXPECT_EQ(course_spawn_allowed(a, c.x), c.allowed) << c.x;
    EXPECT_TRUE(course_spawn_allowed(t.area(9), 1000.0f));  // no zone list
}

TEST(TrafficSpawn, DensityWeighsTheSixColumnsAndLooksBackButNotAhead) {
    TrafficImage t = spawn_image();
    const float l1 = area_length(1);
    const Obj T = traffic_at(t, 2, {1, 2, 3}, 2, 1, l1);
    const TrafficLists rows = vl::test::traffic_lists(area_length(2), 2);
    // One weight at a time picks one column: w0 the last (+0x1C) up to w5 the first (+0x08); at a row's distance
    // the row's own value, times the scale.
    for (int k = 0; k < 6; ++k) {
        float w[6] = {};
        w[k] = 1.0f;
        const Obj W(static_cast<const void*>(w));
        EXPECT_EQ(traffic_density(T, (Mf(l1) + 60000.0f).v, W, 2.0f, t.env()), 2.0f * rows.density[2].e[5 - k]) << k;
    }
    const float w[6] = {0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.03125f};
    const Obj W(static_cast<const void*>(w));
    const uint8_t before = T.u8(0x60);
    EXPECT_GT(traffic_density(T, 1000.0f, W, 1.0f, t.env()), 0.0f);  // in area 1, behind the cursor
    EXPECT_EQ(T.u8(0x60), before);
    EXPECT_EQ(course_test::CourseImage::number(T.ptr(0x60)), 2);
    EXPECT_EQ(traffic_density(T, (Mf(l1) + area_length(2)).v, W, 1.0f, t.env()), -1.0f);
}

TEST(TrafficSpawn, GapIsThreePassesOfTrafficSpeedOverDensityAndNoneWithoutDensity) {
    TrafficImage t = spawn_image();
    const Obj T = traffic_at(t, 2, {7, 8}, 7, 0, 0.0f);
    const float V = T.f32(0xB8);
    const float w[6] = {1, 0, 0, 0, 0, 0};
    const Obj W(static_cast<const void*>(w));
    const double p1 = 249300.0 * V / kFlat, p2 = p1 * V / kFlat, p3 = p2 * V / kFlat;
    EXPECT_NEAR(traffic_spawn_gap(T, 20000.0f, 249300.0f, W, 1.0f, t.env()), p1 + p2 + p3, 0.5);
    const float none[6] = {};
    EXPECT_EQ(traffic_spawn_gap(T, 20000.0f, 249300.0f, Obj(static_cast<const void*>(none)), 1.0f, t.env()), -1.0f);
    // A stretch past the route's last area has no density.
    EXPECT_EQ(traffic_spawn_gap(T, 700000.0f, 249300.0f, W, 1.0f, t.env()), -1.0f);
}

TEST(TrafficSpawn, AWindowThatDoesNotMoveChangesNothing) {
    TrafficImage t;
    const Obj T = traffic_at(t, 5, {1, 2, 3}, 1, 0, 0.0f);
    T.set_f32(0x74, 200000.0f);
    std::vector<uint8_t> before(T.data(), T.data() + traffic_f::kBytes);
    TrafficSpawnResult r;
    traffic_spawn_cursor(T, r, -49300.0f, 249300.0f, 0.0f, t.env());
    EXPECT_FALSE(r.area);
    EXPECT_EQ(r.lane, -1);
    EXPECT_EQ(std::memcmp(before.data(), T.data(), before.size()), 0);
}

TEST(TrafficSpawn, FixedPointInTheWindowSpawnsByItsOwnChanceAndLinkShare) {
    TrafficImage t;
    const TrafficLists lists = vl::test::traffic_lists(area_length(1), 1);
    // Points 12 and 13 of area 1: chances 0.5625 and 0.6875 (the digits of lane - trunc(-d x 0.0754e-3)
    // swapped) against block 5's 0.65625.
    struct Case {
        int point;
        int32_t partners, node;
        bool spawns;
    } cases[] = {{12, 0, 0, true}, {13, 0, 0, false}, {12, 1, 0, true}, {12, 1, 1, false}, {12, 3, 0, true},
                 {12, 2, 0, true}, {12, 2, 1, false}};
    for (const Case& c : cases) {
        const Obj T = traffic_at(t, 5, {1, 2, 3}, 1, 0, 0.0f);
        T.set_i32(0x58, c.partners);
        T.set_i32(0x5C, c.node);
        const vl::test::TrafficPointRow& p = lists.points[c.point];
        T.set_f32(0x74, p.distance - 100.0f);
        TrafficSpawnResult r;
        const float d = p.distance - 249300.0f - 4950.0f;
        traffic_spawn_cursor(T, r, d, 249300.0f, 5000.0f, t.env());
        EXPECT_EQ(T.f32(0x78), p.distance - 100.0f);
        EXPECT_EQ(T.f32(0x74), (Mf(d) + 249300.0f + 5000.0f).v);
        ASSERT_EQ(static_cast<bool>(r.area), c.spawns) << c.point << " " << c.partners << " " << c.node;
        if (!c.spawns) continue;
        EXPECT_EQ(course_test::CourseImage::number(r.area), 1);
        EXPECT_EQ(r.area_start, 0.0f);
        EXPECT_EQ(r.distance, (Mf(d) + 249300.0f).v);  // 249300 ahead of the leader, not at the point
        EXPECT_EQ(r.lane, p.lane);
        EXPECT_EQ(r.type, p.type);
        EXPECT_EQ(r.word, p.word);
    }
}

TEST(TrafficSpawn, ScheduleCandidateInTheWindowSpawnsUnlessAZoneOrThePartnersTakeIt) {
    TrafficImage t;
    const float L = area_length(1);
    const Obj probe = traffic_at(t, 2, {1, 2, 3}, 1, 0, 0.0f);
    // The first schedule records lie within area 1; each is tried with its window just past it.
    int spawned = 0, barred = 0;
    for (int j = 0; j < 6; ++j) {
        const Obj rec = probe.ptr(0x80).at(24 * j);
        const float pos = rec.f32(0);
        if (pos > 240000.0f) break;
        for (int32_t node : {0, 1}) {
            const Obj T = traffic_at(t, 2, {1, 2, 3}, 1, 0, 0.0f);
            T.set_i32(0x58, 1);
            T.set_i32(0x5C, node);
            T.set_f32(0x74, pos - 50.0f);
            TrafficSpawnResult r;
            traffic_spawn_cursor(T, r, pos - 254300.0f, 249300.0f, 5010.0f, t.env());
            const float end = (Mf(pos - 254300.0f) + 249300.0f + 5010.0f).v;
            const bool zone = end >= 0.3f * L && end < 0.3f * L + 20000.5f;
            const bool own = rec.i32(0xC) % 2 == node;
            EXPECT_EQ(T.f32(0x90), pos);  // the matched copy, its position within the area
            EXPECT_EQ(T.i32(0x90 + 0xC), rec.i32(0xC));
            if (zone || !own) {
                EXPECT_FALSE(r.area) << j;
                barred += zone;
                continue;
            }
            ASSERT_TRUE(r.area) << j << " node " << node;
            ++spawned;
            EXPECT_EQ(r.lane, rec.i32(4));
            EXPECT_EQ(r.type, rec.i32(8));
            EXPECT_EQ(r.word, 0);
            EXPECT_EQ(T.f32(0xA8), pos);
            EXPECT_EQ(T.i32(0xAC), rec.i32(4));
            EXPECT_EQ(T.i32(0xB0), rec.i32(8));
        }
    }
    EXPECT_GE(spawned, 3);
    (void)barred;
}

TEST(TrafficSpawn, WindowPastTheRouteEndIsSpentWithoutASpawn) {
    TrafficImage t;
    const float l1 = area_length(1), l2 = area_length(2);
    const Obj T = traffic_at(t, 5, {1, 2, 3}, 3, 2, l1 + l2);
    T.set_f32(0x74, (Mf(l1 + l2) + 1000.0f).v);
    TrafficSpawnResult r;
    traffic_spawn_cursor(T, r, l1 + l2 + 400000.0f, 249300.0f, 0.0f, t.env());
    EXPECT_FALSE(r.area);
    EXPECT_EQ(T.f32(0x74), (Mf(l1 + l2 + 400000.0f) + 249300.0f + 0.0f).v);
}

// Slots with the given tracker distances, active, and a spawn pass whose window does not move.
TEST(TrafficSpawn, CarsLeaveOutsideEveryParticipantsReachAndTheCountdownClearsAll) {
    TrafficImage t = spawn_image();
    const Obj T = traffic_at(t, 2, {7, 8}, 7, 0, 0.0f);
    T.set_f32(0x74, 3.0e38f);
    const float p[6] = {30000.5f, 30000.0f, 349999.0f, 350000.0f, 560000.0f, -40000.0f};
    for (int i = 0; i < 6; ++i) {
        T.set_u8(0x4F80 + i, 1);
        traffic_slot(T, i).set_f32(0x408, p[i]);
    }
    const float dist[4] = {100000.0f, -2e10f, -2e10f, 520000.0f}, speed[4] = {40000.0f, 0, 0, 0}, h[4] = {1, 1, 1, 1};
    const float w6[6] = {1, 0, 0, 0, 0, 0};
    const Obj w[4] = {Obj(static_cast<const void*>(w6)), Obj(), Obj(), Obj(static_cast<const void*>(w6))};
    traffic_spawn(T, Obj(), dist, speed, w, h, t.env());
    const uint8_t kept[12] = {1, 0, 1, 0, 1, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(T.u8(0x4F80 + i), kept[i]) << i;

    int32_t ids[12];
    EXPECT_EQ(traffic_cars_to_update(T, ids), 3);
    EXPECT_EQ(ids[2], 4);
    traffic_countdown_clear(T, 2);
    EXPECT_EQ(traffic_cars_to_update(T, ids), 3);
    traffic_countdown_clear(T, 33);  // the countdown whatever the upper bits
    EXPECT_EQ(traffic_cars_to_update(T, ids), 0);
}

TEST(TrafficSpawn, LaneOffsetOfALaneAboveThreeIsZero) {
    TrafficImage t;
    const TrafficLists rows = vl::test::traffic_lists(area_length(1), 1);
    EXPECT_EQ(traffic_lane_lateral(t.area(1), 40000.0f, 2), rows.lanes[1].offsets[2]);
    EXPECT_EQ(traffic_lane_lateral(t.area(1), 40000.0f, 4), 0.0f);
    EXPECT_EQ(traffic_lane_lateral(t.area(1), 40000.0f, -1), 0.0f);
}

}  // namespace
}  // namespace traffic_test
