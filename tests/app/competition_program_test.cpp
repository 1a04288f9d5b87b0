// The competition and Koshien screens in runs of the real program (headless, the synthetic game folder's
// event layouts and event table): offline each screen is driven from its entry to its exits by a key
// script; against the test game server the mode select's competition and Koshien items lead through the
// tutorial, the title with the server's state and the challenge to the rival screen, and stay closed when
// the server refuses their status.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "event_runs.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/picture_file.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

using W = pb::Writer;
using test::frame_of;
using test::has;
using test::next_switch;
using test::switched_at;

class CompetitionProgram : public test::EventRuns {};

// The competition tutorial (gas), the title's fixed 342 steps offline (no event, no result) and the
// challenge taken: the rival screen 40 steps after the decision.
void competition_road_offline(CompetitionProgram& t) {
    const test::RaceRun r = t.run("ghost_ocm_tutorial", 420, "10:gas,370:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "flow: B074_2: tutorial 7 confirmed (gas)\n")) << e;
    const int title = switched_at(e, "ghost_ocm_title");
    EXPECT_EQ(title, 11) << "the tutorial's movie reported its end on the next step\n" << e;
    EXPECT_TRUE(has(e, "flow: B074_3_1: qualifying, area 0, result=-2147483648, rank=0\n")) << e;
    EXPECT_TRUE(has(e, "flow: B074_3_1: event 0 (not in ZenichiConfig.lua), name plates [], date \"\"\n")) << e;
    // The title ticks first on the step after the switch and names the challenge on its 343rd.
    EXPECT_EQ(switched_at(e, "ghost_ocm_challenge"), title + 343) << e;
    EXPECT_EQ(frame_of(e, "B074_3_2: challenge\n"), 370) << e;
    EXPECT_EQ(switched_at(e, "ghost_rival"), 410) << e;
}

// The Koshien tutorial, its title (no round: 300 steps shown) and the challenge declined: back to the mode
// select with the plain ghost battle.
void koshien_road_offline(CompetitionProgram& t) {
    const test::RaceRun r = t.run("ghost_koshien_tutorial", 440, "5:gas,370:right,375:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "flow: B175_1: round 0, DRIVE/ghost_battle/B175_01_TUTORIAL00\n")) << e;
    EXPECT_TRUE(has(e, "flow: B175_1: tutorial 55 confirmed (gas)\n")) << e;
    const int title = switched_at(e, "ghost_koshien_title");
    ASSERT_GT(title, 0) << e;
    EXPECT_TRUE(has(e, "flow: B175_2_1: result none, 0 s left, 0 shops (0 rivals)\n")) << e;
    EXPECT_TRUE(has(e, "flow: B175_2_1: round 0, 5 s\n")) << e;
    EXPECT_EQ(switched_at(e, "ghost_koshien_challenge"), title + 343) << e;
    // Offline the pick is no Koshien target, so the screen shows the competition's layout.
    EXPECT_EQ(frame_of(e, "B074_3_2: no challenge\n"), 375) << e;
    EXPECT_EQ(switched_at(e, "ghost_battle"), 415) << e;
}

// The revenge tutorial closed by gas goes to the rival list; the Koshien result after a race that did not
// reach the goal shows the record unchanged and leaves by gas.
void revenge_and_koshien_result(CompetitionProgram& t) {
    const test::RaceRun rev = t.run("ghost_revenge_tutorial", 20, "5:gas");
    ASSERT_EQ(rev.status, 0) << rev.err;
    EXPECT_TRUE(has(rev.err, "flow: B071_4_4: tutorial 22 confirmed (revenge)\n")) << rev.err;
    EXPECT_EQ(switched_at(rev.err, "ghost_list"), 6) << rev.err;

    const test::RaceRun res = t.run("ghost_koshien_result", 60, "40:gas");
    ASSERT_EQ(res.status, 0) << res.err;
    EXPECT_TRUE(has(res.err, "flow: B175_3_3: koshien 0 round 0: no goal 0 -> 0, challenges 0 -> 0, updates 0 -> 0\n"))
        << res.err;
    EXPECT_FALSE(has(res.err, "B175_3_2")) << "offline there is no prize\n" << res.err;
    EXPECT_EQ(next_switch(res.err, 0), 41) << "out on the gas, its movie done on the next step\n" << res.err;
}

// The brake game: the car stopped by the brake ends the run in slot 2 (plate 1; no event offline, so no
// item), or the run skipped with the view key gives nothing; both leave 40 steps after their end.
void brake_game(CompetitionProgram& t) {
    const test::RaceRun r = t.run("ghost_ocm_minigame", 120, "10:brake,20:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "flow: B074_4_1: pattern 0 (zones 184 / 152 / 72), before_brake_point -1\n")) << e;
    EXPECT_TRUE(has(e, "flow: frame 3: B074_4_1: enable_brake 1\n")) << e;
    EXPECT_TRUE(has(e, "flow: frame 10: B074_4_1: brake\n")) << e;
    EXPECT_TRUE(has(e, "flow: frame 11: B074_4: brake point 150, plate 1 (item -1)\n")) << e;
    EXPECT_EQ(next_switch(e, 0), 60) << "gas at 20 leaves, 40 steps to the next screen\n" << e;

    const test::RaceRun s = t.run("ghost_ocm_minigame", 80, "10:view");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_TRUE(has(s.err, "flow: frame 10: B074_4_1: skipped\n")) << s.err;
    EXPECT_FALSE(has(s.err, "B074_4: brake point")) << s.err;
    EXPECT_EQ(next_switch(s.err, 0), 50) << s.err;

    // Never braked, the movie never ends its run: it is cut off after 3600 steps with the last slot's plate at
    // brake point 0.
    const test::RaceRun cut = t.run("ghost_ocm_minigame", 3610, "");
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_TRUE(has(cut.err, "flow: frame 3601: B074_4: brake point 0, plate 3 (item -1)\n")) << cut.err;
}

// The title layout and the brake game's layout are drawn: a square of each is bright, the gap beside it dark.
void layouts_drawn(CompetitionProgram& t) {
    for (const char* screen : {"ghost_ocm_title", "ghost_ocm_minigame"}) {
        test::TempDir out;
        const std::string shot = out.file("shot.png");
        const test::RaceRun r =
            test::run_vorlyn({"--data", t.game->root(), "--flow-start", screen, "--flow-frames", "60"},
                             {"VL_QUIT_AFTER_PICTURES=2", "VL_WINDOW_SHOT=1:" + shot}, t.home.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const test::PictureFile p = test::read_picture(shot);
        ASSERT_FALSE(p.empty()) << screen << "\n" << r.err;
        using M = test::MenuLayerMovie;
        const float sx = p.w / 1360.0f, sy = p.h / 768.0f;
        const auto sum = [&](float x, float y) {
            const int px = int(x * sx), py = int(y * sy);
            return p.at(px, py, 0) + p.at(px, py, 1) + p.at(px, py, 2);
        };
        EXPECT_GT(sum(M::kLeft + 50, M::kTop + 50), 600) << screen;
        EXPECT_LT(sum(M::kLeft + 125, M::kTop + 25), 150) << screen;
    }
}

TEST_F(CompetitionProgram, EventScreensOffline) {
    competition_road_offline(*this);
    koshien_road_offline(*this);
    revenge_and_koshien_result(*this);
    brake_game(*this);
}

TEST_F(CompetitionProgram, LayoutsDrawn) { layouts_drawn(*this); }

// ---- against the test game server ---------------------------------------------------------------------

// The ghost battle's tutorial skipped, the mode select's default item (the recommended list), back from the
// list, and the mode select again from step 120 (its items take input from step 128).
const std::string kToTheModeSelect = "5:view,14:gas,80:brake";

struct Online : test::EventServer {
    explicit Online(const test::TempDir& dir) : EventServer(dir) {
        server.with_state([&](test::GsState& s) {
            // One ghost for the recommended list.
            s.ghosts.push_back(test::gs_ghost(900, "Other"));
        });
    }
    // Round 1 of Koshien 4 runs now (phase 2: t1 passed, t2 three days ahead), reception open and the store
    // qualified; with `prize`, every prize slot of the rounds holds name plate 301.
    void koshien_schedule(bool prize) {
        const uint64_t day = 86400;
        W times;
        times.u(1, 4);
        const int fields[10] = {2, 3, 4, 5, 6, 7, 9, 10, 15, 16};
        for (int i = 0; i < 10; ++i) times.u(fields[i], i == 0 ? now - 100 : now + uint64_t(3 * i) * day);
        W koshien;
        koshien.s(1, times.bytes);
        if (prize) {
            W prizes;
            for (int slot = 1; slot <= 11; ++slot) prizes.s(slot, W().u(1, 17).u(2, 301).bytes);
            koshien.s(2, prizes.bytes);
        }
        blob("register_system_info", W().s(37, koshien.u(3, 1).u(4, 1).u(5, 1).bytes).bytes);
    }
    // The event's target: car 700 of another player on the ramp of index 3.
    static std::string target() {
        const std::string car = W().u(1, 700).bytes + test::gs_car_message("Rival", 1, 2, 3, 12, 11, 20);
        return W().s(3, W().s(1, car).u(3, 3).bytes).bytes;
    }
};

TEST_F(CompetitionProgram, CompetitionFromTheModeSelectWithTheServersStateAndEvent) {
    Online o(home);
    // Qualifying runs now (an hour old, a day to go); the main draw follows; the course is in area 18.
    const uint64_t day = 86400, n = o.now;
    o.blob("register_system_info", W().s(12, W().u(1, 1).u(2, n - 3600).u(3, n + day).u(4, n + 2 * day).u(5, n + 9 * day)
                                                 .u(6, n + 10 * day).u(9, 18).u(10, 5).bytes).bytes);
    o.blob("load_ghost_competition_info", W().u(2, 1).u(5, 1).u(7, 1250).u(8, 4).bytes);
    o.blob("ghost_competition_target", Online::target());
    const test::RaceRun r = run("ghost_tutorial", 600, kToTheModeSelect + ",130:left,133:left,136:left,139:left,142:gas,190:gas,545:gas",
                                {}, {"--config", o.ini});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_EQ(switched_at(e, "ghost_battle", 6), 120) << "back from the list\n" << e;
    EXPECT_TRUE(has(e, "flow: net: competition 1: phase 2, period 1, open, qualified, rank 4, result 1250")) << e;
    EXPECT_TRUE(has(e, "flow: frame 142: ghost battle item 0\n")) << e;
    const int tutorial = switched_at(e, "ghost_ocm_tutorial");
    ASSERT_EQ(tutorial, 182) << e;
    EXPECT_TRUE(has(e, "flow: B074_2: tutorial 7 confirmed (gas)\n")) << e;
    EXPECT_TRUE(has(e, "flow: B074_3_1: qualifying, area 18, result=1250, rank=4\n")) << e;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(e, m, std::regex(R"(flow: B074_3_1: event 1, name plates \[1, 2, 3, 4\], date "(\d+)/(\d+)/(\d+)\((\w+)\) (\d+):(\d\d)-)")))
        << e;
    EXPECT_FALSE(has(e, "flow: no texture")) << "the event's title and plate pictures load\n" << e;
    const int title = switched_at(e, "ghost_ocm_title");
    EXPECT_EQ(switched_at(e, "ghost_ocm_challenge"), title + 343) << e;
    EXPECT_EQ(frame_of(e, "B074_3_2: challenge\n"), 545) << e;
    EXPECT_EQ(switched_at(e, "ghost_rival"), 585) << e;
}

// The events' status requests answered with an error code at the mode select: the competition's stays
// without a line of its own, the Koshien's and the expedition's log their failures, and each event stays
// closed: the competition item leads to the plain rival screen, not to the competition.
TEST_F(CompetitionProgram, EventsWhoseStatusFailsStayClosedAtTheModeSelect) {
    Online o(home);
    o.koshien_schedule(false);
    const uint64_t day = 86400, n = o.now;
    o.server.with_state([&](test::GsState& s) {
        s.blobs["register_system_info"] +=
            W().s(12, W().u(1, 1).u(2, n - 3600).u(3, n + day).u(4, n + 2 * day).u(5, n + 9 * day).u(6, n + 10 * day)
                          .u(9, 18).u(10, 5).bytes)
                .s(30, W().u(1, 5).u(2, n - 3600).u(3, n + day).u(4, n + 2 * day).s(5, "OSAKA").bytes)
                .bytes;
    });
    // Each answer would open its event but for the error code.
    for (const char* method : {"load_ghost_competition_info", "load_ghost_koshien_info", "load_ghost_expedition_info"})
        o.server.answer_raw(method, W().u(1, 3).u(2, 1).u(5, 1).u(8, 4).bytes);
    const test::RaceRun r = run("ghost_tutorial", 200, kToTheModeSelect + ",130:left,133:left,136:left,139:left,142:gas",
                                {}, {"--config", o.ini});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_GE(o.server.count("load_ghost_competition_info"), 1u) << e;
    EXPECT_FALSE(has(e, "flow: net: competition 1:")) << e;
    EXPECT_TRUE(has(e, "flow: net: load_ghost_koshien_info failed: Koshien closed\n")) << e;
    EXPECT_TRUE(has(e, "flow: net: load_ghost_expedition_info failed: the expedition stays hidden\n")) << e;
    EXPECT_TRUE(has(e, "flow: frame 142: ghost battle item 0\n")) << e;
    EXPECT_EQ(switched_at(e, "ghost_ocm_tutorial|ghost_ocm_title"), -1) << e;
    EXPECT_EQ(switched_at(e, "ghost_rival"), 182) << e;
}

TEST_F(CompetitionProgram, KoshienFromTheModeSelectShowsTheRoundAndTheRivalShops) {
    Online o(home);
    o.koshien_schedule(false);
    o.blob("load_ghost_koshien_info", W().u(2, 1).u(5, 1234).u(6, 2).bytes);
    const std::string own_place = "JPN0123";
    o.blob("load_ghost_koshien_ranking",
           W().s(5, W().u(1, 1).u(3, 90).s(4, "JPN0999").s(6, "Rival Arcade").bytes)
               .s(5, W().u(1, 2).u(3, 80).s(4, own_place).s(6, "Test Arcade").bytes)
               .s(6, W().u(1, 3).u(2, 1).u(3, 4200).bytes)
               .bytes);
    o.blob("ghost_koshien_target", Online::target());
    const test::RaceRun r = run("ghost_tutorial", 590, kToTheModeSelect + ",130:left,133:left,136:gas,184:gas,535:gas", {},
                                {"--config", o.ini});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_EQ(switched_at(e, "ghost_battle", 6), 120) << "back from the list\n" << e;
    EXPECT_TRUE(has(e, "flow: frame 136: ghost battle item 2\n")) << e;
    EXPECT_EQ(switched_at(e, "ghost_koshien_tutorial"), 176) << e;
    EXPECT_TRUE(has(e, "flow: B175_1: round 1, DRIVE/ghost_battle/B175_01_TUTORIAL00\n")) << e;
    EXPECT_TRUE(std::regex_search(e, std::regex(R"(flow: B175_2_1: result 1234, \d+ s left, 2 shops \(1 rivals\)\n)")))
        << e;
    EXPECT_TRUE(has(e, "flow: B175_2_1: round 1, 5 s\n")) << e;
    EXPECT_TRUE(has(e, "flow: DRIVE/ghost_battle/B175_02_02_CHALLENGE_SEL00 has no atlas cmn_car_dummy00.tga"))
        << "the target's 3D car view opened and was put into the layout\n" << e;
    const int title = switched_at(e, "ghost_koshien_title");
    EXPECT_EQ(title, 185) << e;
    EXPECT_EQ(switched_at(e, "ghost_koshien_challenge"), title + 343) << e;
    EXPECT_EQ(frame_of(e, "B175_2_2: challenge\n"), 535) << e;
    EXPECT_EQ(switched_at(e, "ghost_rival"), 575) << e;
}

TEST_F(CompetitionProgram, KoshienResultGivesTheRoundsPrizeOnline) {
    Online o(home);
    o.koshien_schedule(true);
    const test::RaceRun r = run("ghost_koshien_result", 120, "20:gas", {}, {"--config", o.ini});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "flow: B175_3_2: the round's prize, category 17 id 301\n")) << e;
    EXPECT_TRUE(has(e, "flow: B175_3_3: koshien 0 round 0: no goal")) << e;
}

// A Koshien race from the mode select on the stand-in logic module's ghost race; the round gives name plate
// 301, but its prize movie does not load: the prize part is left out, and the result saved at the end of
// the road carries no new item.
TEST_F(CompetitionProgram, AKoshienPrizeWhoseMovieDoesNotLoadIsNotGiven) {
    Online o(home);
    o.server.with_state(
        [](test::GsState& s) { s.user_by_code(test::EventServer::kEventAccess)->extra = test::gs_all_tutorials_seen(); });
    o.koshien_schedule(true);
    o.blob("load_ghost_koshien_info", W().u(2, 1).u(5, 1234).u(6, 2).bytes);
    o.blob("ghost_koshien_target", Online::target());
    const test::StandinGhostRaces races;
    if (!races.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    std::filesystem::remove(races.folder.game.path("data_jp/flash/DRIVE/ghost_battle/B175_03_02_GETPARTS00.LMD"));
    // The mode select's Koshien item, then gas every 10 steps (the race's gas is held).
    std::string keys = "ghost_battle+10:left,ghost_battle+13:left,ghost_battle+16:gas";
    for (int f = 60; f <= 3000; f += 10) keys += "," + std::to_string(f) + ":gas";
    const test::RaceRun r =
        races.run("ghost_battle", 3000, keys, {"--config", o.ini, "--flow-until", "continue"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "flow: B175_3_3: koshien 4 round 1: raced ")) << e;
    EXPECT_FALSE(has(e, "B175_3_2")) << e;
    EXPECT_TRUE(has(e, "reached continue (--flow-until)")) << e;
    const std::vector<std::string> saves = o.server.bodies("save_game_result");
    ASSERT_EQ(saves.size(), 1u) << e;
    pb::Message save;
    ASSERT_TRUE(save.parse(saves[0]));
    for (const pb::Message& item : save.ms(13))
        EXPECT_FALSE(item.u(1, 0) == 17 && item.u(2, 0) == 301) << "the prize went to the car";
}

}  // namespace
}  // namespace vl
