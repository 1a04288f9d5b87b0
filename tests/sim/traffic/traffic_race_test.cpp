// A whole time-attack race with traffic on the race kit, natively, with cars from the fixed spawn points and
// from the schedule: traffic fills every slot the module's table gives, the cars move and stay on the road, the
// race reaches its end, two runs give the same stream, and the native-backed test host taking the race over at
// the first, a middle and the last step gives it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "base/trace.h"
#include "fixtures/input_scripts.h"
#include "fixtures/race_kit.h"
#include "fixtures/trace_stream.h"
#include "fixtures/traffic_kit.h"

namespace vl {
namespace {

using test::TraceRecord;

constexpr int kMaxSteps = 6000;

std::vector<CGameInput> race_inputs(int steps) { return test::script_steering_sine(steps, 240, 0.125f); }

struct Shown {
    int32_t model = 0;
    float position[3] = {};
};

// The traffic cars the display getter shows, by frame and car id.
std::map<uint32_t, std::map<uint16_t, Shown>> shown_cars(const std::vector<TraceRecord>& records) {
    std::map<uint32_t, std::map<uint16_t, Shown>> out;
    for (const TraceRecord& r : records) {
        if (r.kind != kTraceOtherDisp || r.payload.size() < 0x48 || r.payload[4] != 1) continue;
        Shown s;
        std::memcpy(&s.model, r.payload.data(), 4);
        std::memcpy(s.position, r.payload.data() + 0x08 + 48, 12);
        out[r.frame][r.sub] = s;
    }
    return out;
}

// The kit's time-attack block takes its cars from the course's fixed spawn points; with its schedule flag set
// they come from the schedule instead.
void use_schedule(test::RaceKit& kit, bool schedule) {
    if (schedule) kit.module().put_u8(test::TrafficTables::kBlocks[5], 1);
}

class TrafficRace : public ::testing::TestWithParam<bool> {};

TEST_P(TrafficRace, FillsEverySlotMovesAndClearsItsCarsAndRunsAlikeNativelyAndInTheHost) {
    test::RaceKit kit(test::RaceMode::traffic);
    use_schedule(kit, GetParam());
    const test::NativeRun run = test::run_native_race(kit, race_inputs(kMaxSteps));
    ASSERT_EQ(run.failure, "") << "first part without native code: " << run.missing;
    ASSERT_TRUE(run.finished) << "state " << run.state << " after " << run.steps << " steps";

    // Traffic at the table's count: all twelve slots busy at once, every car one of the kit's models.
    const test::TrafficTables t = test::traffic_tables();
    std::set<int32_t> models;
    for (const test::TrafficModel& m : t.models) models.insert(m.id);
    const auto frames = shown_cars(run.records);
    size_t most = 0;
    std::set<uint16_t> ids;
    for (const auto& [frame, cars] : frames) {
        most = std::max(most, cars.size());
        for (const auto& [id, car] : cars) {
            ids.insert(id);
            EXPECT_TRUE(models.count(car.model)) << "frame " << frame << " car " << id << " model " << car.model;
        }
    }
    const bool schedule = GetParam();
    if (schedule) {
        // About one candidate every 40000 of the schedule's loop: fewer cars, all still ahead when the race ends.
        EXPECT_GE(most, 6u);
    } else {
        // A fixed point every 9000: the slots fill up, and the candidates that find none free are lost.
        EXPECT_EQ(most, static_cast<size_t>(t.slot_counts[0]));
        EXPECT_EQ(ids.size(), static_cast<size_t>(t.slot_counts[0]));
    }
    // A car moves between frames; and none leaves (a slot shown in one frame and not in a later one): the race
    // is too short for a car to fall behind or get ahead of the window that keeps it, so one that vanishes was
    // thrown off the road.
    bool moved = false, left = false;
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        const auto next = frames.find(it->first + 1);
        if (next == frames.end()) {
            left = left || it->first < static_cast<uint32_t>(run.steps);
            continue;
        }
        for (const auto& [id, car] : it->second) {
            const auto later = next->second.find(id);
            if (later == next->second.end()) left = true;
            else moved = moved || std::memcmp(car.position, later->second.position, 12) != 0;
        }
    }
    EXPECT_TRUE(moved);
    EXPECT_FALSE(left);

    const std::vector<CGameInput> inputs = race_inputs(run.steps);
    test::RaceKit again(test::RaceMode::traffic);
    use_schedule(again, GetParam());
    const test::NativeRun second = test::run_native_race(again, inputs);
    test::AddressWords addresses = run.addresses;
    addresses.insert(second.addresses.begin(), second.addresses.end());
    const auto native = test::without_addresses(run.records, addresses);
    EXPECT_EQ(test::trace_diff(test::without_addresses(second.records, addresses), native), "");

    std::string error;
    const auto host = test::without_addresses(test::run_host_race(kit, inputs, &error), addresses);
    ASSERT_FALSE(host.empty()) << error;
    for (uint32_t k : {1u, static_cast<uint32_t>(run.steps / 2), static_cast<uint32_t>(run.steps)}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(test::trace_diff(test::spliced(native, host, k), native), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Spawns, TrafficRace, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "schedule" : "fixed_points"; });

}  // namespace
}  // namespace vl
