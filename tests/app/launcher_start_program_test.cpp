// The launcher's start-up work in runs of the program: a play start with the launcher on loads the saved
// cards list (made anew on the first run, a damaged one kept aside), starts the server check for an
// online choice and never logs the card number whole; --no-launcher and [launcher] show = off skip it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_server.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

using test::read_text;
using test::TempDir;

const std::string kCode = "58316209475831620947";

struct PlayRun {
    int status = -1;
    std::string log;
};

// A play start (no developer option) without a window, on the configuration in the home folder.
PlayRun play(const std::string& home, const std::vector<std::string>& args) {
    test::ProgramRun run;
    run.program = test::bin_program("vorlyn");
    run.args = args;
    run.args.insert(run.args.end(), {"--quit-after", "0.1"});
    run.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS=", "DISPLAY="};
    run.env_set = {"HOME=" + home, "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
                   "VL_PACE_HZ=60", "VL_QUIET_WINDOW=1", "VL_ALLOW_USER_NETWORK=0"};
    const test::ProgramOutcome o = test::run_program(run);
    PlayRun r;
    if (!o.started) ADD_FAILURE() << run.program << " could not be started: build the vorlyn target";
    if (o.timed_out) ADD_FAILURE() << "the program did not end:\n" << o.err;
    if (!o.started || o.timed_out) return r;
    r.status = o.status;
    r.log = o.err + read_text(home + "/.vorlyn/vorlyn.log").value_or("");
    return r;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LauncherStartProgram : public ::testing::Test {
protected:
    void config(const std::string& extra) {
        test::write_text(home.file(".vorlyn/vorlyn.ini"),
                         "[game]\ndata = " + game.root() + "\n[network]\nserver = " + server.url() + "\n" + extra);
    }
    std::string list() const { return home.file(".vorlyn/cards.json"); }

    test::FakeGame game;
    test::GameServer server;
    TempDir home;
};

TEST_F(LauncherStartProgram, FirstRunMakesTheSavedCardsListAndChecksTheServer) {
    config("");
    const PlayRun r = play(home.path(), {});
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(has(r.log, "vorlyn: launcher first")) << r.log;
    EXPECT_TRUE(has(r.log, "cards: made " + list() + " from the card in use (...0947) and 0 card file(s)\n")) << r.log;
    const std::string text = read_text(list()).value_or("");
    EXPECT_TRUE(has(text, "{\"code\": \"" + kCode + "\", \"chip\": \"VORLYN6283749152\", \"label\": \"\",")) << text;
    EXPECT_FALSE(has(r.log, kCode)) << "the card number is never logged whole\n" << r.log;
    EXPECT_TRUE(has(r.log, "vorlyn: data check: this build carries no list of the game's files")) << r.log;
    // The check runs in the background: when it reported before the run ended, it reported the server.
    if (has(r.log, "launcher: " + server.url()))
        EXPECT_TRUE(has(r.log, "launcher: " + server.url() + " (card ...0947): connected (")) << r.log;

    // A second run reads the list as it is.
    const PlayRun again = play(home.path(), {});
    ASSERT_EQ(again.status, 0) << again.log;
    EXPECT_FALSE(has(again.log, "cards: ")) << again.log;
    EXPECT_EQ(read_text(list()).value_or(""), text);
}

TEST_F(LauncherStartProgram, ADamagedListIsKeptAsideAndMadeAnew) {
    config("");
    test::write_text(list(), "{\"cards\": [");
    const PlayRun r = play(home.path(), {});
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(has(r.log, "cards: " + list() + ": not read (")) << r.log;
    EXPECT_TRUE(has(r.log, "): kept as cards.json.bad, the list is made anew\n")) << r.log;
    EXPECT_EQ(read_text(list() + ".bad").value_or(""), "{\"cards\": [");
    EXPECT_TRUE(has(read_text(list()).value_or(""), kCode));
}

TEST_F(LauncherStartProgram, NoLauncherNoListWork) {
    for (const auto& [extra, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"", {"--no-launcher"}}, {"[launcher]\nshow = off\n", {}}}) {
        config(extra);
        const PlayRun r = play(home.path(), args);
        ASSERT_EQ(r.status, 0) << r.log;
        EXPECT_FALSE(has(r.log, "vorlyn: launcher first")) << r.log;
        EXPECT_FALSE(has(r.log, "cards: ")) << r.log;
        EXPECT_FALSE(read_text(list()).has_value()) << extra;
    }
    config("[launcher]\nshow = off\n");
    const PlayRun asked = play(home.path(), {"--launcher"});
    EXPECT_TRUE(has(asked.log, "vorlyn: launcher first")) << asked.log;
}

}  // namespace
}  // namespace vl
