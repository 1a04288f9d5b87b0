// Whole races on the program's own race logic: every mode that runs natively goes from Init to its end (time
// up or goal, End files, kind 4) without meeting a part that has no native code, gives the same stream on a
// second run, gives the same stream in the native-backed test host and when the logic client hands the race
// over to that host at its first, a middle or its last step, and continues alike from the host's Init through
// its snapshot. The course presentation goes to the host at its first step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "fixtures/input_scripts.h"
#include "fixtures/race_kit.h"
#include "fixtures/target_kit.h"
#include "fixtures/trace_stream.h"

namespace vl {
namespace {

using test::NativeRun;
using test::RaceKit;
using test::RaceMode;
using test::TraceRecord;

// 120 seconds: every stage of the kit but the versus one ends before.
constexpr int kMaxSteps = 7200;
// The versus stage, the longest, runs through traffic and its wider weave takes longer.
constexpr int kMaxVersusSteps = 20000;

// Full throttle with a gentle weave, so that steering, the road edges and the gearbox all take part. The
// versus stage runs through traffic that a gentle weave stays stuck behind: there the weave is wide enough
// to get round it.
std::vector<CGameInput> race_inputs(RaceMode mode, int steps) {
    return mode == RaceMode::versus ? test::script_steering_sine(steps, 600, 0.25f)
                                    : test::script_steering_sine(steps, 240, 0.125f);
}

std::set<int32_t> states_seen(const std::vector<TraceRecord>& records) {
    std::set<int32_t> out;
    for (const TraceRecord& r : records) {
        if (r.kind != kTracePlayState || r.payload.size() < 4) continue;
        int32_t s;
        std::memcpy(&s, r.payload.data(), 4);
        out.insert(s);
    }
    return out;
}

// The target race chases the car of a trail written from a drive along the course.
void ready(RaceKit& kit) {
    if (kit.mode() == RaceMode::target) kit.trail = test::target_trail({});
}

struct ModeCase {
    RaceMode mode;
    std::set<int32_t> states;  // race states the run must pass through
    int max_steps = kMaxSteps;  // the run ends before
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << test::race_mode_name(c.mode); }

class NativeRace : public ::testing::TestWithParam<ModeCase> {};

TEST_P(NativeRace, RunsToItsEndTwiceAlikeAndHandsOverToTheHostAlike) {
    const ModeCase& c = GetParam();
    RaceKit kit(c.mode);
    ready(kit);
    const NativeRun run = test::run_native_race(kit, race_inputs(c.mode, c.max_steps));
    ASSERT_EQ(run.failure, "") << "after " << run.steps << " steps"
                               << (run.missing.empty() ? "" : "; first part without native code: " + run.missing);
    ASSERT_TRUE(run.finished) << "state " << run.state << " after " << run.steps << " steps";
    ASSERT_FALSE(run.records.empty());
    EXPECT_EQ(run.records.back().kind, kTraceEnd);
    EXPECT_EQ(run.records.back().frame, static_cast<uint32_t>(run.steps));
    const std::set<int32_t> seen = states_seen(run.records);
    for (int32_t s : c.states) EXPECT_TRUE(seen.count(s)) << "race state " << s << " never reported";
    // One frame-end record per frame.
    EXPECT_EQ(std::count_if(run.records.begin(), run.records.end(), [](const TraceRecord& r) { return r.kind == kTraceFrameEnd; }),
              run.steps + 1);

    // Only the addresses of the race's memory may differ between two runs.
    const std::vector<CGameInput> inputs = race_inputs(c.mode, run.steps);
    RaceKit again(c.mode);
    ready(again);
    const NativeRun second = test::run_native_race(again, inputs);
    test::AddressWords addresses = run.addresses;
    addresses.insert(second.addresses.begin(), second.addresses.end());
    const auto native = test::without_addresses(run.records, addresses);
    EXPECT_EQ(test::trace_diff(test::without_addresses(second.records, addresses), native), "");
    EXPECT_EQ(second.sampling, run.sampling);
    EXPECT_EQ(second.carryover, run.carryover);
    EXPECT_EQ(second.phantom_run_out, run.phantom_run_out);
    EXPECT_EQ(second.habit_out, run.habit_out);

    // The test host runs the same race from the same inputs.
    std::string error;
    const auto host = test::without_addresses(test::run_host_race(kit, inputs, &error), addresses);
    ASSERT_FALSE(host.empty()) << error;
    EXPECT_EQ(test::trace_diff(host, native), "");
    // The client falls back at step k: its native engine runs steps 1 to k - 1, the host replays them unheard
    // and delivers its frames from k on. The joined stream is the native one, at the first, a middle and the
    // last step alike.
    for (const int k : {1, run.steps / 2, run.steps}) {
        SCOPED_TRACE("handed over at step " + std::to_string(k));
        const auto joined = test::without_addresses(test::run_fallen_back_race(kit, inputs, k, &error), addresses);
        ASSERT_FALSE(joined.empty()) << error;
        EXPECT_EQ(test::trace_diff(joined, native, {kTraceFrameEnd, kTraceEnd}), "");
    }
    // The other way: the host's Init, its snapshot applied to a fresh image, the race continued natively.
    const auto continued = test::without_addresses(test::run_handed_over_race(kit, inputs, &error), addresses);
    ASSERT_FALSE(continued.empty()) << error;
    EXPECT_EQ(test::trace_diff(continued, native, {kTraceFrameEnd, kTraceEnd}), "");
}

// One row per mode that runs natively to its end, with the race states its run must pass through.
INSTANTIATE_TEST_SUITE_P(Modes, NativeRace,
                         ::testing::Values(ModeCase{RaceMode::time_attack, {1, 2, 7, 8}},
                                           ModeCase{RaceMode::story, {1, 2, 7, 8}},
                                           ModeCase{RaceMode::target, {1, 2, 7, 8}},
                                           ModeCase{RaceMode::phantom, {1, 2, 7, 8}},
                                           ModeCase{RaceMode::traffic, {1, 2, 7, 8}},
                                           ModeCase{RaceMode::versus, {1, 2, 7, 8}, kMaxVersusSteps}),
                         [](const ::testing::TestParamInfo<ModeCase>& i) { return std::string(test::race_mode_name(i.param.mode)); });

// The translation of the player display record's first block, per frame.
std::map<uint32_t, std::array<float, 3>> marker_places(const std::vector<TraceRecord>& records) {
    std::map<uint32_t, std::array<float, 3>> out;
    for (const TraceRecord& r : records) {
        if (r.kind != 13 || r.payload.size() < 0x48) continue;
        std::array<float, 3> at;
        std::memcpy(at.data(), r.payload.data() + 0x08 + 48, 12);
        out[r.frame] = at;
    }
    return out;
}

// The course presentation places its marker natively at Init, but the marker's pad movement has no native
// code: the first step hands the race to the host, whose frames from there on are the client's, and there
// the marker moves with the accelerator.
TEST(NativeRace, TheCoursePresentationGoesToTheHostAtItsFirstStep) {
    RaceKit kit(RaceMode::map_runner);
    const std::vector<CGameInput> inputs = race_inputs(RaceMode::map_runner, 90);
    const NativeRun run = test::run_native_race(kit, inputs);
    EXPECT_EQ(run.steps, 0);
    EXPECT_EQ(run.missing, "map_runner_move") << run.failure;
    ASSERT_EQ(marker_places(run.records).count(0), 1u) << "Init shows the marker";

    std::string error;
    const auto host = test::without_addresses(test::run_host_race(kit, inputs, &error), run.addresses);
    ASSERT_FALSE(host.empty()) << error;
    const auto places = marker_places(host);
    ASSERT_TRUE(places.count(0) && places.count(90));
    EXPECT_EQ(places.at(0), marker_places(run.records).at(0)) << "the host's Init places the marker alike";
    EXPECT_GT(std::fabs(places.at(90)[2] - places.at(0)[2]), 1.0f) << "the marker did not move";

    const auto joined = test::without_addresses(test::run_fallen_back_race(kit, inputs, 1, &error), run.addresses);
    ASSERT_FALSE(joined.empty()) << error;
    // The raw car object holds heap addresses, which the native run can only point out in Init's frame.
    EXPECT_EQ(test::trace_diff(joined, host, {kTraceFrameEnd, kTraceEnd, kTraceMyCar}), "");
}

}  // namespace
}  // namespace vl
