// Whole races of the modes whose start is built here, natively on the race kit: the story race with its three
// rivals runs to its end, the target mode's rival races beside the player, and the map runner's presentation
// shows the marker instead of the player car; each
// gives the same stream on a second run and when the native-backed test host takes over at the first, a
// middle or the last step.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "fixtures/input_scripts.h"
#include "fixtures/race_kit.h"
#include "fixtures/trace_stream.h"

namespace vl {
namespace {

using test::NativeRun;
using test::RaceKit;
using test::RaceMode;
using test::TraceRecord;

constexpr int kMaxSteps = 6000;

std::vector<CGameInput> race_inputs(int steps) { return test::script_steering_sine(steps, 240, 0.125f); }

// The kit of a mode: the target mode's race without a trail has the rival in place of the target car.
void prepare(RaceKit& kit) {
    if (kit.mode() == RaceMode::target) kit.trail.clear();
}

// A second native run of the same race gives the same stream and End files; the host's run of the same inputs,
// taken over at the first, a middle and the last step, too.
void expect_alike_and_handed_over(RaceMode mode, const NativeRun& run) {
    const std::vector<CGameInput> inputs = race_inputs(run.steps);
    RaceKit again(mode);
    prepare(again);
    const NativeRun second = test::run_native_race(again, inputs, {false});
    ASSERT_EQ(second.failure, "");
    test::AddressWords addresses = run.addresses;
    addresses.insert(second.addresses.begin(), second.addresses.end());
    const auto native = test::without_addresses(run.records, addresses);
    EXPECT_EQ(test::trace_diff(test::without_addresses(second.records, addresses), native), "");
    EXPECT_EQ(second.sampling, run.sampling);
    EXPECT_EQ(second.carryover, run.carryover);

    std::string error;
    const auto host = test::without_addresses(test::run_host_race(again, inputs, &error), addresses);
    ASSERT_FALSE(host.empty()) << error;
    for (uint32_t k : {1u, static_cast<uint32_t>(run.steps / 2), static_cast<uint32_t>(run.steps)}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(test::trace_diff(test::spliced(native, host, k), native), "");
    }
}

int count_kind(const std::vector<TraceRecord>& records, uint16_t kind, uint16_t sub) {
    int n = 0;
    for (const TraceRecord& r : records) n += r.kind == kind && r.sub == sub;
    return n;
}

TEST(StartRace, StoryRaceWithThreeRivalsRunsToItsEnd) {
    RaceKit kit(RaceMode::story);
    const NativeRun run = test::run_native_race(kit, race_inputs(kMaxSteps));
    ASSERT_EQ(run.failure, "") << "first part without native code: " << run.missing << ", after " << run.steps
                               << " steps";
    ASSERT_TRUE(run.finished) << "state " << run.state << " after " << run.steps << " steps";
    // Every frame shows the three rivals.
    for (uint16_t sub = 1; sub <= 3; ++sub) EXPECT_EQ(count_kind(run.records, kTraceRivalDisp, sub), run.steps + 1) << sub;
    EXPECT_FALSE(run.sampling.empty());
    expect_alike_and_handed_over(RaceMode::story, run);
}

// The short target race (2.8 km) is longer than the kit's course: the race is followed for 15 seconds.
TEST(StartRace, TargetModeWithoutATrailRacesTheRival) {
    RaceKit kit(RaceMode::target);
    prepare(kit);
    const NativeRun run = test::run_native_race(kit, race_inputs(900), {false});
    ASSERT_EQ(run.failure, "") << "first part without native code: " << run.missing << ", after " << run.steps
                               << " steps";
    ASSERT_EQ(run.steps, 900);
    EXPECT_EQ(count_kind(run.records, kTraceRivalDisp, 1), run.steps + 1);
    // The rival moves off from beside the player's start.
    float first[16] = {}, last[16] = {};
    for (const TraceRecord& r : run.records)
        if (r.kind == kTraceRivalDisp && r.sub == 1 && r.payload.size() >= 72)
            std::memcpy(r.frame == 0 ? first : last, r.payload.data() + 8, 64);
    EXPECT_GT(last[12] - first[12], 100.0f);  // more than 10 m along the course (world x, in metres)
    expect_alike_and_handed_over(RaceMode::target, run);
}

// Init places the marker and shows it, large, in the player's display record; the first step meets the
// marker's pad movement, which has no native code.
TEST(StartRace, MapRunnerShowsTheMarkerInsteadOfTheCar) {
    RaceKit kit(RaceMode::map_runner);
    const NativeRun run = test::run_native_race(kit, race_inputs(60), {false});
    EXPECT_EQ(run.missing, "map_runner_move") << run.failure;
    EXPECT_EQ(run.steps, 0);
    int shown = 0;
    for (const TraceRecord& r : run.records) {
        if (r.kind != kTraceMyCarDisp) continue;
        ASSERT_EQ(r.payload.size(), 364u);
        float scale;
        std::memcpy(&scale, r.payload.data() + 0x08 + 20, 4);  // block 0, row 1: (0, s, 0)
        EXPECT_EQ(scale, 0.33f) << "frame " << r.frame;       // the counter starts at 0: the large marker
        shown += r.payload[4] == 1;
    }
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace vl
