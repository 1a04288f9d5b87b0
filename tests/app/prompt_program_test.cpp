// The program's button prompts in the real program (bin/vorlyn beside this test binary, offscreen): the
// pause menu's prompt row shows the glyphs of the device used last, from the sheets of assets/input_prompts;
// the car select's footer gives its own key icon back whenever the glyphs turn off, and takes the glyph again
// when they come back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"

namespace vl {
namespace {

struct Outcome {
    int status = -1;
    std::string err;
};

Outcome vorlyn(const std::vector<std::string>& args, const std::vector<std::string>& env,
              const test::TempDir& home = test::TempDir()) {
    test::ProgramRun run;
    run.program = test::bin_program("vorlyn");
    run.args = args;
    run.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS="};
    run.env_set = {"HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                   test::kProgramSanitizerOptions};
    run.env_set.insert(run.env_set.end(), env.begin(), env.end());
    const test::ProgramOutcome o = test::run_program(run);
    Outcome r;
    if (!o.started) ADD_FAILURE() << run.program << " could not be started: build the vorlyn target";
    if (o.timed_out) ADD_FAILURE() << "the program did not end";
    if (!o.started || o.timed_out) return r;
    r.status = o.status;
    r.err = o.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
    return r;
}

using vl::test::has;

// Pixels of the picture inside a stage rectangle: light grey ones (a key cap) and orange ones (the lit arms
// of a d-pad).
struct Tally {
    int grey = 0, orange = 0;
};
Tally tally(const std::string& path, float x0, float y0, float x1, float y1) {
    Tally t;
    const test::PictureFile pic = test::read_picture(path);
    if (pic.empty()) {
        ADD_FAILURE() << "cannot read " << path;
        return t;
    }
    for (int y = static_cast<int>(y0 * pic.h / 768); y < static_cast<int>(y1 * pic.h / 768); ++y)
        for (int x = static_cast<int>(x0 * pic.w / 1360); x < static_cast<int>(x1 * pic.w / 1360); ++x) {
            const int r = pic.at(x, y, 0), g = pic.at(x, y, 1), b = pic.at(x, y, 2);
            if (r > 190 && g > 190 && b > 190 && std::abs(r - b) < 24) ++t.grey;
            if (r > 200 && g > 110 && g < 200 && b < 100) ++t.orange;
        }
    return t;
}

TEST(PromptProgram, ThePauseMenusPromptsFollowTheDeviceUsedLast) {
    // Escape opens the pause menu (keyboard glyphs); the scripted pad's d-pad moves its cursor (the pad's
    // glyphs); the Down key moves it back (the keyboard's again); the mouse moved well away takes over.
    test::FakeGame game;
    test::TempDir dir;
    const Outcome r = vorlyn({"--no-launcher", "--data", game.root(), "--window-size", "1360x768", "--render-res", "1360x768"},
                             {"VL_QUIET_WINDOW=1", "VL_PACE_HZ=60", "VL_QUIT_AFTER_PICTURES=22",
                              "VL_KEY_SCRIPT=2:Escape,7:PadDown,12:Down,16:Move@1000/600,17:Move@1100/650",
                              "VL_WINDOW_SHOT=5:" + dir.file("keys.png") + ",10:" + dir.file("pad.png") + ",15:" +
                                  dir.file("keys_again.png") + ",20:" + dir.file("mouse.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "vorlyn: input prompts: keyboard_mouse_sheet_double (512x")) << r.err;
    EXPECT_TRUE(has(r.err, "vorlyn: input prompts: xbox-series_sheet_double (512x")) << r.err;
    EXPECT_FALSE(has(r.err, "vorlyn: input prompts: no")) << r.err;
    EXPECT_LT(r.err.find("keyboard_mouse_sheet_double ("), r.err.find("key PadDown down"))
        << "the keyboard's sheet is loaded first, the pad's once the pad is used";
    EXPECT_LT(r.err.find("key PadDown down"), r.err.find("xbox-series_sheet_double ("));

    // The first prompt ("Select") starts at x 120 on the row centred at y 722: the up and down key caps,
    // the pad's d-pad with its vertical arms lit, the mouse with its wheel lit.
    const Tally keys = tally(dir.file("keys.png"), 120, 700, 200, 744);
    const Tally pad = tally(dir.file("pad.png"), 120, 700, 200, 744);
    const Tally again = tally(dir.file("keys_again.png"), 120, 700, 200, 744);
    const Tally mouse = tally(dir.file("mouse.png"), 120, 700, 164, 744);
    EXPECT_GT(keys.grey, 1000) << "two key caps";
    EXPECT_EQ(keys.orange, 0);
    EXPECT_GT(pad.orange, 20) << "the d-pad's lit arms";
    EXPECT_LT(pad.grey, keys.grey / 10);
    EXPECT_GT(again.grey, 1000);
    EXPECT_EQ(again.orange, 0);
    EXPECT_GT(mouse.grey, 300) << "the mouse's body";
    EXPECT_GT(mouse.orange, 20) << "its lit wheel";
}

TEST(PromptProgram, TheGlyphStyleNamesTheFamilyShownForAnyGamepad) {
    // [ui] glyphs = switch: the scripted pad (an Xbox-style pad by its name) shows the Switch sheet's icons.
    test::FakeGame game;
    test::TempDir dir;
    test::write_text(dir.file("vorlyn.ini"), "[ui]\nglyphs = switch\n");
    const Outcome r = vorlyn({"--no-launcher", "--data", game.root()},
                             {"VORLYN_CONFIG=" + dir.file("vorlyn.ini"), "VL_QUIET_WINDOW=1", "VL_PACE_HZ=60",
                              "VL_QUIT_AFTER_PICTURES=10", "VL_KEY_SCRIPT=2:Escape,5:PadDown"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "vorlyn: input prompts: nintendo-switch_sheet_double (")) << r.err;
    EXPECT_FALSE(has(r.err, "xbox-series_sheet_double")) << r.err;
    EXPECT_FALSE(has(r.err, "vorlyn: input prompts: no")) << r.err;
}

// The car select's footer key icon (the white box of the folder's list layout, fixtures/menu_layer_kit.h) in a
// shot: the share of the pixels of its upper part that are the icon's own white (the layout draws a triangle
// of it, wide at the top; lower down a notice may stand), and its light pixels (a glyph's key cap).
struct IconBox {
    float white = 0;
    int light = 0;
};
IconBox icon_box(const std::string& path) {
    IconBox b;
    const test::PictureFile pic = test::read_picture(path);
    if (pic.empty()) {
        ADD_FAILURE() << "cannot read " << path;
        return b;
    }
    const float* c = test::FooterMovie::kIcon;
    const int top = int((c[1] + 0.3f * (c[3] - c[1])) * pic.h / 768);
    int all = 0, white = 0;
    for (int y = int(c[1] * pic.h / 768) + 1; y < int(c[3] * pic.h / 768) - 1; ++y)
        for (int x = int(c[0] * pic.w / 1360) + 1; x < int(c[2] * pic.w / 1360) - 1; ++x) {
            const int r = pic.at(x, y, 0), g = pic.at(x, y, 1), bl = pic.at(x, y, 2);
            if (r > 150 && g > 150 && bl > 150) ++b.light;
            if (y >= top) continue;
            ++all;
            if (r >= 250 && g >= 250 && bl >= 250) ++white;
        }
    b.white = all ? float(white) / float(all) : 0;
    return b;
}

// A play run from the attract to the car select with a card of two cars in the user folder.
class FooterProgram : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_game_folder(game, {});
        FlowCard card = FlowCard::new_card(1, 0);
        card.driver = "RYO";
        card.confirmed_tutorials = {8};
        card.cars.resize(2);
        card.cars[0].player_car = test::GameFolderLayout::kPlayerCar;
        card.cars[1].player_car = test::GameFolderLayout::kSecondCar;
        test::write_text(home.file(".vorlyn/cards/" + std::string(kCode) + ".json"), card_to_json(card));
        test::write_text(ini, "[network]\nenabled = off\naccess_code = " + std::string(kCode) + "\n");
    }
    Outcome run(const std::string& car_select_script, const std::vector<std::string>& shots, int pictures,
                std::vector<std::string> env = {}) {
        std::string shot_list;
        for (const std::string& s : shots) shot_list += (shot_list.empty() ? "" : ",") + s;
        env.insert(env.end(), {"VL_QUIET_WINDOW=1", "VL_PACE_HZ=60", "VL_QUIT_AFTER_PICTURES=" + std::to_string(pictures),
                               "VL_KEY_SCRIPT=attract+30:Enter,card+50:Enter,card+80:Enter," + car_select_script,
                               "VL_WINDOW_SHOT=" + shot_list});
        return vorlyn({"--no-launcher", "--data", game.root(), "--config", ini, "--window-size", "680x384",
                       "--render-res", "680x384"},
                      env, home);
    }
    static constexpr const char* kCode = "40731958264073195826";
    test::FakeGame game;
    test::TempDir home, out;
    const std::string ini = home.file("vorlyn.ini");
};

TEST_F(FooterProgram, TheFooterShowsItsOwnKeyIconForTheWheelAndTheGlyphAgainForTheKeys) {
    // F9 (no action) makes the keys the device used last, the fake wheel turned makes it the wheel, F9 again
    // the keys.
    const Outcome r = run("car_select+20:F9,car_select+60-80:PadSteer,car_select+100:F9",
                          {"car_select+50:" + out.file("keys.png"), "car_select+90:" + out.file("wheel.png"),
                           "car_select+130:" + out.file("keys_again.png")},
                          350, {"VL_PAD_FAKE=g29"});
    ASSERT_EQ(r.status, 0) << r.err;
    const IconBox keys = icon_box(out.file("keys.png")), wheel = icon_box(out.file("wheel.png")),
                  again = icon_box(out.file("keys_again.png"));
    EXPECT_LT(keys.white, 0.1f) << "the icon gives way to the keyboard's glyph";
    EXPECT_GT(keys.light, 20) << "the glyph is drawn";
    EXPECT_GT(wheel.white, 0.6f) << "the footer's own icon for the wheel";
    EXPECT_LT(again.white, 0.1f);
    EXPECT_GT(again.light, 20);
    EXPECT_TRUE(has(test::read_text(out.file("keys.txt")).value_or(""), "device keyboard"));
    EXPECT_FALSE(has(test::read_text(out.file("wheel.txt")).value_or("?"), "slot icon")) << "no glyph slots";
}

TEST_F(FooterProgram, ControlPromptsTurnedOffInThePauseMenuGiveTheFooterItsKeyIconBack) {
    // The pause menu's settings panel, its GAME tab, Control Prompts off, the panel and the menu closed.
    const Outcome r = run("car_select+20:F9,car_select+50:Escape,car_select+52:Down,car_select+54:Enter,"
                          "car_select+56:E,car_select+58:E,car_select+60:E,car_select+62:Down,car_select+64:Down,"
                          "car_select+66:Left,car_select+68:Escape,car_select+70:Escape",
                          {"car_select+40:" + out.file("on.png"), "car_select+100:" + out.file("off.png")}, 320);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "settings: game.hints = Off\n")) << r.err;
    const IconBox on = icon_box(out.file("on.png")), off = icon_box(out.file("off.png"));
    EXPECT_LT(on.white, 0.1f);
    EXPECT_GT(on.light, 20);
    EXPECT_GT(off.white, 0.6f) << "the footer's own icon, hints off";
}

}  // namespace
}  // namespace vl
