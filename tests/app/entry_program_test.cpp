// The entry and end-of-play screens in runs of the program on the synthetic game folder (server off):
// a known player picks a car and leafs through the car data, editing a setting; the music page's pictures and
// a click on its rows; the new-car card leads to the ticket screen; the move-terminal notice; a car that
// earned a custom colour picks it and the play ends through card saving and game over back to the attract
// loop; the copied car's screens.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>
#include <string>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/picture_file.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

// The flow frame at which the screen (registered or a stub) was entered the first time; -1 when never.
int entered(const std::string& err, const std::string& screen) {
    const std::string tail = ": screen " + screen;
    for (size_t at = err.find(tail); at != std::string::npos; at = err.find(tail, at + 1)) {
        const char after = at + tail.size() < err.size() ? err[at + tail.size()] : '\n';
        if (after != '\n' && after != ' ') continue;
        const size_t line = err.rfind("flow: frame ", at);
        return line == std::string::npos ? -1 : std::atoi(err.c_str() + line + 12);
    }
    return -1;
}

// The flow frame at which a scripted input item ("screen+N") acted; -1 when it did not.
int input_frame(const std::string& err, const std::string& item) {
    const size_t at = err.find("(" + item + ")\n");
    if (at == std::string::npos) return -1;
    return std::atoi(err.c_str() + err.rfind("flow: frame ", at) + 12);
}

FlowCar car_of(const char* model) {
    FlowCar car;
    car.player_car = model;
    return car;
}

class EntryProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game = new test::FakeGame;
        test::write_game_folder(*game, {});
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
    }

    // `frames` flow steps run unattended; with `pictures` instead, the flow steps once a picture (for shots).
    test::RaceRun run(const FlowCard& card, const std::string& start, int frames, const std::string& input,
                      std::vector<std::string> env = {}, int pictures = 0) {
        test::write_text(card_path, card_to_json(card));
        std::vector<std::string> args = {"--data", game->root(), "--flow-start", start, "--card-file", card_path,
                                         "--flow-input", input};
        if (pictures > 0) {
            env.push_back("VL_QUIT_AFTER_PICTURES=" + std::to_string(pictures));
        } else {
            env.push_back("VL_QUIT_AFTER_PICTURES=2");
            args.insert(args.end(), {"--flow-frames", std::to_string(frames)});
        }
        return test::run_vorlyn(args, env, home.path());
    }

    static test::FakeGame* game;
    test::TempDir home, out;
    const std::string card_path = home.file("cards/1.json");
};

test::FakeGame* EntryProgram::game = nullptr;

FlowCard two_car_card() {
    FlowCard card = FlowCard::new_card(1, 0);
    card.driver = "RYO";
    card.confirmed_tutorials = {8};
    card.cars = {car_of(test::GameFolderLayout::kPlayerCar), car_of(test::GameFolderLayout::kSecondCar)};
    card.cars[1].driver = "KAI";
    return card;
}

TEST_F(EntryProgram, AKnownPlayerPicksACarAndLeafsThroughTheCarData) {
    std::string input = "car_select+80:right,car_select+100:gas";
    for (int i = 0; i < 7; ++i) input += ",data_check+" + std::to_string(30 + 25 * i) + ":view";
    input += ",data_check+220:right,data_check+235:down,data_check+250:right,data_check+260:gas";
    const test::RaceRun r = run(two_car_card(), "car_select", 500, input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: car select plate 0: RYO, PLC_CP9A6_GSR\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: car select plate 1: KAI, PLC_SE3P\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: car 1 (PLC_SE3P)\n")) << r.err;
    const int select = entered(r.err, "car_select"), check = entered(r.err, "data_check");
    ASSERT_GE(select, 0) << r.err;
    // The list comes in at 60, the gas at 100 decides, the road goes on 61 steps later.
    EXPECT_EQ(check - select, 100 + 61) << r.err;
    EXPECT_TRUE(has(r.err, "flow: car data page 2 / 9\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: car data page 8 / 9\n")) << r.err;
    EXPECT_FALSE(has(r.err, "flow: car data page 9 / 9\n")) << r.err;
    // The gearbox of the chosen card car becomes manual; down moves to the retire row.
    EXPECT_TRUE(has(r.err, "flow: car data page 8 row 0: gearbox 1 retire 0 map 1 meter 0 volume 2 bgm 0\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: car data page 8 row 1: gearbox 1 retire 1 map 1 meter 0 volume 2 bgm 0\n")) << r.err;
    // The next screen comes 25 steps after the gas that leaves.
    EXPECT_EQ(entered(r.err, "mode_select") - input_frame(r.err, "data_check+260"), 25) << r.err;
}

// The music page lists, of the sets the car may use in the set order 0, 6, 5, 1, 2, 3, 4, each row's source
// picture, and stands on the car's own set.
TEST_F(EntryProgram, TheMusicPageShowsTheSourcePictureOfEachSet) {
    FlowCard card = two_car_card();
    for (int set = 1; set <= 6; ++set) card.cars[0].items.emplace_back(16, set);
    card.cars[0].setting.bgm = 2;
    const std::string log = out.file("flow.log");
    const test::RaceRun r = run(card, "data_check", 10, "", {"VL_FLOW_LOG=" + log});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string shown = test::read_text(log).value_or("");
    const int pictures[7] = {0, 1, 2, 3, 6, 4, 5};
    std::string missing;
    for (int i = 0; i < 7; ++i) {
        const std::string value = "source_source_select0" + std::to_string(i) + " = " + std::to_string(pictures[i]) + "\n";
        if (!has(shown, value)) missing += value;
    }
    for (const char* value : {"source_select01 = 6\n", "source_select00 = 4\n"})  // set 2 is the fifth
        if (!has(shown, value)) missing += value;
    EXPECT_EQ(missing, "") << shown;
}

// The settings rows form a ring: a click on the last row of the music page from the first steers there with
// one up, never through the middle row, and does not change the row's value.
TEST_F(EntryProgram, AClickOnASettingsRowGoesRoundTheRing) {
    std::string input;
    for (int i = 0; i < 8; ++i) input += (i ? ",data_check+" : "data_check+") + std::to_string(30 + 25 * i) + ":view";
    const std::string log = out.file("flow.log");
    const test::RaceRun r = run(two_car_card(), "data_check", 0, input,
                                {"VL_FLOW_LOG=" + log, "VL_KEY_SCRIPT=data_check+260:Click@300/500"}, 330);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(has(r.err, "flow: car data page 9 / 9\n")) << r.err;
    ASSERT_TRUE(has(r.err, ": pointer: data_check item 2 (click, from 0)\n")) << r.err;
    EXPECT_TRUE(has(r.err, ": pointer: data_check at item 2\n")) << r.err;
    std::vector<std::string> rows;  // the music page's row changes, in order
    std::istringstream lines(test::read_text(log).value_or(""));
    for (std::string line; std::getline(lines, line);)
        if (line.find("B051_09_08_DATA_CHECK00") != std::string::npos && line.find(" sel_select00 = ") != std::string::npos)
            rows.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(rows, (std::vector<std::string>{"0", "2"})) << r.err;
    EXPECT_FALSE(has(r.err, "flow: car data page 9 row")) << "no value changed\n" << r.err;
}

TEST_F(EntryProgram, TheCarSelectLayoutIsDrawn) {
    // The same step of the screen with its layout and with the layout moved away.
    const std::string layout = game->path("data_jp/flash/DRIVE/entry/B051_03_01_CAR_SEL00.LMD");
    test::PictureFile shots[2];
    for (int without = 0; without < 2; ++without) {
        const std::string shot = out.file(without ? "without.png" : "with.png");
        if (without) std::filesystem::rename(layout, layout + ".aside");
        const test::RaceRun r = run(two_car_card(), "car_select", 0, "car_select+200:gas",
                                    {"VL_WINDOW_SHOT=car_select+64:" + shot}, 66);
        if (without) std::filesystem::rename(layout + ".aside", layout);
        ASSERT_EQ(r.status, 0) << r.err;
        shots[without] = test::read_picture(shot);
        ASSERT_FALSE(shots[without].empty()) << r.err;
    }
    // The list's own label picture (drawn over the upper right of its box) is there, and not without it.
    const float s = shots[0].w / 1360.0f;
    const float* box = test::FooterMovie::kLabel;
    const int x = int((box[0] + 0.8f * (box[2] - box[0])) * s), y = int((box[1] + 0.25f * (box[3] - box[1])) * s);
    EXPECT_GT(shots[0].at(x, y, 0) + shots[0].at(x, y, 1) + shots[0].at(x, y, 2), 600);
    EXPECT_LT(shots[1].at(x, y, 0) + shots[1].at(x, y, 1) + shots[1].at(x, y, 2), 100);
}

TEST_F(EntryProgram, TheNewCarCardLeadsToTheTicketScreen) {
    FlowCard card = two_car_card();
    card.cars.resize(1);
    const test::RaceRun r = run(card, "car_select", 190, "car_select+80:left,car_select+100:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: the new-car card (full-tune ticket)\n")) << r.err;
    EXPECT_EQ(entered(r.err, "full_tune_ticket") - entered(r.err, "car_select"), 100 + 44) << r.err;
}

TEST_F(EntryProgram, TheTrialListSkipsCopiedCars) {
    FlowCard card = two_car_card();
    card.cars.push_back(car_of("PLC_THIRD"));
    card.cars[0].copied_car_plays = 2;
    card.cars[1].copied_car_plays = 0;
    // The first usable car is the third; left finds no usable car before it and stays.
    const test::RaceRun r =
        run(card, "car_select", 180, "car_select+80:left,car_select+100:gas", {"VL_TRIAL_STATE=6"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, ": car select: B141_5 (the trial's, matching_state 6), 3 cars\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: car 2 (PLC_THIRD)\n")) << r.err;
    EXPECT_EQ(entered(r.err, "data_check") - entered(r.err, "car_select"), 100 + 61) << r.err;
}

TEST_F(EntryProgram, ATrialWithOnlyCopiedCarsEndsInTheMatchingFailure) {
    FlowCard card = two_car_card();
    card.cars[0].copied_car_plays = 2;
    card.cars[1].copied_car_plays = 1;
    const test::RaceRun r =
        run(card, "car_select", 260, "car_select+80:gas,car_select+160:gas", {"VL_TRIAL_STATE=6"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "car select: B141_5 CannotUseCar (only the copied car): B141_7\n")) << r.err;
    EXPECT_TRUE(has(r.err, "entry: MatchingCommunicationFailedState::do_entry (matching_state 0, B092_MSG 15)\n"))
        << r.err;
    EXPECT_TRUE(has(r.err, "entry: MatchingCommunicationFailedState -> CardCheck\n")) << r.err;
    EXPECT_GT(entered(r.err, "card"), entered(r.err, "car_select") + 160) << r.err;
}

TEST_F(EntryProgram, ACopiedCarWithFivePlaysShowsItsNoticeOnce) {
    FlowCard card = two_car_card();
    card.cars[0].copied_car_plays = 5;
    const test::RaceRun r = run(card, "car_select", 260, "car_select+100:gas,car_select+160:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "copied car notice (B051_3_1 NoticeCopyCar)\n")) << r.err;
    const int select = entered(r.err, "car_select"), check = entered(r.err, "data_check");
    ASSERT_GT(check, 0) << r.err;
    // The notice holds the road at frame 44 until gas closes it (at 160) and its out-animation ends.
    EXPECT_GT(check - select, 160 + 17) << r.err;
}

TEST_F(EntryProgram, TheMoveTerminalNoticeGoesOnToTheDataCheck) {
    FlowCard card = two_car_card();
    for (const char* model : {"PLC_A", "PLC_B", "PLC_C", "PLC_SE3P"}) card.cars.push_back(car_of(model));
    const test::RaceRun r = run(card, "move_terminal", 220, "move_terminal+140:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: move to the terminal: PLC_SE3P (the sixth car)\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: move to the terminal: out after 18 frames\n")) << r.err;
    EXPECT_GT(entered(r.err, "data_check"), entered(r.err, "move_terminal") + 140) << r.err;
    // The plates' maker logos: the first car's is found (this layout has no place for it); the three cars
    // without a sheet name no logo, which is one missing file, told once.
    EXPECT_TRUE(has(r.err, "flow: DRIVE/entry/B051_07_MOVE00 has no atlas cmn_car_logo_s000.tga\n")) << r.err;
    EXPECT_EQ(test::count_of(r.err, "flow: no texture " + game->root() + "/data_jp/texture/logo_s/.nut\n"), 1) << r.err;
}

TEST_F(EntryProgram, AnEarnedColourIsPickedAndThePlayEndsThroughCardSavingAndGameOver) {
    FlowCard card = two_car_card();
    FlowCar& car = card.cars[0];
    car.earned_custom_color = true;
    car.play_count = 200;
    car.items = {{1, 2}};
    card.tickets_600 = 4;
    // Colour earned (gas), select: right to the new colour 3 and gas, colour set (gas), 600 HP ticket (gas).
    const std::string input =
        "custom_color+30:gas,custom_color+80:right,custom_color+100:gas,custom_color+220:gas,custom_color+300:gas,"
        "save_card+360:gas,game_over+100:gas,game_over+300:gas";
    const test::RaceRun r = run(card, "custom_color", 1300, input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: custom colour: car PLC_CP9A6_GSR, 3 colours (one new), 600 HP ticket below 5\n"))
        << r.err;
    EXPECT_TRUE(has(r.err, "flow: custom colour: B051_5_1 got colour 3\n")) << r.err;
    EXPECT_TRUE(has(r.err, "custom colour select: 1 (was 0)\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: custom colour: the car's colour is now custom colour 1\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: custom colour: B051_5_4_1 (600 HP tickets 5)\n")) << r.err;
    EXPECT_TRUE(has(r.err, "custom colour done (car colour 1)\n")) << r.err;
    const int save = entered(r.err, "save_card"), over = entered(r.err, "game_over"),
              attract = entered(r.err, "attract");
    ASSERT_GT(save, 0) << r.err;
    // Message 3 is up by the gas at 360, which closes it.
    EXPECT_EQ(over - input_frame(r.err, "save_card+360"), 23) << r.err;
    // The gas at 100 is too early; the one at 300 fades out (half a second), then the layer goes out for 43.
    const int fade = input_frame(r.err, "game_over+300");
    EXPECT_GE(attract - fade, 30 + 43) << r.err;
    EXPECT_LE(attract - fade, 30 + 43 + 3) << r.err;
    const std::string saved = test::read_text(card_path).value_or("");
    EXPECT_TRUE(has(saved, "\"custom_color\": 1")) << saved;
    EXPECT_FALSE(has(saved, "earned_custom_color")) << saved;
}

TEST_F(EntryProgram, TheCopiedCarScreens) {
    FlowCard card = two_car_card();
    card.cars[0].copied_car_plays = 3;
    const test::RaceRun plays = run(card, "copycar_play", 60, "copycar_play+10:gas");
    ASSERT_EQ(plays.status, 0) << plays.err;
    EXPECT_TRUE(has(plays.err, "copycar_play (B111_1_5, 3 plays left)\n")) << plays.err;
    // The next screen follows 23 steps after the message went out.
    const int start = entered(plays.err, "copycar_play");
    const size_t next = plays.err.find(": screen ", plays.err.find("copycar_play (B111_1_5"));
    ASSERT_NE(next, std::string::npos) << plays.err;
    const int after = std::atoi(plays.err.c_str() + plays.err.rfind("flow: frame ", next) + 12);
    EXPECT_GE(after - start, 10 + 23) << plays.err;
    EXPECT_LE(after - start, 10 + 25) << plays.err;

    // With the period over the list stays while the second message (6) shows; gas closes both messages.
    const test::RaceRun gone = run(two_car_card(), "delete_copy_car", 260, "delete_copy_car+80:gas,delete_copy_car+140:gas",
                                   {"VL_FLOW_COUPON_END=1"});
    ASSERT_EQ(gone.status, 0) << gone.err;
    EXPECT_TRUE(has(gone.err, "delete_copy_car (B161_1)\n")) << gone.err;
    EXPECT_TRUE(has(gone.err, "delete_copy_car: B161_6 (period over)\n")) << gone.err;
    EXPECT_GT(entered(gone.err, "game_over"), entered(gone.err, "delete_copy_car") + 140) << gone.err;
}

}  // namespace
}  // namespace vl
