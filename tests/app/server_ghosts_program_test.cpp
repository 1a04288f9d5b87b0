// The server's ghosts and attract data in the real program (bin/vorlyn headless, the test screens of
// VL_TEST_SCREENS) against the test game server: the card touch brings the card's cars, the attract fetch
// the rankings, and the recommended ghost search lists a ghost with its drive data in the card's ghost folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "fixtures/game_server.h"
#include "fixtures/picture_file.h"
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

// A paced run whose ghost search the server answers only after 2.5 s, made on the frame loop (async off): the
// window goes on meanwhile, each slice of the wait a picture of its own, and past its first half second the
// last picture shows the wait's sign; once the answer is in, the search goes on as it would have.
TEST(ServerGhostsProgram, TheWindowGoesOnWhileTheFrameLoopWaitsOnTheServer) {
    test::RaceFolder f;
    test::GameServer server;
    server.with_state([&](test::GsState& s) {
        test::GsUser& user = s.add_user("58316209475831620947");
        s.add_car(user.id, test::gs_car_message("Mine", 1, 2, 3));
        s.ghosts.push_back(test::gs_ghost(900, "Rival"));
    });
    test::HttpReply late;
    late.delay_ms = 2500;
    late.body = pb::Writer().u(1, 0).bytes;  // nothing listed: the answer as such does not matter here
    server.fail_next("search_cars", 1, late);
    const std::string ini = f.work.file("net.ini");
    test::write_text(ini, "[network]\nserver = " + server.url() + "\naccess_code = 58316209475831620947\nasync = off\n");
    const std::string early = f.work.file("early.png"), waiting = f.work.file("waiting.png");
    const test::RaceRun r = test::run_vorlyn(
        {"--data", f.game.root(), "--config", ini, "--flow-start", "probe_ghosts"},
        {"VL_TEST_SCREENS=1", "VL_PACE_HZ=60", "VL_QUIT_AFTER_PICTURES=30", "no_proxy=127.0.0.1",
         "VL_WINDOW_SHOT=wait_server+5:" + early + ",wait_server+60:" + waiting},
        f.work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t shot = r.err.find("wrote " + waiting);
    ASSERT_NE(shot, std::string::npos) << r.err;
    EXPECT_LT(r.err.find("wrote " + early), shot) << r.err;
    EXPECT_GT(r.err.find("probe: frame 1: ghosts: "), shot) << "the search ends after the wait's pictures\n" << r.err;
    EXPECT_EQ(server.count("search_cars"), 1u);
    // The sign: a dark box with light text in the middle of the picture, which the wait's first pictures lack.
    const auto sign = [](const test::PictureFile& p) {
        int dark = 0, light = 0;
        for (int y = int(0.475f * p.h); y < int(0.525f * p.h); ++y)
            for (int x = int(0.4f * p.w); x < int(0.6f * p.w); ++x) {
                const int lo = std::min({p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)});
                const int hi = std::max({p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)});
                dark += hi < 70;
                light += lo > 200;
            }
        return dark > 100 && light > 20;
    };
    const test::PictureFile before = test::read_picture(early), during = test::read_picture(waiting);
    ASSERT_FALSE(before.empty() || during.empty()) << r.err;
    EXPECT_FALSE(sign(before));
    EXPECT_TRUE(sign(during));
}

}  // namespace
}  // namespace vl
