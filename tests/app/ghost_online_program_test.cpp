// The ghost battle's online lists in runs of the program against the test game server: the crown holders by
// area, the revenge list of the car's stamp targets and the bingo targets. The rival chosen from each list
// becomes the race's rival with the trail the server sent; a won bingo race that completes a line shows the
// bingo result and reports the number won with the result, from which the server gives the line's prize.
// The race start's ghost-battle information marks its challengers in the next VS intro; a race start whose
// requests the server refuses goes on with the card's data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/game_server.h"
#include "fixtures/race_files_writer.h"
#include "fixtures/temp_dir.h"
#include "fixtures/xmd_writer.h"
#include "flow/results/ghost_ramps.h"
#include "net/pb.h"
#include "race_runs.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

constexpr const char* kCode = "58316209475831620947";

using vl::test::has;

// load_user's field 15: one flag per tutorial number, set for the confirmed ones.
std::string tutorials_field(const std::vector<int>& confirmed) {
    pb::Writer w;
    const int last = *std::max_element(confirmed.begin(), confirmed.end());
    for (int i = 0; i <= last; ++i)
        w.u(15, std::find(confirmed.begin(), confirmed.end(), i) != confirmed.end() ? 1 : 0);
    return w.bytes;
}

// A trail of car `id` recorded on ghost ramp `ramp` (a trail answer without its ramp is of ramp 0).
std::string good_trail(uint32_t id, int32_t ramp) {
    return test::ramp_trail(vl::flow_ghost_ramps()[size_t(std::max(ramp, 0))], id);
}

// The text as a regular expression that matches it literally.
std::string escaped(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The options line the flow hands to the race; empty when there is none.
std::string race_options(const std::string& log) {
    std::smatch m;
    return std::regex_search(log, m, std::regex("flow: race:( --drive-car [^\n]*)\n")) ? std::string(m[1]) : "";
}

// Gas every `step` frames from `from` to `to`.
std::string gas_every(int from, int to, int step) {
    std::string text;
    for (int f = from; f <= to; f += step) text += (text.empty() ? "" : ",") + std::to_string(f) + ":gas";
    return text;
}

class GhostOnlineProgram : public ::testing::Test {
protected:
    // A card at the server with one car of level 11 (the level select opens on its last level, one step
    // from the crown item); the ghost battle's tutorials are seen.
    void SetUp() override {
        server.with_state([&](test::GsState& s) {
            test::GsUser& user = s.add_user(kCode);
            user.extra = tutorials_field({2, 6, 22, 40, 41, 49, 52, 58});
            own = s.add_car(user.id, test::gs_car_message("Mine", 1, 2, 3, 10, 10, 11)).id;
        });
        test::write_text(ini, "[network]\nserver = " + server.url() + "\naccess_code = " + kCode + "\nasync = off\n");
    }

    // A ghost of car `id` at the server: its car message, where it was run and a good trail.
    static test::GsGhost ghost(uint32_t id, const std::string& name, int32_t area, int32_t ramp, int32_t path) {
        test::GsGhost g;
        g.car_id = id;
        g.car = pb::Writer().u(1, id).bytes + test::gs_car_message(name, 1, 2, 3, 12, 11, 9);
        g.area = area;
        g.ramp = ramp;
        g.path = path;
        g.level = 9;
        g.trail_id = id * 10;
        g.trail = good_trail(id, ramp);
        return g;
    }

    test::RaceRun run(const std::string& start, int frames, const std::string& input,
                      std::vector<std::string> env = {}, const std::vector<std::string>& more = {}) {
        env.insert(env.end(), {"VL_QUIT_AFTER_PICTURES=1", "no_proxy=127.0.0.1"});
        std::vector<std::string> args = {"--data", f.game.root(), "--config", ini, "--flow-start", start, "--flow-mode",
                                         "ghost", "--flow-frames", std::to_string(frames), "--flow-input", input};
        args.insert(args.end(), more.begin(), more.end());
        return test::run_vorlyn(args, env, f.work.path());
    }

    std::string ghosts_dir() const { return f.work.file(".vorlyn/work/ghosts/"); }

    test::RaceFolder f;
    test::GameServer server;
    const std::string ini = f.work.file("net.ini");
    uint32_t own = 0;
};

// A result given in the race's place (the test seam) starts the play in the mode it names: "ta=" a time
// attack, whose session is 600 s and asks for no ghost battle information; without it the ghost battle's own
// 900 s session and its battle information.
TEST_F(GhostOnlineProgram, AGivenResultStartsThePlayInTheModeItNames) {
    struct Case {
        const char* result;
        uint64_t session;
        size_t battle_info;
    };
    for (const Case& c : {Case{"0 ta=C1In", 600, 0}, Case{"0", 900, 1}}) {
        SCOPED_TRACE(c.result);
        const size_t asked = server.count("load_ghost_battle_info");
        const size_t sessions = server.bodies("update_user_session").size();
        const test::RaceRun r = run("race", 30, "", {std::string("VL_FLOW_RACE_RESULT=") + c.result});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(has(r.err, "race result rank 0 (VL_FLOW_RACE_RESULT)\n")) << r.err;
        const std::vector<std::string> bodies = server.bodies("update_user_session");
        std::vector<uint64_t> lengths;
        for (size_t k = sessions; k < bodies.size(); ++k) {
            pb::Message m;
            ASSERT_TRUE(m.parse(bodies[k]));
            if (m.u(7, 0) != 0) lengths.push_back(m.u(7, 0));  // 0 ends the session
        }
        EXPECT_EQ(lengths, std::vector<uint64_t>{c.session}) << r.err;
        EXPECT_EQ(server.count("load_ghost_battle_info") - asked, c.battle_info) << r.err;
    }
}

// The search by level: the level select's last item lists the crown holders. The holder of area 0 is
// chosen, its crown locked and its trail fetched by area; the rival is raced on the ramp of that trail.
TEST_F(GhostOnlineProgram, TheCrownListsHoldersAndTheChosenHoldersTrailBecomesTheRival) {
    server.with_state([&](test::GsState& s) {
        test::GsGhost g = ghost(700, "Crown", 0, 1, 3);
        s.crowns.push_back({g.car_id, g.area, g.car, g.trail_id, 0});
        s.ghosts.push_back(g);
    });
    const test::RaceRun r =
        run("ghost_battle", 1330, "15:right,20:gas,80:gas,135:right,140:gas,300:gas,325:gas," + gas_every(400, 520, 20));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "ghost search level 11\n")) << e;
    EXPECT_TRUE(has(e, "flow: net: crown list: 1 areas, 1 held by cars (the car holds 0x0)\n")) << e;
    EXPECT_TRUE(has(e, "flow: ghost list (crown): area -1, 1 ghost from the server\n")) << e;
    EXPECT_TRUE(has(e, "ghost list: 1 of 1 (")) << e;
    EXPECT_TRUE(has(e, "flow: net: crown locked (area 0)\n")) << e;
    const std::string trail = ghosts_dir() + "net_crown_car700_area0.sampling";
    EXPECT_TRUE(std::regex_search(e, std::regex(R"(flow: net: crown trail of car 700: area 0, ramp 1 \(C1In_Shiodome\), path 3, )" +
                                                std::to_string(good_trail(700, 1).size()) + " bytes")))
        << e;
    EXPECT_TRUE(has(e, "flow: ghost rival screen: 1 rival\n")) << e;
    EXPECT_EQ(server.count("lock_crown"), 1u);
    // Through the time of day, the course loading and the VS intro to the race: a crown race on the
    // trail's ramp against that trail, which the race logic reads.
    const std::string options = race_options(e);
    ASSERT_FALSE(options.empty()) << "no race was handed over\n" << e;
    EXPECT_TRUE(has(options, " --drive-course C1In_Shiodome --drive-mode ghost --drive-target-stage 262 ")) << options;
    EXPECT_TRUE(has(options, " --drive-ghost-crown on --ghost-crown-mark 1 ")) << options;
    EXPECT_TRUE(has(options, " --drive-trail " + trail + " ")) << options;
    EXPECT_TRUE(std::regex_search(e, std::regex("(drive: ghost trail|kova_rire: trail) " + escaped(trail) + " \\(" +
                                                std::to_string(good_trail(700, 1).size()) + " bytes\\)")))
        << "the trail as the server sent it\n" << e;
    // The stand-in's race does not load here, which ends the play: the trail the play downloaded goes with it.
    EXPECT_TRUE(has(e, "flow: removed 1 downloaded trail(s) from ")) << e;
    EXPECT_FALSE(std::filesystem::exists(trail));
}

// A crown holder whose trail comes back damaged (a gzip cut short) is not raced as a broken rival: the crown
// race goes on against the race logic's own target, and no trail file is kept.
TEST_F(GhostOnlineProgram, ACrownHoldersDamagedTrailIsNotRaced) {
    server.with_state([&](test::GsState& s) {
        test::GsGhost g = ghost(701, "Broken", 0, 1, 3);
        const test::Bytes packed = test::gzip(test::to_bytes(g.trail));
        g.trail.assign(packed.begin(), packed.begin() + long(packed.size() / 2));
        s.crowns.push_back({g.car_id, g.area, g.car, g.trail_id, 0});
        s.ghosts.push_back(g);
    });
    const test::RaceRun r = run("ghost_battle", 450, "15:right,20:gas,80:gas,135:right,140:gas,300:gas,325:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "flow: net: crown locked (area 0)\n")) << e;
    EXPECT_TRUE(has(e, "flow: net: crown: can't get crown trail (0 bytes): the DLL's target from ")) << e;
    EXPECT_FALSE(has(e, "flow: net: crown trail of car 701")) << e;
    EXPECT_FALSE(test::read_text(ghosts_dir() + "net_crown_car701_area0.sampling").has_value());
    EXPECT_TRUE(has(e, "flow: ghost rival screen: 1 rival\n")) << e;
}

// How the chosen crown holder's trail is taken: a trail answer without its ramp (field 3) is a run of ramp 0
// and is raced; a holder the list gives without a car message is the game's built-in holder, whose trail is
// not asked for even when its id is in the range of players' cars.
TEST_F(GhostOnlineProgram, ATrailWithoutItsRampIsRacedAndABuiltInHolderHasNoTrail) {
    struct Case {
        const char* name;
        bool car_message;
        const char* line;
        size_t trails;  // "ghost_trail" reads
    };
    const Case cases[] = {
        {"no ramp", true, "flow: net: crown trail of car 702: area 0, ramp 0 (", 1},
        {"built-in", false, "flow: net: crown: no trail (default ghost car): the DLL's target from ", 0},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(ghosts_dir() + "net_crown_car702_area0.sampling");
        server.with_state([&](test::GsState& s) {
            s.crowns.clear();
            s.ghosts.clear();
            test::GsGhost g = ghost(702, "Holder", 0, -1, 3);
            s.crowns.push_back({g.car_id, g.area, c.car_message ? g.car : std::string(), g.trail_id, 0});
            s.ghosts.push_back(g);
        });
        const size_t before = server.count("ghost_trail");
        const test::RaceRun r = run("ghost_battle", 450, "15:right,20:gas,80:gas,135:right,140:gas,300:gas,325:gas");
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
        const std::string& e = r.err;
        EXPECT_TRUE(has(e, "flow: net: crown locked (area 0)\n")) << c.name << "\n" << e;
        EXPECT_TRUE(has(e, c.line)) << c.name << "\n" << e;
        EXPECT_EQ(server.count("ghost_trail") - before, c.trails) << c.name;
        EXPECT_EQ(test::read_text(ghosts_dir() + "net_crown_car702_area0.sampling").has_value(), c.car_message) << c.name;
    }
}

// The mode select's revenge item lists the cars the selected car met (its stamp targets): one that can
// still return a stamp comes first; it is chosen and raced with the trail fetched for its path.
TEST_F(GhostOnlineProgram, TheRevengeListPutsTheStampTargetFirstAndItBecomesTheRival) {
    server.with_state([&](test::GsState& s) {
        const test::GsGhost settled = ghost(711, "Settled", 0, 1, 3), avenger = ghost(712, "Avenger", 0, 1, 3);
        s.ghosts = {settled, avenger};
        // The server's order: the returned one first; the other challenged the car with stamp 3, which can
        // still be returned (its own revenge count stays 0: the challenger's stamp decides).
        s.car(own)->battle_info = pb::Writer().s(3, pb::Writer().s(1, avenger.car).u(3, 3).u(4, 10).bytes)
                                      .s(4, pb::Writer().s(1, settled.car).u(2, 2).bytes)
                                      .s(4, pb::Writer().s(1, avenger.car).u(2, 0).u(3, 1).bytes).bytes;
    });
    const test::RaceRun r = run("ghost_battle", 300, "20:right,23:right,26:gas,100:gas,104:view,130:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "ghost battle item 6\n")) << e;
    EXPECT_TRUE(has(e, "flow: net: revenge list (car " + std::to_string(own) +
                       "'s stamp targets): 2 cars, 2 with the port's drive data\n"))
        << e;
    EXPECT_TRUE(has(e, "flow: revenge list: 1 can return a stamp (category 0), 1 returned (category 1); the exe's "
                       "pages (scene types) 14 / 19\n"))
        << e;
    EXPECT_TRUE(has(e, "flow: ghost list (revenge): area -1, 2 ghosts from the server\n")) << e;
    EXPECT_TRUE(has(e, "ghost list: 1 of 2 (")) << e;
    EXPECT_TRUE(std::regex_search(e, std::regex("flow: ghost rival: \\w+ from C1In_Shiodome \\(Target.eStage 262\\), " +
                                                escaped(ghosts_dir() + "net_car712_path3.sampling") + "\n")))
        << "the avenger, first in the list, with its trail\n" << e;
    EXPECT_TRUE(has(e, "flow: ghost rival screen: 1 rival\n")) << e;
}

// The race start's ghost-battle information becomes the car's target table: the recommended list (which asks
// for no battle information) shows a ghost that challenged the car unmarked before the first race; after it
// (its result given), the second VS intro marks that ghost with the revenge and the stamp the race start
// brought.
TEST_F(GhostOnlineProgram, TheRaceStartsBattleInfoMarksTheChallengerInTheNextVsIntro) {
    server.with_state([&](test::GsState& s) {
        const test::GsGhost avenger = ghost(730, "Avenger", 0, 1, 3);
        s.ghosts = {avenger};
        s.car(own)->battle_info = pb::Writer()
                                      .s(3, pb::Writer().s(1, avenger.car).u(3, 3).bytes)
                                      .s(4, pb::Writer().s(1, avenger.car).u(2, 2).bytes)
                                      .bytes;
    });
    const test::RaceRun r = run("ghost_battle", 4000, gas_every(20, 4000, 20), {"VL_FLOW_RACE_RESULT=0 lead=120"},
                                {"--flow-until", "ghost_vs+5"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const size_t race = e.find("flow: net: ghost battle info: 1 challenger(s) 730:3\n");
    ASSERT_NE(race, std::string::npos) << e;
    const size_t first = e.find("ghost VS intro, 2 cars, scene type ");
    ASSERT_LT(first, race) << e;
    EXPECT_EQ(e.find("ghost VS intro, 2 cars, scene type 0 "), first) << "no table yet\n" << e;
    const size_t second = e.find("ghost VS intro, 2 cars, scene type 1 ", race);
    ASSERT_NE(second, std::string::npos) << "the second intro is a revenge\n" << e;
    const size_t marks = e.find("flow: VS rival 730: revenge_select01 3, stamp_select01 4\n", race);
    EXPECT_NE(marks, std::string::npos) << e;
    EXPECT_EQ(e.find("flow: VS rival 730:"), marks) << "no marks before the race start's table\n" << e;
    // The first race's result went to the server as a ghost battle's (mode 4 on the wire).
    EXPECT_TRUE(has(e, "flow: net: saved car " + std::to_string(own) + ": mode 4, ")) << e;
    EXPECT_TRUE(has(e, "reached ghost_vs+5 (--flow-until)")) << e;
}

// A race-start request the server refuses (an error code) only logs, if that: no error window, and the race
// is handed over all the same, a time attack ranked against the card's own records and a ghost battle
// without the server's challengers.
TEST_F(GhostOnlineProgram, ARefusedTimeAttackRecordOrBattleInfoLeavesTheRaceToTheCardsData) {
    server.with_state([&](test::GsState& s) { s.ghosts = {ghost(740, "Rival", 0, 1, 3)}; });
    struct Case {
        const char* method;
        const char* mode;
        const char* start;
        std::string input;
        const char* line;  // nullptr: none
        const char* race;
    };
    const Case cases[] = {
        {"load_time_attack_record", "ta", "ta_course", "ta_course+20:gas,time_zone+40:gas,ta_loading+40-400/20:gas",
         "flow: net: load_time_attack_record failed: the card's ranking\n", " --drive-mode ta "},
        {"load_ghost_battle_info", "ghost", "ghost_battle",
         "20:gas,ghost_list+30:gas,ghost_list+60:gas,ghost_rival+40:gas,time_zone+40:gas,setting+40:gas,"
         "ghost_vs+30-300/20:gas",
         nullptr, " --drive-mode ghost "},
    };
    // What either answer would bring but for its error code: a best time, a challenger.
    const std::string refused =
        pb::Writer().u(1, 3).u(4, 1000).s(3, pb::Writer().s(1, ghost(741, "X", 0, 1, 3).car).u(3, 2).bytes).bytes;
    for (const Case& c : cases) {
        server.answer_raw(c.method, refused);
        const size_t asked = server.count(c.method);
        const test::RaceRun r = run(c.start, 1400, c.input, {}, {"--flow-mode", c.mode});
        server.answer_raw(c.method, std::nullopt);
        ASSERT_EQ(r.status, 0) << c.method << "\n" << r.err;
        const std::string& e = r.err;
        EXPECT_EQ(server.count(c.method), asked + 1) << c.method << "\n" << e;
        if (c.line) EXPECT_TRUE(has(e, c.line)) << c.method << "\n" << e;
        EXPECT_FALSE(has(e, "flow: net: time attack ")) << c.method << "\n" << e;
        EXPECT_FALSE(has(e, "flow: net: ghost battle info")) << c.method << "\n" << e;
        EXPECT_FALSE(has(e, "network error window")) << c.method << "\n" << e;
        EXPECT_TRUE(has(race_options(e), c.race)) << c.method << "\n" << e;
    }
}

// The expedition: the mode select's expedition item (an expedition running at the server) leads over the
// expedition map to the targets of the chosen area's path; the candidates' list opens behind its
// list-switch item, and the target chosen is raced with the trail fetched by its trail id.
TEST_F(GhostOnlineProgram, TheExpeditionListsThePathsTargetsAndTheChosenOneBecomesTheRival) {
    server.with_state([&](test::GsState& s) {
        s.blobs["register_system_info"] =
            pb::Writer().s(30, pb::Writer().u(1, 5).u(2, 0).u(3, 4000000000u).u(4, 4000000001u).s(5, "OSAKA").bytes).bytes;
        const test::GsGhost raider = ghost(720, "Raider", 0, 1, 3);
        s.ghosts = {raider};
        test::GsExpeditionTarget target;
        target.ghost = raider;
        s.blobs["load_ghost_expedition_targets"] = test::gs_expedition_targets({target}, 0, {});
    });
    const test::RaceRun r = run("ghost_battle", 420, "20:left,23:left,26:left,29:gas,90:gas,170:gas,180:right,185:gas,210:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "ghost battle item 1\n")) << e;
    EXPECT_TRUE(has(e, "flow: net: expedition car 720: trail 7200 (C1In_Shiodome), " +
                           std::to_string(good_trail(720, 1).size()) + " bytes\n"))
        << e;
    EXPECT_TRUE(has(e, "flow: ghost list (expedition): B071_3_3 type 10, 1 cars (0 wanted in all)\n")) << e;
    EXPECT_TRUE(has(e, "flow: ghost list (expedition): area 0, 1 ghost from the server\n")) << e;
    EXPECT_FALSE(has(e, "ghost list: the wanted cars' list")) << "gas on the switch item without wanted cars\n" << e;
    EXPECT_TRUE(has(e, "flow: ghost rival: ")) << e;
    EXPECT_TRUE(has(e, "from C1In_Shiodome (Target.eStage 262), " + ghosts_dir() + "net_expedition_car720_trail7200.sampling\n"))
        << e;
    EXPECT_TRUE(has(e, "flow: ghost rival screen: 1 rival\n")) << e;
}

// The bingo: a card of 1..24 around the free centre with every number but 5 acquired, so the one ghost of
// the area carries 5. From the mode select's bingo item through its start, the area and the target list,
// the rival and course loading screens and the VS intro to the race, whose result is given (won): the
// result screen shows the card with the lines made by 5 and the result save tells the server the number
// won, from which it gives the line's prize.
TEST_F(GhostOnlineProgram, AWonBingoRaceCompletesTheLinesAndTheNumberGoesWithTheResult) {
    server.with_state([&](test::GsState& s) {
        s.user_by_code(kCode)->extra += pb::Writer().u(44, 3).bytes;  // three plays: no new-card message
        test::gs_bingo_card(s, 5);  // every number but 5 acquired
        s.ghosts = {ghost(800, "Ball", 0, 1, 3)};
    });
    const test::RaceRun r = run("ghost_battle", 1900, "20:left,23:gas," + gas_every(80, 1880, 20),
                                {"VL_FLOW_RACE_RESULT=0 lead=120", "VL_BINGO_SEED=7"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "flow: net: bingo: card 1..24, 23 numbers acquired, 9 lines (of 1 prizes), 3 plays\n")) << e;
    EXPECT_TRUE(has(e, "ghost battle item 3\n")) << e;
    EXPECT_TRUE(has(e, "flow: ghost list (bingo): area 0, 1 ghost from the server\n")) << e;
    EXPECT_TRUE(has(e, "flow: net: bingo lottery: 5")) << e;
    EXPECT_TRUE(has(e, "flow: ghost rival: PLC_CP9A6_GSR from C1In_Shiodome (Target.eStage 262), " + ghosts_dir() +
                       "net_car800_path3.sampling\n"))
        << e;
    EXPECT_TRUE(has(e, "ghost VS intro done, the race (C1In_Shiodome)\n")) << e;
    EXPECT_TRUE(has(e, "screen ghost_bingo_result")) << e;
    EXPECT_TRUE(has(e, "flow: net: bingo: won 120 mm, 23 -> 24 numbers, lines 9 -> 12\n")) << e;
    EXPECT_TRUE(has(e, "flow: bingo card (result): 23 -> 24 numbers, lines 9 -> 12, drawn 5\n")) << e;
    EXPECT_TRUE(has(e, "bingo result: out (in at ")) << e;
    EXPECT_TRUE(has(e, "flow: net: bingo: beat car 800, number 5\n")) << e;
    const std::vector<std::string> saves = server.bodies("save_game_result");
    ASSERT_EQ(saves.size(), 1u) << e;
    pb::Message result;
    ASSERT_TRUE(result.parse(saves[0]));
    const std::vector<pb::Message> rivals = result.m(25).ms(1);
    ASSERT_EQ(rivals.size(), 1u);
    EXPECT_EQ(rivals[0].u(2, 0), 800u);
    EXPECT_EQ(rivals[0].u(6, 0), 5u) << "the number won goes to the server with the result";
}

}  // namespace
}  // namespace vl
