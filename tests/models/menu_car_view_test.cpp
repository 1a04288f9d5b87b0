// The menu car view without a GPU: reading car viewer motions, the field of view, playback, and which
// track and frame each slot shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/menu_car_files.h"
#include "models/menu_car_view.h"

namespace vl {
namespace {

// Each track pose carries its own address: x is the track number and y the frame number, with a
// fixed turn of 90 about y. A test can therefore tell from a matrix which track and frame were
// read.
std::vector<uint8_t> still(int frames) {
    return test::med_file(
        frames, [](int) { return test::MedCamera{}; },
        [](int t, int f) { return std::array<float, 6>{float(t), float(f), 0, 0, 90, 0}; });
}

TEST(MedMotion, ReadsCameraFramesAndFourTracks) {
    MedMotion m;
    ASSERT_TRUE(m.parse(still(3)));
    EXPECT_EQ(m.frames, 3);
    ASSERT_EQ(m.cameras.size(), 3u);
    EXPECT_FLOAT_EQ(m.cameras[0].pose.m[14], -80.0f);
    // Ry(180): the camera looks along +z (its negative third axis).
    EXPECT_NEAR(m.cameras[0].pose.m[10], -1.0f, 1e-6);
    // Track 2, frame 1 has to come back as x 2 and y 1, which would fail if the reader swapped
    // tracks and frames.
    EXPECT_FLOAT_EQ(m.tracks[2][1].body.m[12], 2.0f);
    EXPECT_FLOAT_EQ(m.tracks[2][1].body.m[13], 1.0f);
    EXPECT_NEAR(m.tracks[2][1].body.m[8], 1.0f, 1e-6) << "angle y 90 turns the z axis onto x";
    EXPECT_FLOAT_EQ(m.tracks[1][0].wheels[0].m[14], 13.0f);
    EXPECT_TRUE(m.present[1]);
}

// The motion first holds 2 frames and every damaged file is built from a 4-frame one, so a parse
// that stored its count before refusing would show up as a wrong frame count.
TEST(MedMotion, RefusesDamagedFilesAndKeepsWhatItHad) {
    MedMotion m;
    ASSERT_TRUE(m.parse(still(2)));
    const std::vector<uint8_t> good = still(4);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"short", std::vector<uint8_t>(good.begin(), good.begin() + 287)});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"trailing byte", longer});
    // Together with the trailing byte case this requires the exact file size: one byte more or one
    // byte less is refused.
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    cases.push_back({"cut", cut});
    std::vector<uint8_t> block_a = good;
    block_a[268] = 1;
    cases.push_back({"block A size", block_a});
    std::vector<uint8_t> zero = good;
    zero[260] = 0;
    cases.push_back({"no frames", zero});
    std::vector<uint8_t> far = good;
    far[267] = 0xFF;  // block A far beyond the file
    cases.push_back({"offset", far});
    for (const Case& c : cases) {
        EXPECT_FALSE(m.parse(c.bytes)) << c.what;
        EXPECT_EQ(m.frames, 2) << c.what;
    }
}

// The angle is 2 * atan(0.9 * 25.4 / (2 * focal length)). Frame 0 has focal length 0 and falls
// back to 35, giving about 0.631 radians; frame 1 uses its own 50, giving about 0.449. Frame 7
// lies past the end and also gets the default.
TEST(MedMotion, FieldOfViewFromTheFrameOrTheDefaultFocalLength) {
    MedMotion m;
    ASSERT_TRUE(m.parse(test::med_file(
        2, [](int f) { return test::MedCamera{{0, 0, 0}, {0, 0, 0}, f == 1 ? 50.0f : 0.0f}; },
        [](int, int) { return std::array<float, 6>{}; })));
    EXPECT_NEAR(m.fov_y(0), 2 * std::atan(0.9 * 25.4 / 70), 1e-6);
    EXPECT_NEAR(m.fov_y(1), 2 * std::atan(0.9 * 25.4 / 100), 1e-6);
    EXPECT_NEAR(m.fov_y(7), 2 * std::atan(0.9 * 25.4 / 70), 1e-6);
    // With this setting at 0 there is no default focal length either, and the result is a fixed 48
    // degrees in radians.
    m.settings[1] = 0;
    EXPECT_FLOAT_EQ(m.fov_y(0), 0.83775806f);
}

class MenuView : public ::testing::Test {
protected:
    // An ASSERT in a helper leaves only the helper, so after a failed parse the test body would
    // still go on.
    void with_frames(int n, bool loop) {
        ASSERT_TRUE(v.motion.parse(still(n)));
        v.loop = loop;
    }
    MenuCarView v;
};

// The shown frame is the sum of frame and offset modulo the frame count: 80 + 30 gives 10. A sum
// of exactly 100 gives 99 rather than 0. Negative offsets are stored as 0.
TEST_F(MenuView, SlotFramesWrapWithTheirOffset) {
    with_frames(100, true);
    v.add_empty();
    v.set_car_track(0, 1, 30);
    v.frame = 80;
    EXPECT_EQ(v.slot_frame(0), 10);
    v.frame = 70;
    EXPECT_EQ(v.slot_frame(0), 99) << "a remainder of 0 gives the last frame";
    v.set_car_track(0, 1, -5);
    EXPECT_EQ(v.slots[0].frame_offset, 0);
    EXPECT_EQ(v.slot_frame(0), 70);
}

// A track that is set clamps to 3, the last of the four. A slot without one uses its own number
// while that is a valid track, and 0 otherwise.
TEST_F(MenuView, TracksClampAndFollowTheSlotNumber) {
    for (int i = 0; i < 5; ++i) v.add_empty();
    v.set_car_track(0, 7, 0);
    EXPECT_EQ(v.slot_track(0), 3);
    EXPECT_EQ(v.slot_track(2), 2);
    EXPECT_EQ(v.slot_track(4), 0) << "a fifth slot without a track uses track 0";
    v.set_car_track(9, 1, 0);  // no such slot: ignored
    EXPECT_EQ(v.slots.size(), 5u);
}

// The first argument of play is the direction and the second the number of steps, with -1 for no
// limit. Steps after the stop change nothing, so 20 calls still end at frame 10, and running
// backward from there ends at 0.
TEST_F(MenuView, LimitedPlaybackStopsAfterItsSteps) {
    with_frames(100, false);
    v.play(1, 10);
    for (int i = 0; i < 20; ++i) v.step();
    EXPECT_EQ(v.frame, 10);
    EXPECT_EQ(v.state, MenuCarView::kStopped);
    EXPECT_EQ(v.steps_left, -1);
    v.play(-1, -1);  // unlimited backward, not looping: stops at 0
    for (int i = 0; i < 20; ++i) v.step();
    EXPECT_EQ(v.frame, 0);
    EXPECT_EQ(v.state, MenuCarView::kStopped);
}

// A new play replaces an unlimited run but not a limited one that still has steps left, which is
// why the final backward call leaves the state forward.
TEST_F(MenuView, LoopingWrapsBothWaysAndPlayIsRefusedDuringALimitedRun) {
    with_frames(3, true);
    for (int i = 0; i < 3; ++i) v.step();
    EXPECT_EQ(v.frame, 0);
    v.play(-1, -1);
    v.step();
    EXPECT_EQ(v.frame, 2);
    v.play(1, 5);
    v.play(-1, -1);  // refused: a limited run is on
    EXPECT_EQ(v.state, MenuCarView::kForward);
}

TEST(MenuLighting, IsTheFixedMenuLight) {
    const Lighting l = MenuCarView::menu_lighting();
    EXPECT_FLOAT_EQ(l.light_dir[1], 0.8122769f);
    EXPECT_FLOAT_EQ(l.light_amb[3], 0.2f);
    EXPECT_FLOAT_EQ(l.sun_amb[3], 1.0f);
    EXPECT_FLOAT_EQ(l.fog_param[1], 10000000.0f);
    EXPECT_FALSE(l.night);
}

// Unlike a failed parse, a failed set_motion does not keep the previous motion: the 5 frames
// loaded here are gone afterwards. Stepping with no frames has to leave the frame at 0.
TEST(MenuCarViewFiles, AMissingMotionLeavesNoFrames) {
    test::FakeGame game;
    MenuCarView v;
    ASSERT_TRUE(v.motion.parse(still(5)));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(v.set_motion("data/none.MED", false));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("menu car: could not load the motion data/none.MED"),
              std::string::npos);
    EXPECT_EQ(v.motion.frames, 0);
    v.step();  // nothing to move
    EXPECT_EQ(v.frame, 0);
}

}  // namespace
}  // namespace vl
