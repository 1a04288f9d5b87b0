// The new-card road in runs of the program on the synthetic game folder (server off): a card with a
// full-tune ticket makes a car through maker, model, colour and gearbox, types its driver's name, and the
// car goes onto the card before the data check; a play without a card makes a manual car, toggles a
// secret car with a shifter command and goes to the mode select; a ticket notice leads to the new car,
// whose maker pick goes back to the car select; the registration question answered no leaves without the
// card; a transfer that cannot run ends as a play without the card; a card without cars hears of its
// disused cars and of its 600 HP ticket; after a play without a card, a card play's car (new or already on
// the card) counts its continues and is offered its custom colour; a folder without a player car's data or
// without the entry layouts leaves the road open; a play run whose card file is not there yet plays a new
// card, first written with its car; the name entry draws its prompt with the picture the attract loaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/newcar_screen_files.h"
#include "fixtures/picture_file.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"
#include "road_log.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

// The flow frame at which the screen was entered the first time; -1 when never.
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

class NewCarProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game = new test::FakeGame;
        test::write_game_folder(*game, {});
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
    }

    test::RaceRun run(const FlowCard& card, const std::string& start, int frames, const std::string& input,
                      std::vector<std::string> env = {}, const std::string& root = {},
                      const std::vector<std::string>& args = {}) {
        test::write_text(card_path, card_to_json(card));
        env.push_back("VL_QUIT_AFTER_PICTURES=2");
        std::vector<std::string> all = {"--data", root.empty() ? game->root() : root, "--flow-start", start,
                                        "--card-file", card_path, "--flow-frames", std::to_string(frames),
                                        "--flow-input", input};
        all.insert(all.end(), args.begin(), args.end());
        return test::run_vorlyn(all, env, home.path());
    }

    // A play without a card (a guest car made on the new card, the time attack, no continue), then in the same
    // run a card play with `card`, to which `input` adds its own keys: every screen of `screens` takes gas
    // every 30 steps, and every race's result is given. The run ends at the screen `until`.
    test::RaceRun guest_then_card(const FlowCard& card, const std::string& input,
                                  std::initializer_list<const char*> screens, int frames, const std::string& until) {
        std::string keys = "card+50:right,card+55:gas,mode_select#1+20:right,continue#1+30:right,continue#1+40:gas,"
                           "attract+60:card,card#2+50:card" + input;
        for (const char* screen : screens) keys += std::string(",") + screen + "#*+30/30:gas";
        return run(card, "card", frames, keys, {"VL_FLOW_RACE_RESULT=0 ta=C1In log=00", "VL_RACE_SAVE=off"}, {},
                   {"--flow-until", until});
    }

    // A card holding the synthetic folder's player car.
    static FlowCard card_with_car(int tickets, int tickets_600) {
        FlowCard card = FlowCard::new_card(tickets, tickets_600);
        card.cars.emplace_back();
        card.cars[0].player_car = test::GameFolderLayout::kPlayerCar;
        return card;
    }

    // The same on a copy of the synthetic folder without one of its folders, with the menu timers off as a
    // player's settings have them: no countdown ends a screen that the player cannot leave.
    test::RaceRun run_without(const std::string& removed, const FlowCard& card, const std::string& start,
                              int frames, const std::string& input) {
        namespace fs = std::filesystem;
        const std::string root = out.file("game");
        if (!fs::exists(root)) fs::copy(game->root(), root, fs::copy_options::recursive);
        fs::remove_all(root + "/" + removed);
        const std::string ini = out.file("timers_off.ini");
        test::write_text(ini, "[game]\nmenu_timers = off\n");
        return run(card, start, frames, input, {}, root, {"--config", ini});
    }

    static test::FakeGame* game;
    test::TempDir home, out;
    const std::string card_path = home.file("cards/1.json");
};

test::FakeGame* NewCarProgram::game = nullptr;

TEST_F(NewCarProgram, ANewPlayerMakesACarEntersANameAndRegistersIt) {
    FlowCard card = FlowCard::new_card(1, 0);
    // The keyboard's first cell (ア) twice, then left to the end key.
    const test::RaceRun r = run(card, "new_car", 400,
                                "new_car+10/20:gas,name_entry+10:gas,name_entry+14:gas,name_entry+18:left,"
                                "name_entry+22:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: new car (full-tune ticket)\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: maker 2\n")) << "the cursor starts at position 7\n" << r.err;
    EXPECT_TRUE(has(r.err, "flow: model PLC_SE3P\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: colour 0\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: gearbox AT\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: new car PLC_SE3P colour 0 AT\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: name アア\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: registered PLC_SE3P for アア (1 cars, 0 tickets); race:")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: car entry in after ")) << r.err;
    const int name = entered(r.err, "name_entry"), car_entry = entered(r.err, "car_entry");
    const int check = entered(r.err, "data_check");
    ASSERT_GT(name, 0) << r.err;
    ASSERT_GT(car_entry, name) << r.err;
    EXPECT_GT(check - car_entry, 120) << "the car is shown for two seconds\n" << r.err;

    // The card holds the new full-tune car, paid with its ticket.
    FlowCard saved;
    ASSERT_TRUE(card_from_json(test::read_text(card_path).value_or(""), saved, nullptr)) << r.err;
    ASSERT_EQ(saved.cars.size(), 1u);
    EXPECT_EQ(saved.cars[0].player_car, "PLC_SE3P");
    EXPECT_EQ(saved.cars[0].tune_power, 17);
    EXPECT_EQ(saved.cars[0].level, 8);
    EXPECT_EQ(saved.driver, "アア");
    EXPECT_EQ(saved.tickets, 0);
}

// A play run whose card file is not there yet plays a new card from the title's card touch on: the card
// information, the new car and its name; the file is first written when that car is entered.
TEST_F(NewCarProgram, APlayRunMakesANewCardWhoseFileIsWrittenWithItsFirstCar) {
    const test::RaceRun r = test::run_vorlyn(
        {"--play", "--data", game->root(), "--card-file", card_path, "--flow-frames", "900", "--flow-until",
         "car_entry", "--flow-input",
         "30:card,card+50:card,card_info+10/20:gas,new_car+10/20:gas,name_entry+10:gas,name_entry+14:gas,"
         "name_entry+18:left,name_entry+22:gas"},
        {"VL_QUIT_AFTER_PICTURES=2"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const test::LogOnFailure show{r.err};
    size_t at = test::after(
        r.err, "flow: card " + card_path + ": no file yet: a new card (written when its first car is entered)\n", 0);
    at = test::after(r.err, ": screen card_info\n", at);
    at = test::after(r.err, "flow: new car (new card)\n", at);
    at = test::after(r.err, "flow: name アア\n", at);
    at = test::after(r.err, "flow: card " + card_path + " written (car entry)\n", at);
    EXPECT_EQ(test::count_of(r.err, " written ("), 1) << "nothing was written before the car";
    FlowCard saved;
    ASSERT_TRUE(card_from_json(test::read_text(card_path).value_or(""), saved, nullptr));
    ASSERT_EQ(saved.cars.size(), 1u);
    EXPECT_EQ(saved.cars[0].player_car, "PLC_SE3P");
    EXPECT_EQ(saved.driver, "アア");
}

// The space key as the fifth character moves the cursor to the end key, as any fifth character does: the
// next press ends the entry. (Four ア from the first cell, up into the bottom row onto the space key.)
TEST_F(NewCarProgram, TheSpaceAsTheFifthCharacterMovesToTheEndKey) {
    const test::RaceRun r =
        run(FlowCard::new_card(1, 0), "name_entry", 200,
            "name_entry+10:gas,name_entry+14:gas,name_entry+18:gas,name_entry+22:gas,name_entry+26:up,"
            "name_entry+30:gas,name_entry+34:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: name アアアア\u3000\n")) << r.err;
    EXPECT_GT(entered(r.err, "car_entry"), entered(r.err, "name_entry")) << r.err;
}

// Typed romaji become kana and Enter ends the entry (a paced run: typed text and the picture of the layout
// come with the pictures).
TEST_F(NewCarProgram, ANameTypedOnTheKeyboard) {
    test::write_text(card_path, card_to_json(FlowCard::new_card(1, 0)));
    const std::string shot = out.file("name_entry.png");
    const test::RaceRun r = test::run_vorlyn(
        {"--data", game->root(), "--flow-start", "name_entry", "--card-file", card_path},
        {"VL_QUIT_AFTER_PICTURES=150", "VL_KEY_SCRIPT=name_entry+20:Type=kixyaxn,name_entry+40:Enter",
         "VL_WINDOW_SHOT=name_entry+10:" + shot},
        home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: name キャン\n")) << r.err;
    EXPECT_GT(entered(r.err, "car_entry"), 0) << r.err;

    // The name entry's layout is drawn: its square stands out of the dark background.
    const test::PictureFile p = test::read_picture(shot);
    ASSERT_FALSE(p.empty()) << r.err;
    const float s = p.w / 1360.0f;
    const float* b = test::NameEntryMovie::kSquare;
    const int x = int((b[0] + b[2]) / 2 * s), y = int((b[1] + b[3]) / 2 * s);
    EXPECT_GT(p.at(x, y, 0) + p.at(x, y, 1) + p.at(x, y, 2), 600) << r.err;
    EXPECT_LT(p.at(int(60 * s), y, 0) + p.at(int(60 * s), y, 1) + p.at(int(60 * s), y, 2), 600) << r.err;

}

// Letters that are also the cabinet's buttons (C card, T test, V view, I intrude by default) type a name
// like any other: held on the name entry they press no button, and the test menu stays shut.
TEST_F(NewCarProgram, ButtonLettersTypedIntoANameAreLetters) {
    test::write_text(card_path, card_to_json(FlowCard::new_card(1, 0)));
    // t i c h i v i, each key held for three pictures: チチヴィ.
    std::string keys;
    int at = 20;
    for (const char* key : {"T", "I", "C", "H", "I", "V", "I"}) {
        keys += "name_entry+" + std::to_string(at) + "-" + std::to_string(at + 2) + ":" + key + ",";
        at += 4;
    }
    const test::RaceRun r = test::run_vorlyn(
        {"--data", game->root(), "--flow-start", "name_entry", "--card-file", card_path},
        {"VL_QUIT_AFTER_PICTURES=64", "VL_KEY_SCRIPT=" + keys + "name_entry+60:Enter"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: name チチヴィ\n")) << r.err;
    EXPECT_FALSE(has(r.err, ": screen test_mode")) << r.err;
}

// A gamepad's right stick is a shifter in the menus (a paced run with SDL's virtual controller): the
// second model's secret command, gears 1 to 6, toggles its secret car. Stick positions 1..6 are gears 1..6.
TEST_F(NewCarProgram, AGamepadsRightStickShiftsInTheMenus) {
    test::write_text(card_path, card_to_json(FlowCard::new_card(1, 0)));
    std::string keys = "new_card+10:Left,new_card+12:Left,new_card+14:Left,new_card+16:Left,new_card+18:Left,"
                       "new_card+20:Enter,new_card+150:Right";
    for (int g = 1; g <= 6; ++g) keys += ",new_card+" + std::to_string(160 + 3 * g) + ":PadStick" + std::to_string(g);
    const test::RaceRun r = test::run_vorlyn(
        {"--data", game->root(), "--flow-start", "new_card", "--card-file", card_path},
        {"VL_PAD_VIRTUAL=1", "VL_QUIT_AFTER_PICTURES=200", "VL_KEY_SCRIPT=" + keys}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(has(r.err, "controller opened: vorlyn virtual controller")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: model select: secret command: slot 1 car ")) << r.err;
    EXPECT_TRUE(has(r.err, " (PLC_E92_MAT) (secret car)\n")) << r.err;
}

// For a keyboard player the name entry shows a chip telling that the name can be typed and, over the
// keyboard, the romaji not yet turned into kana: whenever the program shows its own prompts, also with the
// footer's hints turned off, and not in a run without them (VL_MENU_HINTS=off); typed text is held to five
// characters of the keyboard's pages.
TEST_F(NewCarProgram, TheTypingHintAndTheTypedTextsChecks) {
    // Orange pixels (the waiting romaji's colour) in the box over the keyboard's middle.
    const auto orange = [](const test::PictureFile& p) {
        const float s = p.w / 1360.0f;
        int n = 0;
        for (int y = int(318 * s); y < int(354 * s); ++y)
            for (int x = int(600 * s); x < int(760 * s); ++x)
                if (p.at(x, y, 0) > 180 && p.at(x, y, 1) > 110 && p.at(x, y, 1) < 230 && p.at(x, y, 2) < 120) ++n;
        return n;
    };
    // Pixels around the chip (ending at x 1340 around y 340) that differ from the run without prompts.
    const auto chip = [](const test::PictureFile& on, const test::PictureFile& none) {
        const float s = on.w / 1360.0f;
        int n = 0;
        for (int y = int(320 * s); y < int(360 * s); ++y)
            for (int x = int(1000 * s); x < int(1340 * s); ++x)
                for (int c = 0; c < 3; ++c)
                    if (std::abs(on.at(x, y, c) - none.at(x, y, c)) > 40) {
                        ++n;
                        break;
                    }
        return n;
    };
    struct Case {
        const char* name;
        const char* ui;      // the [ui] section
        const char* prompts; // VL_MENU_HINTS, or empty
    };
    const Case cases[] = {{"hints_on", "hints = on", ""}, {"hints_off", "hints = off", ""},
                          {"no_prompts", "hints = on", "off"}};
    test::PictureFile shots[3];
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        test::write_text(card_path, card_to_json(FlowCard::new_card(1, 0)));
        const std::string ini = home.file("ui.ini"), shot = out.file(std::string(c.name) + ".png");
        test::write_text(ini, std::string("[ui]\n") + c.ui + "\n");
        // "k" waits for its vowel at the shot; then k, a, i, u, e, o make five kana, 漢 is no romaji (let
        // pass), and k, a make a sixth that is refused.
        std::vector<std::string> env = {"VL_QUIT_AFTER_PICTURES=90", "VL_SOUND_LOG=1",
                                        "VL_KEY_SCRIPT=name_entry+20:Type=k,name_entry+40:Type=aiueo漢ka,name_entry+60:Enter",
                                        "VL_WINDOW_SHOT=name_entry+30:" + shot};
        if (*c.prompts) env.push_back(std::string("VL_MENU_HINTS=") + c.prompts);
        const test::RaceRun r = test::run_vorlyn(
            {"--data", game->root(), "--config", ini, "--flow-start", "name_entry", "--card-file", card_path}, env,
            home.path());
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_TRUE(has(r.err, "flow: name カイウエオ\n")) << c.name << "\n" << r.err;
        EXPECT_TRUE(has(r.err, " se SYSTEM 31\n")) << "the refused characters' tone\n" << r.err;
        shots[i] = test::read_picture(shot);
        ASSERT_FALSE(shots[i].empty()) << c.name << "\n" << r.err;
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(orange(shots[i]), 10) << cases[i].name << ": the waiting romaji";
        EXPECT_GT(chip(shots[i], shots[2]), 20) << cases[i].name << ": no typing chip";
    }
    EXPECT_EQ(orange(shots[2]), 0) << "no romaji box without the program's prompts";
}

TEST_F(NewCarProgram, APlayWithoutACardMakesAManualCarWithASecretCommand) {
    // Maker position 2 (five lefts from 7), the second model (PLC_E92), its command 1..6 twice (on, off) and
    // once more (on); then colour, and the gearbox moved right to MT.
    std::string input = "new_card+10:left,new_card+12:left,new_card+14:left,new_card+16:left,new_card+18:left,"
                        "new_card+20:gas,new_card+150:right";
    int at = 160;
    for (int round = 0; round < 3; ++round)
        for (int g = 1; g <= 6; ++g) input += ",new_card+" + std::to_string(at += 3) + ":gear" + std::to_string(g);
    // Gas on the secret car is refused (it is not in the synthetic folder); back to the maker pick, five
    // rights to position 7, its first model, colour, and the gearbox moved right to MT.
    input += ",new_card+230:gas,new_card+240:brake";
    for (int i = 0; i < 5; ++i) input += ",new_card+" + std::to_string(245 + 2 * i) + ":right";
    input += ",new_card+256:gas,new_card+316:gas,new_card+332:gas,new_card+340:right,new_card+345:gas";
    FlowCard card = FlowCard::new_card(1, 0);
    const test::RaceRun r = run(card, "new_card", 400, input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: new car (guest, no card)\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: maker 0\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: model select: secret command: slot 1 car ")) << r.err;
    EXPECT_TRUE(has(r.err, " (PLC_E92_MAT) (secret car)\n")) << r.err;
    EXPECT_TRUE(has(r.err, " (PLC_E92)\n")) << "the second command toggles back\n" << r.err;
    EXPECT_TRUE(has(r.err, "flow: no car data for model icon 105 (no specification)\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: maker 2\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: gearbox MT\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: new car PLC_SE3P colour 0 MT\n")) << r.err;
    // The gearbox's gas at 345 decides; the road goes on three steps later.
    EXPECT_EQ(entered(r.err, "mode_select") - entered(r.err, "new_card"), 348) << r.err;
    EXPECT_EQ(test::read_text(card_path).value_or(""), card_to_json(card)) << "nothing is written to the card";
}

// A play without a card that makes its guest car, then in the same run a card play that continues, with a car
// made on that play or with the car already on the card: each "yes" counts for the card's car, not for the
// guest's car of the play before, so that the tenth continue earns the car the continue honour (1000001) in
// the race after it. Every race's result is given; the guest takes the time attack and declines to continue.
TEST_F(NewCarProgram, AfterAPlayWithoutACardTheCardsCarCountsItsContinues) {
    struct Case {
        const char* what;
        FlowCard card;
        const char* card_play;  // the card play's first line
    };
    const Case cases[] = {
        {"a new car", FlowCard::new_card(1, 0), "flow: new car (full-tune ticket)\n"},
        {"the card's car", card_with_car(0, 0), "flow: car 0 (PLC_CP9A6_GSR)\n"},
    };
    std::string input = ",continue#12+30:right,continue#12+40:gas";
    for (int visit = 2; visit <= 11; ++visit) input += ",continue#" + std::to_string(visit) + "+30:gas";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::RaceRun r = guest_then_card(
            c.card, input,
            {"new_card", "card_info", "new_car", "name_entry", "car_entry", "data_check", "car_select", "mode_select",
             "ta_tutorial", "story_tutorial", "story_select", "episode_select", "setting", "ta_course", "time_zone",
             "post_race", "run_result", "full_tune_popup", "level_up", "game_over"},
            20000, "save_card");
        ASSERT_EQ(r.status, 0) << r.err;
        const test::LogOnFailure show{r.err};
        size_t at = test::after(r.err, "flow: new car (guest, no card)\n", 0);
        at = test::after(r.err, "flow: new car PLC_SE3P colour 0 AT\n", at);
        at = test::after(r.err, ": continue no\n", at);
        const size_t card_play = test::after(r.err, c.card_play, at);
        size_t tenth = card_play;
        for (int yes = 0; yes < 10; ++yes) tenth = test::after(r.err, ": continue yes\n", tenth + 1);
        const size_t honour = r.err.find("flow: titles 1000001 ", card_play);
        ASSERT_NE(honour, std::string::npos) << "no continue honour";
        EXPECT_GT(honour, tenth) << "the honour comes with the tenth continue";
        test::after(r.err, ": continue no\n", honour);
    }
}

// The same two plays, the card's car in its 150th race with an earned custom colour not yet chosen: the card
// play is no play without a card, so the run result urges the colour and the road takes it before the
// continue question.
TEST_F(NewCarProgram, AfterAPlayWithoutACardTheCardsCarIsOfferedItsCustomColour) {
    FlowCard card = card_with_car(0, 0);
    card.cars[0].play_count = 149;
    card.cars[0].earned_custom_color = true;
    const test::RaceRun r =
        guest_then_card(card, ",mode_select#2+20:right,mode_select#2+24:right",
                        {"new_card", "car_select", "data_check", "mode_select", "ta_tutorial", "ta_course", "time_zone",
                         "post_race", "run_result", "full_tune_popup", "level_up", "game_over"},
                        6000, "custom_color");
    ASSERT_EQ(r.status, 0) << r.err;
    const test::LogOnFailure show{r.err};
    size_t at = test::after(r.err, "flow: new car (guest, no card)\n", 0);
    at = test::after(r.err, ": continue no\n", at);
    at = test::after(r.err, "flow: car 0 (PLC_CP9A6_GSR)\n", at);
    at = test::after(r.err, "flow: run result B111_1 type 3 (get_rr_alertmsg 3)\n", at);
    at = test::after(r.err, "flow: no continue (B111_1_4): custom colour first\n", at);
    EXPECT_GT(entered(r.err, "custom_color"), 0);
}

TEST_F(NewCarProgram, ATicketNoticeLeadsToTheNewCarWhoseMakerPickGoesBack) {
    const test::RaceRun r =
        run(card_with_car(1, 0), "full_tune_ticket", 120, "full_tune_ticket+10:gas,new_car+10:brake");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: full-tune ticket\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: new car (full-tune ticket)\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: new car: back to the car select\n")) << r.err;
    EXPECT_GT(entered(r.err, "car_select"), entered(r.err, "new_car")) << r.err;
}

TEST_F(NewCarProgram, ACardWithoutCarsHearsOfTheDisusedCarsThenOfItsTicket) {
    FlowCard card = FlowCard::new_card(0, 1);
    const test::RaceRun r = run(card, "disused_car_info", 260, "disused_car_info+200:gas,hp600_ticket+10:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, ": disused car information out (time up)\n")) << "the message: 3 seconds\n" << r.err;
    EXPECT_TRUE(has(r.err, ": disused car information out\n")) << "the explanation: gas\n" << r.err;
    EXPECT_TRUE(has(r.err, "flow: disused car information done (tutorial 8 confirmed now)\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: 600 HP ticket\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: new car (600 HP ticket)\n")) << r.err;
    EXPECT_GT(entered(r.err, "new_car"), entered(r.err, "hp600_ticket")) << r.err;
}

// The notices' other ways out, each from its entry: confirmed or left to time out, and where each leads.
TEST_F(NewCarProgram, TheNoticesLeaveByTheirExits) {
    const FlowCard one_car = card_with_car(0, 1);
    struct Case {
        const char* start;
        FlowCard card;
        int frames;
        const char* input;
        const char* line;
        const char* next;
    };
    const Case cases[] = {
        {"double_entry", FlowCard::new_card(1, 0), 120, "double_entry+10:gas", "flow: double entry out\n", "mode_select"},
        // Ten seconds (601 counted steps from step 2), then the out-animation.
        {"double_entry", FlowCard::new_card(1, 0), 720, "", "flow: double entry out (time up)\n", "mode_select"},
        {"hp600_ticket", FlowCard::new_card(0, 1), 720, "", "flow: 600 HP ticket (time up)\n", "new_car"},
        // The server is off: the user counts as registered.
        {"card_info", FlowCard::new_card(1, 0), 120, "card_info+10:gas", "flow: card information (B051_18)\n", "new_car"},
        {"full_tune_info", FlowCard::new_card(1, 0), 260, "",
         "flow: full-tune car information (B161_4, tutorial 8 confirmed now)\n", "car_select"},
        {"disused_car_info", one_car, 260, "disused_car_info+200:gas",
         "flow: disused car information done (tutorial 8 confirmed now)\n", "car_select"},
    };
    for (const Case& c : cases) {
        const test::RaceRun r = run(c.card, c.start, c.frames, c.input);
        ASSERT_EQ(r.status, 0) << c.start << "\n" << r.err;
        EXPECT_TRUE(has(r.err, c.line)) << c.start << "\n" << r.err;
        EXPECT_GT(entered(r.err, c.next), entered(r.err, c.start)) << c.start << " -> " << c.next << "\n" << r.err;
    }
}

TEST_F(NewCarProgram, TheRegistrationQuestionAnsweredNoLeavesWithoutTheCard) {
    const test::RaceRun r = run(FlowCard::new_card(1, 0), "registration_msg", 110,
                                "registration_msg+10:gas,registration_select+10:right,registration_select+14:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: transfer: B051_27 message 12\n")) << r.err;
    EXPECT_TRUE(has(r.err, ": B051_28 register: no\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: transfer: B051_28 no -> the guest's car select (Card/0)\n")) << r.err;
    // The road goes on 40 steps after the decision.
    const size_t decided = r.err.find(": B051_28 register: no\n");
    ASSERT_NE(decided, std::string::npos) << r.err;
    const size_t line = r.err.rfind("flow: frame ", decided);
    EXPECT_EQ(entered(r.err, "new_card") - std::atoi(r.err.c_str() + line + 12), 40) << r.err;
}

TEST_F(NewCarProgram, ATransferThatCannotRunEndsWithoutTheCard) {
    const test::RaceRun r = run(FlowCard::new_card(1, 0), "transfer_wait", 30, "transfer_wait+20:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: transfer: B101_1 the transfer failed (NetworkError) -> the guest's car select"))
        << r.err;
    EXPECT_GT(entered(r.err, "new_card"), 0) << r.err;
}

// The key prompts' picture serves the whole run, not the screen that showed the first prompt: played from
// the launcher, the attract loads it for its footer chips, and the name entry after it still draws its
// typing prompt with it (no draw that the GPU layer refuses for a destroyed picture).
TEST_F(NewCarProgram, TheNameEntryDrawsItsPromptWithThePictureTheAttractLoaded) {
    std::string script;
    for (const char* screen : {"launcher", "attract", "card", "card_info", "new_car"})
        for (int p = 30; p <= 240; p += 30) script += std::string(screen) + "+" + std::to_string(p) + ":Enter,";
    const test::RaceRun r = test::run_vorlyn({"--data", game->root()},
                                             {"VL_KEY_SCRIPT=" + script, "VL_QUIT_AFTER_PICTURES=500"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const test::LogOnFailure show{r.err};
    size_t at = test::after(r.err, ": screen attract\n", 0);
    at = test::after(r.err, "vorlyn: input prompts: keyboard_mouse_sheet_double (", at);
    at = test::after(r.err, ": screen card\n", at);
    test::after(r.err, ": screen name_entry\n", at);
    EXPECT_FALSE(has(r.err, "gfx: apply_bindings: "));
    EXPECT_FALSE(has(r.err, "gfx: draw: "));
}

// With the player car's folder gone, its model is still offered and gas on it is refused; the way on is
// back to the maker pick and a car whose data is there.
TEST_F(NewCarProgram, AModelWithoutItsCarDataIsRefusedAndTheMakerPickLeadsOn) {
    // Maker position 7 (the refused PLC_SE3P first), back, two rights to position 9, its fifth model.
    const test::RaceRun r = run_without("data/car/car_data/playerCar/PLC_SE3P", FlowCard::new_card(1, 0), "new_card",
                                        700,
                                        "new_card+10:gas,new_card+100:gas,new_card+110:gas,new_card+130:brake,"
                                        "new_card+200:right,new_card+204:right,new_card+210:gas,new_card+300:right,"
                                        "new_card+340:right,new_card+380:right,new_card+420:right,new_card+460:gas,"
                                        "new_card+540:gas,new_card+640:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    const test::LogOnFailure show{r.err};
    size_t at = test::after(r.err, "flow: maker 2\n", 0);
    EXPECT_EQ(test::count_of(r.err, "flow: no car data for model icon 9 (PLC_SE3P)\n"), 2);
    at = test::after(r.err, "flow: maker 4\n", at);
    at = test::after(r.err, "flow: new car PLC_CP9A6_GSR colour 0 AT\n", at);
    EXPECT_GT(entered(r.err, "mode_select"), 0);
}

// Without the entry layouts (data_jp/flash/DRIVE/entry) a new card's road goes on through the screens that
// have nothing to show: the name entry, whose keyboard is one of them, names the driver at once as a time-out
// would; the name search, which the brake leaves, goes back to its ways by it.
TEST_F(NewCarProgram, WithoutTheEntryLayoutsTheNewCardsRoadGoesOn) {
    const std::string removed = "data_jp/flash/DRIVE/entry";
    const test::RaceRun r = run_without(removed, FlowCard::new_card(1, 0), "card", 1500,
                                        "card+50:card,new_car#*+10/30:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    {
        const test::LogOnFailure show{r.err};
        EXPECT_EQ(test::count_of(r.err, "flow: DRIVE/entry/B072_03_01_NAME_INPUT00 did not load: the name entry "
                                        "ends at once\n"),
                  1);
        size_t at = test::after(r.err, "flow: new car PLC_SE3P colour 0 AT\n", 0);
        at = test::after(r.err, "flow: name ＧＵＥＳＴ\n", at);
        at = test::after(r.err, "flow: registered PLC_SE3P for ＧＵＥＳＴ (1 cars, 0 tickets)", at);
        EXPECT_GT(entered(r.err, "data_check"), entered(r.err, "car_entry"));
        EXPECT_GT(entered(r.err, "car_entry"), entered(r.err, "name_entry"));
    }
    FlowCard saved;
    ASSERT_TRUE(card_from_json(test::read_text(card_path).value_or(""), saved, nullptr)) << r.err;
    ASSERT_EQ(saved.cars.size(), 1u);
    EXPECT_EQ(saved.cars[0].player_car, "PLC_SE3P");
    EXPECT_EQ(saved.driver, "ＧＵＥＳＴ");

    const test::RaceRun search =
        run_without(removed, card_with_car(0, 0), "ghost_search_name", 200, "ghost_search_name+10:brake");
    ASSERT_EQ(search.status, 0) << search.err;
    EXPECT_GT(entered(search.err, "ghost_search_way"), 0) << search.err;
}

}  // namespace
}  // namespace vl
