// The rows of every settings tab in the real program, driven by scripted keys through the pause menu: a
// live display row, the audio rows with the cabinet volume and the tab reset, a stepped drive-feel row, a
// game switch, and the LAN versus rows that appear once the link is switched on, with an address list
// accepted and an interface address refused. Closing the panel writes the changes into vorlyn.ini.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zip_writer.h"

namespace vl {
namespace {

using vl::test::has;

// The pause menu's settings panel, over to the GAME tab, Enter on its language-pack import row, and after
// the import Escape twice.
const char* const kImportFromTheGameTab = "2:Escape,4:Down,6:Enter,8:E,10:E,12:E,14:Down,16:Enter,70:Escape,72:Escape";

// The program on the synthetic folder in a fresh home, driven by a key script for a number of pictures;
// the log is its standard error with the written vorlyn.log.
struct PanelRun {
    test::ProgramOutcome outcome;
    std::string log;
};
PanelRun run_panel(const test::FakeGame& game, const test::TempDir& home, const std::string& script, int pictures,
                   const std::vector<std::string>& env = {}) {
    test::ProgramRun run;
    run.program = test::bin_program("vorlyn");
    run.args = {"--no-launcher", "--data", game.root(), "--render-res", "680x384", "--window-size", "680x384"};
    run.env_drop = {"HOME=", "VORLYN_CONFIG=", "ASAN_OPTIONS=", "ORVT_ROOT=", "VL_"};
    run.env_set = {"HOME=" + home.path(),         "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                   test::kProgramSanitizerOptions, "VL_QUIET_WINDOW=1",         "VL_PACE_HZ=60",
                   "VL_QUIT_AFTER_PICTURES=" + std::to_string(pictures), "VL_KEY_SCRIPT=" + script};
    run.env_set.insert(run.env_set.end(), env.begin(), env.end());
    PanelRun r;
    r.outcome = test::run_program(run);
    r.log = r.outcome.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
    return r;
}

TEST(SettingsItemsProgram, EveryTabChangesWhatItSays) {
    test::FakeGame game;
    test::TempDir home;
    // Escape, Down, Enter: the panel on DISPLAY. Each E goes to the next tab (AUDIO, CONTROLS, GAME, SYSTEM).
    const std::string script =
        "2:Escape,4:Down,6:Enter,"
        "8:Down,10:Down,12:Down,14:Down,16:Down,18:Down,20:Left,"               // brightness 95 %
        "22:E,24:Left,26:Down,28:Down,30:Down,32:Down,34:Down,36:Left,"         // master 95 %, game volume 9
        "38:Down,40:Down,42:Down,44:Enter,"                                     // AUDIO reset
        "46:E,48:Down,50:Down,52:Right,"                                        // keyboard steering 0.20 s
        "54:E,56:Down,58:Down,60:Left,"                                         // control prompts off
        "62:E,64:Down,66:Down,68:Down,70:Down,72:Right,"                        // LAN versus on
        "74:Down,76:Down,78:Right,"                                             // machine number 1
        "80:Down,82:Down,84:Enter,86:Type=10.0.0.2 %2C%2C 10.0.0.3,90:Enter,"  // peers
        "92:Down,94:Down,96:Enter,98:Type=10.0.0.256,102:Enter,104:Escape,"     // interface refused
        "108:Escape,110:Escape";
    const PanelRun r = run_panel(game, home, script, 116);
    const test::ProgramOutcome& o = r.outcome;
    ASSERT_TRUE(o.started) << "build the vorlyn target";
    ASSERT_FALSE(o.timed_out) << o.err;
    const std::string& log = r.log;
    ASSERT_EQ(o.status, 0) << log;

    for (const char* line : {
             "settings: display.brightness = 95%\n",
             "settings: audio.master = 95%\n",
             "settings: audio.game = 9\n",
             "settings: audio.master = 100%\n",
             "settings: AUDIO reset to the defaults\n",
             "settings: controls.steer_rise = 0.20 s\n",
             "settings: game.hints = Off\n",
             "settings: system.versus = On\n",
             "settings: system.versus_node = 1\n",
             "settings: system.versus_peer = \"10.0.0.2, 10.0.0.3\"\n",
             "settings: system.versus_iface: \"10.0.0.256\" refused: Not an IPv4 address: 10.0.0.256",
             "settings: closed\n",
         })
        EXPECT_TRUE(has(log, line)) << line << "\n" << log;

    const std::string ini = test::read_text(home.file(".vorlyn/vorlyn.ini")).value_or("");
    for (const char* line : {"brightness = 95", "steer_rise = 0.2", "hints = off", "node = 1",
                             "peer = 10.0.0.2, 10.0.0.3"})
        EXPECT_TRUE(has(ini, line)) << line << "\n" << ini;
    EXPECT_FALSE(has(ini, "interface = 10.0.0.256")) << ini;
}

TEST(SettingsItemsProgram, ALanguagePackIsImportedFromTheGameTab) {
    // The GAME tab's import row opens the file chooser (answered by VL_TEST_OPEN_FILE); the pack is
    // installed in the background into the user's packs folder and the panel says so.
    test::FakeGame game;
    test::TempDir home, dir;
    test::ZipWriter z;
    z.add("pack.json", "{\"id\":\"test-fr\",\"language\":\"fr\",\"name\":\"Test pack\",\"version\":\"1.0\","
                       "\"files\":{\"data/a.bin\":3}}");
    z.add("data/a.bin", "abc");
    z.finish();
    const std::string zip = dir.file("test-fr.zip");
    ASSERT_TRUE(z.save(zip));
    const PanelRun r = run_panel(game, home, kImportFromTheGameTab, 80, {"VL_TEST_OPEN_FILE=" + zip});
    const test::ProgramOutcome& o = r.outcome;
    ASSERT_TRUE(o.started) << "build the vorlyn target";
    ASSERT_FALSE(o.timed_out) << o.err;
    const std::string& log = r.log;
    ASSERT_EQ(o.status, 0) << log;
    EXPECT_TRUE(has(log, "vorlyn: file dialog: Import Language Pack (*.zip), VL_TEST_OPEN_FILE " + zip)) << log;
    EXPECT_TRUE(has(log, "vorlyn: pack import: installed test-fr")) << log;
    EXPECT_TRUE(has(log, "settings: language pack import: ")) << log;
    EXPECT_EQ(test::read_text(home.file(".vorlyn/packs/test-fr/data/a.bin")).value_or(""), "abc") << log;
}

// The import's errors that end it in the panel's own step: no file chooser on this desktop and a cancelled
// chooser each end the import with the refused or the cancel sound (system tones 21 and 7) as the next
// sound, and the panel stays usable: Escape still closes it. (A failed install ends on the installer's
// thread, at a time no picture number can promise: the panel's own tests cover it.)
TEST(SettingsItemsProgram, ALanguagePackImportThatFailsSaysSoWithItsSound) {
    test::FakeGame game;
    test::TempDir no_programs;
    struct Case {
        const char* what;
        std::vector<std::string> env;
        std::string line;
        int tone;
    };
    const Case cases[] = {
        {"no file dialog", {"PATH=" + no_programs.path()}, "vorlyn: file dialog: no file chooser is installed", 21},
        {"cancelled", {"VL_TEST_OPEN_FILE=cancel"}, "vorlyn: file dialog: cancelled\n", 7},
    };
    for (const Case& c : cases) {
        test::TempDir home;
        std::vector<std::string> env = {"VL_SOUND_LOG=1"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        const PanelRun r = run_panel(game, home, kImportFromTheGameTab, 80, env);
        const test::ProgramOutcome& o = r.outcome;
        ASSERT_TRUE(o.started) << "build the vorlyn target";
        ASSERT_FALSE(o.timed_out) << c.what << "\n" << o.err;
        const std::string& log = r.log;
        ASSERT_EQ(o.status, 0) << c.what << "\n" << log;
        const size_t at = log.find(c.line);
        ASSERT_NE(at, std::string::npos) << c.what << "\n" << log;
        const std::string after = log.substr(at);
        const size_t se = after.find(" se SYSTEM ");
        EXPECT_EQ(se == std::string::npos ? "none" : after.substr(se + 11, after.find('\n', se) - se - 11),
                  std::to_string(c.tone))
            << c.what << ": the first sound after it\n" << after;
        EXPECT_TRUE(has(after, "settings: closed\n")) << c.what << ": the panel is still usable\n" << after;
        EXPECT_FALSE(has(log, "pack import: installed")) << c.what;
    }
}

}  // namespace
}  // namespace vl
