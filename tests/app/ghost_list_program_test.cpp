// The ghost battle's rival list and the screens after a ghost race in runs of the program on the synthetic
// game folder, offline: the card's own runs make the list; three rivals are chosen (one removed and chosen
// again), confirmed and handed to the rival screen, which leads on to the time-zone select; a ghost race's
// result goes through the dress-up reward and the trophy screen; the bingo and crown screens run from
// their entry to their exit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_server.h"
#include "fixtures/game_folder.h"
#include "fixtures/race_files_writer.h"
#include "fixtures/temp_dir.h"
#include "fixtures/xmd_writer.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"
#include "road_log.h"

namespace vl {
namespace {

class GhostListProgram : public ::testing::Test {
protected:
    void SetUp() override { test::write_game_folder(game, {}); }

    // A card with two cars and three stored runs; the ghost battle's tutorials (and the slot unlocks
    // unless `unlocks`) already seen.
    void write_card(bool unlocks) {
        FlowCard card = FlowCard::new_card(3, 0);
        card.driver = "RYO";
        card.confirmed_tutorials = {2, 6, 22, 52};
        if (!unlocks) card.confirmed_tutorials.insert(card.confirmed_tutorials.end(), {40, 41});
        card.cars.resize(2);
        card.cars[0].player_car = "PLC_FD3S";
        card.cars[0].dressup_point = 50;
        card.cars[0].ghosts = {{"C1In_Kandabashi", "fd_a.trail", "", "", 3, 4, 0},
                               {"C1Out_Shibakouen", "fd_b.trail", "", "", 5, 6, 0}};
        card.cars[1].player_car = "PLC_CP9A6_GSR";
        card.cars[1].driver = "KEI";
        card.cars[1].ghosts = {{"Hs_Ujina", "evo.trail", "", "", 7, 8, 0}};
        test::write_text(card_path, card_to_json(card));
    }

    test::RaceRun run(const std::string& start, int frames, const std::string& input,
                      std::vector<std::string> env = {}, const std::vector<std::string>& more = {}) {
        env.push_back("VL_QUIT_AFTER_PICTURES=2");
        std::vector<std::string> args = {"--data", game.root(), "--flow-start", start, "--card-file", card_path,
                                         "--flow-frames", std::to_string(frames), "--flow-input", input};
        args.insert(args.end(), more.begin(), more.end());
        return test::run_vorlyn(args, env, home.path());
    }

    // Gas every `step` frames from `from` to `to`.
    static std::string gas_every(int from, int to, int step) {
        std::string text;
        for (int f = from; f <= to; f += step) text += (text.empty() ? "" : ",") + std::to_string(f) + ":gas";
        return text;
    }

    static bool has(const test::RaceRun& r, const std::string& line) { return r.err.find(line) != std::string::npos; }

    test::FakeGame game;
    test::TempDir home;
    const std::string card_path = home.file("cards/1.json");
};

TEST_F(GhostListProgram, ThreeRivalsFromTheCardReachTheRivalScreen) {
    write_card(false);
    const test::RaceRun r = run("ghost_battle", 400, "20:gas,75:gas,79:brake,83:gas,87:right,89:gas,93:right,95:gas,110:gas,"
                                                     "190:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r, "flow: ghost list (recommend): area -1, 3 ghosts on the card")) << r.err;
    EXPECT_TRUE(has(r, "flow: ghost list: 3 slots, 3 open, 3 to choose")) << r.err;
    EXPECT_TRUE(has(r, "ghost list: 0 chosen (1)")) << r.err;
    EXPECT_TRUE(has(r, "ghost list: 0 chosen\n")) << "brake removed the last choice\n" << r.err;
    EXPECT_TRUE(has(r, "ghost list: 3 of 3 (PLC_FD3S from C1In_Kandabashi, PLC_FD3S from C1Out_Shibakouen, "
                       "PLC_CP9A6_GSR from Hs_Ujina)\n"))
        << r.err;
    // Every rival runs on the first rival's target stage.
    EXPECT_TRUE(has(r, "flow: ghost rivals: Phantom from C1In_Kandabashi (eStage 262): PLC_FD3S, PLC_FD3S, "
                       "PLC_CP9A6_GSR"))
        << r.err;
    EXPECT_TRUE(has(r, "flow: ghost rival screen: 3 rivals")) << r.err;
    EXPECT_TRUE(has(r, "screen time_zone")) << r.err;
}

TEST_F(GhostListProgram, TheSlotUnlocksPlayOnceAndBackLeavesTheList) {
    write_card(true);
    const test::RaceRun r = run("ghost_battle", 200, "20:gas,140:brake");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r, "flow: ghost list: 3 slots, 1 open, 3 to choose")) << r.err;
    EXPECT_TRUE(has(r, "ghost list: unlock animation (1 open)")) << r.err;
    EXPECT_TRUE(has(r, "ghost list: unlocked, 2 open")) << r.err;
    EXPECT_TRUE(has(r, "ghost list: unlocked, 3 open")) << r.err;
}

// A won ghost race (one rival, first) raises the car's dress-up level and earns a trophy point: the part
// is taken and put on, then the trophy screen with its first-time tutorial, then the level-up chain.
TEST_F(GhostListProgram, AWonGhostRaceGoesThroughTheDressUpAndTheTrophy) {
    write_card(false);
    const test::RaceRun r =
        run("race", 1000, gas_every(100, 990, 12), {"VL_FLOW_RACE_RESULT=0"}, {"--flow-mode", "ghost"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r, "screen ghost_dressup")) << r.err;
    EXPECT_TRUE(has(r, "flow: dress-up: level 1 (+1), car id ")) << r.err;
    EXPECT_TRUE(has(r, ", put on (colour 0)")) << r.err;
    EXPECT_TRUE(has(r, "flow: dress-up: end at t ")) << r.err;
    EXPECT_TRUE(has(r, "flow: ghost trophy: B071_18, 1 trophies (star 1), total 1, grade 0 -> 0, tutorial 49")) << r.err;
    EXPECT_TRUE(has(r, "flow: ghost trophy: tutorial 49 confirmed")) << r.err;
    EXPECT_TRUE(has(r, "flow: ghost trophy: out at t ")) << r.err;
    EXPECT_LT(r.err.find("screen ghost_dressup"), r.err.find("screen ghost_trophy")) << r.err;
}

// Without the dress-up part pictures the dress-up still runs to its end: each missing picture is named
// once (its file and picture number), and the award is put on all the same.
TEST_F(GhostListProgram, TheDressUpWithoutItsPartPicturesNamesEachOnce) {
    write_card(false);
    std::filesystem::remove_all(game.path("data_jp/menu/menuTex/dressup_parts"));
    const test::RaceRun r =
        run("race", 1000, gas_every(100, 990, 12), {"VL_FLOW_RACE_RESULT=0"}, {"--flow-mode", "ghost"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::regex line("flow: dress-up: no texture -?\\d+ in " + game.root() + "/data_jp/menu/menuTex/dressup_parts/\\w+\\.nut\n");
    std::map<std::string, int> named;
    for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), line); it != std::sregex_iterator(); ++it)
        ++named[it->str()];
    EXPECT_FALSE(named.empty()) << r.err;
    for (const auto& [text, count] : named) EXPECT_EQ(count, 1) << text;
    EXPECT_TRUE(has(r, ", put on (colour 0)")) << r.err;
    EXPECT_TRUE(has(r, "flow: dress-up: end at t ")) << r.err;
}

TEST_F(GhostListProgram, TheCrownScreensEndThemselves) {
    write_card(false);
    test::RaceRun r = run("ghost_crown", 700, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r, "flow: ghost crown: B071_16, area -1 (page -1), other crowns 0x0")) << r.err;
    EXPECT_TRUE(has(r, ", out asked)")) << "the screen ends the movie 600 frames after its in animation\n" << r.err;

    r = run("ghost_crown_locked", 120, "2:gas,20:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r, "crown already locked (B071_7, CMN_MSG_GVB00 0)")) << r.err;
    EXPECT_TRUE(has(r, "flow: crown locked message out at t 20\n")) << "gas before the message was in does nothing\n"
                                                                      << r.err;
    EXPECT_TRUE(has(r, "screen ghost_battle")) << r.err;
}

TEST_F(GhostListProgram, TheBingoTutorialLeadsThroughTheCardToTheAreaSelect) {
    write_card(false);
    const test::RaceRun r = run("ghost_bingo_tutorial", 400, gas_every(10, 300, 20));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r, "flow: B174_02: done (gas)")) << r.err;
    EXPECT_TRUE(has(r, "flow: bingo start: B174_bingo_start_sequence (new card message)")) << r.err;
    EXPECT_TRUE(has(r, "flow: bingo card (start): 0 -> 0 numbers, lines 0 -> 0, drawn -")) << r.err;
    EXPECT_TRUE(has(r, "bingo start: out -> the area select")) << r.err;
    EXPECT_TRUE(has(r, "screen ghost_course")) << r.err;
}

// Online: the recommended search lists every ghost of the server's answer, those whose drive data came
// first: a ghost whose trail never came, or came damaged (not a trail, a gzip cut short), is listed after
// the one with its trail, not left out. The first of those is chosen and raced without a trail: against the
// race logic's own target.
TEST(GhostListServerProgram, AGhostWithoutDriveDataIsListedAndRacedWithoutATrail) {
    test::RaceFolder f;
    test::GameServer server;
    const test::GsGhost ghost = test::gs_ghost(900, "Rival");
    const std::string& trail = ghost.trail;
    server.with_state([&](test::GsState& s) {
        test::GsUser& user = s.add_user("58316209475831620947");
        user.extra = test::gs_all_tutorials_seen();
        s.add_car(user.id, test::gs_car_message("Mine", 1, 2, 3));
        const test::Bytes packed = test::gzip(test::to_bytes(trail));
        const std::pair<const char*, std::string> broken[] = {
            {"NoTrail", ""},
            {"NotATrail", std::string(64, 'x')},
            {"CutShort", std::string(packed.begin(), packed.begin() + long(packed.size() / 2))}};
        uint32_t car_id = ghost.car_id;
        for (const auto& [name, bytes] : broken) {
            test::GsGhost g = test::gs_ghost(++car_id, name);
            g.trail = bytes;
            s.ghosts.push_back(g);
        }
        s.ghosts.push_back(ghost);  // the server's last, listed first with its drive data
    });
    const std::string ini = f.work.file("net.ini");
    test::write_text(ini, "[network]\nserver = " + server.url() + "\naccess_code = 58316209475831620947\nasync = off\n");
    const test::RaceRun r = test::run_vorlyn(
        {"--data", f.game.root(), "--config", ini, "--flow-start", "ghost_battle", "--flow-frames", "1400",
         "--flow-input",
         "20:gas,ghost_list+30:right,ghost_list+33:gas,ghost_list+36:view,ghost_list+60:gas,ghost_rival+40:gas,"
         "time_zone+40:gas,setting+40:gas,ghost_vs+30-300/20:gas"},
        {"VL_QUIT_AFTER_PICTURES=1", "no_proxy=127.0.0.1"}, f.work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_EQ(e.find("left out"), std::string::npos) << e;
    EXPECT_NE(e.find("flow: net: ghost search (recommend, area 0): 4 cars, 4 listed, 3 with a trail, 1 with the "
                     "port's drive data\n"),
              std::string::npos)
        << e;
    EXPECT_NE(e.find("flow: ghost list (recommend): area -1, 4 ghosts from the server\n"), std::string::npos) << e;
    EXPECT_NE(e.find("ghost list: 1 chosen (1)"), std::string::npos) << e;
    EXPECT_NE(e.find("ghost list: 1 of 4 (PLC_"), std::string::npos) << e;
    EXPECT_NE(e.find(" from C1In_Shiodome (Target.eStage 262), no sampling (the DLL's target)\n"), std::string::npos)
        << "the rival raced has no trail\n" << e;
    EXPECT_NE(e.find("flow: ghost rival screen: 1 rival\n"), std::string::npos) << e;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(e, m, std::regex("flow: race:( --drive-car [^\n]*)\n"))) << "no race\n" << e;
    const std::string options = m[1];
    EXPECT_NE(options.find(" --drive-course C1In_Shiodome --drive-mode ghost "), std::string::npos) << options;
    EXPECT_NE(options.find(" --ghost-plate NoTrail|"), std::string::npos) << "the ghost chosen\n" << options;
    EXPECT_EQ(options.find("--drive-trail"), std::string::npos) << "the race logic's own target\n" << options;
}

// The server's ghost battle on a folder whose logic module races it natively: the recommended search lists
// the server's ghosts, and the first is chosen and raced.
class GhostDownloadProgram : public ::testing::Test {
protected:
    void SetUp() override {
        test::GameFolderOptions options;
        options.menu_races = true;
        ASSERT_TRUE(test::write_game_folder(game, options).race_module);
        server.with_state([&](test::GsState& s) {
            test::GsUser& user = s.add_user("58316209475831620947");
            user.extra = test::gs_all_tutorials_seen();
            s.add_car(user.id, test::gs_car_message("Mine", 1, 2, 3));
        });
        test::write_text(ini, "[network]\nserver = " + server.url() + "\naccess_code = 58316209475831620947\nasync = off\n");
    }

    // The mode's entry, the list's first ghost chosen and confirmed, its rival screen, the time zone and the VS
    // intro, then the race with the accelerator held (`more` added to the script).
    test::RaceRun play(const std::string& more, const std::string& until, int frames,
                       const std::vector<std::string>& env = {}) {
        std::vector<std::string> all = {"VL_QUIT_AFTER_PICTURES=1", "VL_RACE_SAVE=off", "no_proxy=127.0.0.1"};
        all.insert(all.end(), env.begin(), env.end());
        return test::run_vorlyn(
            {"--data", game.root(), "--config", ini, "--flow-start", "ghost_battle", "--flow-frames",
             std::to_string(frames), "--flow-until", until, "--drive-keys", "0-20000:gas", "--flow-input",
             "20:gas,ghost_list+30:gas,ghost_list+36:view,ghost_list+60:gas,ghost_rival+40:gas,time_zone+40:gas,"
             "setting+40:gas,ghost_vs+30-300/20:gas" + more},
            all, home.path());
    }
    std::string ghosts_dir() const { return home.file(".vorlyn/work/ghosts/"); }

    test::FakeGame game;
    test::TempDir home;
    test::GameServer server;
    const std::string ini = home.file("net.ini");
};

// A downloaded trail with a number the race logic cannot drive (one sample's speed +inf) is dropped where it
// comes in, as a damaged trail is: nothing is kept, the ghost is listed without drive data and raced against
// the race logic's own target, natively from the start to the goal, with no fault of the sanitizer build.
TEST_F(GhostDownloadProgram, ATrailWithANumberTheLogicCannotDriveIsDroppedAndTheRaceRunsToItsGoal) {
    test::TrailFile bad;
    bad.areas = {"AREA_02"};
    bad.ramp = "C1In_Kandabashi";  // where the ghost's path 0 lies
    bad.records = test::drive_samples(120);
    const float inf = std::numeric_limits<float>::infinity();
    std::memcpy(bad.records[60].data() + 12, &inf, 4);
    server.with_state([&](test::GsState& s) {
        test::GsGhost g = test::gs_ghost(900, "Rival");
        g.ramp = 0;
        g.path = 0;
        const std::vector<uint8_t> bytes = test::trail_file_bytes(bad);
        g.trail.assign(bytes.begin(), bytes.end());
        s.ghosts.push_back(g);
    });
    const test::RaceRun r = play("", "post_race+2", 12000);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    test::LogOnFailure shown{e};
    size_t at = test::after(e, "flow: net: ghost car 900: path 0: trail refused (a speed that is not finite or out of "
                               "range)\n", 0);
    at = test::after(e, "flow: net: ghost search (recommend, area 0): 1 cars, 1 listed, 1 with a trail, 0 with the "
                        "port's drive data\n", at);
    at = test::after(e, " from C1In_Kandabashi (Target.eStage 262), no sampling (the DLL's target)\n", at);
    at = test::after(e, " --drive-course C1In_Kandabashi --drive-mode ghost ", at);
    EXPECT_EQ(e.find("--drive-trail"), std::string::npos) << "the race logic's own target";
    at = test::after(e, "drive: native simulation", at);
    at = test::after(e, ": race started\n", at);
    at = test::after(e, ", goal, ", at);
    test::after(e, "flow: ghost battle C1In_Kandabashi: ", at);
    for (const char* fault : {"runtime error", "AddressSanitizer", "not native", "did not load"})
        EXPECT_EQ(e.find(fault), std::string::npos) << fault;
    EXPECT_FALSE(std::filesystem::exists(ghosts_dir() + "net_car900_path0.sampling"));
}

// A downloaded trail that cannot be put on the disk whole (its write made to fail, as on a full disk) is
// said not written and leaves no file: the ghost is listed without drive data (on the ramp the search gave),
// the rival line says the race logic's own target, and the race starts without a trail.
TEST_F(GhostDownloadProgram, ATrailThatCannotBeWrittenIsNeverOffered) {
    server.with_state([&](test::GsState& s) {
        test::GsGhost g = test::gs_ghost(900, "Rival");
        g.path = 0;  // C1In_Kandabashi's
        g.trail = test::ramp_trail("C1In_Kandabashi", 900);
        s.ghosts.push_back(g);
    });
    const test::RaceRun r = play("", "post_race", 12000, {"VL_FILE_FAIL=write:net_car900_path0.sampling"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    test::LogOnFailure shown{e};
    const std::string file = ghosts_dir() + "net_car900_path0.sampling";
    size_t at = test::after(e, "flow: net: ghost car 900: path 0: trail not written (cannot write " + file + ".tmp.", 0);
    at = test::after(e, ": Input/output error)\n", at);
    at = test::after(e, "flow: net: ghost search (recommend, area 0): 1 cars, 1 listed, 1 with a trail, 0 with the "
                        "port's drive data\n", at);
    at = test::after(e, " from C1In_Shiodome (Target.eStage 262), no sampling (the DLL's target)\n", at);
    at = test::after(e, " --drive-course C1In_Shiodome --drive-mode ghost ", at);
    test::after(e, ": race started\n", at);
    EXPECT_EQ(e.find("--drive-trail"), std::string::npos) << "the race logic's own target";
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Two plays, each downloading the drive data of the server's two ghosts into the ghost folder: each play's
// downloads go when the play ends, and a download an earlier run left (it died mid-play) goes at the next
// run's first download.
TEST_F(GhostDownloadProgram, EachPlaysDownloadedTrailsGoWhenThePlayEnds) {
    server.with_state([&](test::GsState& s) {
        for (const uint32_t id : {900u, 901u}) {
            test::GsGhost g = test::gs_ghost(id, "Rival");
            g.path = 0;  // C1In_Kandabashi's
            g.trail = test::ramp_trail("C1In_Kandabashi", id);
            s.ghosts.push_back(g);
        }
    });
    const std::string left = ghosts_dir() + "net_car5_path0.sampling";
    test::write_text(left, "left by a run that died");
    // From the race's end through the results, No on the continue screen, and the card's save to the attract.
    const std::string to_the_end =
        ",post_race+1-300/10:gas,ghost_dressup+20-300/10:gas,ghost_trophy+20-300/10:gas,run_result+20-300/10:gas,"
        "continue+10:right,continue+16:gas,save_card+20-900/10:gas";
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "first play" : "second play");
        const test::RaceRun r = play(to_the_end, "attract+1", 16000);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string& e = r.err;
        test::LogOnFailure shown{e};
        size_t at = 0;
        if (k == 0) at = test::after(e, "flow: removed 1 downloaded trail(s) from " + home.file(".vorlyn/work/ghosts") + "\n", at);
        at = test::after(e, "flow: net: ghost car 900: path 0 (C1In_Kandabashi), ", at);
        at = test::after(e, ": race started\n", at);
        at = test::after(e, ": continue no\n", at);
        at = test::after(e, "flow: removed 2 downloaded trail(s) from " + home.file(".vorlyn/work/ghosts") + "\n", at);
        test::after(e, ": screen attract\n", at);
        for (const auto& entry : std::filesystem::directory_iterator(ghosts_dir()))
            EXPECT_NE(entry.path().filename().string().rfind("net_", 0), 0u) << entry.path() << " left";
    }
}

}  // namespace
}  // namespace vl
