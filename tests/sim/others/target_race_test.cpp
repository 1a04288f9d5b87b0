// The target race on the race kit, natively: the target car drives its trail until the trail ends (or is held
// up by the player's car), and the race runs out its time and writes its End files; a second run, and the
// native-backed test host taking over at the first, a middle or the last step, give the same stream. Trails
// the car cannot drive are refused: native Init names the reason and the logic client gives the race to the
// host program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "drive/kova_client.h"
#include "drive/trace_log.h"
#include "fixtures/input_scripts.h"
#include "fixtures/race_files_writer.h"
#include "fixtures/race_kit.h"
#include "fixtures/run_program.h"
#include "fixtures/target_kit.h"
#include "fixtures/trace_stream.h"
#include "sim/files/work_files.h"
#include "sim/frame/globals.h"
#include "sim/frame/native_sequence.h"
#include "sim/frame/seq_parts.h"

namespace vl {
namespace {

using test::NativeRun;
using test::RaceKit;
using test::RaceMode;
using test::TraceRecord;

constexpr int kMaxSteps = 6000;  // the target race is 90 seconds long

std::vector<CGameInput> race_inputs(int steps) { return test::target_race_inputs(steps); }

// The target car's shown position along the course (world x, in the record's 1/100 units), frame by frame.
std::vector<float> target_course_x(const std::vector<TraceRecord>& records) {
    std::vector<float> out;
    for (const TraceRecord& r : records) {
        if (r.kind != kTraceRivalDisp || r.sub != 1 || r.payload.size() < 0x44) continue;
        float x;
        std::memcpy(&x, r.payload.data() + 0x08 + 48, 4);
        out.push_back(x);
    }
    return out;
}

NativeRun target_race(const std::vector<uint8_t>& trail, int steps, bool stop_at_end = true) {
    RaceKit kit(RaceMode::target);
    kit.trail = trail;
    test::RunOptions options;
    options.stop_at_end = stop_at_end;
    return test::run_native_race(kit, race_inputs(steps), options);
}

// The program's own call table and a work folder while it lives.
class NativeTable {
public:
    explicit NativeTable(const std::string& work_dir) {
        sim::set_seq_parts(nullptr);
        sim::set_work_dir(work_dir);
    }
    ~NativeTable() {
        sim::set_seq_parts(&before_);
        sim::set_work_dir(work_);
    }
    NativeTable(const NativeTable&) = delete;
    NativeTable& operator=(const NativeTable&) = delete;

private:
    const sim::SeqParts before_ = sim::seq_parts();
    const std::string work_ = sim::work_dir();
};

std::string stopped(const NativeRun& run) {
    return "after " + std::to_string(run.steps) + " steps" +
           (run.missing.empty() ? "" : "; first part without native code: " + run.missing);
}

// A trail written from a drive along the course from the race's ramp.
class TargetRace : public ::testing::Test {
protected:
    static constexpr test::TargetDrive kDrive{};
    const std::vector<uint8_t> written = test::target_trail(kDrive);
};

TEST_F(TargetRace, FollowsItsTrailToTheEndRunsOutItsTimeAndRunsAlikeTwiceAndInTheHost) {
    const NativeRun run = target_race(written, kMaxSteps);
    ASSERT_EQ(run.failure, "") << stopped(run);
    ASSERT_TRUE(run.finished) << "state " << run.state << " after " << run.steps << " steps";
    ASSERT_FALSE(run.records.empty());
    EXPECT_EQ(run.records.back().kind, kTraceEnd);

    // Every frame shows the target car; it covers its trail from sample 1 to the last sample, moving forward
    // all the way, and stands still once the trail has ended (well before the race's 90 seconds are up).
    const std::vector<float> x = target_course_x(run.records);
    ASSERT_EQ(x.size(), static_cast<size_t>(run.steps) + 1);
    const float step = kDrive.speed * static_cast<float>(kDrive.spacing) / 60.0f;
    const float covered = (x.back() - x.front()) / 0.01f;
    EXPECT_NEAR(covered, step * static_cast<float>(kDrive.samples - 2), 0.01f * step * kDrive.samples);
    for (size_t i = 1; i < x.size(); ++i) ASSERT_GE(x[i], x[i - 1] - 0.1f) << "frame " << i;  // 10 mm of sway
    const int trail_frames = (kDrive.samples - 1) * static_cast<int>(kDrive.spacing);
    ASSERT_GT(run.steps, trail_frames + 300);
    EXPECT_EQ(x[x.size() - 300], x.back());
    EXPECT_LT(x[trail_frames / 2], x.back());

    // The End files: the player's drive as a trail naming the race's ramp.
    ASSERT_FALSE(run.sampling.empty());
    const std::string ramp = test::TargetTables::kRampName;
    const auto at = std::search(run.sampling.begin(), run.sampling.end(), ramp.begin(), ramp.end());
    EXPECT_NE(at, run.sampling.end());

    // A second run is alike.
    const std::vector<CGameInput> inputs = race_inputs(run.steps);
    const NativeRun second = target_race(written, run.steps, false);
    ASSERT_EQ(second.failure, "") << stopped(second);
    test::AddressWords addresses = run.addresses;
    addresses.insert(second.addresses.begin(), second.addresses.end());
    const auto native = test::without_addresses(run.records, addresses);
    EXPECT_EQ(test::trace_diff(test::without_addresses(second.records, addresses), native), "");
    EXPECT_EQ(second.sampling, run.sampling);

    // The logic client's fall-back to the test host at the first, a middle and the last step.
    std::vector<TraceRecord> expected = native;
    std::erase_if(expected, [](const TraceRecord& r) { return r.kind == kTraceFrameEnd || r.kind == kTraceEnd; });
    std::string error;
    for (int k : {1, run.steps / 2, run.steps}) {
        SCOPED_TRACE(k);
        RaceKit kit(RaceMode::target);
        kit.trail = written;
        const auto joined = test::without_addresses(test::run_fallen_back_race(kit, inputs, k, &error), addresses);
        ASSERT_FALSE(joined.empty()) << error;
        EXPECT_EQ(test::trace_diff(joined, expected), "");
    }
    // Init in the host, the race continued natively from its snapshot: the target car's trail, trackers and
    // clock come through the snapshot intact.
    RaceKit again(RaceMode::target);
    again.trail = written;
    const auto continued = test::without_addresses(test::run_handed_over_race(again, inputs, &error), addresses);
    ASSERT_FALSE(continued.empty()) << error;
    EXPECT_EQ(test::trace_diff(continued, expected), "");
}

// On the lane where the braking player comes to a stop, the target car runs into it: pushed back along the
// road, re-timed and slowed down again and again, it falls behind its trail's pace. The host, given the same
// inputs, shows the same stream.
TEST_F(TargetRace, ATargetCarHeldUpByThePlayerRunsAlikeInTheHost) {
    test::TargetDrive drive;
    drive.lateral = 2200.0f;  // the player stops about 2.25 m left of the centre line
    RaceKit kit(RaceMode::target);
    kit.trail = test::target_trail(drive);
    const NativeRun run = test::run_native_race(kit, race_inputs(kMaxSteps));
    ASSERT_EQ(run.failure, "") << stopped(run);
    ASSERT_TRUE(run.finished) << "state " << run.state << " after " << run.steps << " steps";
    const std::vector<float> x = target_course_x(run.records);
    ASSERT_FALSE(x.empty());
    const float trail = drive.speed * static_cast<float>(drive.spacing) / 60.0f * static_cast<float>(drive.samples - 2);
    EXPECT_LT((x.back() - x.front()) / 0.01f, 0.9f * trail);

    std::string error;
    RaceKit again(RaceMode::target);
    again.trail = kit.trail;
    const auto host = test::without_addresses(test::run_host_race(again, race_inputs(run.steps), &error), run.addresses);
    ASSERT_FALSE(host.empty()) << error;
    EXPECT_EQ(test::trace_diff(host, test::without_addresses(run.records, run.addresses)), "");
}

// Trails the reader takes but the car cannot drive.
struct Damage {
    const char* name;
    test::TargetDrive drive;
    const char* why;
};

const Damage kDamaged[] = {
    {"spacing 0", {.spacing = 0}, "sample spacing 0"},
    {"two samples", {.samples = 2}, "fewer than three samples"},
    {"area id past the table", {.first_area = 150}, "an area id outside the area table"},
    {"negative area id", {.first_area = -3}, "an area id outside the area table"},
    // Numbers the logic's conversions cannot take (the sanitizer build stopped in the attitude step).
    {"lateral 3e38", {.lateral = 3e38f}, "a road position that is not finite or out of range"},
    {"lateral NaN", {.lateral = std::numeric_limits<float>::quiet_NaN()}, "a road position that is not finite or out of range"},
    {"speed +inf", {.speed = std::numeric_limits<float>::infinity()},
     "a course distance that is not finite or out of range"},
};

TEST(TargetTrail, ATrailTheCarCannotDriveRefusesTheNativeStart) {
    for (const Damage& d : kDamaged) {
        SCOPED_TRACE(d.name);
        RaceKit kit(RaceMode::target);
        kit.trail = test::target_trail(d.drive);
        testing::internal::CaptureStderr();
        const NativeRun run = test::run_native_race(kit, race_inputs(10));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(run.failure, "Init: the Target car's trail did not load or does not start on its ramp (not native)");
        EXPECT_EQ(run.steps, 0);
        EXPECT_NE(log.find(std::string("target: the trail is refused: ") + d.why + "\n"), std::string::npos) << log;
    }
}

// The logic client meets the refusal and gives the race to the host program: its Init (here the test host's,
// which runs the module's part through the model table) with the same trail, whose snapshot the native
// engine takes over.
TEST(TargetTrail, TheLogicClientGivesARefusedTrailToTheHostProgram) {
    RaceKit kit(RaceMode::target);
    const std::string& module = kit.module_path();
    const std::string trail = kit.work_dir() + "/damaged.trail";
    test::write_bytes(trail, test::target_trail(kDamaged[0].drive));
    const std::string log = kit.work_dir() + "/race_config.bin";
    ASSERT_TRUE(write_config_log(log, kit.config.bytes.data(), ConfigPlay::kBytes, nullptr));

    KovaRire client;
    client.set_native_wanted(true);
    client.set_trail(trail);
    int init_records = 0;
    testing::internal::CaptureStderr();
    const bool started = client.start(test::bin_program("native_host"), module, kit.work_dir(), log,
                                      [&](uint16_t, uint16_t, uint32_t, const uint8_t*, uint32_t) { ++init_records; });
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string now = client.now();
    client.stop();
    EXPECT_NE(err.find("drive: native Init: Init: the Target car's trail did not load or does not start on its ramp "
                       "(not native)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("drive: falling back to the helper's Init\n"), std::string::npos) << err;
    ASSERT_TRUE(started) << err;
    EXPECT_EQ(now, "native (the helper's Init)");
    EXPECT_GT(init_records, 0);
}

// A target car taken over from the host program's Init may carry a trail native Init would have refused; the
// first frame that would blend outside its samples stops the native race (the client then replays the race
// in the host program).
TEST(TargetTrail, ATakenOverCarWithTooShortATrailStopsTheNativeRace) {
    RaceKit kit(RaceMode::target);
    kit.trail = test::target_trail({});
    const std::string& module = kit.module_path();
    const NativeTable table(kit.work_dir());
    sim::NativeSequence seq;
    ASSERT_TRUE(seq.load(module, nullptr));
    seq.add_config_blob(cfg::kTrailAddr, cfg::kTrailSize, kit.trail);
    ASSERT_TRUE(seq.init_state(kit.config.bytes.data())) << seq.error();
    const sim::Obj car = sim::Obj(seq.image()).ptr(sim::rva::kTargetCar);
    ASSERT_TRUE(car);
    car.set_i32(0x1C, 2);  // as the host's Init leaves a two-sample trail
    car.set_i32(0x94, 2);
    const CGameInput in = race_inputs(1)[0];
    EXPECT_FALSE(seq.exec(in.bytes(), [](auto...) {}));
    EXPECT_NE(seq.error().find("target car: a trail of 2 and 2 samples"), std::string::npos) << seq.error();
}

}  // namespace
}  // namespace vl
