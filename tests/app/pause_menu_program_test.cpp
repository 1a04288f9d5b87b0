// The pause menu in the real program (bin/vorlyn beside this test binary) under the offscreen video driver:
// drawn over the game, walked with keys, the pad and the mouse, and a pad button bound on the controller
// page and written to the configuration file when the menu closes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"
#include "fixtures/game_folder.h"
#include "fixtures/hud_race.h"
#include "fixtures/standin_race.h"

namespace vl {
namespace {

struct Outcome {
    int status = -1;
    std::string err;  // standard error followed by the log file
};

Outcome vorlyn(const test::TempDir& home, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    test::ProgramRun run;
    run.program = test::bin_program("vorlyn");
    run.args = args;
    run.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS="};
    run.env_set = {"HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                   test::kProgramSanitizerOptions, "VL_QUIET_WINDOW=1", "VL_PACE_HZ=60"};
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

// Pixels inside the stage rectangle whose colour is near (r, g, b).
int pixels_near(const test::PictureFile& pic, float x0, float y0, float x1, float y1, int r, int g, int b) {
    int n = 0;
    for (int y = static_cast<int>(y0 * pic.h / 768); y < static_cast<int>(y1 * pic.h / 768); ++y)
        for (int x = static_cast<int>(x0 * pic.w / 1360); x < static_cast<int>(x1 * pic.w / 1360); ++x)
            if (std::abs(pic.at(x, y, 0) - r) < 40 && std::abs(pic.at(x, y, 1) - g) < 40 &&
                std::abs(pic.at(x, y, 2) - b) < 40)
                ++n;
    return n;
}

TEST(PauseMenuProgram, TheMenuIsDrawnOverTheGame) {
    // Escape opens the menu at picture 2; Down selects Settings at 4 (with the move tone); the picture at 8
    // shows it.
    test::FakeGame game;
    test::TempDir home, dir;
    const std::string png = dir.file("menu.png");
    const Outcome r = vorlyn(home, {"--no-launcher", "--data", game.root()},
                             {"VL_QUIT_AFTER_PICTURES=10", "VL_KEY_SCRIPT=2:Escape,4:Down",
                              "VL_WINDOW_SHOT=8:" + png, "VL_SOUND_LOG=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The cursor's step is heard: the interface's move tone goes to the sound service.
    EXPECT_TRUE(has(r.err, " se SYSTEM 15\n")) << r.err;
    const test::PictureFile pic = test::read_picture(png);
    ASSERT_FALSE(pic.empty()) << r.err;
    // The orange line under the top bar, across the whole stage.
    EXPECT_GT(pixels_near(pic, 0, 80.5f, 1360, 82.5f, 255, 140, 26), 0.8 * pic.w) << "the accent line";
    // The selected row (Settings, 174..218) is orange-red; the Resume row above it is not.
    EXPECT_GT(pixels_near(pic, 160, 180, 600, 210, 200, 70, 25), 1000) << "the selected row";
    EXPECT_EQ(pixels_near(pic, 160, 130, 600, 160, 200, 70, 25), 0) << "the row above";
    // The description panel to the right.
    EXPECT_GT(pixels_near(pic, 690, 124.5f, 1210, 126.5f, 255, 140, 26), 0.8 * 520 * pic.w / 1360)
        << "the panel's accent";
}

TEST(PauseMenuProgram, BackToTitleIsRefusedWhereTheFlowRefusesIt) {
    // A play (in a developer run Escape quits): Escape opens the menu over the screen; Up twice from Resume
    // reaches "Back to title" (Quit is last); Enter asks to confirm it, or, where the flow refuses it, shows
    // the flow's reason with the end tone.
    test::FakeGame game;
    struct Case {
        const char* screen;
        bool refused;
    };
    for (const Case c : {Case{"game_over", true}, Case{"mode_select", false}}) {
        test::TempDir home;
        const Outcome r = vorlyn(home, {"--no-launcher", "--play", "--data", game.root(), "--flow-start", c.screen},
                                 {"VL_QUIT_AFTER_PICTURES=12", "VL_KEY_SCRIPT=2:Escape,4:Up,6:Up,8:Enter",
                                  "VL_SOUND_LOG=1"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(has(r.err, "menu: confirm back to title?"), !c.refused) << c.screen << "\n" << r.err;
        EXPECT_EQ(has(r.err, " se SYSTEM 21\n"), c.refused) << c.screen << "\n" << r.err;
    }
}

// Retire in a race from the menus: Escape opens the menu over the race, Up three times from Resume reaches
// Retire (Quit and Back to title are below it), Enter asks to confirm it while the race runs, and, once the
// race has reached its goal (its play state is 3 or more; the goal comes near picture 82 and the HUD's finish
// holds the race until near picture 245), shows why it is refused with the end tone.
TEST(PauseMenuProgram, RetireIsRefusedOnceTheRaceIsOver) {
    test::FakeGame game;
    test::GameFolderOptions options;
    options.standin_module = test::standin_module_path();
    options.race_hud = true;  // the race HUD holds the race over its finish
    if (!test::write_game_folder(game, options).standin)
        GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    test::TempDir dir;
    const std::string race = dir.file("race.kova");
    test::write_hud_race_template(race, test::HudRaceKind::story, 150.0f);
    struct Case {
        int at;
        bool refused;
    };
    for (const Case c : {Case{30, false}, Case{150, true}}) {
        SCOPED_TRACE(c.at);
        const auto key = [&c](int later, const char* name) { return "race+" + std::to_string(c.at + later) + ":" + name; };
        const std::string script = key(0, "Escape") + "," + key(2, "Up") + "," + key(4, "Up") + "," + key(6, "Up") +
                                   "," + key(8, "Enter");
        test::TempDir home;
        const Outcome r = vorlyn(home, {"--no-launcher", "--play", "--data", game.root(), "--flow-start", "race",
                                        "--flow-course", "003", "--drive", race, "--drive-keys", "0-2000:gas",
                                        "--render-res", "340x192", "--window-size", "340x192"},
                                 {"VL_QUIT_AFTER_PICTURES=" + std::to_string(c.at + 20), "VL_KEY_SCRIPT=" + script,
                                  "VL_SOUND_LOG=1", "VL_RACE_SAVE=off"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(has(r.err, "menu: confirm retire?"), !c.refused) << r.err;
        EXPECT_EQ(has(r.err, " se SYSTEM 21\n"), c.refused) << r.err;
    }
}

TEST(PauseMenuProgram, APadButtonBoundOnTheControllerPageIsSavedWhenTheMenuCloses) {
    // Escape opens the menu; three Downs and Enter open the controller page; five Downs select "Shift up"
    // and Enter waits for a control; the pad's Y is it. Escape goes back to the main page (the cursor on
    // Controller); PadUp three times reaches Resume (the pad navigates too) and a click on it closes the
    // menu, which writes the binding. Once with the scripted pad, once with SDL's virtual controller, which
    // is opened and read like a plugged-in one.
    for (const char* pad : {"VL_PAD_SCRIPT=1", "VL_PAD_VIRTUAL=1"}) {
        test::FakeGame game;
        test::TempDir home, dir;
        const std::string ini = dir.file("vorlyn.ini");
        test::write_text(ini, "");
        const Outcome r = vorlyn(
            home, {"--no-launcher", "--data", game.root()},
            {pad, "VORLYN_CONFIG=" + ini, "VL_QUIT_AFTER_PICTURES=60",
             "VL_KEY_SCRIPT=2:Escape,4:Down,5:Down,6:Down,7:Enter,9:Down,10:Down,11:Down,12:Down,13:Down,15:Enter,"
             "20-24:PadY,28:Escape,31:PadUp,34:PadUp,37:PadUp,40:Move@300/150,42:Click@300/150"});
        ASSERT_EQ(r.status, 0) << pad << "\n" << r.err;
        const std::string saved = test::read_text(ini).value_or("");
        EXPECT_TRUE(has(saved, "shift_up")) << pad << "\n" << saved << r.err;
        EXPECT_TRUE(has(r.err, "settings saved to " + ini)) << pad << "\n" << r.err;
        const bool virtual_pad = std::string(pad) == "VL_PAD_VIRTUAL=1";
        EXPECT_EQ(has(r.err, "controller opened: vorlyn virtual controller"), virtual_pad) << pad << "\n" << r.err;
    }
}

}  // namespace
}  // namespace vl
