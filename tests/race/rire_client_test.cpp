// The live drive's input record, the record sink and the choice of the race logic.
#include <gtest/gtest.h>

#include <cstring>

#include "drive/kova_client.h"
#include "fixtures/temp_dir.h"
#include "race/replay_player.h"

namespace vl {
namespace {

// The record is raw bytes, so values are copied out with memcpy and not read through a cast
// pointer, which would break the aliasing rules.
float f32(const InputRecord& r, size_t at) {
    float v;
    std::memcpy(&v, r.data() + at, 4);
    return v;
}
int32_t i32(const InputRecord& r, size_t at) {
    int32_t v;
    std::memcpy(&v, r.data() + at, 4);
    return v;
}

// The session's template input as a started client leaves it: bytes 12 and 14..19 carried into every record.
void template_input(ReplayPlayer& s) {
    // Every carried byte gets its own non-zero value, so a record that was merely zeroed, or had
    // bytes swapped, fails the checks.
    s.input.fill(0);
    s.input[12] = 9;
    s.input[14] = 0xAB;
    s.input[15] = 0xCD;
    const int32_t word = 77;
    std::memcpy(s.input.data() + 16, &word, 4);
}

// Unset and empty both mean native without a message. The match is case-sensitive: HELPER is not
// helper, so it gets native and a line in the log.
TEST(RireClient, TheLogicIsChosenByExactName) {
    struct Case {
        std::optional<std::string> value;
        bool native;
        const char* log;
    } cases[] = {
        {std::nullopt, true, ""},
        {"", true, ""},
        {"native", true, ""},
        {"helper", false, ""},
        {"HELPER", true, "VL_DRIVE_SIM takes native or helper (not HELPER): native\n"},
    };
    for (const Case& c : cases) {
        test::ScopedEnv env("VL_DRIVE_SIM", c.value);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReplayPlayer::default_native_sim(), c.native) << c.value.value_or("(unset)");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
    }
}

// The two records differ in one byte each, so returning them out of order would show. Once they
// run out, the three control values go to 0 while the template's bytes are still carried along.
TEST(RireClient, RecordedInputsThenReleasedPedals) {
    ReplayPlayer s;
    template_input(s);
    s.replay_inputs = true;
    InputRecord a{}, b{};
    a[0] = 1;
    b[13] = 1;
    s.recorded_inputs = {a, b};
    s.view_request = true;
    EXPECT_EQ(s.next_input(), a);
    EXPECT_EQ(s.next_input(), b);
    EXPECT_TRUE(s.view_request) << "the recorded path leaves the view one-shot alone";
    const InputRecord out = s.next_input();
    EXPECT_EQ(f32(out, 0), 0.0f);
    EXPECT_EQ(f32(out, 4), 0.0f);
    EXPECT_EQ(f32(out, 8), 0.0f);
    EXPECT_EQ(out[14], 0xAB);
    EXPECT_EQ(i32(out, 16), 77);
}

// The held values fill bytes 0 to 11, the lever goes to byte 20, and a pending view request sets
// byte 13. Taking the request clears it, so the view changes once and not on every step.
TEST(RireClient, HeldValuesTakeTheViewOneShotAndTheLever) {
    ReplayPlayer s;
    template_input(s);
    s.hold = true;
    s.hold_values = {0.5f, 0.25f, -1.0f};
    s.lever = 4;
    s.view_request = true;
    InputRecord r = s.next_input();
    EXPECT_EQ(f32(r, 0), 0.5f);
    EXPECT_EQ(f32(r, 4), 0.25f);
    EXPECT_EQ(f32(r, 8), -1.0f);
    EXPECT_EQ(r[12], 9);
    EXPECT_EQ(r[13], 1);
    EXPECT_EQ(i32(r, 16), 77);
    EXPECT_EQ(i32(r, 20), 4);
    EXPECT_FALSE(s.view_request);
    EXPECT_EQ(s.next_input()[13], 0) << "one record only";
    EXPECT_EQ(s.step, 0) << "held inputs are not counted";
}

// A pedal at 0.01 still counts as released. Above that the expected values fit 0.2 + 0.8 * pedal:
// 0.02 gives 0.216 and 1 stays 1. The small upper margin leaves room for float rounding.
TEST(RireClient, PadPedalsAreStretchedPastTheDeadBand) {
    struct Case {
        float gas, brake;
        float min_accel, max_accel, min_brake, max_brake;
    } cases[] = {
        {0.01f, 0.01f, 0, 0.0f, 0, 0.0f},        // at the threshold: nothing added
        {0.02f, 0.0f, 0.216f, 0.2161f, 0, 0.0f},  // just past it
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        ReplayPlayer s;
        template_input(s);
        s.pad.connected = true;
        s.pad.gas = c.gas;
        s.pad.brake = c.brake;
        const InputRecord r = s.next_input();
        EXPECT_GE(f32(r, 0), c.min_accel) << c.gas;
        EXPECT_LE(f32(r, 0), c.max_accel) << c.gas;
        EXPECT_GE(f32(r, 4), c.min_brake) << c.brake;
        EXPECT_LE(f32(r, 4), c.max_brake) << c.brake;
        EXPECT_EQ(s.step, 1);
    }
}

TEST(RireClient, ScriptedKeysHoldForTheirSteps) {
    ReplayPlayer s;
    template_input(s);
    // The span runs from step 2 up to but not including step 4, and each next_input() call is one
    // step. The gas ramps up and down, so the checks compare neighbouring steps and not fixed
    // values.
    s.key_spans = {{2, 4, 0}};
    std::vector<float> gas;
    for (int i = 0; i < 6; ++i) gas.push_back(f32(s.next_input(), 0));
    EXPECT_EQ(gas[0], 0);
    EXPECT_EQ(gas[1], 0);
    EXPECT_GT(gas[2], 0) << "held from step 2";
    EXPECT_GT(gas[3], gas[2]) << "the accelerator ramps up";
    EXPECT_LT(gas[5], gas[3]) << "let go from step 4";
    EXPECT_EQ(s.step, 6);
}

// The link record is kept aside on the session and flagged as pending. It is sent for frame 5, so
// max_frame staying at 0 proves that the recording did not get it.
TEST(RireClient, TheOwnLinkRecordNeverReachesTheRecording) {
    ReplayPlayer s;
    s.replay.begin_records();
    std::vector<uint8_t> link(kLinkBlobBytes, 3);
    s.take_record(kTraceLink, 0, 5, link.data(), kLinkBlobBytes);
    EXPECT_EQ(s.own_link_record, link);
    EXPECT_TRUE(s.link_record_pending);
    EXPECT_EQ(s.replay.max_frame, 0u) << "the recording saw nothing";

    std::vector<uint8_t> state(8, 0);
    state[0] = 3;
    // The sink takes the same arguments as take_record(). This record does reach the recording,
    // which grows to frame 5 and reads the play state back from byte 0.
    s.record_sink()(kTracePlayState, 0, 5, state.data(), 8);
    EXPECT_EQ(s.replay.max_frame, 5u);
    EXPECT_EQ(s.replay.play_state(5), 3);

    std::vector<uint8_t> se(36, 0);
    s.take_record(kTraceSeMyCar, 0, 5, se.data(), 36);
    EXPECT_EQ(s.audio.player_sound_new, 1) << "the race sound has it too";
}

// The step fails for lack of a client but still updates the track's range. Frames up to 9 have a
// car, yet the last is 6, because the scan stops at max_frame.
TEST(RireClient, AStepWithoutAClientFailsButKeepsTheTracks) {
    ReplayPlayer s;
    s.replay.tracks.assign(4, ReplayTrack{});
    s.replay.player = 0;
    ReplayTrack& t = s.replay.tracks[0];
    t.frames.resize(10);
    for (int f = 2; f < 10; ++f) t.frames[static_cast<size_t>(f)].has_car = 1;
    s.replay.max_frame = 6;
    EXPECT_FALSE(s.rire_step(InputRecord{}));
    EXPECT_EQ(t.first, 2);
    EXPECT_EQ(t.last, 6);

    // With 9 frames marked as scanned and only 3 left, carrying on from the old mark would leave
    // last at 6. The scan has to begin again, and the range becomes 2 to 3.
    t.scanned = 9;  // a restart left fewer frames than were scanned
    s.replay.max_frame = 3;
    s.rire_step(InputRecord{});
    EXPECT_EQ(t.first, 2) << "scanned again from frame 0";
    EXPECT_EQ(t.last, 3);
}

// Neither the template nor the course exists, so no configuration can be made. The client object
// is there afterwards but not running, and the race save is not opened, so a failed start leaves
// no half-begun save.
TEST(RireClient, AConfigurationThatCannotBeWrittenStartsNothing) {
    test::TempDir tmp;
    ReplayPlayer s;
    s.source_path = tmp.file("no-such-template.bin");
    s.drive_options.course = "NO_SUCH_COURSE";
    s.drive_options.config_out = tmp.file("config.bin");
    s.helper_path = tmp.file("kova_rire");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.start_client());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("drive: "), std::string::npos) << log;
    ASSERT_NE(s.client, nullptr);
    EXPECT_FALSE(s.client->running());
    EXPECT_FALSE(s.race_save.is_open()) << "no race save begun";
}

}  // namespace
}  // namespace vl
