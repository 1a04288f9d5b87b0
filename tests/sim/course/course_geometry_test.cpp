#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "course_harness.h"
#include "fixtures/race_kit.h"
#include "sim/course/course_geometry.h"
#include "sim/course/course_ops.h"
#include "sim/course/course_tracker.h"
#include "sim/frame/race_memory.h"
#include "sim/frame/seq_missing.h"

using namespace vl::sim;
using course_test::CourseImage;
using vl::test::CourseArea;
using vl::test::CourseKit;
using vl::test::CourseZone;
using vl::test::ModuleKit;

namespace {

constexpr float kLen = 40960.0f, kSpacing = 4096.0f, kLeft = -5250.0f, kRight = 4750.0f;
constexpr float kSlope = 0.03125f, kGrade = 0.0625f;

// Four straight areas along c0 = world z; the lateral points to -c1 = -world x. Height 1000 + 0.0625 z - 0.03125 x.
struct Road {
    CourseImage w;
    Obj T;
    Road()
        : w([](ModuleKit&, CourseKit& c) {
              for (int n = 1; n <= 4; ++n) {
                  CourseArea a;
                  a.number = n;
                  a.length = kLen;
                  const float start = kLen * static_cast<float>(n - 1);
                  a.segments = vl::test::straight_segments(10, kSpacing, start, 0, 1, 0, kLeft, kRight,
                                                           1000.0f + kGrade * start, kGrade, kSlope);
                  a.links[0] = n - 1;
                  a.links[2] = n < 4 ? n + 1 : 0;
                  c.add_area(a);
              }
          }) {
        T = w.alloc(trk::kSize);
        T.set_ptr(trk::kProcessor, w.list_proc(CourseKit::kListedTable, {1, 2, 3, 4}));
    }
    void place(float d, float lateral) {
        const Obj loc = w.alloc(32);
        const int area = static_cast<int>(d / kLen);
        loc.set_i32(0, area);
        loc.set_ptr(8, w.area(area + 1));
        loc.set_f32(0x10, d - kLen * static_cast<float>(area));
        loc.set_f32(0x14, kLen * static_cast<float>(area));
        loc.set_f32(0x18, lateral);
        course_place(T, loc, w.img);
    }
    static float height(float x, float z) { return 1000.0f + kGrade * z - kSlope * x; }
};

TEST(CourseGeometry, HeightAndRoadContactOfACarBody) {
    Road r;
    r.place(20000.0f, 0.0f);
    for (const float lat : {-3000.0f, 0.0f, 2500.0f}) {
        const float p[2] = {21000.0f, -lat};
        EXPECT_NEAR(course_height(r.T, p), Road::height(-lat, 21000.0f), 1e-2) << lat;
    }
    // A body facing along the road (rows: side = world x, forward = world z) at x = 300, z = 20000.
    float m[16] = {};
    m[0] = 1.0f;
    m[5] = 1.0f;
    m[10] = 1.0f;
    const float pos[3] = {300.0f, 1234.0f, 20000.0f};
    const float ext[4] = {1800.0f, 1700.0f, 2400.0f, 2600.0f};
    const Obj Q = r.w.alloc(road_rec::kSize);
    Q.set_u32(0x44, 0xDEADBEEF);
    native_road_to_world(nullptr, Q, m, pos, ext, r.T);
    const float cx[4] = {300.0f - 900.0f, 300.0f + 900.0f, 300.0f - 850.0f, 300.0f + 850.0f};
    const float cz[4] = {20000.0f - 2400.0f, 20000.0f - 2400.0f, 20000.0f + 2600.0f, 20000.0f + 2600.0f};
    float sum[3] = {};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Q.f32(12 * k), cx[k]);
        EXPECT_EQ(Q.f32(12 * k + 8), cz[k]);
        EXPECT_NEAR(Q.f32(12 * k + 4), Road::height(cx[k], cz[k]), 1e-2);
        EXPECT_EQ(Q.u8(0x30 + k), 1);
        for (int i = 0; i < 3; ++i) sum[i] += Q.f32(12 * k + 4 * i);
    }
    for (int off = 0x34; off < 0x48; off += 4) EXPECT_EQ(Q.u32(off), 0u) << off;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Q.f32(0x54 + 4 * i), sum[i] * 0.25f, 1e-2);
    // The surface y = 1000 + 0.0625 z - 0.03125 x has the normal (0.03125, 1, -0.0625), normalised.
    const float len = std::sqrt(kSlope * kSlope + 1.0f + kGrade * kGrade);
    const float n[3] = {kSlope / len, 1.0f / len, -kGrade / len};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Q.f32(0x48 + 4 * i), n[i], 1e-5) << i;
    float rn[3];
    course_road_normal(r.T, rn);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rn[i], n[i], 1e-5) << i;
    // The road frame: orthonormal rows, the normal as row 1; the fourth column is left alone.
    float f[16];
    for (float& v : f) v = 77.0f;
    course_road_frame(r.T, f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(f[4 + i], n[i], 1e-5);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            const float dot = f[4 * a] * f[4 * b] + f[4 * a + 1] * f[4 * b + 1] + f[4 * a + 2] * f[4 * b + 2];
            EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5) << a << b;
        }
    EXPECT_EQ(f[12], 0.0f);
    EXPECT_EQ(f[3], 77.0f);
    EXPECT_EQ(f[15], 77.0f);
}

// A level road (no grade, no crossfall) with a centre-line segment 20 long among segments 10000 long, as an
// area that ends 20 past a whole number of segments has: far out on the plane, at some 9.59 million, the chord
// point at t + 0.01 (0.2 further along the segment) rounds to the tracker's own point, whose floats step by 1
// there, and the road normal comes out of no length: 1 / 0 times 0 in each component, a NaN. This is the step
// in which the traffic car that crosses such a segment gets its NaN road frame (and with it its NaN velocity,
// wheel heights and then position, until the traffic takes it off the road). Near the plane's origin, or on a
// long segment, the same road gives its up vector.
struct ShortSegment {
    CourseImage w;
    Obj T;
    explicit ShortSegment(float start)
        : w([start](ModuleKit&, CourseKit& c) {
              CourseArea a;
              a.number = 1;
              a.length = 60020.0f;
              a.segments = vl::test::straight_segments(7, kSpacing, start, 0, 1, 0, kLeft, kRight, 0.0f, 0.0f, 0.0f);
              const float at[7] = {0.0f, 10000.0f, 20000.0f, 20020.0f, 30020.0f, 40020.0f, 50020.0f};
              for (int k = 0; k < 7; ++k) {
                  a.segments[size_t(k)].distance = at[k];
                  a.segments[size_t(k)].c0 = start + at[k];
              }
              c.add_area(a);
          }) {
        T = w.alloc(trk::kSize);
        T.set_ptr(trk::kProcessor, w.list_proc(CourseKit::kListedTable, {1}));
        const Obj loc = w.alloc(32);
        loc.set_ptr(8, w.area(1));
        loc.set_f32(0x10, 15000.0f);
        course_place(T, loc, w.img);
    }
    std::array<float, 3> normal_at(float d) {
        course_set_road(T, d, -1767.25f, w.img);
        std::array<float, 3> n;
        course_road_normal(T, n.data());
        return n;
    }
};

TEST(CourseGeometry, TheRoadNormalOnAShortSegmentFarOutHasNoLength) {
    ShortSegment far_out(9570060.0f), near(60.0f);
    const std::array<float, 3> short_far = far_out.normal_at(20015.0f);
    for (float v : short_far) EXPECT_TRUE(std::isnan(v)) << v;
    for (const std::array<float, 3>& n : {far_out.normal_at(15000.0f), near.normal_at(20015.0f)}) {
        EXPECT_NEAR(n[0], 0.0f, 1e-6);
        EXPECT_NEAR(n[1], 1.0f, 1e-6);
        EXPECT_NEAR(n[2], 0.0f, 1e-6);
    }
    float f[16] = {};
    course_set_road(far_out.T, 20015.0f, -1767.25f, far_out.w.img);
    course_road_frame(far_out.T, f);
    EXPECT_TRUE(std::isnan(f[0]) && std::isnan(f[5]) && std::isnan(f[10])) << "the frame built on it";
}

// The race kit's long courses (the versus race's, and the synthetic game folder's two modules, whose areas are
// some 2 km long and lie up to 28 km out on the plane) leave no such segment at an area's end: a car that stops
// on the stretch from an area's last centre-line row to the next area's first, wherever it lies, still has the
// road's up vector (and a race at any pace reaches its goal).
TEST(CourseGeometry, TheKitsLongCoursesHaveARoadNormalAtEveryAreasEnd) {
    using vl::test::RaceCourse;
    using vl::test::RaceMode;
    for (const RaceMode mode : {RaceMode::menus, RaceMode::versus_match, RaceMode::versus}) {
        SCOPED_TRACE(vl::test::race_mode_name(mode));
        CourseImage w([mode](ModuleKit& k, CourseKit&) { vl::test::add_race_tables(k, mode); });
        std::vector<int> route;
        for (int n = RaceCourse::kFirstArea; n < RaceCourse::kFirstArea + RaceCourse::kAreaCount; ++n) route.push_back(n);
        const Obj processor = w.list_proc(CourseKit::kListedTable, route);
        for (size_t i = 0; i + 1 < route.size(); ++i) {
            const Obj area = w.area(route[i]);
            const float length = area.f32(0x40);
            const float last_row = area.ptr(0x48).f32(40 * (area.i32(0x50) - 1));
            const Obj T = w.alloc(trk::kSize);
            T.set_ptr(trk::kProcessor, processor);
            const Obj loc = w.alloc(32);
            loc.set_i32(0, static_cast<int32_t>(i));
            loc.set_ptr(8, area);
            loc.set_f32(0x10, last_row + 0.5f * (length - last_row));
            course_place(T, loc, w.img);
            float n[3];
            course_road_normal(T, n);
            EXPECT_NEAR(std::hypot(n[0], n[1], n[2]), 1.0f, 1e-5f) << "area " << route[i] << ", its last row "
                                                                    << length - last_row << " before its end";
            EXPECT_GT(n[1], 0.9f) << "area " << route[i] << ": the road faces up";
        }
    }
}

TEST(CourseGeometry, EdgesPushBackInside) {
    Road r;
    r.place(20000.0f, 0.0f);
    struct Case {
        float lateral;
        bool hit;
        float push1, n0, n1;
    };
    // The lateral direction is -c1: beyond the left edge (-5250) the push is toward -c1, beyond the right edge
    // (4750) toward +c1.
    for (const Case& c : {Case{0.0f, false, 0, 0, 0}, Case{-5450.0f, true, -200.0f, 0, -1}, Case{4950.0f, true, 300.0f, 0, 1},
                          Case{-5249.0f, false, 0, 0, 0}}) {
        SCOPED_TRACE(c.lateral);
        const float p[2] = {21000.0f, -c.lateral};
        float push[2] = {9, 9}, normal[2] = {5, 5};
        EXPECT_EQ(course_shape_wall(r.T, push, normal, p), c.hit);
        EXPECT_NEAR(push[0], 0.0f, 1e-3);
        if (c.hit) {
            EXPECT_NEAR(std::fabs(push[1]), c.lateral < 0 ? 200.0f : 200.0f, 1e-2);
            EXPECT_EQ(push[1] > 0, c.push1 > 0);
            EXPECT_NEAR(normal[0], c.n0, 1e-6);
            EXPECT_NEAR(normal[1], c.n1, 1e-6);
        } else {
            EXPECT_EQ(push[1], 0.0f);
            EXPECT_EQ(normal[0], 5.0f);  // untouched
        }
    }
}

TEST(CourseGeometry, StartWallIsStrictlyBehindThePlacedDistance) {
    Road r;
    r.place(10000.0f, 150.0f);
    const Env& env = r.w.world.env;
    float out[3] = {1, 1, 1};
    const float pos[3] = {-150.0f, 0.0f, 10000.0f};
    EXPECT_FALSE(native_wall_collide(const_cast<Env*>(&env), r.T, out, pos, 3000.0f, 6000.0f));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    // Exactly at the placed distance less the margin: no wall.
    course_set_road(r.T, 7000.0f, 150.0f, r.w.img);
    EXPECT_FALSE(course_wall(r.T, out, pos, env, 3000.0f, 6000.0f));
    // 1000 behind it, more than a frame step of 6000 x 1/60: the wall pushes toward 20 past the line.
    course_set_road(r.T, 6000.0f, 150.0f, r.w.img);
    const float at[3] = {-150.0f, 0.0f, 6000.0f};
    EXPECT_TRUE(course_wall(r.T, out, at, env, 3000.0f, 6000.0f));
    EXPECT_NEAR(out[0], 0.0f, 1e-2);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_NEAR(out[2], 1020.0f, 1e-2);
    EXPECT_FALSE(course_wall(r.T, out, at, env, 3000.0f, 60000.1f));
}

TEST(CourseGeometry, SideMarkerJointAndZoneLists) {
    CourseImage w([](ModuleKit&, CourseKit& c) {
        CourseArea a;
        a.number = 1;
        a.length = 40000.0f;
        a.segments = vl::test::straight_segments(11, 4000.0f, 0, 0, 1, 0, kLeft, kRight, 0, 0, 0);
        a.add_side(false, 0.0f, 5000.0f, 1);
        a.add_side(false, 5000.0f, 9000.0f, 0);
        a.add_side(false, 9000.0f, 20000.0f, 1);
        a.add_marker(10000.0f);
        a.add_marker(12800.0f);
        a.add_joint(0, 0.0f, -1000.0f, 1000.0f, false);
        a.add_joint(0, 20000.0f, -3000.0f, 3000.0f, true);
        a.add_joint(0, 40000.0f, -1000.0f, 1000.0f, false);
        a.add_joint(1, 0.0f, -6000.0f, 6000.0f, false);
        a.add_joint(1, 20000.0f, -6000.0f, 6000.0f, false);
        a.add_joint(1, 30000.0f, -6000.0f, 6000.0f, true);
        a.add_joint(1, 40000.0f, -6000.0f, 6000.0f, true);
        a.range_count[0] = 2;
        a.range_count[1] = 3;
        a.zones[0] = {CourseZone{0, 0, 0, 0}, CourseZone{5, -2000.0f, 1, 9}, CourseZone{11, -2000.0f, 1, 0}};
        a.zones[1] = {CourseZone{0, 1000.0f, 1, 4}, CourseZone{11, 1000.0f, 1, 0}};
        a.zone_count[0] = 2;
        a.zone_count[1] = 1;
        c.add_area(a);
    });
    const Obj A = w.area(1);
    struct Side {
        float d, lateral;
        int want;
    };
    for (const Side& s : {Side{2000, -1, 0}, Side{6000, -1, 1}, Side{19999, -1, 0}, Side{20000, -1, 1}, Side{2000, 1, 1}})
        EXPECT_EQ(course_side(A, s.d, s.lateral), s.want) << s.d << " " << s.lateral;
    struct Marker {
        float g, h;
        int want;
    };
    for (const Marker& m : {Marker{8000, 9000, 1}, Marker{9000, 8000, 1}, Marker{11200, 11500, 1}, Marker{14000, 14300, 2},
                            Marker{15000, 16000, 0}})
        EXPECT_EQ(course_marker(A, m.g, m.h), m.want) << m.g << " " << m.h;
    struct Joint {
        float g, h, lateral;
        int want;
    };
    // 3000 boundaries: 9000 (odd: 1), 12000 (even: 2). From 20000 the first list is closed and the second open;
    // from 30000 both are closed, so crossing 36000 gives nothing.
    for (const Joint& j : {Joint{8900, 9100, 0, 1}, Joint{11900, 12100, 1900, 2}, Joint{9100, 9200, 0, 0},
                           Joint{8900, 9100, 4000, 1}, Joint{8900, 9100, 8000, 0}, Joint{26900, 27100, 0, 1},
                           Joint{35900, 36100, 0, 0}})
        EXPECT_EQ(course_joint(A, j.g, j.h, j.lateral), j.want) << j.g << " " << j.lateral;
    // Zones: from segment 5 the right side beyond 4750 - 2000 is zone 9; the other list's zone 4 holds left of
    // -5250 + 1000.
    EXPECT_EQ(area_zone(A, 22000.0f, 3000.0f), 9);
    EXPECT_EQ(area_zone(A, 22000.0f, 0.0f), 0);
    EXPECT_EQ(area_zone(A, 2000.0f, 3000.0f), 0);
    EXPECT_EQ(area_zone(A, 2000.0f, -4500.0f), 4);
}

TEST(CourseGeometry, AlignAssistSteersTowardTheRoad) {
    Road r;
    const Obj car = r.w.alloc(0xB00);
    std::memcpy(car.at(0x788).data(), r.T.data(), trk::kSize);
    const Obj T = car.at(0x788);
    const Obj loc = r.w.alloc(32);
    loc.set_i32(0, 1);
    loc.set_ptr(8, r.w.area(2));
    loc.set_f32(0x10, 20000.0f);
    loc.set_f32(0x14, kLen);
    course_place(T, loc, r.w.img);
    car.set_f32(0xAF0, 2.5f);
    const Env& env = r.w.world.env;
    auto expect = [&](float deg, float x) {
        const float e = deg;
        const float s = (std::fabs(e) - 2.0f) / 10.0f;
        const float rr = s < 0 ? 0.0f : s > 1 ? 1.0f : (1.0f - std::cos(s * 3.14159265f)) * 0.5f;
        const float xs = std::min(std::max((std::fabs(x) - 350000.0f) / 150000.0f, 0.0f), 1.0f);
        return 2.5f * (xs * (((e < 0 ? -rr : rr) * -0.2616667f) * (1.0f / 60.0f)));
    };
    car.set_f32(0xAE8, 500.0f);  // slow: the body heading counts
    for (int16_t heading : {0, 1820, -1820, 5000}) {
        car.set_i16(0xA8C, heading);
        const float deg = static_cast<float>(heading) * 0.005493164f;
        EXPECT_NEAR(native_road_align_assist(const_cast<Env*>(&env), car, 425000.0f), expect(deg, 425000.0f), 2e-5)
            << heading;
        EXPECT_EQ(road_align_assist(car, 300000.0f, env), 0.0f);
    }
    // Fast: the heading of the velocity counts.
    car.set_f32(0xAE8, 20000.0f);
    car.set_i16(0xA8C, 0);
    car.set_f32(0xAAC, 20000.0f * std::sin(0.1745329f));
    car.set_f32(0xAB4, 20000.0f * std::cos(0.1745329f));
    EXPECT_NEAR(road_align_assist(car, 500000.0f, env), expect(10.0f, 500000.0f), 2e-5);
}

TEST(CourseAttitude, StepsAnglesAndCurves) {
    struct S {
        float a, g, h, want;
    };
    for (const S& s : {S{-20, 20, 10, -1}, S{10, 20, 10, 0}, S{15, 20, 10, 0.5f}, S{-5, 20, 10, -0.0f}, S{30, 20, 10, 1}})
        EXPECT_NEAR(smooth_step_signed(s.a, s.g, s.h), s.want, 1e-6) << s.a;

    // Order 4 (the body attitude's) goes back to the same angles; every order makes a rotation.
    const int16_t angles[3] = {1000, 12000, -3000};
    for (int order = 0; order < 6; ++order) {
        float m[16] = {};
        const float pos[3] = {1, 2, 3};
        angles_to_matrix(m, angles, order, pos);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                const float dot = m[4 * a] * m[4 * b] + m[4 * a + 1] * m[4 * b + 1] + m[4 * a + 2] * m[4 * b + 2];
                EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5) << order;
            }
        EXPECT_EQ(m[13], 2.0f);
        if (order == 4) {
            int16_t back[3];
            mat_to_angles(back, m);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], angles[i], 1) << i;
            const Obj rec(static_cast<void*>(new uint8_t[16]()));
            mat_to_angle_rec(rec, m);
            EXPECT_EQ(rec.i16(2), back[1]);
            EXPECT_EQ(rec.i32(8), 4);
            delete[] rec.data();
        }
    }
    float m[16] = {};
    EXPECT_THROW(angles_to_matrix(m, angles, 6, m), SeqMissing);
    // A near-vertical matrix has no second angle.
    float v[16] = {};
    v[0] = 1.0f;
    v[9] = -1.0f;
    v[6] = 1.0f;
    int16_t out[3] = {9, 9, 9};
    mat_to_angles(out, v);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[0], 16384);

    // curve_n over n = 4 steps.
    alignas(8) uint8_t curve[16] = {};
    const float samples[5] = {0.0f, 0.1f, 0.3f, 0.6f, 1.0f};
    const Obj c(static_cast<void*>(curve));
    c.set_i32(0, 4);
    c.set_u64(8, reinterpret_cast<uintptr_t>(samples));
    EXPECT_NEAR(curve_n(c, 0.1f), 0.04f, 1e-6);
    EXPECT_NEAR(curve_n(c, 0.6f), 0.42f, 1e-6);
    EXPECT_NEAR(curve_n(c, 1.5f), 1.8f, 1e-5);
    c.set_i32(0, 0);
    EXPECT_THROW(curve_n(c, 0.5f), SeqMissing);
    EXPECT_THROW(curve_n(Obj(), 0.5f), SeqMissing) << "an axis whose curve pointer is null";
}

// A response curve whose step count (the module's) is more than its samples hold, in a race: not native.
TEST(CourseAttitude, AResponseCurveLongerThanItsSamplesIsNotNative) {
    std::vector<uint8_t> image(64);
    RaceMemory memory;
    memory.set_image(image.data(), image.size());
    const RaceScope race(memory);
    const Obj c(image.data());
    c.set_ptr(8, c.at(16));
    for (int i = 0; i < 5; ++i) c.set_f32(16 + 4 * i, 0.25f * static_cast<float>(i));
    c.set_i32(0, 4);
    EXPECT_FLOAT_EQ(curve_n(c, 0.5f), 0.5f);
    c.set_i32(0, 1 << 20);
    EXPECT_THROW(curve_n(c, 0.9f), SeqMissing);
}

TEST(CourseAttitude, AxisAngleIsHeldWithinItsLimit) {
    alignas(8) uint8_t params[32] = {}, axis[64] = {}, curve[16] = {};
    const float samples[2] = {0.0f, 1.0f};
    const Obj P(static_cast<void*>(params)), O(static_cast<void*>(axis)), C(static_cast<void*>(curve));
    P.set_f32(0, 1.0f);     // gain
    P.set_f32(4, 1.0f);     // limit
    P.set_f32(0x10, 2.0f);  // spring
    P.set_f32(0x14, 1.0f);  // output
    P.set_f32(0x18, 1.0f);  // rate scale
    C.set_i32(0, 1);
    C.set_u64(8, reinterpret_cast<uintptr_t>(samples));
    O.set_ptr(0, P);
    O.set_ptr(8, C);
    O.set_f32(0x10, 1.0f);   // B
    O.set_f32(0x14, 1.0f);   // C
    O.set_f32(0x18, -0.4f);  // D
    O.set_f32(0x1C, 10.0f);  // K
    for (const int sign : {1, -1}) {
        SCOPED_TRACE(sign);
        // Frozen: the drive only damps the rate (0.1 of it); the step of about 2086 units passes the limit.
        O.set_i16(0x20, static_cast<int16_t>(11000 * sign));
        O.set_f32(0x24, -1.0f * static_cast<float>(sign));
        attitude_axis(O, 0, true, 0.7f);
        EXPECT_EQ(O.i16(0x20), 11832 * sign);
        EXPECT_NEAR(O.f32(0x2C), 1.0f * static_cast<float>(sign), 1e-6);
        EXPECT_NEAR(O.f32(0x24), 0.0f, 1e-6);
        EXPECT_NEAR(O.f32(0x30), 11832.0f * static_cast<float>(sign) * 9.58738e-5f, 1e-6);
    }
    // Not frozen: at rest, with the target reached and no input, nothing moves.
    O.set_i16(0x20, 500);
    O.set_f32(0x24, 0.0f);
    attitude_axis(O, 500, false, 0.0f);
    EXPECT_EQ(O.i16(0x20), 500);
    EXPECT_EQ(O.f32(0x24), 0.0f);
}

// An angle limit that is not a number (a damaged parameter block): the spring's angle sum takes the most
// negative integer for its term and wraps around as the module's addition does, so the axis moves as it does
// with a term of zero (the output, divided by the limit, differs).
TEST(CourseAttitude, AnAxisWhoseLimitIsNotFiniteWrapsItsAngleSum) {
    alignas(8) uint8_t params[2][32] = {}, axis[2][64] = {}, curve[16] = {};
    const float samples[2] = {0.0f, 1.0f};
    const Obj C(static_cast<void*>(curve));
    C.set_i32(0, 1);
    C.set_u64(8, reinterpret_cast<uintptr_t>(samples));
    const float limits[2] = {1.0f, std::numeric_limits<float>::infinity()};
    for (int k = 0; k < 2; ++k) {
        const Obj P(static_cast<void*>(params[k])), O(static_cast<void*>(axis[k]));
        P.set_f32(4, limits[k]);  // gain 0: the limit's term is 0 x limit
        P.set_f32(0x10, 2.0f);
        P.set_f32(0x14, 1.0f);
        P.set_f32(0x18, 1.0f);
        O.set_ptr(0, P);
        O.set_ptr(8, C);
        O.set_f32(0x10, 1.0f);
        O.set_f32(0x14, 1.0f);
        O.set_f32(0x18, -0.4f);
        O.set_f32(0x1C, 10.0f);
        O.set_i16(0x20, 368);
        attitude_axis(O, 500, false, 0.3f);
    }
    const Obj finite(static_cast<void*>(axis[0])), damaged(static_cast<void*>(axis[1]));
    EXPECT_NE(finite.i16(0x20), 368);
    EXPECT_EQ(damaged.i16(0x20), finite.i16(0x20));
    EXPECT_EQ(damaged.u32(0x24), finite.u32(0x24));
    EXPECT_EQ(damaged.u32(0x2C), finite.u32(0x2C));
}

TEST(CourseAttitude, BodyTiltFollowsTheAxes) {
    // Two axes sharing parameters and a linear response curve; weights V, W, Y, Z.
    alignas(8) uint8_t params[32] = {}, curve[16] = {}, weights[16] = {}, att[0x280] = {};
    const float samples[2] = {0.0f, 1.0f};
    const Obj P(static_cast<void*>(params)), C(static_cast<void*>(curve)), Wt(static_cast<void*>(weights));
    const Obj O(static_cast<void*>(att));
    P.set_f32(0, 1.0f);
    P.set_f32(4, 1.0f);
    P.set_f32(0x10, 2.0f);
    P.set_f32(0x14, 1.0f);
    P.set_f32(0x18, 1.0f);
    C.set_i32(0, 1);
    C.set_u64(8, reinterpret_cast<uintptr_t>(samples));
    for (int k = 0; k < 4; ++k) Wt.set_f32(4 * k, 0.5f + 0.25f * static_cast<float>(k));
    O.set_ptr(0, Wt);
    for (int axis : {0x210, 0x248}) {
        O.set_ptr(axis, P);
        O.set_ptr(axis + 8, C);
        for (int f = 0; f < 4; ++f) O.set_f32(axis + 0x10 + 4 * f, 0.5f);
    }
    O.set_f32(0x54, 7.0f);
    float m[16] = {};
    m[0] = m[5] = m[10] = 1.0f;
    m[12] = 10.0f;
    m[13] = 20.0f;
    m[14] = 30.0f;
    const float p[3] = {1.0f, 2.0f, 3.0f};
    const float b[6] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    // Level and at rest: no tilt; the offset carries the body translation and the point.
    native_attitude(nullptr, O, m, p, b, 0.0f, 0.0f);
    EXPECT_EQ(O.f32(0x60), 7.0f);  // the previous offset
    EXPECT_EQ(O.i16(0x210 + 0x20), 0);
    EXPECT_EQ(O.i16(0x248 + 0x20), 0);
    EXPECT_EQ(O.f32(0x14), 1.0f);
    EXPECT_EQ(O.f32(0x14 + 4 * 5), 1.0f);
    EXPECT_EQ(O.f32(0x54), 11.0f);
    EXPECT_EQ(O.f32(0x58), 22.0f);
    EXPECT_EQ(O.f32(0x5C), 33.0f);
    // A side force rolls the body, not pitches it; frozen, the same force moves nothing.
    attitude(O, m, p, b, 0.5f, 0.0f);
    EXPECT_LT(O.i16(0x248 + 0x20), 0);
    EXPECT_EQ(O.i16(0x210 + 0x20), 0);
    EXPECT_NE(O.f32(0x14 + 4 * 5), 1.0f);
    O.clear(0x210 + 0x20, 8);
    O.clear(0x248 + 0x20, 8);
    O.set_u8(0x20C, 1);
    attitude(O, m, p, b, 0.5f, 0.0f);
    EXPECT_EQ(O.i16(0x248 + 0x20), 0);
}

}  // namespace
