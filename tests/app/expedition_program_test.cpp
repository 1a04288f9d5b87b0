// The expedition's screens in runs of the program on the synthetic game folder (its board and layouts:
// fixtures/expedition_screen_files.h), offline: a car that owns an older board's first goal carries it over
// (plates and ticket pieces handed out), spins the roulette and walks the board, whose prizes reach the
// card; the card result, the winner list and the tutorials run from their entry to their exit.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/game_server.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/picture_file.h"
#include "fixtures/temp_dir.h"
#include "flow/card.h"
#include "flow/card_json.h"
#include "race_runs.h"

namespace vl {
namespace {

class ExpeditionProgram : public ::testing::Test {
protected:
    void SetUp() override { test::write_game_folder(game, {}); }

    // One car that owns the board's first GOAL prize (the stamp design 101).
    void write_card(const std::vector<int32_t>& tutorials) {
        FlowCard card = FlowCard::new_card(3, 0);
        card.driver = "RYO";
        card.confirmed_tutorials = tutorials;
        card.cars.resize(1);
        card.cars[0].player_car = "PLC_FD3S";
        card.cars[0].level = 20;
        card.cars[0].items = {{27, 101}};
        test::write_text(card_path, card_to_json(card));
    }

    test::RaceRun run(const std::string& start, int frames, const std::string& input,
                      std::vector<std::string> env = {}) {
        env.push_back("VL_QUIT_AFTER_PICTURES=2");
        return test::run_vorlyn({"--data", game.root(), "--flow-start", start, "--card-file", card_path,
                                 "--flow-frames", std::to_string(frames), "--flow-input", input},
                                env, home.path());
    }

    static bool has(const std::string& e, const std::string& line) { return e.find(line) != std::string::npos; }
    // The frame of the first switch to the screen; -1 when there is none.
    static int switched_at(const std::string& e, const std::string& screen) {
        std::smatch m;
        if (!std::regex_search(e, m, std::regex("flow: frame (\\d+): screen (?:" + screen + ")\\b"))) return -1;
        return std::stoi(m[1]);
    }

    test::FakeGame game;
    test::TempDir home;
    const std::string card_path = home.file("cards/1.json");
};

// Inherit: stage 0's GOAL is owned, so its 3 points count; the foreign plate 55 and one ticket piece lie on
// the way. The roulette movie never reports its result; the board movie never walks, so the board awards
// the walk from its data when its time is up: 4 moves from point 4 reach stage 1's GOAL at point 8, with
// the treasure box's meter on the way.
TEST_F(ExpeditionProgram, ACarryOverLeadsThroughTheRouletteOntoTheBoardWhosePrizesReachTheCard) {
    write_card({36, 37, 38, 39});
    std::string gas;
    for (int f = 10; f <= 3400; f += 10) gas += (gas.empty() ? "" : ",") + std::to_string(f) + ":gas";
    const test::RaceRun r = run("ghost_expedition_inherit", 3500, gas,
                                {"VL_EXPEDITION_ID=1", "VL_EXPEDITION_COUNTRY=JPN", "VL_SUGOROKU_MOVES=4",
                                 "VL_SUGOROKU_STOP=2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(std::regex_search(e, std::regex(R"(expedition: InheritSugorokuProcess: point 3 \(GOAL item 27:101\), 1 ticket pieces, 1 name plate\(s\) -> sugoroku 3\n)")))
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
    EXPECT_TRUE(has(e, "flow: expedition sugoroku: from point 4 (stage 1 page 0 square 0 round 0, START), 4 moves -> the "
                       "port expects point 8\n"))
        << e;
    EXPECT_TRUE(has(e, "expedition sugoroku: the board did not finish\n")) << e;
    EXPECT_TRUE(has(e, "flow: expedition sugoroku: stop on point 5, TREASURE_BOX; item 15:3 (prize type 7)\n")) << e;
    EXPECT_TRUE(has(e, "flow: expedition sugoroku: stop on point 8, GOAL; item 15:4 (prize type 7)\n")) << e;
    EXPECT_FALSE(has(e, "stop on point 6,")) << "a square without a prize is passed\n" << e;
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
    constexpr const char* kAccess = "58316209475831620947";
    test::GameServer server;
    add_event_handlers(server);
    const uint64_t day = 86400, now = uint64_t(std::time(nullptr));
    server.with_state([&](test::GsState& s) {
        test::GsUser& user = s.add_user(kAccess);
        // Car record field 65 = 2: the car took part in the expedition.
        s.add_car(user.id, test::gs_car_message("Mine", 1, 2, 3)).extra = pb::Writer().u(65, 2).bytes;
        s.blobs["register_system_info"] =
            pb::Writer().s(30, pb::Writer().u(1, 5).u(2, now - 10 * day).u(3, now - day).u(4, now + day).s(5, "JPN").bytes).bytes;
        s.blobs["load_ghost_expedition_result"] = pb::Writer().u(2, 1234567).u(3, 42).bytes;
    });
    const std::string ini = home.file("net.ini");
    test::write_text(ini, std::string("[network]\nserver = ") + server.url() + "\naccess_code = " + kAccess + "\nasync = off\n");
    const test::RaceRun r = test::run_vorlyn(
        {"--data", game.root(), "--config", ini, "--flow-start", "card", "--flow-frames", "800", "--flow-input",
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

}  // namespace
}  // namespace vl
