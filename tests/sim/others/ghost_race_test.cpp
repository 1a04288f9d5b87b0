// A whole phantom battle on the race kit, natively: three ghosts (two replaying stored runs, one on a generated
// run) race the player to the end, the race end merges the player's stored run and updates the habit block, two
// runs give the same stream, and the native-backed test host taking the race over gives it too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "base/trace.h"
#include "fixtures/ghost_kit.h"
#include "fixtures/input_scripts.h"
#include "fixtures/race_kit.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trace_stream.h"
#include "sim/files/habit_block.h"
#include "sim/files/phantom_file.h"
#include "sim/files/work_files.h"

namespace vl {
namespace {

using test::TraceRecord;

constexpr int kMaxSteps = 6000;
constexpr uint64_t kStamp = 1700000000;

std::vector<CGameInput> race_inputs(int steps) { return test::script_steering_sine(steps, 240, 0.125f); }

// Sets 1 and 3 replay stored runs (set 3 with its own habit block), set 2 drives a generated run; the player
// has a stored run of his own.
void phantom_battle(test::RaceKit& kit) {
    kit.config.set_u64(cfg::kTimeStamp, kStamp);
    kit.phantom_run[0] = test::stored_run(1200000.0f, 26000.0f, 500.0f, 400.0f, 2, kStamp - 86400);
    kit.phantom_run[1] = test::stored_run(1200000.0f, 36000.0f, -2500.0f, 600.0f, 1, 0);
    kit.phantom_run[3] = test::stored_run(1200000.0f, 30000.0f, 2500.0f, 0.0f, 3, 0);
    kit.phantom_habit[3] = test::stored_habit();
}

struct Place {
    float x = 0.0f, z = 0.0f;
};

// Where each ghost is shown (the rival display records, subs 1..3, of the frames that also give its effect
// record), by frame.
std::map<uint16_t, std::map<uint32_t, Place>> ghost_track(const std::vector<TraceRecord>& records) {
    std::set<std::pair<uint32_t, uint16_t>> shown;
    for (const TraceRecord& r : records)
        if (r.kind == kTraceRivalEffect) shown.insert({r.frame, r.sub});
    std::map<uint16_t, std::map<uint32_t, Place>> out;
    for (const TraceRecord& r : records) {
        if (r.kind != kTraceRivalDisp || r.payload.size() < 0x48 || !shown.count({r.frame, r.sub})) continue;
        float p[3];
        std::memcpy(p, r.payload.data() + 0x08 + 48, 12);
        out[r.sub][r.frame] = {p[0], p[2]};
    }
    return out;
}

TEST(GhostRace, ThreeGhostsRaceToTheEndAndTheRaceEndMergesTheStoredRun) {
    test::RaceKit kit(test::RaceMode::phantom);
    phantom_battle(kit);
    const test::NativeRun run = test::run_native_race(kit, race_inputs(kMaxSteps));
    ASSERT_EQ(run.failure, "") << "first part without native code: " << run.missing;
    ASSERT_TRUE(run.finished) << "state " << run.state << " after " << run.steps << " steps";

    // Every ghost is shown every frame and moves on along the course.
    const auto tracks = ghost_track(run.records);
    ASSERT_EQ(tracks.size(), 3u);
    for (const auto& [sub, frames] : tracks) {
        SCOPED_TRACE(sub);
        EXPECT_GE(frames.size(), static_cast<size_t>(run.steps));
        const Place a = frames.begin()->second, b = frames.rbegin()->second;
        EXPECT_GT(std::hypot(b.x - a.x, b.z - a.z), 3000.0f) << a.x << " " << a.z << " -> " << b.x << " " << b.z;
    }

    // The race end: the player's stored run merged into the race's, the habit block one race older.
    EXPECT_TRUE(run.phantom_merged);
    ASSERT_FALSE(run.phantom_run_out.empty());
    vl::test::TempDir dir;
    const std::string file = dir.file("run.bin");
    test::write_bytes(file, run.phantom_run_out);
    sim::PhantomRun back;
    ASSERT_TRUE(sim::run_read(back, file.c_str()));
    EXPECT_GT(back.count(), 50u);
    ASSERT_EQ(run.habit_out.size(), 256u);
    const sim::Obj habit(static_cast<const void*>(run.habit_out.data()));
    EXPECT_EQ(habit.u32(0), sim::kHabitMagic);
    EXPECT_EQ(habit.u32(sim::habit_f::kCheck), sim::habit_check(habit));
    EXPECT_EQ(habit.u32(sim::habit_f::kRaces), 1u);

    // A second run of the same race gives the same stream.
    const std::vector<CGameInput> inputs = race_inputs(run.steps);
    test::RaceKit again(test::RaceMode::phantom);
    phantom_battle(again);
    const test::NativeRun second = test::run_native_race(again, inputs);
    test::AddressWords addresses = run.addresses;
    addresses.insert(second.addresses.begin(), second.addresses.end());
    const auto native = test::without_addresses(run.records, addresses);
    EXPECT_EQ(test::trace_diff(test::without_addresses(second.records, addresses), native), "");
    EXPECT_EQ(second.phantom_run_out, run.phantom_run_out);
    EXPECT_EQ(second.habit_out, run.habit_out);

    // The test host runs the same race; the logic client falling back to it at the first, a middle and the last
    // step gives the same stream; and so does the host's Init continued natively from its snapshot.
    std::string error;
    test::RaceKit host_kit(test::RaceMode::phantom);
    phantom_battle(host_kit);
    const auto host = test::without_addresses(test::run_host_race(host_kit, inputs, &error), addresses);
    ASSERT_FALSE(host.empty()) << error;
    EXPECT_EQ(test::trace_diff(host, native), "");
    for (const int k : {1, run.steps / 2, run.steps}) {
        SCOPED_TRACE("handed over at step " + std::to_string(k));
        test::RaceKit kit_k(test::RaceMode::phantom);
        phantom_battle(kit_k);
        const auto joined = test::without_addresses(test::run_fallen_back_race(kit_k, inputs, k, &error), addresses);
        ASSERT_FALSE(joined.empty()) << error;
        EXPECT_EQ(test::trace_diff(joined, native, {kTraceFrameEnd, kTraceEnd}), "");
    }
    test::RaceKit continued_kit(test::RaceMode::phantom);
    phantom_battle(continued_kit);
    const auto continued = test::without_addresses(test::run_handed_over_race(continued_kit, inputs, &error), addresses);
    ASSERT_FALSE(continued.empty()) << error;
    EXPECT_EQ(test::trace_diff(continued, native, {kTraceFrameEnd, kTraceEnd}), "");
}

TEST(GhostRace, EachPresentSetGetsItsGhostAndABrokenStoredRunAGeneratedOne) {
    const struct {
        unsigned mask;
        bool broken;  // set 1's stored run is cut short: it does not read back
        std::set<uint16_t> ghosts;
    } cases[] = {
        {5, false, {1, 3}},
        {2, false, {2}},
        {1, true, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        test::RaceKit kit(test::RaceMode::phantom);
        test::phantom_sets(kit.config, c.mask);
        std::vector<uint8_t> stored = test::stored_run(1200000.0f, 36000.0f, -2500.0f, 600.0f, 1, 0);
        if (c.broken) stored.resize(stored.size() / 2);
        kit.phantom_run[1] = stored;
        testing::internal::CaptureStderr();
        const test::NativeRun run = test::run_native_race(kit, race_inputs(90));
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(run.failure, "") << "first part without native code: " << run.missing;
        EXPECT_EQ(err.find("stored run of phantom 1 is broken") != std::string::npos, c.broken) << err;
        std::set<uint16_t> shown;
        for (const auto& [sub, frames] : ghost_track(run.records)) shown.insert(sub);
        EXPECT_EQ(shown, c.ghosts);
    }
}

}  // namespace
}  // namespace vl
