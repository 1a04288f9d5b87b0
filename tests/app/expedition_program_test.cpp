// The expedition's screens in runs of the program on the synthetic game folder (its board and layouts:
// fixtures/expedition_screen_files.h). Offline: a car that owns an older board's first goal carries it over
// (plates and ticket pieces handed out), spins the roulette and walks the board where its movie stops, whose
// prizes reach the card; the card result, the winner list and the tutorials run from their entry to their
// exit. Against the test game server: the card result after the event, and a won expedition race from the
// mode select through the result screens and the board to the result saved on the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "event_runs.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/picture_file.h"
#include "fixtures/race_files_writer.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

using test::frame_of;
using test::has;
using test::switched_at;

class ExpeditionProgram : public test::EventRuns {
protected:
    // One car that owns the board's first GOAL prize (the stamp design 101).
    void write_card(const std::vector<int32_t>& tutorials) {
        FlowCard card = FlowCard::new_card(3, 0);
        card.driver = "RYO";
        card.confirmed_tutorials = tutorials;
        card.cars.resize(1);
        card.cars[0].player_car = "PLC_FD3S";
        card.cars[0].level = 20;
        card.cars[0].items = {{27, 101}};
        EventRuns::write_card(card);
    }
};

// Inherit: stage 0's GOAL is owned, so its 6 points count; the foreign plate 55 and one ticket piece lie on
// the way. The roulette movie never reports its result. The board movie walks the 4 moves from point 7:
// it stops on the treasure box one square on (its meter), then on the roulette square that begins the next
// page, with 1 move left, whose 3 moves would carry the marker past stage 1's GOAL at point 11: it stops
// there (the meter 4, shown in the get-parts window) with moves left, and the board ends.
TEST_F(ExpeditionProgram, ACarryOverLeadsThroughTheRouletteOntoTheBoardWhosePrizesReachTheCard) {
    write_card({36, 37, 38, 39});
    std::string gas;
    for (int f = 10; f <= 3400; f += 10) gas += (gas.empty() ? "" : ",") + std::to_string(f) + ":gas";
    const test::RaceRun r = run("ghost_expedition_inherit", 3500, gas,
                                {"VL_EXPEDITION_ID=1", "VL_EXPEDITION_COUNTRY=JPN", "VL_SUGOROKU_MOVES=4",
                                 "VL_SUGOROKU_STOP=2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(std::regex_search(e, std::regex(R"(expedition: InheritSugorokuProcess: point 6 \(GOAL item 27:101\), 1 ticket pieces, 1 name plate\(s\) -> sugoroku 6\n)")))
        << e;
    for (int msg : {6, 7, 8}) EXPECT_TRUE(has(e, ": expedition: B171_7_9 message " + std::to_string(msg) + " (CMN_MSG_GVB00)\n")) << e;
    EXPECT_TRUE(has(e, "flow: expedition sugoroku: B171_7_6 GETPARTS (item_select00 8)\n")) << "the plate\n" << e;
    EXPECT_TRUE(has(e, "flow: expedition sugoroku: B171_7_6 GETPARTS (item_select00 13)\n")) << "the piece\n" << e;
    const int roulette = switched_at(e, "ghost_expedition_roulette");
    ASSERT_GT(roulette, 0) << e;
    EXPECT_TRUE(has(e, "expedition: B171_7_9 done\n")) << e;
    EXPECT_TRUE(has(e, "expedition roulette: no roulette_result00\n")) << e;
    const int board = switched_at(e, "ghost_expedition_sugoroku");
    ASSERT_GT(board, roulette) << e;
    // The inherited points end on stage 0's GOAL: the walk starts behind it.
    EXPECT_TRUE(has(e, "flow: expedition sugoroku: from point 7 (stage 1 page 0 square 0 round 0, START), 4 moves -> the "
                       "port expects point 11\n"))
        << e;
    // The movie's stops, not the data fallback, settle the walk.
    EXPECT_FALSE(has(e, "expedition sugoroku: the board did not finish\n")) << e;
    const int first = frame_of(e, "expedition sugoroku: stopped on square 1 \\(0 pages on: stage 1 page 0 round 0\\), "
                                  "sgrk_result00 3 \\(TREASURE_BOX\\), 3 moves left\n");
    const int spin = frame_of(e, "expedition sugoroku: stopped on square 0 \\(1 pages on: stage 1 page 1 round 0\\), "
                                 "sgrk_result00 2 \\(ROULETTE\\), 1 moves left\n");
    const int second = frame_of(e, "expedition sugoroku: stopped on square 1 \\(0 pages on: stage 1 page 1 round 0\\), "
                                   "sgrk_result00 6 \\(GOAL\\), 3 moves left\n");
    ASSERT_GT(first, board) << e;
    EXPECT_GE(spin, first + 60) << "the walk goes on a second after a square with a prize\n" << e;
    EXPECT_GT(frame_of(e, "expedition sugoroku: the roulette \\(msg 4\\): 3 \\(the port's 3\\)\n"), spin) << e;
    EXPECT_GT(second, spin) << e;
    EXPECT_TRUE(has(e, "flow: expedition sugoroku: stop on point 8, TREASURE_BOX; item 15:3 (prize type 7)\n")) << e;
    EXPECT_TRUE(has(e, "flow: expedition sugoroku: stop on point 10, ROULETTE; item 0:0 (prize type 0)\n")) << e;
    EXPECT_TRUE(has(e, "flow: expedition sugoroku: stop on point 11, GOAL; item 15:4 (prize type 7)\n")) << e;
    EXPECT_FALSE(has(e, "stop on point 9,")) << "a square passed is not awarded\n" << e;
    EXPECT_TRUE(has(e, "flow: expedition sugoroku: B171_7_6 GETPARTS (item_select00 9)\n")) << "the goal's meter\n" << e;
    EXPECT_GT(frame_of(e, "expedition sugoroku: B171_7_6 out\n"), second) << e;
    EXPECT_TRUE(has(e, "flow: expedition sugoroku: landed on point 11 (the port expected 11)\n")) << e;
    EXPECT_TRUE(has(e, "expedition sugoroku: out\n")) << e;
    EXPECT_GT(switched_at(e, "run_result|get_title|special_get|full_tune_popup|ghost_\\w+_unlock"), board) << e;
    // The plate handed over by the carry-over and the two meters of the walk are the car's.
    const auto text = test::read_text(card_path);
    ASSERT_TRUE(text.has_value());
    FlowCard card;
    std::string error;
    ASSERT_TRUE(card_from_json(*text, card, &error)) << error;
    ASSERT_EQ(card.cars.size(), 1u);
    const std::vector<std::pair<int32_t, int32_t>> items = {{27, 101}, {17, 55}, {15, 3}, {15, 4}};
    EXPECT_EQ(card.cars[0].items, items);
}

// The card result without a server shows the after-event window page only and goes on to the data check;
// the winner list shows the player's own row; the reward tutorial closes on its second gas and is confirmed.
TEST_F(ExpeditionProgram, TheCardResultWinnerListAndTutorialsRunFromEntryToExit) {
    write_card({});
    test::RaceRun r = run("expedition_card_result", 120, "60:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: B171_9 (score 0, shop 0)\n")) << r.err;
    EXPECT_FALSE(has(r.err, "flow: B171_8 ")) << r.err;
    EXPECT_GT(switched_at(r.err, "data_check"), 60) << r.err;

    r = run("expedition_winner_list", 120, "60:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: expedition winner list: 1 cars (0 recent winners), shop 0\n")) << r.err;
    EXPECT_TRUE(has(r.err, "expedition winner list: out\n")) << r.err;
    // The chain after the winner list: the reward tutorial (not confirmed on this card).
    EXPECT_GT(switched_at(r.err, "expedition_reward_tutorial"), 60) << r.err;

    r = run("expedition_reward_tutorial", 160, "20:gas,40:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: expedition tutorial 39 (DRIVE/ghost_battle/B171_07_08_TUTORIAL)\n")) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(flow: frame \d+: expedition tutorial 39 confirmed \(gas\)\n)"))) << r.err;
    EXPECT_GT(switched_at(r.err, "ghost_expedition_roulette"), 40) << r.err;

}

// A board file that is missing, or lacks one of its two tables, gives no board: the board screen says so and
// leaves on its first tick. A word that names no square is skipped with its line; the board still loads.
TEST_F(ExpeditionProgram, ABoardFileWithoutABoardLeavesTheBoardScreenAtOnce) {
    write_card({});
    const std::string file = game->root() + "/data_jp/platform_parameters/lua/ghost_expedition_sugoroku.lua";
    const std::string kept = test::read_text(file).value_or("");
    ASSERT_FALSE(kept.empty());
    struct Case {
        const char* what;
        std::optional<std::string> text;  // nullopt: no file
        const char* line;
        bool board;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "sugoroku: ghost_expedition_sugoroku.lua not found: no board\n", false},
        {"empty", std::string(), "sugoroku: ghost_expedition_sugoroku.lua not found: no board\n", false},
        {"no SquareTable", std::string("ItemTable = {}\n"),
         "sugoroku: ghost_expedition_sugoroku.lua: no ItemTable / SquareTable\n", false},
        {"an unknown word", std::string("ItemTable = {}\nSquareTable = {{{START, BOGUS, NORMAL, GOAL}}}\n"),
         "sugoroku: unknown square BOGUS\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        if (c.text) test::write_text(file, *c.text);
        const test::RaceRun r = run("ghost_expedition_sugoroku", 30, "", {"VL_SUGOROKU_MOVES=3"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(has(r.err, c.line)) << r.err;
        if (c.board) {
            EXPECT_TRUE(has(r.err, "sugoroku: 1 stages, 3 squares, 0 item categories\n")) << r.err;
        } else {
            EXPECT_EQ(switched_at(r.err, "(?!ghost_expedition_sugoroku\\b)\\w+"), 0)
                << "the board screen, the run's first, leaves on its first tick\n" << r.err;
        }
    }
    test::write_text(file, kept);
}

// The board shows its layout: a square of it is bright, the gap beside it dark.
TEST_F(ExpeditionProgram, TheScreensLayoutsAreDrawn) {
    write_card({});
    for (const char* screen : {"ghost_expedition_sugoroku"}) {
        test::TempDir out;
        const std::string shot = out.file("shot.png");
        const test::RaceRun r = run(screen, 60, "", {"VL_SUGOROKU_MOVES=3", "VL_WINDOW_SHOT=1:" + shot});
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

// Online, after the event: the server has the car's result and the after-event period runs, so the car
// select is followed by both pages of the card result (scores clamped), then the data check.
TEST_F(ExpeditionProgram, TheCardResultShowsTheServersResultAndTheAfterEventWindow) {
    test::EventServer o(home);
    const uint64_t day = 86400, now = o.now;
    o.server.with_state([&](test::GsState& s) {
        // Car record field 65 = 2: the car took part in the expedition.
        s.car(o.car_id)->extra = pb::Writer().u(65, 2).bytes;
        s.blobs["register_system_info"] =
            pb::Writer().s(30, pb::Writer().u(1, 5).u(2, now - 10 * day).u(3, now - day).u(4, now + day).s(5, "JPN").bytes).bytes;
        s.blobs["load_ghost_expedition_result"] = pb::Writer().u(2, 1234567).u(3, 42).bytes;
    });
    const std::string& ini = o.ini;
    const test::RaceRun r = test::run_vorlyn(
        {"--data", game->root(), "--config", ini, "--flow-start", "card", "--flow-frames", "800", "--flow-input",
         "50:card,100:gas,car_select+100:gas,expedition_card_result+60:gas,expedition_card_result+160:gas"},
        {"VL_QUIT_AFTER_PICTURES=1", "no_proxy=127.0.0.1"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(std::regex_search(e, std::regex(R"(flow: net: expedition 5: car \d+ participated, phase 3: B171_8 1 \(score 1234567, shop 42\), B171_9 1\n)")))
        << e;
    EXPECT_TRUE(has(e, "flow: B171_8 (score 1234567, shop 42)\n")) << e;
    EXPECT_TRUE(has(e, "flow: B171_9 (score 1234567, shop 42)\n")) << e;
    EXPECT_LT(e.find("flow: B171_8 "), e.find("flow: B171_9 ")) << e;
    EXPECT_GT(switched_at(e, "data_check"), switched_at(e, "expedition_card_result")) << e;
}


// Online, a won race against a wanted car: the mode select's expedition item (its standing asked before any
// screen applied the card touch), the map's first area and the server's wanted target chosen from the list
// and raced on the stand-in logic module (its scripted ghost race, with the target's trail). After the race
// the result shows the race applied to the standing, the submission the car the wanted car held, then the
// winner list, the roulette and the board. Its walk from the first square stops on the moves roulette (3
// more moves, raising the board points), the stamp roulette (3 stamps) and the big stamp roulette (4
// stamps), each pressing its stamps on the car's sheet, and ends on the GOAL of stage 0 (its stamp design is
// handed over with the result); the result saved at the end of the road carries the race, the wanted car,
// the points, the sheet and the items to the server.
TEST_F(ExpeditionProgram, AWonRaceAgainstAWantedCarShowsItsResultAndReachesTheServer) {
    using W = pb::Writer;
    test::EventServer o(home);
    test::GsGhost wanted_ghost;
    wanted_ghost.car_id = 700;
    wanted_ghost.car = W().u(1, 700).bytes + test::gs_car_message("Wanted", 1, 2, 3, 12, 11, 14);
    wanted_ghost.area = 0;
    wanted_ghost.ramp = 1;
    wanted_ghost.path = 3;
    wanted_ghost.trail_id = 5;
    wanted_ghost.trail = test::ramp_trail("C1In_Shiodome");
    const test::GsExpeditionTarget wanted = test::gs_wanted_target(wanted_ghost);
    o.server.with_state([&](test::GsState& s) {
        s.user_by_code(test::EventServer::kEventAccess)->extra = test::gs_all_tutorials_seen();
        s.ghosts.push_back(wanted.ghost);
        test::gs_expedition_on_first_square(s, wanted, o.now, {{"WINNER", "", 15, 0, 0, 7}});
    });
    // The expedition item (three to the left of the default), then gas every 10 steps.
    std::string keys = "10:left,13:left,16:left,22:gas";
    for (int f = 40; f <= 7000; f += 10) keys += "," + std::to_string(f) + ":gas";
    const test::StandinGhostRaces races;
    if (!races.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const test::RaceRun r =
        races.run("ghost_battle", 7000, keys, {"--config", o.ini, "--flow-until", "continue"}, home.path(),
                  {"VL_SUGOROKU_STOP=2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "flow: net: expedition 1 against JPN: racing, score 10, sugoroku 0, shop 90")) << e;
    EXPECT_TRUE(has(e, "flow: frame 22: ghost battle item 1\n")) << e;
    EXPECT_TRUE(has(e, "flow: expedition map: area 0, path 3\n")) << e;
    EXPECT_TRUE(has(e, "flow: net: expedition targets (path 3): 1 wanted, 0 candidates, shop score 100, 1 recent winners\n"))
        << e;
    // The stand-in's race: the player reaches the goal ahead of the ghost.
    EXPECT_TRUE(has(e, "--drive-mode ghost --drive-target-stage 262 --drive-ghost PLC_CP9A6_GSR --drive-ghost-tune 12,11 "
                       "--drive-trail ")) << e;
    EXPECT_TRUE(has(e, "net_expedition_car700_trail5.sampling (" + std::to_string(wanted_ghost.trail.size()) + " bytes)"))
        << "the target's trail\n" << e;
    EXPECT_TRUE(std::regex_search(e, std::regex(R"(flow: race over at drive frame \d+ \(rank -?\d+, \d+ km, goal, )"))) << e;
    // The race applied: won against the wanted car (1 + its 12 points), moves from the drawn stop (row 1 of
    // the roulette table) plus the wanted car's 1 + 1.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(e, m, std::regex(R"(flow: net: expedition 1: won \(lead (\d+) mm\) against wanted 700, earned 13 -> score 23, shop 113; roulette stop (\d) -> (\d+) moves, sugoroku (\d+)\n)")))
        << e;
    EXPECT_GT(std::stoi(m[1]), 0) << e;
    const int stop = std::stoi(m[2]), moves = std::stoi(m[3]);
    EXPECT_EQ(moves, (std::vector<int>{2, 3, 4, 2, 3, 4})[size_t(stop)] + 2) << e;
    EXPECT_EQ(std::stoi(m[4]), moves) << e;
    const int result = switched_at(e, "ghost_expedition_result");
    ASSERT_GT(result, switched_at(e, "post_race")) << e;
    EXPECT_TRUE(has(e, "flow: expedition result: 1 beaten (PLC_CP9A6_GSR), wanted level 5, score 23, shop 113 \"Test Arcade\"\n"))
        << e;
    const int submit = switched_at(e, "expedition_wanted_submit");
    EXPECT_GT(submit, result) << e;
    EXPECT_TRUE(std::regex_search(e, std::regex(R"(flow: expedition wanted submit \(B171_5_2\): hostage HOSTAGE \(\w*, level 12\), 3 hostages\n)")))
        << e;
    EXPECT_GT(switched_at(e, "expedition_winner_list"), submit) << e;
    EXPECT_TRUE(has(e, "flow: expedition winner list: 2 cars (1 recent winners), shop 113\n")) << e;
    const int board = switched_at(e, "ghost_expedition_sugoroku");
    EXPECT_GT(board, switched_at(e, "ghost_expedition_roulette")) << e;
    // The walk: every roulette square stops it, each roulette started with its kind; the moves roulette's 3
    // moves are walked on top of the ones left, the stamps are pressed and the walk goes on to the GOAL.
    const auto stopped_on = [&](int square, int type, const char* name, int left) {
        return frame_of(e, "expedition sugoroku: stopped on square " + std::to_string(square) +
                               " \\(0 pages on: stage 0 page 0 round 0\\), sgrk_result00 " + std::to_string(type) +
                               " \\(" + name + "\\), " + std::to_string(left) + " moves left\n");
    };
    const auto spun = [&](const char* square, int kind, int result) {
        const int at = frame_of(e, std::string("expedition sugoroku: ") + square + " square, the roulette \\(msg " +
                                       std::to_string(kind) + ", stop 2, the port's result " + std::to_string(result) + "\\)\n");
        EXPECT_GT(frame_of(e, "expedition sugoroku: the roulette \\(msg " + std::to_string(kind) + "\\): " +
                                  std::to_string(result) + " \\(the port's " + std::to_string(result) + "\\)\n"),
                  at) << square << "\n" << e;
        return at;
    };
    EXPECT_TRUE(has(e, "flow: expedition sugoroku: from point 0 (stage 0 page 0 square 0 round 0, START), " +
                           std::to_string(moves) + " moves -> the port expects point " + std::to_string(std::min(moves, 6)) +
                           "\n"))
        << e;
    const int on_roulette = stopped_on(1, 2, "ROULETTE", moves - 1);
    EXPECT_GT(on_roulette, board) << e;
    EXPECT_GE(spun("ROULETTE", 4, 3), on_roulette) << e;
    const int on_stamp = stopped_on(3, 4, "STAMP", moves - 1 + 3 - 2);
    EXPECT_GT(on_stamp, on_roulette) << "the walk goes on with the roulette's moves\n" << e;
    EXPECT_GE(spun("STAMP", 5, 3), on_stamp) << e;
    const int on_big = stopped_on(5, 5, "BIG_STAMP", moves - 2);
    EXPECT_GT(on_big, on_stamp) << e;
    EXPECT_GE(spun("BIG_STAMP", 6, 4), on_big) << e;
    EXPECT_GT(stopped_on(6, 6, "GOAL", moves - 3), on_big) << e;
    EXPECT_TRUE(has(e, "flow: stamps: 3 stamp(s) on sheet 1 (0 stamped) -> sheet 1 with 3;")) << e;
    EXPECT_TRUE(has(e, "flow: stamps: 4 stamp(s) on sheet 1 (3 stamped) -> sheet 1 with 7;")) << e;
    EXPECT_FALSE(has(e, "stop on point 2,")) << "a square passed is not awarded\n" << e;
    EXPECT_TRUE(has(e, "flow: expedition sugoroku: stop on point 6, GOAL; item 27:101 (prize type 5)\n")) << e;
    EXPECT_TRUE(has(e, "flow: expedition sugoroku: landed on point 6 (the port expected 6)\n")) << e;
    // The result saved at the end of the road.
    const int saved = switched_at(e, "run_result");
    ASSERT_GT(saved, board) << e;
    EXPECT_TRUE(has(e, "flow: net: expedition 1 result: earned 13, score 23, sugoroku " + std::to_string(moves + 3) +
                           ", wanted 700\n"))
        << e;
    EXPECT_TRUE(has(e, "flow: net: stamp sheet: 0 completed, 7 on the current one (7 added)\n")) << e;
    EXPECT_TRUE(has(e, "reached continue (--flow-until)")) << e;
    const std::vector<std::string> saves = o.server.bodies("save_game_result");
    ASSERT_EQ(saves.size(), 1u) << e;
    pb::Message save;
    ASSERT_TRUE(save.parse(saves[0]));
    const pb::Message ghost = save.m(25);
    EXPECT_EQ(ghost.u(4, 0), 13u) << "an expedition race";
    ASSERT_EQ(ghost.ms(1).size(), 1u);
    EXPECT_EQ(ghost.ms(1)[0].u(2, 0), 700u);
    EXPECT_EQ(ghost.us(6).size(), 7u) << "the car's sheet with the board's stamps";
    const pb::Message expedition = ghost.m(26);
    EXPECT_EQ(expedition.u(1, 0), 1u);
    EXPECT_EQ(expedition.u(2, 0), uint64_t(moves + 3)) << "the moves roulette's points";
    EXPECT_EQ(expedition.u(3, 0), 13u);
    EXPECT_EQ(expedition.u(4, 0), 23u);
    EXPECT_EQ(expedition.u(5, 0), 700u) << "the wanted car beaten";
    // The design the sheet's second stamp wins, then the GOAL's stamp design.
    std::vector<std::pair<uint64_t, uint64_t>> items;
    for (const pb::Message& item : expedition.ms(6)) items.emplace_back(item.u(1, 0), item.u(2, 0));
    EXPECT_EQ(items, (std::vector<std::pair<uint64_t, uint64_t>>{{27, 2}, {27, 101}})) << e;
}

}  // namespace
}  // namespace vl
