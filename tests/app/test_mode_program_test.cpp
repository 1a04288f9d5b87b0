// The operator test menu and event mode in runs of the program on the synthetic game folder: the test key
// opens the menu over the attract, a changed setting is saved into the configuration file named for the
// run and turns event mode on (the attract becomes the event title, whose entry is cancelled back to it),
// the bookkeeping file counts the run's time and its races, and the menu draws its console and patterns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/picture_file.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

AppConfig read_back(const std::string& path) {
    AppConfig config;
    std::string error;
    EXPECT_TRUE(config_load(path, config, error)) << error;
    return config;
}

class TestModeProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game = new test::FakeGame;
        test::write_game_folder(*game, {});
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
    }

    test::RaceRun run(std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), {"--data", game->root()});
        env.push_back("VL_QUIT_AFTER_PICTURES=2");
        return test::run_vorlyn(args, env, home.path());
    }

    static test::FakeGame* game;
    test::TempDir home, out;
};

test::FakeGame* TestModeProgram::game = nullptr;

TEST_F(TestModeProgram, ASettingChangedInTheTestMenuIsSavedAndTurnsEventModeOn) {
    const std::string ini = home.file("operator.ini"), book = home.file("book.ini");
    test::write_text(ini, "[window]\nvsync = on\n[test]\ngame_volume = 7\n");
    // attract -> test menu: two rights to EVENT MODE, into the page, edit, one right (group 1), done, TEST.
    const std::string input =
        "attract+10:test,test_mode+5:right,test_mode+7:right,test_mode+9:gas,test_mode+11:gas,"
        "test_mode+13:right,test_mode+15:gas,test_mode+20:test";
    const test::RaceRun r = run({"--config", ini, "--flow-start", "attract", "--flow-frames", "300",
                                 "--flow-input", input, "--versus-node", "0", "--versus-port", "0",
                                 "--versus-multicast", "off"},
                                {"VL_TEST_BOOKKEEPING=" + book});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "test mode: settings " + ini + " (game volume 7 = ")) << r.err;
    EXPECT_TRUE(has(r.err, "), bookkeeping " + book + "\n")) << r.err;
    EXPECT_TRUE(has(r.err, ": in (TEST)\n")) << r.err;
    EXPECT_TRUE(has(r.err, ": EVENT MODE\n")) << "the page's title from the game's messages\n" << r.err;
    EXPECT_TRUE(has(r.err, ": out (TEST): game volume 7, attract volume 10\n")) << r.err;
    EXPECT_TRUE(has(r.err, "test mode: 1 setting(s) saved to " + ini + "\n")) << r.err;
    // Event mode on: the attract is the event title, which waits for the event's second cabinet.
    EXPECT_TRUE(has(r.err, ": screen event_attract\n")) << r.err;
    EXPECT_TRUE(has(r.err, ": event mode 1 (attract: B141_0_3 sync on the link, B141_1 title)\n")) << r.err;
    EXPECT_TRUE(has(r.err, ": event mode: B141_0_3 waiting (")) << r.err;

    const AppConfig c = read_back(ini);
    EXPECT_EQ(c.get("test", "event_mode"), "1");
    EXPECT_EQ(c.get("test", "game_volume"), "7");
    EXPECT_EQ(c.get("window", "vsync"), "on") << "the rest of the file stays";
    const AppConfig b = read_back(book);
    EXPECT_EQ(b.get("bookkeeping", "power_seconds"), "5") << "300 steps, saved at the end";
    EXPECT_EQ(b.get("bookkeeping", "play_seconds"), "4") << "the attract and the test menu are not play";
    EXPECT_EQ(b.get("bookkeeping", "plays"), "0");
}

// A scripted run reads and writes the operator's settings only in a configuration named for it: the user's
// own ~/.vorlyn/vorlyn.ini is neither read nor written by a test menu save; named by VORLYN_CONFIG it is.
TEST_F(TestModeProgram, AScriptedRunUsesOnlyANamedConfiguration) {
    const std::string ini = home.file(".vorlyn/vorlyn.ini");
    const std::string text = "[test]\ngame_volume = 7\n";
    // Event mode 1 set in the test menu (as above), then TEST saves.
    const std::string input = "test_mode+5:right,test_mode+7:right,test_mode+9:gas,test_mode+11:gas,"
                              "test_mode+13:right,test_mode+15:gas,test_mode+20:test";
    struct Case {
        const char* what;
        std::vector<std::string> env;
        std::string setup, saved;
    };
    const Case cases[] = {
        {"the user's own file", {}, "factory (not saved) (game volume 10 = ", text},
        {"named by VORLYN_CONFIG", {"VORLYN_CONFIG=" + ini}, ini + " (game volume 7 = ", ""},
    };
    for (const Case& c : cases) {
        test::write_text(ini, text);
        const test::RaceRun r = run({"--flow-start", "test_mode", "--flow-frames", "40", "--flow-input", input,
                                     "--versus-node", "0", "--versus-port", "0", "--versus-multicast", "off"},
                                    c.env);
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
        EXPECT_TRUE(has(r.err, "test mode: settings " + c.setup)) << c.what << "\n" << r.err;
        if (!c.saved.empty()) {
            EXPECT_FALSE(has(r.err, "setting(s) saved")) << c.what << "\n" << r.err;
            EXPECT_EQ(test::read_text(ini).value_or(""), c.saved) << c.what;
        } else {
            EXPECT_TRUE(has(r.err, "test mode: 1 setting(s) saved to " + ini + "\n")) << c.what << "\n" << r.err;
            const AppConfig saved = read_back(ini);
            EXPECT_EQ(saved.get("test", "event_mode"), "1") << c.what << "\n" << r.err;
            EXPECT_EQ(saved.get("test", "game_volume"), "7") << c.what;
        }
    }
}

// After an event race: the result saves nothing, the game-over movie runs its time, and the title is the
// event title again.
TEST_F(TestModeProgram, AnEventRaceEndsThroughTheGameOverBackOnTheEventTitle) {
    const std::string ini = home.file("operator.ini");
    test::write_text(ini, "[test]\nevent_mode = 2\n");
    const test::RaceRun r =
        run({"--config", ini, "--flow-start", "event_result", "--flow-frames", "700", "--flow-input", "1:left",
             "--versus-node", "0", "--versus-port", "0", "--versus-multicast", "off"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: frame 0: event mode: not save (bookkeeping only), race_rank -1\n")) << r.err;
    const size_t over = r.err.find(": screen event_game_over");
    const size_t title = r.err.find(": event mode 2 (attract: B141_0_3 sync on the link, B141_1 title)\n");
    ASSERT_NE(over, std::string::npos) << r.err;
    ASSERT_NE(title, std::string::npos) << r.err;
    EXPECT_LT(over, title) << r.err;
    const size_t line = r.err.rfind("flow: frame ", title);
    const int at = std::atoi(r.err.c_str() + line + 12);
    EXPECT_GT(at, 300) << "the movie, shown, leaves after its 300 frames\n" << r.err;
    EXPECT_LT(at, 600) << r.err;
}

// A race really handed over and started counts as a play; a result given in its place (the test seam) does
// not, nor does a race that could not start (its car does not load). The race a continue's yes leads to counts
// as a continue (the continue screen itself never asks for a race). On a folder whose module races the
// menus' races natively.
TEST_F(TestModeProgram, ARaceHandedOverIsCountedInTheBookkeeping) {
    test::FakeGame races;
    test::GameFolderOptions options;
    options.menu_races = true;
    test::write_game_folder(races, options);
    const std::string card_path = home.file("cards/1.json");
    const auto card_of = [](const std::string& car) {
        FlowCard card = FlowCard::new_card(1, 0);
        card.driver = "RYO";
        card.confirmed_tutorials = {1, 26};  // the time attack's tutorial and the full-tune notice
        card.cars.emplace_back();
        card.cars[0].player_car = car;
        return card;
    };
    const std::vector<std::string> ta_race = {"--flow-start", "race", "--flow-mode", "ta", "--flow-frames", "60"};
    struct Case {
        const char* what;
        std::optional<FlowCard> card;
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* line;  // in the log
        const char* plays;
        const char* ta;
        const char* continues;
    };
    const Case cases[] = {
        {"a time-attack race handed over", {}, ta_race, {}, ": race started\n", "5", "3", "0"},
        {"a given result", {}, ta_race, {"VL_FLOW_RACE_RESULT=0 ta=C1In"}, " (VL_FLOW_RACE_RESULT)\n", "4", "2", "0"},
        {"a race that could not start", card_of("PLC_FD3S"), ta_race, {}, ": race could not start\n", "4", "2", "0"},
        {"the race after a continue", card_of(test::GameFolderLayout::kPlayerCar),
         {"--flow-start", "continue", "--flow-mode", "ta", "--flow-frames", "480", "--flow-input",
          "continue+10:gas,ta_course+20:gas,time_zone+20:gas"},
         {}, ": race started\n", "5", "3", "1"},
    };
    for (const Case& k : cases) {
        const std::string book = home.file("book.ini");
        test::write_text(book, "[bookkeeping]\nplays = 4\nta = 2\n");
        std::vector<std::string> args = {"--data", races.root()};
        args.insert(args.end(), k.args.begin(), k.args.end());
        if (k.card) test::write_text(card_path, card_to_json(*k.card));
        args.insert(args.end(), {"--card-file", k.card ? card_path : "none"});
        std::vector<std::string> env = k.env;
        env.insert(env.end(), {"VL_RACE_SAVE=off", "VL_TEST_BOOKKEEPING=" + book, "VL_QUIT_AFTER_PICTURES=2"});
        const test::RaceRun r = test::run_vorlyn(args, env, home.path());
        ASSERT_EQ(r.status, 0) << k.what << "\n" << r.err;
        EXPECT_TRUE(has(r.err, k.line)) << k.what << "\n" << r.err;
        const AppConfig b = read_back(book);
        EXPECT_EQ(b.get("bookkeeping", "plays"), k.plays) << k.what << "\n" << r.err;
        EXPECT_EQ(b.get("bookkeeping", "ta"), k.ta) << k.what;
        EXPECT_EQ(b.get("bookkeeping", "continues"), k.continues) << k.what;
        EXPECT_EQ(b.get("bookkeeping", "story"), "0") << k.what;
    }
}

// The main page is text on black; the first monitor pattern fills the picture with its red picture.
TEST_F(TestModeProgram, TheMenuDrawsItsConsoleAndItsPatterns) {
    const std::string menu = out.file("menu.png"), pattern = out.file("pattern.png");
    const test::RaceRun m = run({"--flow-start", "test_mode", "--flow-frames", "10", "--flow-input", "1:left"},
                                {"VL_WINDOW_SHOT=1:" + menu});
    ASSERT_EQ(m.status, 0) << m.err;
    const test::PictureFile p = test::read_picture(menu);
    ASSERT_FALSE(p.empty()) << m.err;
    int bright = 0, coloured = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const int r = p.at(x, y, 0), g = p.at(x, y, 1), b = p.at(x, y, 2);
            bright += r + g + b > 300;
            coloured += r > 150 && g < 80 && b < 80;  // the cursor's red label
        }
    EXPECT_GT(bright, 50) << m.err;
    EXPECT_GT(coloured, 5) << m.err;
    EXPECT_LT(bright, p.w * p.h / 4) << "text on black";

    // Monitor test (five rights from the first item), its first pattern.
    const test::RaceRun r = run({"--flow-start", "test_mode", "--flow-frames", "30", "--flow-input",
                                 "2:right,4:right,6:right,8:right,10:right,12:gas,16:gas"},
                                {"VL_WINDOW_SHOT=1:" + pattern});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, ": MONITOR TEST\n")) << r.err;
    const test::PictureFile q = test::read_picture(pattern);
    ASSERT_FALSE(q.empty()) << r.err;
    int red = 0;
    for (int y = 0; y < q.h; ++y)
        for (int x = 0; x < q.w; ++x) red += q.at(x, y, 0) > 200 && q.at(x, y, 1) < 50 && q.at(x, y, 2) < 50;
    EXPECT_GT(red, q.w * q.h * 9 / 10) << r.err;

    // Without the pattern pictures the pattern page is black, and the missing file is named.
    const std::string patterns = game->path("data_jp/common/Texture/TestMode.nut");
    const std::string kept = test::read_text(patterns).value_or("");
    ASSERT_FALSE(kept.empty());
    std::filesystem::remove(patterns);
    const std::string black = out.file("black.png");
    const test::RaceRun none = run({"--flow-start", "test_mode", "--flow-frames", "30", "--flow-input",
                                    "2:right,4:right,6:right,8:right,10:right,12:gas,16:gas"},
                                   {"VL_WINDOW_SHOT=1:" + black});
    test::write_text(patterns, kept);
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_TRUE(has(none.err, "test mode: " + patterns + ": not loaded\n")) << none.err;
    const test::PictureFile b = test::read_picture(black);
    ASSERT_FALSE(b.empty()) << none.err;
    int lit = 0;
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) lit += b.at(x, y, 0) + b.at(x, y, 1) + b.at(x, y, 2) > 60;
    EXPECT_LT(lit, b.w * b.h / 100) << none.err;
}

}  // namespace
}  // namespace vl
