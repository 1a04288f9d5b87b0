// kova_rire's autopilot: configured from KOVA_RIRE_AUTOPILOT at start-up and fed by each frame's getters; in
// race mode a run lasts while the play state is 2 and ends with the autopilot's run summary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/trace.h"
#include "fixtures/trace_stream.h"
#include "kova_util.h"
#include "standin_layout.h"

namespace vl::kova {
namespace {

using test::KovaGame;
using test::write_text;

TEST(KovaAutopilot, SettingDecidesTheKindAndItsStartLine) {
    VL_NEED_STANDIN();
    KovaGame g;
    write_text(g.config, test::trace_log({{1, 0, 0, test::script_config()}}));
    struct Case {
        const char* setting;
        const char* line;  // null: no autopilot line at all
    };
    for (const Case& c :
         {Case{"0", nullptr}, Case{"", nullptr},
          Case{"kmh=90,bad=1", "kova_rire: autopilot: unknown key bad\n"
                               "kova_rire: autopilot on: 90 km/h, kp 1.40, look 0.60 s (min 15000 mm)\n"},
          Case{"race:kp=2", "kova_rire: autopilot on (race): aggr 1.00, grip 4.40 g, brake 9.0 m/s2, look 0.80 s "
                            "(min 14 m), kp 2.00\n"}}) {
        const auto r = test::run_kova_rire(g.args(), g.tmp.path(), {std::string("KOVA_RIRE_AUTOPILOT=") + c.setting});
        EXPECT_EQ(r.status, 0) << r.err;
        if (c.line) EXPECT_NE(r.err.find(c.line), std::string::npos) << c.setting << "\n" << r.err;
        else EXPECT_EQ(r.err.find("autopilot"), std::string::npos) << c.setting << "\n" << r.err;
    }
}

TEST(KovaAutopilot, RaceRunEndsWithItsSummaryWhenThePlayStateLeavesTwo) {
    VL_NEED_STANDIN();
    KovaGame g;
    // The stand-in's small race: racing (state 2) from frame 10, at the goal (state 8) once 60 units driven.
    std::string config = test::script_config(STANDIN_DRIVE);
    const float goal = 60.0f, start_z = 0.0f;
    std::memcpy(config.data() + STANDIN_SCRIPT_OFF + 24, &goal, 4);
    std::memcpy(config.data() + STANDIN_SCRIPT_OFF + 28, &start_z, 4);
    write_text(g.config, test::trace_log({{1, 0, 0, config}}));

    // The stand-in's car object holds a byte pattern where the module keeps its area pointers: no obstacle
    // polygons. Its course distance gives no road ahead either, so the inputs drive and the autopilot follows
    // the run.
    test::KovaProcess p(g.args(), g.tmp.path(), {"KOVA_RIRE_AUTOPILOT=race:polys=0"});
    ASSERT_TRUE(p.started());
    CGameInput in;
    in.accel = 1.0f;
    std::string inputs;
    for (int f = 0; f < 120; ++f) inputs.append(reinterpret_cast<const char*>(in.bytes()), kGameInputBytes);
    ASSERT_TRUE(p.write(inputs));
    const auto r = p.finish();
    ASSERT_EQ(r.status, 0) << r.err;

    // Each frame whose getters said "racing" is driven by the next frame's autopilot.
    int racing = 0;
    bool finished = false;
    for (const test::TraceRecord& rec : test::parse_trace({r.out.begin(), r.out.end()})) {
        if (rec.kind != kTracePlayState) continue;
        uint32_t state;
        std::memcpy(&state, rec.payload.data(), 4);
        racing += state == 2;
        finished = finished || state == 8;
    }
    ASSERT_TRUE(finished) << r.err;
    ASSERT_GT(racing, 0);
    EXPECT_NE(r.err.find("autopilot: run over after " + std::to_string(racing) + " frames: mean "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("kova_rire: 120 frames;"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vl::kova
