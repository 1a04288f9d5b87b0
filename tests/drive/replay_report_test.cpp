/*
 * Checks how cars sit on the road, first through vl::check_pose on hand-built poses, then through
 * the text that Replay::report writes. The pose tests use a made-up plane as road and short tracks
 * built straight from display records. The report tests share a fixture that writes a road model,
 * feeds records into a Replay between begin_records and end_records, and captures stderr, where
 * the report goes. Some tests change that Replay between two reports; gtest builds a new fixture
 * for each test, so those changes do not carry over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "drive/replay.h"
#include "drive/road_probe.h"
#include "fixtures/course_writer.h"
#include "fixtures/scene_set_writer.h"

namespace {

using vl::Replay;
using vl::test::car_at;
using vl::test::disp_record;

// A road plane y = base + slope * z over [0, 1000] x [0, 1000].
vl::RoadProbe road(float base, float slope = 0) {
    // The height depends on z alone, and the two triangles meet along the diagonal from (0, 0) to
    // (1000, 1000). With base -20 and slope 0.1 the road runs from -20 at z = 0 to 80 at z = 1000.
    vl::RoadProbe p;
    auto y = [&](float z) { return base + slope * z; };
    vl::RoadProbe::Tri a, b;
    const float ta[9] = {0, y(0), 0, 1000, y(0), 0, 1000, y(1000), 1000};
    const float tb[9] = {0, y(0), 0, 1000, y(1000), 1000, 0, y(1000), 1000};
    std::copy(ta, ta + 9, a.v);
    std::copy(tb, tb + 9, b.v);
    p.add_triangle(a);
    p.add_triangle(b);
    return p;
}

vl::ReplayTrack track_of(const vl::test::DispSpec& d, int frames = 3) {
    vl::ReplayTrack t;
    for (int f = 0; f < frames; ++f) {
        vl::test::DispSpec moved = d;
        moved.pose[14] += float(f);  // driving along +z
        for (auto& w : moved.wheels) w[14] += float(f);
        t.frames.push_back(vl::disp_frame(disp_record(moved).data(), false));
    }
    // Has to come after the last frame is in: it sets the first and last car frame that lookups go
    // by.
    t.finish();
    return t;
}

TEST(PoseCheck, FlatAndSlopedRoads) {
    // The body is at z = 100, 101 and 102. Frame 1 is the one checked, as it has a neighbour on
    // both sides.
    const vl::ReplayTrack t = track_of(car_at(100, 2, 100));
    vl::PoseCheck c = vl::check_pose(t, 1, road(1), 3.2f);
    EXPECT_TRUE(c.body_over_road);
    EXPECT_FLOAT_EQ(c.body_height, 1.0f);
    EXPECT_TRUE(c.wheels_ok);
    for (int k = 0; k < 4; ++k) {
        // Wheel centres 4 above the road, less the radius of 3.2, leave a gap of 0.8.
        EXPECT_FLOAT_EQ(c.centre_height[k], 4.0f) << k;
        EXPECT_NEAR(c.gap[k], 0.8f, 1e-5) << k;
        EXPECT_EQ(c.steer[k], 0.0f);
    }
    EXPECT_NEAR(c.heading_error, 0.0f, 1e-4);
    EXPECT_NEAR(c.road_pitch, 0.0f, 1e-4);
    EXPECT_NEAR(c.road_roll, 0.0f, 1e-4);

    // On a road rising along z the road pitch is atan2(2.8, 28); the body stays level.
    c = vl::check_pose(t, 1, road(-20, 0.1f), 3.2f);
    ASSERT_TRUE(c.wheels_ok);
    // Front and rear wheels are 28 apart along z, so a slope of 0.1 makes 2.8 of height, about
    // 5.71 degrees. Base -20 puts the road at -9.9 for z = 101, still below the body at y = 2.
    EXPECT_NEAR(c.road_pitch, std::atan2(2.8, 28.0) * 180 / M_PI, 1e-3);
    EXPECT_NEAR(c.road_roll, 0.0f, 1e-3);
    EXPECT_NEAR(c.pitch, 0.0f, 1e-4);

    // Off the road: NaN heights, nothing ok.
    c = vl::check_pose(t, 1, road(1000), 3.2f);
    // The plane covers the car's x and z but lies at y = 1000, far above it, and so does not count
    // as road under the car. A missing road shows differently in the two heights: the body's stays
    // 0, which needs body_over_road to be told from a real 0, while the wheels' are NaN.
    EXPECT_FALSE(c.body_over_road);
    EXPECT_EQ(c.body_height, 0.0f);
    EXPECT_TRUE(std::isnan(c.centre_height[0]));
    EXPECT_FALSE(c.wheels_ok);

    // All four wheels behind the origin: two share a corner, so never ok.
    vl::test::DispSpec behind = car_at(100, 2, 100);
    // The road at y = 1 reaches under the shifted wheels too, so wheels_ok is false because of the
    // corners and not for lack of road.
    for (auto& w : behind.wheels) w[14] -= 20;
    EXPECT_FALSE(vl::check_pose(track_of(behind), 1, road(1), 3.2f).wheels_ok);

    // A car at rest has atan2(0, 0) = 0 as its direction of travel.
    vl::test::DispSpec turned = car_at(100, 2, 100);
    turned.pose = vl::test::pose_matrix(100, 2, 100, 0.5f);
    vl::ReplayTrack rest;
    // Three equal frames mean no movement. With the travel taken as 0 the error is the heading
    // alone: a yaw of 0.5 rad comes out as -28.65 degrees.
    rest.frames.assign(3, vl::disp_frame(disp_record(turned).data(), false));
    rest.finish();
    EXPECT_NEAR(vl::check_pose(rest, 1, road(1), 3.2f).heading_error, -0.5 * 180 / M_PI, 1e-3);
}

// A trace replay on the road of A_OSAKA_DAY_NML (section 301 at y = 1): the player drives frames 0..20
// at 20 units a frame; a rival has a car only on frames 0..5.
struct Report : ::testing::Test {
    // Declared before r, so it is built before the Replay and destroyed after it.
    vl::test::FakeGame game;
    Replay r;
    Report() {
        // One square of 1000 by 1000 in two triangles, flat at y = 1; the heights expected in the
        // reports are all measured from this.
        vl::test::write_section_model(game, "A_OSAKA_DAY_NML", "OSAKA", 301,
                                      vl::test::road_model({{"R_ROAD_0", {{0, 1, 0, 1000, 1, 0, 0, 1, 1000},
                                                                           {1000, 1, 0, 1000, 1, 1000, 0, 1, 1000}}}}));
        r.begin_records();
        r.stage = "A_OSAKA_DAY_NML";
        for (uint32_t f = 0; f <= 20; ++f) {
            // Each frame moves the car 0.5 along z and turns its first wheel by 0.1 rad, so frame
            // 10 has z = 105 and spin 1.0. The other wheels stay at 0, which would reveal wheels
            // mixed up in the report.
            vl::test::DispSpec d = car_at(100, 2, 100 + 0.5f * f, 20);
            d.spin = {0.1f * f, 0, 0, 0};
            const auto car = disp_record(d);
            r.add_record(13, 0, f, car.data(), uint32_t(car.size()));
            if (f <= 5) {
                vl::test::DispSpec rival = car_at(200, 2, 100, 0);
                rival.type = 30;
                const auto rb = disp_record(rival);
                r.add_record(17, 1, f, rb.data(), uint32_t(rb.size()));
            }
            const int32_t run = 2;
            r.add_record(10, 0, f, reinterpret_cast<const uint8_t*>(&run), 4);
        }
        r.end_records();
    }
    // Returns all that reaches stderr between the two capture calls, so a stray message in that
    // span would land in the text as well. The radius list has one entry, for car 0; car 1 then
    // gets 3.2, as its report line shows.
    std::string report(int frame, std::vector<int32_t> sections, bool all) {
        testing::internal::CaptureStderr();
        r.report(frame, sections, {3.0f}, all);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(Report, OneFrame) {
    // Of the three parts between semicolons just the first holds three numbers, and it alone gives
    // a line in the report.
    vl::test::ScopedEnv at("VL_ROAD_AT", "110 5 120; nothing here; 1 2");
    vl::reread_replay_switches();
    const std::string text = report(10, {301}, false);
    vl::reread_replay_switches();
    // The whole text is compared, so a new or reworded line fails here. The numbers follow from
    // the fixture at frame 10: origin 2 - 1 = 1.00 over the road, gap 4 - 3 = +1.00, and the extra
    // point at y = 5 is 4.00 over it.
    EXPECT_EQ(text,
              "check: 2 road triangles in 1 sections\n"
              "  road at (110.0, 5.00, 120.0): 1.00, point 4.00 over it\n"
              "  car 0: ECarType 8, wheel radius 3.000\n"
              "  car 0, frame 10: origin (100.0, 2.00, 105.0) section 0, 21.6 km/h, origin 1.00 over the road\n"
              "    wheel 0 (front left): centre 4.00 over the road, gap +1.00, steer +0.0 deg, spin +1.000 rad\n"
              "    wheel 1 (front right): centre 4.00 over the road, gap +1.00, steer +0.0 deg, spin +0.000 rad\n"
              "    wheel 2 (rear left): centre 4.00 over the road, gap +1.00, steer +0.0 deg, spin +0.000 rad\n"
              "    wheel 3 (rear right): centre 4.00 over the road, gap +1.00, steer +0.0 deg, spin +0.000 rad\n"
              "    heading - direction of travel +0.00 deg, pitch +0.00 (road +0.00), roll +0.00 (road +0.00) deg\n"
              "  chase camera eye - recorded eye (Run frames, every 5th, 0): median nan, 95% nan, max nan\n")
        << "the rival has no car at frame 10 and is left out";
}

TEST_F(Report, WholeReplayWithoutRoad) {
    // Section 999 has no model but is still counted as one section, with 0 triangles. The samples
    // are frames 0, 5, 10, 15 and 20, and without road their gap figures turn into nan instead of
    // 0.
    const std::string text = report(0, {999}, true);
    EXPECT_NE(text.find("check: 0 road triangles in 1 sections\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  car 0: 5 frames (every 5th of 0..20), 5 without road under all four wheels\n"
                        "    wheel gap (centre over the road - radius): min +nan, 5% +nan, median +nan, 95% +nan, max +nan\n"),
              std::string::npos)
        << text;
    // The samples are 5 frames apart, yet the step is 0.100 and not 0.500: it is the turn between
    // neighbouring frames.
    EXPECT_NE(text.find("    wheel spin changes on 4 of 4 frames over 10 km/h (|step| median 0.100 rad)\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  car 1: ECarType 30, wheel radius 3.200\n  car 1: 2 frames (every 5th of 0..5)"),
              std::string::npos)
        << text;

    // The flag replaces the rival's statistics by one line; its type and radius are still printed.
    r.tracks[1].placeholder = true;
    const std::string again = report(0, {301}, true);
    EXPECT_NE(again.find("  car 1: ECarType 30, wheel radius 3.200\n  car 1: placeholder recording, not drawn\n"),
              std::string::npos)
        << again;
    // The same five samples, now with road under them. Height and radius never change along the
    // drive, so all the percentiles agree.
    EXPECT_NE(again.find("  car 0: 5 frames (every 5th of 0..20), 0 without road under all four wheels\n"
                         "    wheel gap (centre over the road - radius): min +1.00, 5% +1.00, median +1.00, 95% +1.00, max +1.00\n"
                         "    body origin over the road: 5% 1.00, median 1.00, 95% 1.00\n"),
              std::string::npos)
        << again;
}

TEST_F(Report, TrafficAndShots) {
    vl::test::DispSpec truck = car_at(300, 4, 300);
    truck.type = 144;  // drawn with the model of 145
    const auto tb = disp_record(truck);
    // Added after the fixture has called end_records, and the report still counts it. The truck's
    // origin at y = 4 is 3.00 over the road at y = 1.
    r.add_record(18, 4, 10, tb.data(), uint32_t(tb.size()));
    const std::string text = report(10, {301}, false);
    EXPECT_NE(text.find("  traffic ECarType 145 (OTH_KDH201V): 1 placements, 1 over loaded road: body origin over the road "
                        "5% 3.00, median 3.00, 95% 3.00\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("shot"), std::string::npos) << "a trace replay lists no shots";

    // From here the same replay counts as a scene set, which changes the parts of the report:
    // shots are listed, while the traffic and chase camera lines go away. On frame 0 car 0 is at z
    // = 100, and the orbit value of 10 puts the eye at z = 90, as in the matrix below.
    r.from_scene = 1;
    r.shots.resize(1);
    r.shots[0].type = 2;
    r.shots[0].start = 0;
    r.shots[0].frames = 20;
    r.shots[0].fov_from = 30;
    r.shots[0].fov_to = 40;
    r.shots[0].orbit_from[0] = r.shots[0].orbit_to[0] = 10;
    r.shots[0].from.m[12] = 100;
    r.shots[0].from.m[13] = 7.2f;
    r.shots[0].from.m[14] = 90;  // exactly the orbit eye at the start
    const std::string scene = report(10, {301}, false);
    // The match ends before the last number, so the distance at the end of the shot is left open.
    EXPECT_NE(scene.find("  shot 0: type 2, frames 0..20, target car 0, fov 30.0..40.0, orbit eye vs recorded matrix: "
                         "start 0.00, end "),
              std::string::npos)
        << scene;
    EXPECT_EQ(scene.find("traffic"), std::string::npos);
    EXPECT_EQ(scene.find("chase camera"), std::string::npos);
}

}  // namespace
