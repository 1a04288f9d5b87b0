// The server's ghosts and attract data in the real program (bin/vorlyn headless, the test screens of
// VL_TEST_SCREENS) against the test game server: the card touch brings the card's cars, the attract fetch
// the rankings, and the recommended ghost search lists a ghost with its drive data in the card's ghost folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "fixtures/game_server.h"
#include "fixtures/temp_dir.h"
#include "race_runs.h"

namespace vl {
namespace {

TEST(ServerGhostsProgram, CardTouchThenGhostSearchAndAttractData) {
    test::RaceFolder f;
    test::GameServer server;
    const test::GsGhost ghost = test::gs_ghost(900, "Rival");
    const std::string& trail = ghost.trail;
    server.with_state([&](test::GsState& s) {
        test::GsUser& user = s.add_user("58316209475831620947");
        s.add_car(user.id, test::gs_car_message("Mine", 1, 2, 3));
        s.ghosts.push_back(ghost);
        s.blobs["ranking"] = pb::Writer().s(1, pb::Writer().u(1, 101).s(2, pb::Writer().u(1, 1).s(4, "Ace").bytes).bytes).bytes;
    });
    const std::string ini = f.work.file("net.ini");
    test::write_text(ini, "[network]\nserver = " + server.url() + "\naccess_code = 58316209475831620947\nasync = off\n");
    const test::RaceRun r = test::run_vorlyn(
        {"--data", f.game.root(), "--config", ini, "--flow-start", "probe_ghosts", "--flow-frames", "60"},
        {"VL_TEST_SCREENS=1", "VL_QUIT_AFTER_PICTURES=1", "no_proxy=127.0.0.1"}, f.work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("ghosts: card touch sent"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("attract: 1 ranking lists, 0 crowns, first Ace"), std::string::npos) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(ghosts: ok, 1 listed, 1 with drive data, first Rival on C1In_Shiodome \(([^)]+)\))")))
        << r.err;
    EXPECT_EQ(test::read_text(m[1]).value_or(""), trail) << "the drive data as the server sent it";
    EXPECT_NE(r.err.find("flow: net: ghost search (recommend, area 0): 1 cars, 1 listed, 1 with a trail"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(server.count("search_cars"), 1u);
}

}  // namespace
}  // namespace vl
