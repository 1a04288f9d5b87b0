// The pause menu's binding pages in the real program (bin/vorlyn beside this test binary, offscreen): the
// keyboard page is drawn and rebinds a key, the controller page binds a pad button, and closing the menu
// writes both to vorlyn.ini.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

using vl::test::has;

// Strongly orange pixels inside a stage rectangle (the selected cell's gradient).
int orange_in(const test::PictureFile& pic, float x0, float y0, float x1, float y1) {
    int n = 0;
    for (int y = static_cast<int>(y0 * pic.h / 768); y < static_cast<int>(y1 * pic.h / 768); ++y)
        for (int x = static_cast<int>(x0 * pic.w / 1360); x < static_cast<int>(x1 * pic.w / 1360); ++x)
            if (pic.at(x, y, 0) > 120 && pic.at(x, y, 1) < pic.at(x, y, 0) / 2 && pic.at(x, y, 2) < 60) ++n;
    return n;
}

struct Outcome {
    int status = -1;
    std::string err, ini;
};

// Runs the program on the synthetic game folder in a fresh home folder with the key script and extra
// environment; the log and the written vorlyn.ini.
Outcome vorlyn(const std::string& script, int pictures, const std::vector<std::string>& env) {
    test::FakeGame game;
    test::TempDir home;
    test::ProgramRun run;
    run.program = test::bin_program("vorlyn");
    run.args = {"--no-launcher", "--data", game.root(), "--window-size", "680x384", "--render-res", "680x384"};
    run.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS="};
    run.env_set = {"HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                   test::kProgramSanitizerOptions, "VL_QUIET_WINDOW=1", "VL_PACE_HZ=60",
                   "VL_QUIT_AFTER_PICTURES=" + std::to_string(pictures), "VL_KEY_SCRIPT=" + script};
    run.env_set.insert(run.env_set.end(), env.begin(), env.end());
    const test::ProgramOutcome o = test::run_program(run);
    Outcome r;
    if (!o.started) ADD_FAILURE() << run.program << " could not be started: build the vorlyn target";
    if (o.timed_out) ADD_FAILURE() << "the program did not end:\n" << o.err;
    if (!o.started || o.timed_out) return r;
    r.status = o.status;
    r.err = o.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
    r.ini = test::read_text(home.file(".vorlyn/vorlyn.ini")).value_or("");
    return r;
}

// The line `line` in the section `section` of the file.
bool ini_has(const std::string& ini, const std::string& section, const std::string& line) {
    const size_t at = ini.find("[" + section + "]");
    if (at == std::string::npos) return false;
    const size_t next = ini.find("\n[", at + 1);
    const size_t found = ini.find("\n" + line + "\n", at);
    return found != std::string::npos && (next == std::string::npos || found < next);
}

TEST(BindingPagesProgram, KeysAndPadButtonsAreRebound) {
    test::TempDir dir;
    // Escape opens the menu; Down Down Enter the keyboard page (on Steer left); Down Down to Gas, Enter to
    // capture and G binds it; Escape back to the main page; Down Enter the controller page; Up five times
    // wraps to View, Enter captures and the pad's X binds it (Y is its default); Escape twice closes the
    // menu, which saves.
    const Outcome r = vorlyn(
        "2:Escape,4:Down,6:Down,8:Enter,10:Down,12:Down,14:Enter,18:G,20:Escape,22:Down,24:Enter,26:Up,28:Up,"
        "30:Up,32:Up,34:Up,36:Enter,40:PadX,44:Escape,46:Escape",
        52, {"VL_WINDOW_SHOT=13:" + dir.file("keys.png") + ",39:" + dir.file("pad.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "keys: binding page open\n")) << r.err;
    EXPECT_TRUE(has(r.err, "keys: waiting for the key of gas (first)\n")) << r.err;
    EXPECT_TRUE(has(r.err, "keys: gas = G")) << r.err;
    EXPECT_TRUE(has(r.err, "keys: binding page closed\n")) << r.err;
    EXPECT_TRUE(has(r.err, "(2 lines)")) << r.err;
    EXPECT_TRUE(ini_has(r.ini, "keys", "gas = G, Up")) << r.ini;
    EXPECT_TRUE(ini_has(r.ini, "pad", "view = x")) << r.ini;

    // The keyboard page at picture 13: Gas's first cell selected (orange) at y 260..296, the other cells
    // dark.
    const test::PictureFile shot = test::read_picture(dir.file("keys.png"));
    ASSERT_FALSE(shot.empty());
    EXPECT_GT(orange_in(shot, 640, 264, 880, 292), 1000);
    EXPECT_EQ(orange_in(shot, 930, 264, 1170, 292), 0);
    EXPECT_EQ(orange_in(shot, 640, 224, 880, 252), 0);
    // The controller page while waiting for the pad: another picture, without the key page's cells.
    const test::PictureFile waiting = test::read_picture(dir.file("pad.png"));
    ASSERT_FALSE(waiting.empty());
    EXPECT_LT(orange_in(waiting, 640, 264, 880, 292), 1000);
}

TEST(BindingPagesProgram, TheWheelPageSetsASlotToNone) {
    // With a wheel connected: Escape, Down four times to Wheel, Enter; Enter captures Steer and Backspace
    // makes it none; Escape twice closes the menu, which saves.
    const Outcome r = vorlyn("2:Escape,4:Down,6:Down,8:Down,10:Down,12:Enter,14:Enter,16:Backspace,18:Escape,20:Escape",
                             24, {"VL_PAD_FAKE=g29"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "(1 line)")) << r.err;
    EXPECT_TRUE(ini_has(r.ini, "wheel", "steer = none")) << r.ini;
    EXPECT_EQ(r.ini.find("[pad]"), std::string::npos) << r.ini;
}

}  // namespace
}  // namespace vl
