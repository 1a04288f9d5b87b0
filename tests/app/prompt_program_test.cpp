// The program's button prompts in the real program (bin/vorlyn beside this test binary, offscreen): the
// pause menu's prompt row shows the glyphs of the device used last, from the sheets of assets/input_prompts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

struct Outcome {
    int status = -1;
    std::string err;
};

Outcome vorlyn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    test::TempDir home;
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

}  // namespace
}  // namespace vl
