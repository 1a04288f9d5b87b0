// Turning time into race frames: the live clock's steps per call, the frame limit that holds a race, the
// end rules of a replay, the scene-set advance and the controller's buttons.
#include <gtest/gtest.h>

#include "input/pad_test_devices.h"
#include "race/replay_player.h"

namespace vl {
namespace {

// A replay of one player track holding a car on frames first..last.
void fill_track(Replay& r, int first, int last, int size) {
    r.tracks.assign(4, ReplayTrack{});
    r.player = 0;
    ReplayTrack& t = r.tracks[0];
    t.frames.resize(static_cast<size_t>(size));
    for (int f = first; f <= last; ++f) t.frames[static_cast<size_t>(f)].has_car = 1;
    t.finish();
}

// A live session without a logic client whose every step is held by the frame limit: held_time counts the
// steps each call runs. No controller is polled (fixed inputs).
struct HeldLive {
    ReplayPlayer s;
    std::vector<int> asked;
    HeldLive() {
        s.rire = true;
        s.hold = true;
        s.frame_limit = [this](int frame) {
            asked.push_back(frame);
            return -1;
        };
    }
    int steps(double seconds) {
        const double before = s.held_time;
        s.advance(seconds);
        return static_cast<int>(s.held_time - before);
    }
};

TEST(RaceAdvance, TheLiveClockRunsAtMostFourStepsPerCall) {
    HeldLive h;
    EXPECT_EQ(h.steps(1.0 / 60 + 1e-9), 1);
    EXPECT_NEAR(h.s.rire_clock, 1e-9, 1e-12) << "the remainder is kept";
    for (int i = 0; i < 100; ++i) ASSERT_EQ(h.steps(1.0 / 60 + 1e-9), 1) << "one step per step's worth, call " << i;

    HeldLive many;
    EXPECT_EQ(many.steps(0.1), 4);
    EXPECT_EQ(many.s.rire_clock, 0) << "beyond the fourth step the time is dropped";
    EXPECT_EQ(many.steps(0.04), 2);
    EXPECT_NEAR(many.s.rire_clock, 0.04 - 2.0 / 60, 1e-12);
    EXPECT_EQ(many.steps(0.001), 0);
    EXPECT_EQ(many.steps(0.01), 1) << "the kept time counts towards the next step";
}

TEST(RaceAdvance, TheFrameLimitIsAskedBeyondTheCurrentFrame) {
    HeldLive h;
    h.s.past_end = 3;
    h.steps(2.0 / 60 + 1e-9);
    // No track: the frame is -1. Each held step asks frame + hold + tail + 1, the call ends with one more
    // question without the 1.
    ASSERT_EQ(h.asked.size(), 3u);
    EXPECT_EQ(h.asked[0], static_cast<int>(-1 + 0.0) + 3 + 1);
    EXPECT_EQ(h.asked[1], static_cast<int>(-1 + 1.0) + 3 + 1);
    EXPECT_EQ(h.asked[2], static_cast<int>(-1 + 2.0) + 3);
    EXPECT_EQ(h.s.held_time, 2);
}

TEST(RaceAdvance, ALiveStepWithoutAClientRunsNothing) {
    ReplayPlayer s;
    s.rire = true;
    s.hold = true;
    s.advance_frames(5);
    EXPECT_EQ(s.held_time, 0);
    EXPECT_EQ(s.scene_time, -1) << "no track: no frame";
    EXPECT_EQ(s.step, 0) << "no input was built";
}

TEST(RaceAdvance, ATraceReplayHoldsItsEndThenStartsOver) {
    ReplayPlayer s;
    fill_track(s.replay, 10, 100, 120);
    s.scene_time = 10;
    s.advance(2.0);  // 120 frames on: 30 beyond the end
    EXPECT_EQ(s.scene_time, 100);
    EXPECT_EQ(s.past_end, 30);
    for (int i = 0; i < 20; ++i) s.advance(1.0);
    EXPECT_EQ(s.past_end, 1200) << "held for 20 seconds at most";
    EXPECT_EQ(s.scene_time, 100);
    s.advance(1.0);
    EXPECT_EQ(s.scene_time, 10) << "then back to the first frame";
    EXPECT_EQ(s.past_end, 0);
    EXPECT_EQ(s.past_end_ees, 0);

    s.scene_time = 0;
    s.paused = true;
    s.advance(1.0);
    EXPECT_EQ(s.scene_time, 10) << "paused: not moved, but never before the first frame";
}

TEST(RaceAdvance, AReplayHeldByTheFrameLimitCountsHeldTime) {
    ReplayPlayer s;
    fill_track(s.replay, 0, 100, 120);
    s.scene_time = 20;
    int limit = 21;
    s.frame_limit = [&limit](int) { return limit; };
    s.advance(5.0 / 60);
    EXPECT_EQ(s.scene_time, 21) << "one frame up to the limit";
    EXPECT_NEAR(s.held_time, 4, 1e-9);
    limit = 1000;
    s.advance(2.0 / 60);
    EXPECT_NEAR(s.scene_time, 23, 1e-9);
}

TEST(RaceAdvance, ASceneSetStopsAtItsEndAndCountsTheRest) {
    ReplayPlayer s;
    fill_track(s.replay, 0, 50, 60);
    s.replay.from_scene = 1;
    s.scene_time = 49;
    s.advance_scene(0.5f);
    EXPECT_EQ(s.prev_scene_time, 49);
    EXPECT_EQ(s.next_scene_time, 49.5);
    s.advance_scene(0.75f);
    EXPECT_EQ(s.scene_time, 50);
    EXPECT_NEAR(s.past_end_ees, 0.25, 1e-6);
    EXPECT_EQ(s.past_end, 0);
    s.advance_scene(1.0f);
    EXPECT_EQ(s.past_end, 1);
    EXPECT_EQ(s.prev_scene_time, -1) << "run out: no positions to blend";
    EXPECT_EQ(s.next_scene_time, -1);

    ReplayPlayer live;
    live.rire = true;
    live.scene_time = 5;
    live.advance_scene(1.0f);
    EXPECT_EQ(live.scene_time, 5) << "a live race is not moved";
}

class RacePad : public test::PadPollFixture {
protected:
    void SetUp() override {
        PadPollFixture::SetUp();
        devices = {test::gamepad()};
        s.rire = true;
    }
    // Presses (or lets go of) a gamepad-layout button and polls the session.
    void press(int button, bool down = true) {
        devices[0].pad_buttons[static_cast<size_t>(button)] = down ? 1 : 0;
        now += 0.01;
        testing::internal::CaptureStderr();
        s.poll_pad();
        log += testing::internal::GetCapturedStderr();
    }
    static constexpr int kB = 1, kX = 2, kY = 3;  // shift up, shift down, camera
    ReplayPlayer s;
};

TEST_F(RacePad, ShiftButtonsActOnTheirPressWithinTheLeverRange) {
    now = 101;  // past the device's settling time
    press(kB);
    EXPECT_EQ(s.lever, 2);
    press(kB);
    EXPECT_EQ(s.lever, 2) << "held: no second shift";
    EXPECT_NE(log.find("drive: controller Xbox Wireless Controller (stick"), std::string::npos) << log;
    for (int i = 0; i < 6; ++i) {
        press(kB, false);
        press(kB);
    }
    EXPECT_EQ(s.lever, 6) << "shifting up stops at 6";
    press(kB, false);
    for (int i = 0; i < 9; ++i) {
        press(kX);
        press(kX, false);
    }
    EXPECT_EQ(s.lever, -1) << "shifting down stops at -1";
    press(kB);
    EXPECT_EQ(s.lever, 0) << "up from -1 is the first gear";
    const size_t announced = log.find("drive: controller");
    EXPECT_EQ(log.find("drive: controller", announced + 1), std::string::npos) << "announced once";
}

TEST_F(RacePad, TheCameraButtonCyclesOrAsksTheLogic) {
    now = 101;
    press(kY);
    EXPECT_EQ(s.replay_cam, 1);
    EXPECT_FALSE(s.view_request);
    press(kY, false);
    s.dev_controls = false;  // a race the menus started
    press(kY);
    EXPECT_EQ(s.replay_cam, 1);
    EXPECT_TRUE(s.view_request);
}

}  // namespace
}  // namespace vl
