// Game files the menu screens read that a folder may lack or hold damaged, in runs of the program on the
// synthetic game folder with the file moved aside or replaced: the attract's course pictures and its
// ranking layout without their place, the story's parts pictures missing or short and its parts layout
// without their place, the car select's car icon and the competition's event table. Each is logged as often
// as its screen looks for it, and the screen goes on. A select whose layout is missing or damaged takes its
// time-up choice at once when the menu timers are off.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/attract_screen_files.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/nut_writer.h"
#include "fixtures/post_screen_files.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"

namespace fs = std::filesystem;

namespace vl {
namespace {

FlowCard card_of(const std::vector<FlowCar>& cars) {
    FlowCard card = FlowCard::new_card(1, 0);
    card.driver = "RYO";
    card.confirmed_tutorials = {8};
    card.cars = cars;
    return card;
}

FlowCar player_car(int power, int handling) {
    FlowCar car;
    car.player_car = test::GameFolderLayout::kPlayerCar;
    car.tune_power = power;
    car.tune_handling = handling;
    return car;
}

class MissingFilesProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game = new test::FakeGame;
        test::write_game_folder(*game, {});
        test::write_set_parts_movie(*game);
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
    }

    static test::FakeGame* game;
    test::TempDir home;
};

test::FakeGame* MissingFilesProgram::game = nullptr;

TEST_F(MissingFilesProgram, EachIsLoggedAndTheScreenGoesOn) {
    using test::SetPartsMovie;
    using test::TaRankingPictures;
    const std::string root = game->root();
    // The attract loop: the title skipped at 5, its ranking page from 6, its course picture shown at step 124
    // of the page (frame 130); "intrude" from 131 on steps the course, a press every second frame.
    std::string every_course = "5:view";
    for (int f = 131; f <= 179; f += 2) every_course += "," + std::to_string(f) + ":intrude";
    const std::string icon = "data_jp/menu/menuTex/car_icon/c051_18_08_01_sel_car_icon_img_19.nut";
    const std::string zenichi = "data_jp/menu/Zenichi/ZenichiConfig.lua";
    const std::string parts_layout = std::string("data_jp/flash/") + SetPartsMovie::kLayout;
    const FlowCard tuned = card_of({player_car(2, 2)});  // the power step: step row 2, parts picture 4

    struct Row {
        const char* name;
        std::vector<std::string> aside;                     // moved away for the run, below the game folder
        std::function<void(const test::FakeGame&)> variant;  // written in their place
        std::optional<FlowCard> card;
        const char* start;
        int frames;
        std::string input;
        std::vector<std::string> env;
        std::string line;
        int count;                         // times the line is logged
        std::vector<std::string> follows;  // in this order after its last time
        std::string absent;
    };
    const Row rows[] = {
        // Each of the 25 courses once, course 0 not again when the 25th step comes back to it; the page's
        // out frame moves 780 steps past that step (page step 173), and the page is over 6 steps later.
        {"course pictures missing", {TaRankingPictures::kFolder}, {}, {}, "attract", 980, every_course,
         {"VL_ATTRACT_LOG=1"}, "flow: no TA ranking picture " + root + "/data_jp/menu/menuTex/ta_rank_bg/b041_04_bg", 25,
         {"flow: frame 179: TA ranking course 0\n", "flow: frame 965: attract page 2 starts\n"}, " lacks "},
        {"ranking layout without the picture place", {std::string("data_jp/flash/") + TaRankingPictures::kLayout + ".LMD"},
         [](const test::FakeGame& g) { test::write_menu_layer_movie(g.root(), TaRankingPictures::kLayout); }, {},
         "attract", 140, "5:view,131:intrude", {}, "flow: B041_04 lacks cmn_loading_img_n00_00.tga\n", 2,
         {"flow: frame 131: TA ranking course 1\n"}, "no TA ranking picture"},
        // The tune-up's confirm at its step 30 takes the power step; the parts screen follows 26 steps later,
        // its layout reports the parts fitted at once, and 180 + 26 steps after that the road goes on.
        {"parts pictures missing", {SetPartsMovie::kPicturesFile}, {}, tuned, "tune_up", 320, "tune_up+30:gas", {},
         "flow: no TunningParts.nut picture 4\n", 1, {": screen get_title\n"}, "has no cmn_tuning_parts_img00"},
        {"parts pictures short of picture 4", {SetPartsMovie::kPicturesFile},
         [](const test::FakeGame& g) { g.write(SetPartsMovie::kPicturesFile, test::numbered_colour_nut(4)); }, tuned,
         "tune_up", 320, "tune_up+30:gas", {}, "flow: no TunningParts.nut picture 4\n", 1,
         {": screen get_title\n"}, "has no cmn_tuning_parts_img00"},
        {"parts layout without the picture place", {parts_layout + ".LMD", parts_layout + ".nut"},
         [](const test::FakeGame& g) { test::write_set_parts_movie(g, false); }, tuned, "tune_up", 320,
         "tune_up+30:gas", {}, "flow: B061_09_SET_PARTS00 has no cmn_tuning_parts_img00.tga atlas\n", 1,
         {": screen get_title\n"}, "no TunningParts.nut picture"},
        // Two cars of the one model without 3D views: its icon is looked for once; the plates' places are
        // left as they are (the stand-in list has none, which a found icon would report).
        {"car icon missing", {icon}, {}, card_of({player_car(0, 0), player_car(0, 0)}), "car_select", 200,
         "car_select+100:gas", {"VL_MENU_CAR=0"}, "flow: no car icon " + root + "/" + icon + "\n", 1,
         {"flow: car select plate 0: RYO, PLC_CP9A6_GSR\n", "flow: car select plate 1: RYO, PLC_CP9A6_GSR\n",
          "flow: car 0 (PLC_CP9A6_GSR)\n", ": screen data_check\n"},
         "has no atlas cmn_car_dummy11_"},
        // Read once for the run: the title shows no event and goes on to the challenge after its 342 steps.
        {"event table missing", {zenichi}, {}, {}, "ghost_ocm_title", 360, "", {},
         "flow: zenichi: no " + root + "/" + zenichi + "\n", 1,
         {"flow: B074_3_1: event 0 (not in ZenichiConfig.lua), name plates [], date \"\"\n",
          ": screen ghost_ocm_challenge\n"},
         "name plates\n"},
    };
    for (const Row& row : rows) {
        for (const std::string& a : row.aside) fs::rename(game->path(a), game->path(a) + ".aside");
        if (row.variant) row.variant(*game);
        const std::string card_path = home.file("cards/1.json");
        std::vector<std::string> args = {"--data", root, "--flow-start", row.start, "--flow-frames",
                                         std::to_string(row.frames)};
        if (row.card) {
            test::write_text(card_path, card_to_json(*row.card));
            args.insert(args.end(), {"--card-file", card_path});
        }
        if (!row.input.empty()) args.insert(args.end(), {"--flow-input", row.input});
        std::vector<std::string> env = row.env;
        env.push_back("VL_QUIT_AFTER_PICTURES=2");
        const test::RaceRun r = test::run_vorlyn(args, env, home.path());
        for (const std::string& a : row.aside) fs::rename(game->path(a) + ".aside", game->path(a));

        ASSERT_EQ(r.status, 0) << row.name << "\n" << r.err;
        EXPECT_EQ(test::count_of(r.err, row.line), row.count) << row.name << "\n" << r.err;
        size_t at = r.err.rfind(row.line);
        for (const std::string& next : row.follows) {
            at = at == std::string::npos ? at : r.err.find(next, at);
            EXPECT_NE(at, std::string::npos) << row.name << ": then " << next << "\n" << r.err;
        }
        EXPECT_FALSE(test::has(r.err, row.absent)) << row.name << "\n" << r.err;
    }
}

// A select whose layout is missing (or damaged) takes no choice, and with the menu timers off (as a player's
// settings have them) its countdown would never end it: it takes its time-up choice at once, says so, and
// the flow goes on to the screen that choice leads to.
TEST_F(MissingFilesProgram, ASelectWithoutItsLayoutTakesItsTimeUpChoiceAtOnce) {
    const std::string flash = "data_jp/flash/DRIVE/";
    const std::string ini = home.file("timers_off.ini");
    test::write_text(ini, "[game]\nmenu_timers = off\n");
    FlowCard ghosts = card_of({player_car(0, 0)});
    ghosts.confirmed_tutorials = {2, 6, 8, 40, 41};
    ghosts.cars[0].ghosts = {{"C1In_Kandabashi", "a.trail", "", "", 3, 4, 0}};
    const auto said = [](const std::string& layout) {
        return "flow: DRIVE/" + layout + " did not load: time up at once (the menu timers are off)\n";
    };

    struct Row {
        const char* name;
        std::string layout;  // below DRIVE/, moved aside (or damaged) for the run
        bool damaged;
        std::optional<FlowCard> card;
        const char* start;
        std::string input;
        std::vector<std::string> follows;  // after the line that says so, in this order
    };
    const Row rows[] = {
        {"time-attack course select", "time_attack/B081_01_COURSE_SEL00", false, {}, "ta_course", "",
         {"flow: frame 7: course ", " (time up)\n", "flow: frame 54: screen time_zone\n"}},
        {"ghost battle mode select", "ghost_battle/B071_01_GVB_MODE_SEL00", false, {}, "ghost_battle", "",
         {"flow: frame 7: ghost battle item 4 (time up)\n", "flow: frame 47: screen ghost_list\n"}},
        {"ghost battle mode select damaged", "ghost_battle/B071_01_GVB_MODE_SEL00", true, {}, "ghost_battle", "",
         {"flow: frame 7: ghost battle item 4 (time up)\n", "flow: frame 47: screen ghost_list\n"}},
        {"rival list", "ghost_battle/B071_03_03_GVB_RIVAL_SEL00", false, ghosts, "ghost_battle", "20:gas",
         {"ghost list: 1 of 1 (PLC_CP9A6_GSR from C1In_Kandabashi) (time up)\n", ": screen ghost_rival\n"}},
        {"search by level", "ghost_battle/B071_03_01_LV_SEL00", false, {}, "ghost_level", "",
         {"flow: frame 7: ghost search level 0 (time up)\n", "flow: frame 47: screen ghost_course\n"}},
        {"search by course", "ghost_battle/B071_03_02_COURSE_SEL00", false, {}, "ghost_course", "",
         {"flow: frame 7: ghost search course 0 (time up)\n", "flow: frame 47: screen ghost_list\n"}},
        {"search way", "ghost_battle/B072_01_01_SEARCH_WAY_SEL00", false, {}, "ghost_search_way", "",
         {"flow: frame 7: B072_1_1 result 3, item 0\n", "flow: frame 47: screen ghost_time_up\n"}},
    };
    for (const Row& row : rows) {
        const std::string file = flash + row.layout + ".LMD";
        fs::rename(game->path(file), game->path(file) + ".aside");
        if (row.damaged) game->write(file, "LMD damaged: these bytes are no layout");
        std::vector<std::string> args = {"--data", game->root(), "--config", ini, "--flow-start", row.start,
                                         "--flow-frames", "120"};
        if (row.card) {
            const std::string card_path = home.file("cards/1.json");
            test::write_text(card_path, card_to_json(*row.card));
            args.insert(args.end(), {"--card-file", card_path});
        }
        if (!row.input.empty()) args.insert(args.end(), {"--flow-input", row.input});
        const test::RaceRun r = test::run_vorlyn(args, {"VL_QUIT_AFTER_PICTURES=2"}, home.path());
        fs::remove(game->path(file));
        fs::rename(game->path(file) + ".aside", game->path(file));

        ASSERT_EQ(r.status, 0) << row.name << "\n" << r.err;
        EXPECT_EQ(test::count_of(r.err, said(row.layout)), 1) << row.name << "\n" << r.err;
        size_t at = r.err.find(said(row.layout));
        for (const std::string& next : row.follows) {
            at = at == std::string::npos ? at : r.err.find(next, at);
            EXPECT_NE(at, std::string::npos) << row.name << ": then " << next << "\n" << r.err;
        }
    }
}

}  // namespace
}  // namespace vl
