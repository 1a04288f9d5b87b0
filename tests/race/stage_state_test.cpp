// Per-step stage state on a synthetic replay: the goal view, the head-light group after the lamps went off,
// the keep-out handed to the course and the race line's start-over rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "drive/replay_camera.h"
#include "models/course.h"
#include "race/replay_player.h"

namespace vl {
namespace {

// goal_shown reads its switch once per process: on for this whole test binary.
const int kGoalOn = (setenv("VL_GOAL_SHOWN", "on", 1), 0);

struct StageFixture : ::testing::Test {
    ReplayPlayer rp;
    Replay& r = rp.replay;

    void SetUp() override {
        (void)kGoalOn;
        r.max_frame = 199;
        r.end_records();
        ReplayTrack& p = r.tracks[0];
        for (int i = 10; i < 200; ++i) {
            p.frames[i].pose = Mat4::identity();
            p.frames[i].pose.m[14] = 10.0f * i;
            p.frames[i].has_car = 1;
            p.frames[i].flag_362 = 1;
            r.cameras[i] = chase_camera(p.frames[i].pose);
            r.camera_ok[i] = 1;
        }
        p.finish();
    }

    void play_result(int frame, int32_t word) {
        std::memcpy(r.hud[3][frame].data(), &word, 4);  // kind 19's slot
        r.hud_ok[3][frame] = 1;
    }
};

TEST_F(StageFixture, TheGoalIsShownByGameMode) {
    for (int f = 100; f < 110; ++f) r.play_states[f] = 8;
    struct Case {
        int mode;
        int result_frame;  // -1: no play result
        int32_t word;
        bool shown;
    } cases[] = {
        {0, -1, 0, true}, {5, -1, 0, false}, {4, -1, 0, false}, {4, 103, 0, true}, {4, 103, 2, false},
        {4, 107, 0, false},  // the first record counts only up to the frame asked
    };
    for (const Case& c : cases) {
        r.mode = c.mode;
        std::fill(r.hud_ok[3].begin(), r.hud_ok[3].end(), 0);
        if (c.result_frame >= 0) play_result(c.result_frame, c.word);
        EXPECT_EQ(rp.goal_shown(105), c.shown) << "mode " << c.mode << " result at " << c.result_frame;
    }
    EXPECT_FALSE(rp.goal_shown(99)) << "not in the goal state";
}

TEST_F(StageFixture, TheHeadlightGroupRemembersThirtyFramesOfLampsOff) {
    struct Case {
        int off_at;  // the frame whose lamps were off, relative to 150
        int group;
    } cases[] = {{-1, 1}, {-30, 1}, {-31, 0}, {0, 0}};
    for (const Case& c : cases) {
        for (int i = 10; i < 200; ++i) r.tracks[0].frames[i].flag_362 = 1;
        r.tracks[0].frames[150 + c.off_at].flag_362 = 0;
        EXPECT_EQ(rp.headlight_group_at(150), c.group) << "off " << -c.off_at << " frames before";
    }
    r.tracks[0].frames[150].shown = 0;  // the in-car view adds 2
    EXPECT_EQ(rp.headlight_group_at(150), 2);
}

TEST_F(StageFixture, KeepOutComesFromTheFrameAndTheJunctionFromTheOneBefore) {
    Course course;
    r.place[60] = {7, 3, 4};
    r.place_ok[60] = 3;
    rp.update_clip(course, 60, Vec3{0, 0, 600});
    EXPECT_EQ(course.keepout[0], 3);
    EXPECT_EQ(course.keepout[1], 4);
    rp.update_clip(course, 61, Vec3{0, 0, 610});
    EXPECT_EQ(course.keepout[0], 0) << "a frame without a place record clears the keep-out";
    EXPECT_EQ(course.keepout[1], 0);
}

TEST_F(StageFixture, TheRaceLineStartsOverOnAJumpBackOrACameraChange) {
    rp.step_race_line(50);
    EXPECT_EQ(rp.race_line_frame, 50);
    rp.step_race_line(50);
    EXPECT_EQ(rp.race_line_frame, 50) << "a redraw steps nothing";
    r.play_states[40] = 8;
    rp.step_race_line(45);
    EXPECT_EQ(rp.race_line_frame, 45);
    EXPECT_TRUE(rp.race_line_goal) << "replayed from the first frame, the goal state at 40 was seen again";
    rp.replay_cam = 1;
    r.play_states[40] = 0;
    rp.step_race_line(46);
    EXPECT_EQ(rp.race_line_cam, 1);
    EXPECT_FALSE(rp.race_line_goal) << "a new camera mode starts over";
}

// A fog table of one rectangle of colour (0.2, 0.3, 0.4) over the ground from z = -3000 to z_end.
std::string fog_rectangle(float z_end) {
    const auto corner = [](float x, float z, float dx, float dz) {
        return std::to_string(x) + ", 0, " + std::to_string(z) + ", " + std::to_string(dx) + ", 0, " +
               std::to_string(dz) + ", 0.2, 0.3, 0.4, 0.1, 0.5,\n";
    };
    const float x0 = -5000, x1 = 5000, z0 = -3000;
    // Corners in the table's winding: clockwise with x to the right and z up.
    const std::string a = "{\n" + corner(x0, z0, 0, z_end - z0) + corner(x0, z_end, x1 - x0, 0) +
                          corner(x1, z_end, x0 - x1, z0 - z_end) + "},\n";
    const std::string b = "{\n" + corner(x0, z0, x1 - x0, z_end - z0) + corner(x1, z_end, 0, z0 - z_end) +
                          corner(x1, z0, x0 - x1, 0) + "},\n";
    return "FOG_NEAR = 100\nFOG_FAR = 200\nFOG_SURFACE = {\n  GEO = {\n" + a + b + "  },\n}\n";
}

TEST_F(StageFixture, FogTheCameraMissesAfterAJumpComesFromEarlierCamerasOrIsReset) {
    struct Case {
        float z_end;
        float r;  // the near fog's red after frame 150 is drawn
        const char* why;
    } cases[] = {
        {500, 0.2f, "the cameras of the first frames see the fog: found by searching back"},
        {-2500, 1.0f, "no camera sees it: both parts reset"},
    };
    for (const Case& c : cases) {
        Course course;
        ASSERT_TRUE(course.fog_surface.load_text(fog_rectangle(c.z_end)));
        ReplayPlayer fresh;
        std::swap(fresh.replay, r);
        Lighting l = day_lighting();
        fresh.scene_time = 150;
        fresh.set_view(false, 0, 1, false);
        fresh.update_fog(course, l);
        EXPECT_NEAR(l.fog_near[0], c.r, 1e-5) << c.why;
        EXPECT_EQ(fresh.fog_frame, 150);
        std::swap(fresh.replay, r);
    }
}

}  // namespace
}  // namespace vl
