// The race keys (live drive and replay) and the window title of a race picture.
#include <gtest/gtest.h>

#include "config/keys.h"
#include "platform/window.h"
#include "race/replay_player.h"

namespace vl {
namespace {

// Answers the first key bound to the action. front() needs at least one binding, so an action that
// may be unbound has to be checked with empty() before it is passed here.
int key_of(KeyAction a) { return key_bindings().of(a).front().key; }

window::Event key_event(int code, bool down = true, bool repeat = false, uint32_t mods = 0) {
    window::Event e;
    e.type = down ? window::EventType::key_down : window::EventType::key_up;
    e.key_code = code;
    e.key_repeat = repeat;
    e.modifiers = mods;
    return e;
}

// Frames outside first..last keep no car, which gives the replay its first and last frame. `size`
// must be greater than `last`, since the frames are indexed directly, and finish() comes after the
// frames are filled in.
void fill_track(Replay& r, int first, int last, int size) {
    r.tracks.assign(4, ReplayTrack{});
    r.player = 0;
    ReplayTrack& t = r.tracks[0];
    t.frames.resize(static_cast<size_t>(size));
    for (int f = first; f <= last; ++f) {
        t.frames[static_cast<size_t>(f)].has_car = 1;
        // The stored speed is not in km/h: the title tests expect 92.6 to be shown as 100, a
        // factor of about 1.08.
        t.frames[static_cast<size_t>(f)].speed = 92.6f;  // 100 km/h
    }
    t.finish();
}

class LiveKeys : public ::testing::Test {
protected:
    // The bindings are one table shared by the whole process, so each test starts from the
    // defaults whatever ran before it. With rire set, events go to the live race's keys rather
    // than the replay's.
    void SetUp() override {
        key_bindings() = default_key_bindings();
        s.rire = true;
    }
    ReplayPlayer s;
};

TEST_F(LiveKeys, HeldKeysFollowTheBindingsAndFocusLetsGo) {
    s.event(key_event(key_of(KeyAction::gas)));
    s.event(key_event(key_of(KeyAction::left)));
    // The slots are gas, brake, left, right, so gas and left held together read 1, 0, 1, 0.
    EXPECT_EQ(s.keys, (std::array<uint8_t, 4>{1, 0, 1, 0}));
    EXPECT_GT(s.key_time[0], 0) << "the change is timed for the input log";
    EXPECT_EQ(s.key_time[1], 0);
    s.event(key_event(key_of(KeyAction::left), false));
    EXPECT_EQ(s.keys, (std::array<uint8_t, 4>{1, 0, 0, 0}));

    // A window without focus may never be sent the key up, so losing focus has to clear both the
    // four driving keys and the raw key table; otherwise the car would keep accelerating.
    window::Event lost;
    lost.type = window::EventType::unfocused;
    s.event(lost);
    EXPECT_EQ(s.keys, (std::array<uint8_t, 4>{}));
    EXPECT_FALSE(s.key_down[static_cast<size_t>(key_of(KeyAction::gas))]);

    s.event(key_event(600));  // beyond the key table: nothing recorded, nothing breaks
    EXPECT_EQ(s.keys, (std::array<uint8_t, 4>{}));
}

TEST_F(LiveKeys, GearKeysMoveTheLeverRepeatsIncluded) {
    const int up = key_of(KeyAction::shift_up), down = key_of(KeyAction::shift_down);
    s.event(key_event(up));
    s.event(key_event(up, true, true));
    EXPECT_EQ(s.lever, 3) << "a repeat of shift up still shifts";
    // The lever starts at 1, so the two shifts above gave 3. Five more would give 8, and the lever
    // stops at 6; the nine down shifts below would then reach -3, and it stops at -1.
    for (int i = 0; i < 5; ++i) s.event(key_event(up, true, true));
    EXPECT_EQ(s.lever, 6);
    for (int i = 0; i < 9; ++i) s.event(key_event(down));
    EXPECT_EQ(s.lever, -1);
    // The direct gear keys set the lever outright instead of stepping it: from -1, one press of
    // gear3 lands on 2. They are tested only where the bindings give them a key.
    if (!key_bindings().of(KeyAction::gear3).empty()) {
        s.event(key_event(key_of(KeyAction::gear3)));
        EXPECT_EQ(s.lever, 2);
    }
    if (!key_bindings().of(KeyAction::gear_n).empty()) {
        s.event(key_event(key_of(KeyAction::gear_n)));
        EXPECT_EQ(s.lever, -1);
    }
}

TEST_F(LiveKeys, CameraAndViewKeysIgnoreRepeats) {
    const int camera = key_of(KeyAction::camera), view = key_of(KeyAction::view);
    s.event(key_event(camera));
    // If the repeat counted as a press, the camera would stand at 2 after these two events.
    s.event(key_event(camera, true, true));
    EXPECT_EQ(s.replay_cam, 1);
    s.event(key_event(view, true, true));
    EXPECT_FALSE(s.view_request);
    s.event(key_event(view));
    EXPECT_TRUE(s.view_request);

    s.dev_controls = false;
    s.event(key_event(camera));
    EXPECT_EQ(s.replay_cam, 1) << "a race the menus started keeps its camera";
}

TEST(ReplayKeys, StepsPausesAndKeepsThePositionInTheReplay) {
    ReplayPlayer s;
    // Frame 3600 is the last slot of a track of 3601, so the far end is tested at the very edge of
    // the array.
    fill_track(s.replay, 10, 3600, 3601);
    // A start between two frames shows that a step lands on a whole frame: 120.5 goes to 121, not
    // 121.5.
    s.scene_time = 120.5;
    s.event(key_event(key::kSpace));
    EXPECT_TRUE(s.paused);
    s.event(key_event(key::kPeriod));
    EXPECT_EQ(s.scene_time, 121);
    s.event(key_event(key::kComma));
    s.event(key_event(key::kComma));
    EXPECT_EQ(s.scene_time, 119);
    // Right and Left move 60 frames, and 600 with Shift. From 179, Shift+Left would give -421 and
    // is held at 10; from 3500, Shift+Right would give 4100 and is held at 3600.
    s.event(key_event(key::kRight));
    EXPECT_EQ(s.scene_time, 179);
    s.event(key_event(key::kLeft, true, false, kModShift));
    EXPECT_EQ(s.scene_time, 10) << "600 back, held at the first frame";

    s.scene_time = 3500;
    s.event(key_event(key::kRight, true, false, kModShift));
    EXPECT_EQ(s.scene_time, 3600) << "600 on, held at the last frame";

    // A replay that has run past its end is brought back to its last frame, with its end and hold
    // counters cleared, by a key press of any meaning. Without that, a step would start from 3700
    // instead of 3600.
    s.scene_time = 3700;
    s.past_end = 40;
    s.past_end_ees = 40.5;
    s.held_time = 3;
    s.event(key_event(key::kA + ('Q' - 'A')));  // a key without a meaning
    EXPECT_EQ(s.scene_time, 3600);
    EXPECT_EQ(s.past_end, 0);
    EXPECT_EQ(s.past_end_ees, 0);
    EXPECT_EQ(s.held_time, 0);

    s.event(key_event('C'));
    EXPECT_EQ(s.replay_cam, 1);
    s.event(key_event(key::kSpace, false));
    EXPECT_EQ(s.replay_cam, 1) << "key up does nothing";
}

TEST(RaceTitle, LiveAndReplayTitles) {
    ReplayPlayer s;
    fill_track(s.replay, 0, 3600, 3601);
    s.scene_time = 120;
    s.paused = true;
    EXPECT_EQ(s.title(), "vorlyn - replay frame 120 / 3600 (paused), recorded camera, 100 km/h");
    s.replay_cam = 2;
    s.paused = false;
    EXPECT_EQ(s.title(), "vorlyn - replay frame 120 / 3600, side camera, 100 km/h");

    // No client was started, so the live title says the race has ended. It gives no last frame,
    // and camera 0, "recorded" in a replay, is called the game camera here.
    s.rire = true;
    s.replay_cam = 0;
    s.lever = 3;
    EXPECT_EQ(s.title(), "vorlyn - drive frame 120 (ended, R = new race), game camera, 100 km/h, gear 3");
}

}  // namespace
}  // namespace vl
