// The program's presence on a server: a headless run pointed at the loopback game server sends its
// machine report once and beats with the player's state, logs both with the keychip by its last four
// characters only, and ends with the heartbeat stopped once both have come back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_server.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

using vl::test::has;

TEST(PresenceProgram, HelloOnceAndHeartbeatsUntilShutDown) {
    test::FakeGame game;
    test::TempDir home;
    test::GameServer server;
    const std::string code = "58316209475831620947", chip = "VLP-AAAA-BBBB-CCCC-7391";
    const std::string config = home.file("test.ini");
    test::write_text(config, "[game]\ndata = " + game.root() + "\n[network]\nserver = " + server.url() +
                                 "/\naccess_code = " + code + "\nkeychip = " + chip + "\n");
    const std::string gate = home.file("quit");
    test::ProgramRun run;
    run.program = test::bin_program("vorlyn");
    run.args = {"--config", config};
    run.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS="};
    run.env_set = {"HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                   test::kProgramSanitizerOptions, "VL_PACE_HZ=60", "VL_QUIET_WINDOW=1", "VL_HEARTBEAT=on",
                   "VL_HEARTBEAT_SECONDS=1", "VL_QUIT_GATE=" + gate, "no_proxy=127.0.0.1"};
    test::ProgramOutcome o;
    std::atomic<bool> ended{false};
    std::thread player([&] {
        o = test::run_program(run);
        ended = true;
    });
    // The run ends once the machine report and a beat have come back and been logged; the bound only ends a
    // run in which they never do.
    const std::string log_file = home.file(".vorlyn/vorlyn.log");
    const auto reported = [&] {
        const std::string log = test::read_text(log_file).value_or("");
        return has(log, "vorlyn: machine info sent to ") && has(log, "vorlyn: heartbeat to ");
    };
    for (int i = 0; i < 12000 && !ended && !reported(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    test::write_text(gate, "");
    player.join();
    ASSERT_TRUE(o.started) << "build the vorlyn target";
    ASSERT_FALSE(o.timed_out) << "the heartbeat kept the program from ending\n" << o.err;
    const std::string log = o.err + test::read_text(log_file).value_or("");
    EXPECT_EQ(o.status, 0) << log;
    EXPECT_TRUE(has(log, "vorlyn: VL_QUIT_GATE open: ")) << log;

    EXPECT_EQ(server.count("/vorlyn/hello"), 1u) << log;
    const std::vector<std::string> beats = server.bodies("/vorlyn/heartbeat");
    ASSERT_FALSE(beats.empty()) << log;
    EXPECT_TRUE(has(beats[0], "\"platform\":\"linux\",\"state\":\"")) << beats[0];
    EXPECT_TRUE(has(beats[0], "\"interval_s\":1}")) << beats[0];
    const std::string hello = server.bodies("/vorlyn/hello")[0];
    EXPECT_TRUE(has(hello, "\"keychip\":\"" + chip + "\",\"server\":\"" + server.url() + "/\"")) << hello;

    EXPECT_TRUE(has(log, "vorlyn: heartbeat to " + server.url() + " (every 1 s, state ")) << log;
    EXPECT_FALSE(has(log, code)) << "the access code is never logged whole";
    EXPECT_FALSE(has(log, chip)) << "nor the keychip";
}

}  // namespace
}  // namespace vl
