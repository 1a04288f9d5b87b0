// The menus' 3D cars in runs of the program on the synthetic game folder: a screen's car picture shows
// in its layout's car place (and not with VL_MENU_CAR=0), the attract loop's crown and event pages show
// the game server's cars, the copied-car deletion its plates and the story's parts screen its car, and
// the custom colour screen repaints the car when the player moves to another colour; the new car's
// carousel gives back the GPU objects of every car it turns away.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/attract_screen_files.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/game_server.h"
#include "fixtures/menu_car_files.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/picture_file.h"
#include "fixtures/post_screen_files.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "net/pb.h"
#include "race_runs.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

// Pixels of the picture's middle half where green outweighs red and blue by 40: the green paint.
int green_pixels(const test::PictureFile& p) {
    int n = 0;
    for (int y = p.h / 4; y < 3 * p.h / 4; ++y)
        for (int x = p.w / 4; x < 3 * p.w / 4; ++x)
            if (p.at(x, y, 1) > p.at(x, y, 0) + 40 && p.at(x, y, 1) > p.at(x, y, 2) + 40) ++n;
    return n;
}

class MenuCarProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game = new test::FakeGame;
        test::write_game_folder(*game, {});
        test::write_set_parts_movie(*game);  // the story's parts screen, with its car place
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
    }

    // The flow steps once a picture; the shots are taken at the given screen steps.
    test::RaceRun run(const FlowCard& card, const std::string& start, const std::string& input,
                      const std::string& shots, int pictures, std::vector<std::string> env = {}) {
        test::write_text(card_path, card_to_json(card));
        env.push_back("VL_QUIT_AFTER_PICTURES=" + std::to_string(pictures));
        env.push_back("VL_WINDOW_SHOT=" + shots);
        return test::run_vorlyn({"--data", game->root(), "--flow-start", start, "--card-file", card_path,
                                 "--flow-input", input},
                                env, home.path());
    }

    static FlowCard one_car_card() {
        FlowCard card = FlowCard::new_card(1, 0);
        card.driver = "RYO";
        card.confirmed_tutorials = {8};
        FlowCar car;
        car.player_car = test::GameFolderLayout::kPlayerCar;
        card.cars = {car};
        return card;
    }

    static test::FakeGame* game;
    test::TempDir home, out;
    const std::string card_path = home.file("cards/1.json");
};

test::FakeGame* MenuCarProgram::game = nullptr;

TEST_F(MenuCarProgram, ScreensShowTheCarInTheirLayoutsCarPlace) {
    struct Case {
        const char* screen;
        const char* input;
    };
    const Case cases[] = {{"data_check", "data_check+200:gas"}, {"run_result", ""}, {"ghost_crown", ""}};
    for (const Case& c : cases) {
        test::PictureFile shots[2];
        for (int off = 0; off < 2; ++off) {
            const std::string shot = out.file(std::string(c.screen) + (off ? "_off.png" : "_on.png"));
            std::vector<std::string> env;
            if (off) env.push_back("VL_MENU_CAR=0");
            const test::RaceRun r =
                run(one_car_card(), c.screen, c.input, std::string(c.screen) + "+30:" + shot, 32, env);
            ASSERT_EQ(r.status, 0) << c.screen << "\n" << r.err;
            shots[off] = test::read_picture(shot);
            ASSERT_FALSE(shots[off].empty()) << c.screen << "\n" << r.err;
            EXPECT_FALSE(has(r.err, "has no atlas cmn_car_dummy00.tga")) << c.screen << "\n" << r.err;
        }
        ASSERT_EQ(shots[0].w, shots[1].w);
        const int w = shots[0].w, h = shots[0].h;
        // The car stands in the middle of the stage; the picture's sides are the layout's own in both runs.
        EXPECT_GT(test::differing_pixels(shots[0], shots[1], 0.3f, 0.3f, 0.7f, 0.7f), w * h / 50) << c.screen << ": no car";
        EXPECT_LT(test::differing_pixels(shots[0], shots[1], 0, 0, 0.08f, 1), w * h / 500) << c.screen << ": the car reaches the side";
    }
}

// The attract loop against the game server, a batch of steps from the title (skipped at 5; the time-attack
// ranking skipped at 140, so the coin ranking runs from 146 to 1069), then a picture of the page reached.
test::RaceRun attract_run(test::GameServer& server, const test::TempDir& home, const std::string& data, int frames,
                          const std::string& shot, bool cars, std::vector<std::string> env = {}) {
    const std::string ini = home.file("net.ini");
    test::write_text(ini, "[network]\nserver = " + server.url() + "\nasync = off\n");
    env.insert(env.end(), {"VL_QUIT_AFTER_PICTURES=2", "VL_WINDOW_SHOT=1:" + shot, "no_proxy=127.0.0.1",
                           "VL_ATTRACT_LOG=1"});
    if (!cars) env.push_back("VL_MENU_CAR=0");
    return test::run_vorlyn({"--data", data, "--config", ini, "--flow-start", "attract", "--flow-frames",
                             std::to_string(frames), "--flow-input", "5:view,140:view"},
                            env, home.path());
}

// A server car message: the stock car (the synthetic folder has no car of these ids) with its aura.
std::string server_car(uint32_t id, const std::string& driver, uint32_t aura) {
    return pb::Writer().u(1, id).bytes + test::gs_car_message(driver, 1, 2, 3, 12, 11, 20) + pb::Writer().u(47, aura).bytes;
}

TEST_F(MenuCarProgram, TheAttractCrownAndEventPagesShowTheServersCars) {
    struct Case {
        const char* page;
        int frames;
        const char* line;  // the page's data or its own log line
        const char* page_start;
        int places;        // car places side by side across the stage
    };
    // The crown page follows the coin ranking at 1069 (its crown in at 1069 + 29 + 121); the event result
    // follows the logo (1069 + 1201) and comes in at its step 124.
    const Case cases[] = {{"crowns", 1280, "flow: net: crown_list: 1 crowns", "attract page 3 starts", 1},
                          {"event promotion", 2460, "mvp Best PLC_CP9A6_GSR, score 900, shop 17)",
                           "attract page 9 starts", 1},
                          {"event result", 2460, "attract B041_24 (event result: 3 cars, shop 17)",
                           "attract page 10 starts", 3}};
    for (const Case& c : cases) {
        const std::string page = c.page;
        const bool crowns = page == "crowns";
        test::PictureFile shots[2];
        for (int off = 0; off < 2; ++off) {
            test::GameServer server;
            add_event_handlers(server);
            if (crowns) {
                server.on_resource("crown_list", [](test::GsState&, const test::GsCall&, pb::Writer& answer) {
                    answer.s(1, pb::Writer().u(1, 700).u(2, 0).s(4, server_car(700, "Holder", 0)).bytes);
                    return std::optional<test::HttpReply>{};
                });
            } else {
                // During the event (from ten days ago to tomorrow): its promotion with the best player's car;
                // after it (its end a day ago, results until tomorrow): the result page of the first three.
                const bool during = page == "event promotion";
                const uint64_t day = 86400, now = uint64_t(std::time(nullptr));
                pb::Writer ranking;
                ranking.u(1, 17);
                for (uint32_t i = 0; i < 3; ++i)
                    ranking.s(3, pb::Writer().u(1, i + 1).u(2, 900 - 100 * i).s(3, server_car(800 + i, "Rank", 0)).bytes);
                if (during) ranking.s(2, pb::Writer().u(1, 1).u(2, 900).s(3, server_car(810, "Best", 0)).bytes);
                const uint64_t to = during ? now + day : now - day, after = during ? now + 2 * day : now + day;
                server.with_state([&](test::GsState& s) {
                    s.blobs["register_system_info"] =
                        pb::Writer().s(30, pb::Writer().u(1, 5).u(2, now - 10 * day).u(3, to).u(4, after).s(5, "JPN").bytes).bytes;
                    s.blobs["ghost_expedition_ranking"] = ranking.bytes;
                });
            }
            const std::string shot = out.file(std::to_string(&c - cases) + (off ? "_off.png" : "_on.png"));
            const test::RaceRun r = attract_run(server, home, game->root(), c.frames, shot, off == 0);
            ASSERT_EQ(r.status, 0) << c.page << "\n" << r.err;
            EXPECT_TRUE(has(r.err, c.line)) << c.page << "\n" << r.err;
            EXPECT_TRUE(has(r.err, c.page_start)) << c.page << "\n" << r.err;
            EXPECT_FALSE(has(r.err, "has no atlas cmn_car_dummy")) << c.page << "\n" << r.err;
            EXPECT_FALSE(has(r.err, "menu car: could not load")) << c.page << "\n" << r.err;
            shots[off] = test::read_picture(shot);
            ASSERT_FALSE(shots[off].empty()) << c.page << "\n" << r.err;
            if (page == "event promotion") {
                // The event against Japan's shops (country index 5) shows its title picture number 4 above
                // the car (looked at in the box's upper right quarter, which the stand-in layout draws).
                EXPECT_TRUE(has(r.err, "(event promo: country 4, mvp Best ")) << r.err;
                const test::PictureFile& p = shots[off];
                const float* box = test::EventTitlePictures::kBox;
                const int x = int((box[0] + 0.75f * (box[2] - box[0])) * float(p.w) / 1360);
                const int y = int((box[1] + 0.25f * (box[3] - box[1])) * float(p.h) / 768);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(p.at(x, y, k), test::EventTitlePictures::colour(4)[size_t(k)], 12) << "channel " << k;
            }
        }
        ASSERT_EQ(shots[0].w, shots[1].w);
        const int w = shots[0].w, h = shots[0].h;
        // Each car stands in the middle of its place; with one place the picture's sides are the layout's own.
        for (int i = 0; i < c.places; ++i) {
            const float x0 = float(i) / float(c.places), width = 1.0f / float(c.places);
            EXPECT_GT(test::differing_pixels(shots[0], shots[1], x0 + 0.3f * width, 0.3f, x0 + 0.7f * width, 0.7f), w * h / (120 * c.places))
                << c.page << ": no car in place " << i;
        }
        if (c.places == 1) {
            EXPECT_LT(test::differing_pixels(shots[0], shots[1], 0, 0, 0.08f, 1), w * h / 500) << c.page << ": the car reaches the side";
        }
    }
}

// The game's built-in crown holders on the attract crown page (crown list entries without a car message):
// each comes with its record's car id and aura, so the second is shown after the first (a holder without a
// car id is passed over) and each marks its own area's crown, with its aura shown.
TEST_F(MenuCarProgram, TheAttractCrownPageShowsTheBuiltInHoldersWithTheirAura) {
    test::GameServer server;
    add_event_handlers(server);
    server.on_resource("crown_list", [](test::GsState&, const test::GsCall&, pb::Writer& answer) {
        answer.s(1, pb::Writer().u(1, 0).u(2, 0).bytes).s(1, pb::Writer().u(1, 999999001).u(2, 1).bytes);
        return std::optional<test::HttpReply>{};
    });
    const test::RaceRun r = attract_run(server, home, game->root(), 1600, out.file("crowns.png"), false, {"VL_FLOW_LOG=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: net: crown_list: 2 crowns")) << r.err;
    // The crown page's writes (the menu log): the crown marks set and the aura shown.
    std::set<std::string> marks;
    const std::regex mark("B041_07_CROWN_VIEW00 +(screen_select\\d\\d) = 1\n");
    for (auto m = std::sregex_iterator(r.err.begin(), r.err.end(), mark); m != std::sregex_iterator(); ++m)
        marks.insert((*m)[1]);
    EXPECT_EQ(marks.size(), 2u) << "one crown mark for each holder's area\n" << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("B041_07_CROWN_VIEW00 +aura_display00 = 1\n"))) << r.err;
    EXPECT_FALSE(std::regex_search(r.err, std::regex("B041_07_CROWN_VIEW00 +aura_display00 = 0\n"))) << r.err;
}

// The copied-car deletion lists the card's cars on plates (stills) with the first turning behind them;
// the story's parts screen shows the tuned car.
TEST_F(MenuCarProgram, TheCopiedCarPlatesAndTheStoryPartsCarShow) {
    FlowCard two = one_car_card();
    FlowCar second;
    second.player_car = test::GameFolderLayout::kSecondCar;
    second.copied_car_plays = 2;
    two.cars.push_back(second);
    FlowCard tuned = one_car_card();
    tuned.cars[0].tune_power = 1;
    struct Case {
        const char* screen;
        const FlowCard& card;
        const char* line;
    };
    const Case cases[] = {{"delete_copy_car", two, "flow: delete_copy_car: 2 cars listed, slot 0 turning (PLC_CP9A6_GSR)"},
                          {"set_parts", tuned, "set parts (B061_9) 1 / 0\n"}};
    for (const Case& c : cases) {
        test::PictureFile shots[2];
        for (int off = 0; off < 2; ++off) {
            const std::string shot = out.file(std::string(c.screen) + (off ? "_off.png" : "_on.png"));
            std::vector<std::string> env;
            if (off) env.push_back("VL_MENU_CAR=0");
            const test::RaceRun r = run(c.card, c.screen, "", std::string(c.screen) + "+60:" + shot, 62, env);
            ASSERT_EQ(r.status, 0) << c.screen << "\n" << r.err;
            EXPECT_TRUE(has(r.err, c.line)) << c.screen << "\n" << r.err;
            EXPECT_FALSE(has(r.err, "has no atlas cmn_car_dummy")) << c.screen << "\n" << r.err;
            shots[off] = test::read_picture(shot);
            ASSERT_FALSE(shots[off].empty()) << c.screen << "\n" << r.err;
        }
        const int w = shots[0].w, h = shots[0].h;
        EXPECT_GT(test::differing_pixels(shots[0], shots[1], 0.3f, 0.3f, 0.7f, 0.7f), w * h / 150) << c.screen << ": no car behind";
        if (std::string(c.screen) != "delete_copy_car") continue;
        // Plates 0 and 1 (a fifth of the stage wide, a fifth high each, from the top) hold the cars; plate 2 none.
        for (int i = 0; i < 3; ++i) {
            const int n = test::differing_pixels(shots[0], shots[1], 0.02f, 0.2f * float(i) + 0.02f, 0.18f, 0.2f * float(i) + 0.18f);
            if (i < 2) {
                EXPECT_GT(n, w * h / 2000) << "no car on plate " << i;
            } else {
                EXPECT_EQ(n, 0) << "a car on the empty plate";
            }
        }
    }
}

TEST_F(MenuCarProgram, TheCustomColourRepaintsTheCar) {
    FlowCard card = one_car_card();
    FlowCar& car = card.cars[0];
    car.earned_custom_color = true;
    car.play_count = 200;
    car.items = {{1, 2}};  // custom colours 1 and 2 owned; the screen adds 3
    const std::string before = out.file("before.png"), after = out.file("after.png");
    // Colour earned (gas at 30), then the select page: right at 80 moves from the car's colour to custom colour 1.
    const test::RaceRun r = run(card, "custom_color", "custom_color+30:gas,custom_color+80:right",
                                "custom_color+78:" + before + ",custom_color+96:" + after, 98);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: custom colour: car PLC_CP9A6_GSR, 3 colours (one new)")) << r.err;
    EXPECT_FALSE(has(r.err, "has no atlas cmn_car_dummy01.tga")) << r.err;
    const test::PictureFile a = test::read_picture(before), b = test::read_picture(after);
    ASSERT_FALSE(a.empty() || b.empty()) << r.err;
    const int w = a.w, h = a.h;
    // The red stock paint, then custom colour 1's green.
    EXPECT_LT(green_pixels(a), w * h / 1000) << "green before the colour was chosen";
    EXPECT_GT(green_pixels(b), w * h / 100) << "the new colour does not show on the car";
}

// The maker of the full-tune ticket's new car (maker 2) has ten models on a carousel of six places, of which
// the synthetic folder has one car (PLC_SE3P, in place 0). Turning left, the second turn takes its place
// for another model (no car), and the sixth turn brings it back into another place. However often the
// carousel turns, the view holds the GPU objects of the cars it shows and no more; the car is drawn again
// when it comes back.
TEST_F(MenuCarProgram, TheNewCarsCarouselGivesBackTheCarsItTurnsAway) {
    std::string input = "new_car+10:gas";
    for (int turn = 0; turn < 8; ++turn) input += ",new_car+" + std::to_string(80 + 36 * turn) + ":left";
    const std::string away = out.file("carousel_away.png"), back = out.file("carousel_back.png");
    const test::RaceRun r = run(FlowCard::new_card(1, 0), "new_car", input,
                                "new_car+145:" + away + ",new_car+375:" + back, 385, {"VL_MENU_CAR_LOG=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(has(r.err, "flow: maker 2\n")) << r.err;
    // "menu car: N of 6 slots with a car: buffers B, images I, views V": the same figures for the same N.
    std::map<int, std::string> figures;
    std::vector<int> held;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("menu car: ");
        if (at == std::string::npos || line.find(" of 6 slots with a car: ") == std::string::npos) continue;
        const int n = std::atoi(line.c_str() + at + 10);
        const std::string figure = line.substr(line.find(": buffers"));
        held.push_back(n);
        auto [first, fresh] = figures.emplace(n, figure);
        EXPECT_EQ(figure, first->second) << n << " cars after " << held.size() - 1 << " changes\n" << r.err;
    }
    ASSERT_EQ(held.size(), 9u) << "the opening and eight turns\n" << r.err;
    const std::vector<int> expected = {1, 1, 0, 0, 0, 0, 1, 1, 1};
    EXPECT_EQ(held, expected) << r.err;

    // The car's yellow paint in the middle of the stage: none while it is away, again once it is back.
    const auto yellow = [](const test::PictureFile& p) {
        int n = 0;
        for (int y = p.h / 4; y < 3 * p.h / 4; ++y)
            for (int x = p.w / 4; x < 3 * p.w / 4; ++x)
                if (p.at(x, y, 0) > 120 && p.at(x, y, 1) > 80 && p.at(x, y, 2) < p.at(x, y, 1) / 2) ++n;
        return n;
    };
    const test::PictureFile a = test::read_picture(away), b = test::read_picture(back);
    ASSERT_FALSE(a.empty() || b.empty()) << r.err;
    EXPECT_LT(yellow(a), a.w * a.h / 1000) << "no car in the carousel's places";
    EXPECT_GT(yellow(b), b.w * b.h / 200) << "the car is drawn again";
}

}  // namespace
}  // namespace vl
