// The race session's stage environment on a synthetic replay: shade easing, car ambient light and the ZOZIV
// gates fed from the race's distance and speed records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "drive/replay_camera.h"
#include "race/replay_player.h"

namespace vl {
namespace {

struct StageEnvFixture : ::testing::Test {
    ReplayPlayer rp;
    Replay& r = rp.replay;

    // The player's car runs along +z, 10 a frame, from frame 10; a zone lies over z 1000..1500.
    void SetUp() override {
        r.max_frame = 199;
        r.end_records();
        ReplayTrack& p = r.tracks[0];
        for (int i = 10; i < 200; ++i) {
            p.frames[i].pose = Mat4::identity();
            p.frames[i].pose.m[14] = 10.0f * float(i);
            p.frames[i].has_car = 1;
            r.cameras[i] = chase_camera(p.frames[i].pose);
            r.camera_ok[i] = 1;
        }
        p.finish();
        ShadeZones::Surface s;
        s.name = "ZONE_TUNNEL";
        s.tris.push_back({{Vec3{-50, 0, 1000}, Vec3{50, 0, 1000}, Vec3{50, 0, 1500}}});
        s.tris.push_back({{Vec3{-50, 0, 1000}, Vec3{50, 0, 1500}, Vec3{-50, 0, 1500}}});
        s.min_x = -50, s.max_x = 50, s.min_z = 1000, s.max_z = 1500;
        zone.surfaces = {s};
        zone.triangles = 2;
    }
    ShadeZones zone;
};

TEST_F(StageEnvFixture, ShadeEasesInAndOutAlongTheTrack) {
    EXPECT_FLOAT_EQ(rp.shade_light(0, 120).level, 1.0f) << "no shade zones loaded";
    rp.shade_zones = zone;
    struct Case {
        int frame;
        float level, direct;
    } cases[] = {
        {99, 1.0f, 1.0f},
        {100, 0.79f, 0.7f},                                        // the first frame inside
        {140, 0.3f, 0.0f},                                         // 40 frames back was inside already
        {170, 1.0f - 0.7f * std::pow(0.7f, 20.0f), 1.0f - std::pow(0.7f, 20.0f)},  // 20 frames out again
    };
    for (const Case& c : cases) {
        const ShadeLight l = rp.shade_light(0, c.frame);
        EXPECT_NEAR(l.level, c.level, 1e-5) << c.frame;
        EXPECT_NEAR(l.direct, c.direct, 1e-5) << c.frame;
    }
    EXPECT_TRUE(rp.shade_at(r.tracks[0].frames[120].pose));
    EXPECT_FALSE(rp.shade_at(r.tracks[0].frames[90].pose));
}

TEST_F(StageEnvFixture, AmbientEasesTowardsTheZoneColour) {
    rp.ambient_zones.zones = zone;
    rp.ambient_zones.entries = {{"TUNNEL", {0.2f, 0.3f, 0.4f}}};
    Lighting l;
    l.light_amb[0] = l.light_amb[1] = l.light_amb[2] = 1;
    rp.apply_car_ambient(0, 140, -1, l);
    EXPECT_NEAR(l.light_amb[0], 0.2f + 0.8f * std::pow(0.9f, 41.0f), 1e-4) << "41 frames inside from 100 to 140";
    Lighting out;
    out.light_amb[0] = 1;
    rp.apply_car_ambient(0, 90, -1, out);
    EXPECT_FLOAT_EQ(out.light_amb[0], 1.0f);
}

TEST_F(StageEnvFixture, ZozivGatesUnlockAtTheFrameTheyArePassed) {
    // Course 0's first gates: 13562 m at 270 km/h, 4473 m at 269 km/h. The goal is 20000 - 100 x frame metres
    // away; the car runs at 300 km/h but at 200 through frame 156.
    for (int i = 0; i < 200; ++i) {
        const float distance = (20000.0f - 100.0f * float(i)) * 1000.0f, speed = i == 156 ? 200.0f : 300.0f;
        std::memcpy(r.race_info[size_t(i)].data() + 12, &distance, 4);
        std::memcpy(r.meter[size_t(i)].data() + 8, &speed, 4);
        r.race_info_ok[size_t(i)] = r.meter_ok[size_t(i)] = 1;
    }
    EXPECT_FALSE(rp.zoziv_unlocked(100, 0)) << "no time-attack course";
    rp.zoziv_course = 0;
    EXPECT_FALSE(rp.zoziv_unlocked(64, 0));
    EXPECT_TRUE(rp.zoziv_unlocked(65, 0));
    EXPECT_TRUE(rp.zoziv_unlocked(199, 0));
    EXPECT_FALSE(rp.zoziv_unlocked(199, 1)) << "crossed too slowly at frame 156";
    EXPECT_FALSE(rp.zoziv_unlocked(199, 8));
    ASSERT_GE(rp.zoziv_flashes.size(), 60u);
    EXPECT_FLOAT_EQ(rp.zoziv_flashes[65 - 10], 1.0f);
    EXPECT_FLOAT_EQ(rp.zoziv_flashes[66 - 10], 0.8f);
    EXPECT_FLOAT_EQ(rp.zoziv_flashes[64 - 10], 0.0f);
}

}  // namespace
}  // namespace vl
