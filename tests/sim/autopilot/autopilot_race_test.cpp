// A whole time-attack race on the race kit, driven by the race-mode autopilot through the program's native
// engine: it reaches the goal natively, and two runs give the same stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "drive/native_engine.h"
#include "fixtures/input_scripts.h"
#include "fixtures/race_kit.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trace_stream.h"
#include "sim/files/work_files.h"
#include "sim/frame/globals.h"
#include "sim/frame/seq_parts.h"

namespace vl {
namespace {

constexpr int kMaxSteps = 6000;

struct PilotRun {
    std::vector<test::TraceRecord> records;
    std::vector<CGameInput> driven;  // the inputs as the autopilot left them
    int32_t state = -1;
    bool fell_back = false;
    std::string log;
};

PilotRun pilot_race(const char* setting) {
    test::RaceKit kit(test::RaceMode::time_attack);
    NativeStart s;
    s.module = kit.module_path();
    s.work_dir = kit.work_dir();
    s.config.assign(kit.config.bytes.begin(), kit.config.bytes.end());
    test::ScopedEnv pilot("KOVA_RIRE_AUTOPILOT", setting);
    sim::set_seq_parts(nullptr);
    PilotRun run;
    const RecordSink sink = [&](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
        run.records.push_back({kind, sub, frame, n ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{}});
        if (kind == kTraceInput && n == kGameInputBytes) {
            run.driven.push_back(CGameInput::from_bytes(p));
        }
    };
    testing::internal::CaptureStderr();
    auto e = NativeEngine::start(s, sink);
    if (e) {
        NativeEngine::PeerBlobs blobs{};
        uint32_t mask = 0;
        // The player's inputs until the race is on; from then the autopilot writes the pedals, the steering
        // and the gear over them.
        const std::vector<CGameInput> player = test::script_steering_sine(kMaxSteps, 240, 0.125f);
        bool over = false;
        for (const CGameInput& in : player) {
            if (e->step(in, false, mask, blobs, sink) != NativeEngine::Step::ok) {
                run.fell_back = true;
                break;
            }
            if (over) break;  // one step past the end, where the run's summary is printed
            run.state = e->world().image.i32(sim::rva::kRaceState);
            over = run.state == 6 || run.state == 8;
        }
    }
    run.log = testing::internal::GetCapturedStderr();
    sim::set_work_dir("");
    return run;
}

TEST(AutopilotRace, DrivesATimeAttackToTheGoalNativelyAndAlikeTwice) {
    const PilotRun run = pilot_race("race");
    ASSERT_FALSE(run.fell_back) << run.log;
    EXPECT_EQ(run.state, 8) << run.log;  // the goal, not time up
    EXPECT_NE(run.log.find("drive: autopilot on (race): aggr 1.00, grip 4.40 g"), std::string::npos);
    // It drove: its own steering (within range) for the racing part of the run; the kit's car shifts for
    // itself (its no-shift flag is set), so every gear is the player's.
    const std::vector<CGameInput> player = test::script_steering_sine(kMaxSteps, 240, 0.125f);
    size_t steered = 0;
    for (size_t k = 0; k < run.driven.size(); ++k) {
        const CGameInput& in = run.driven[k];
        steered += in.steer != player[k].steer;
        ASSERT_LE(std::fabs(in.steer), 1.0f) << k;
        ASSERT_EQ(in.gear, player[k].gear) << k;
    }
    EXPECT_GT(steered, run.driven.size() / 2) << "the race takes most of the run";
    EXPECT_NE(run.log.find("autopilot: run over after "), std::string::npos) << run.log;

    // A second run gives the same stream; the configuration and the car records hold this run's addresses.
    const PilotRun again = pilot_race("race");
    auto without_addresses = [](std::vector<test::TraceRecord> r) {
        std::erase_if(r, [](const test::TraceRecord& x) { return x.kind == kTraceInit || x.kind == kTraceMyCar; });
        return r;
    };
    EXPECT_EQ(test::trace_diff(without_addresses(again.records), without_addresses(run.records)), "");
}

}  // namespace
}  // namespace vl
