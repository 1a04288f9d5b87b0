// The real program's settings panel, opened from the pause menu with scripted keys: a display change is
// applied and kept, a live audio row changes at once, the panel is in the picture, and closing it writes
// the changes into vorlyn.ini.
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

// A menus run at 680x384 on the settings file, driven by the key script, shot at a picture, ended after
// `pictures`; its log (the run's status checked).
std::string run_panel(const test::FakeGame& game, const test::TempDir& home, const std::string& script, int pictures,
                      const std::string& shot) {
    test::ProgramRun run;
    run.program = test::bin_program("vorlyn");
    run.args = {"--no-launcher", "--data", game.root(), "--render-res", "680x384", "--window-size", "680x384"};
    run.env_drop = {"HOME=", "VORLYN_CONFIG=", "ASAN_OPTIONS=", "ORVT_ROOT=", "VL_"};
    run.env_set = {"HOME=" + home.path(),
                   "SDL_VIDEODRIVER=offscreen",
                   "SDL_AUDIODRIVER=dummy",
                   test::kProgramSanitizerOptions,
                   "VL_QUIET_WINDOW=1",
                   "VL_PACE_HZ=60",
                   "VL_QUIT_AFTER_PICTURES=" + std::to_string(pictures),
                   "VL_KEY_SCRIPT=" + script,
                   "VL_WINDOW_SHOT=" + shot};
    const test::ProgramOutcome o = test::run_program(run);
    EXPECT_TRUE(o.started) << run.program << ": build the vorlyn target";
    EXPECT_FALSE(o.timed_out) << o.err;
    const std::string log = o.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
    EXPECT_EQ(o.status, 0) << log;
    return log;
}

TEST(SettingsPanelProgram, KeysChangeApplyKeepAndSave) {
    test::FakeGame game;
    test::TempDir home, out;
    const std::string png = out.file("panel.png");
    test::write_text(home.file(".vorlyn/vorlyn.ini"), "[window]\nmsaa = 4\n\n[sound]\nvolume = 100\n");
    // Escape opens the pause menu, its second row the panel on DISPLAY; the fourth row (anti-aliasing) opens
    // its list on 4x, 2x is chosen, Space applies and Left, Enter keeps. E goes to AUDIO, where Left lowers the
    // master volume. Escape closes the panel, Escape the menu.
    const std::string script =
        "2:Escape,4:Down,6:Enter,8:Down,10:Down,12:Down,14:Enter,16:Up,18:Enter,20:Space,22:Left,24:Enter,"
        "26:E,28:Left,32:Escape,34:Escape";
    const std::string log = run_panel(game, home, script, 38, "30:" + png);
    EXPECT_TRUE(has(log, "settings: open (DISPLAY)\n")) << log;
    EXPECT_TRUE(has(log, "settings: display.msaa = 2x MSAA (pending)\n")) << log;
    EXPECT_TRUE(has(log, "settings: apply (keep or revert in 15 s)\n")) << log;
    EXPECT_TRUE(has(log, "settings: keep\n")) << log;
    EXPECT_TRUE(has(log, "settings: audio.master = ")) << log;
    EXPECT_TRUE(has(log, "settings: closed\n")) << log;
    EXPECT_FALSE(has(log, "settings: revert")) << log;

    const std::string ini = test::read_text(home.file(".vorlyn/vorlyn.ini")).value_or("");
    EXPECT_TRUE(has(ini, "msaa = 2")) << ini;
    EXPECT_FALSE(has(ini, "msaa = 4")) << ini;
    EXPECT_TRUE(has(ini, "volume = 95")) << ini;

    // The AUDIO tab is the highlighted one (orange, at 0.5 pixels a stage unit) and the body lies below.
    const test::PictureFile pic = test::read_picture(png);
    ASSERT_GT(pic.w, 0) << log;
    const int tx = (174 + 184 + 12) * pic.w / 1360, ty = (98 + 38) * pic.h / 768;
    EXPECT_GT(pic.at(tx, ty, 0), 140) << "audio tab";
    EXPECT_LT(pic.at(tx, ty, 2), 70) << "audio tab";
    const int ox = (174 + 12) * pic.w / 1360;
    EXPECT_LT(pic.at(ox, ty, 0), 120) << "the display tab is not highlighted";
}

// A display change left pending (anti-aliasing 2x), then "Keyboard Bindings..." on CONTROLS: the panel asks
// whether to apply it, as Escape would, and the question is on the picture with Apply highlighted. Apply and
// Keep write it; the binding page opens after.
TEST(SettingsPanelProgram, ABindingPageAsksAboutAPendingChangeFirst) {
    test::FakeGame game;
    test::TempDir home, out;
    const std::string png = out.file("question.png");
    test::write_text(home.file(".vorlyn/vorlyn.ini"), "[window]\nmsaa = 4\n");
    // E, E: the CONTROLS tab; Up from its first row wraps to the last (reset), three more reach the keyboard
    // bindings.
    const std::string script =
        "2:Escape,4:Down,6:Enter,8:Down,10:Down,12:Down,14:Enter,16:Up,18:Enter,20:E,22:E,24:Up,26:Up,28:Up,"
        "30:Up,32:Enter,36:Enter,38:Left,40:Enter";
    const std::string log = run_panel(game, home, script, 44, "34:" + png);
    EXPECT_TRUE(has(log, "settings: display.msaa = 2x MSAA (pending)\n")) << log;
    EXPECT_TRUE(has(log, "settings: controls.keys\nsettings: pending changes: apply, discard or cancel?\n")) << log;
    EXPECT_TRUE(has(log, "settings: keep\n")) << log;
    const size_t closed = log.find("settings: closed\n"), page = log.find("keys: binding page open");
    EXPECT_NE(page, std::string::npos) << log;
    EXPECT_LT(closed, page) << "the page opens once the panel has closed\n" << log;
    const std::string ini = test::read_text(home.file(".vorlyn/vorlyn.ini")).value_or("");
    EXPECT_TRUE(has(ini, "msaa = 2")) << ini;

    // The question's first button, Apply, highlighted orange (popup at 350, 264 on the 1360x768 stage, its
    // buttons 180 x 50 from x 386 at y 424, half a pixel a stage unit); the dimmed panel around it is grey.
    const test::PictureFile pic = test::read_picture(png);
    ASSERT_GT(pic.w, 0) << log;
    const auto at = [&](int x, int y, int c) { return pic.at(x * pic.w / 1360, y * pic.h / 768, c); };
    EXPECT_GT(at(400, 449, 0), 180) << "Apply";
    EXPECT_LT(at(400, 449, 2), 90) << "Apply";
    EXPECT_LT(at(600, 449, 0), 120) << "Discard is not highlighted";
}

}  // namespace
}  // namespace vl
