// The menus' 3D cars in runs of the program on the synthetic game folder: a screen's car picture shows
// in its layout's car place (and not with VL_MENU_CAR=0), and the custom colour screen repaints the car
// when the player moves to another colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/menu_car_files.h"
#include "fixtures/picture_file.h"
#include "fixtures/temp_dir.h"
#include "flow/card.h"
#include "flow/card_json.h"
#include "race_runs.h"

namespace vl {
namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Pixels of the box (fractions of the picture) whose colour differs by more than 24 in any channel.
int differing(const test::PictureFile& a, const test::PictureFile& b, float x0, float y0, float x1, float y1) {
    int n = 0;
    for (int y = int(y0 * a.h); y < int(y1 * a.h); ++y)
        for (int x = int(x0 * a.w); x < int(x1 * a.w); ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.at(x, y, c) - b.at(x, y, c)) > 24) {
                    ++n;
                    break;
                }
    return n;
}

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
        EXPECT_GT(differing(shots[0], shots[1], 0.3f, 0.3f, 0.7f, 0.7f), w * h / 50) << c.screen << ": no car";
        EXPECT_LT(differing(shots[0], shots[1], 0, 0, 0.08f, 1), w * h / 500) << c.screen << ": the car reaches the side";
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

}  // namespace
}  // namespace vl
