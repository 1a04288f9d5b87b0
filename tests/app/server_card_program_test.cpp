// The card touch with a game server in a run of the program: at the card screen the card key asks the
// loopback game server (over TLS, the client trusting the test authority) for the user and its cars instead
// of reading the card file, and the entry chain goes on with the server's card; a server that does not
// answer shows the network error window and the menus go on without the card, as a refused car update
// shows it over the custom colour screen.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/game_server.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"
#include "net/pb.h"
#include "race_runs.h"

namespace vl {
namespace {

constexpr const char* kCode = "58316209475831620947";

class ServerCardProgram : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_game_folder(game, {});
        test::write_text(config, "[game]\ndata = " + game.root() + "\n[network]\nserver = " + server.url() +
                                     "/\naccess_code = " + kCode + "\n");
    }

    // The card screen first, the card key at step 50, gas at step 100. The test authority replaces any
    // certificate file of the calling environment.
    test::RaceRun run(int frames, const std::string& start = "card", const std::string& input = "50:card,100:gas") {
        test::ProgramRun p;
        p.program = test::bin_program("vorlyn");
        p.args = {"--config", config, "--flow-start", start, "--card-file", home.file("cards/1.json"),
                  "--flow-frames", std::to_string(frames), "--flow-input", input, "--render-res",
                  "340x192", "--window-size", "340x192"};
        p.env_drop = {"HOME=", "VORLYN_CONFIG=", "ASAN_OPTIONS=", "VL_", "SSL_CERT_FILE="};
        p.env_set = {"HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                     test::kProgramSanitizerOptions, "VL_PACE_HZ=60", "VL_QUIT_AFTER_PICTURES=2",
                     "SSL_CERT_FILE=" + server.ca_file(), "no_proxy=127.0.0.1"};
        const test::ProgramOutcome o = test::run_program(p);
        test::RaceRun r;
        if (!o.started || o.timed_out) ADD_FAILURE() << "vorlyn did not start or end\n" << o.err;
        r.status = o.status;
        r.err = o.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
        return r;
    }

    test::FakeGame game;
    test::TempDir home;
    test::GameServer server{true};
    const std::string config = home.file("test.ini");
};

TEST_F(ServerCardProgram, TheCardComesFromTheServer) {
    const uint32_t user = server.with_state([](test::GsState& s) {
        test::GsUser& u = s.add_user(kCode);
        // No sheet completed and no stamp: nothing to tell of the car's stamp sheet.
        s.add_car(u.id, test::gs_car_message("RYO", 1, 2, 3, 10, 10, 8)).history = pb::Writer().u(7, 0).bytes;
        return u.id;
    });
    const test::RaceRun r = run(200);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(" stamp sheet: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("flow: net: user " + std::to_string(user) + " (RYO): 1 cars"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("flow: net: place JPN0123 \"Test Arcade\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("screen car_select"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("flow: card " + home.file("cards/1.json")), std::string::npos) << "no card file is read";
    EXPECT_EQ(r.err.find(kCode), std::string::npos) << "the access code is never logged whole";
    EXPECT_GE(server.count("load_user"), 1u) << r.err;
    EXPECT_EQ(server.count("load_car"), server.count("load_user")) << "each touch reads the user's one car";
}

// A run started at the versus screen plays with the server's card: the start-up waits for the card touch's
// answer before the first screen reads it.
TEST_F(ServerCardProgram, AVersusStartedAtStartUpHasTheServersCard) {
    server.with_state([](test::GsState& s) {
        test::GsUser& u = s.add_user(kCode);
        s.add_car(u.id, test::gs_car_message("RYO", 1, 2, 3, 10, 10, 8));
    });
    const test::RaceRun r = run(5, "versus", "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("flow: versus with the server's card: read, 1 car(s)\n"), std::string::npos) << r.err;
}

TEST_F(ServerCardProgram, AServerThatDoesNotAnswerShowsTheNetworkErrorWindow) {
    server.stop_answering_after(0);
    const test::RaceRun r = run(260);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("flow: net: load_user failed: network error window (B021 kind 1)"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("network error window (kind 1"), std::string::npos) << r.err;
}

// The user's car comes back cut short: the touch fails with the network error window, and the player is not
// led on to make a new car in its place.
TEST_F(ServerCardProgram, ACarTheServerCannotHandOverShowsTheNetworkErrorWindow) {
    server.with_state([](test::GsState& s) {
        test::GsUser& u = s.add_user(kCode);
        s.add_car(u.id, test::gs_car_message("RYO", 1, 2, 3, 10, 10, 8));
    });
    test::HttpReply cut;
    cut.body = pb::Writer().u(1, 0).s(2, test::gs_car_message("RYO", 1, 2, 3, 10, 10, 8)).bytes;
    cut.claimed_length = int64_t(cut.body.size()) + 100;
    server.fail_next("load_car", 1000, cut);
    const test::RaceRun r = run(260);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("flow: net: load_car of car "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("flow: net: load_user failed: network error window (B021 kind 1)"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("network error window (kind 1"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(": 0 cars,"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("screen new_car"), std::string::npos) << r.err;
    EXPECT_EQ(server.count("create_car"), 0u);
}

// A car update the server refuses (an error code): past the custom colour screen's pages (a colour earned),
// the update's answer opens the network error window with its kind-0 texts over the screen; closed by gas,
// the play goes on to the card saving.
TEST_F(ServerCardProgram, ACarUpdateTheServerRefusesShowsTheNetworkErrorWindow) {
    server.with_state([](test::GsState& s) {
        test::GsUser& u = s.add_user(kCode);
        s.add_car(u.id, test::gs_car_message("RYO", 1, 2, 3, 10, 10, 8)).extra = pb::Writer().u(8, 1).bytes;
    });
    server.answer_raw("update_car", pb::Writer().u(1, 4).bytes);
    const test::RaceRun r = run(900, "custom_color",
                                "custom_color+30:gas,custom_color+80:right,custom_color+100:gas,custom_color+220:gas,"
                                "custom_color+300:gas,custom_color+340-700/20:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("flow: net: update_car failed: network error window (B021 kind 0)\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("network error window (kind 0: データを保存できませんでした / ゲームを続けます)\n"),
              std::string::npos)
        << r.err;
    const size_t closed = r.err.find("network error window closed\n");
    ASSERT_NE(closed, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": screen save_card\n", closed), std::string::npos) << r.err;
    EXPECT_EQ(server.count("update_car"), 1u) << r.err;
}

}  // namespace
}  // namespace vl
