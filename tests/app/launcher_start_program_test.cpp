// The launcher in runs of the program: a play start shows it first (not with --no-launcher or
// [launcher] show = off, and again with --launcher); keys, the mouse and a controller drive it; its start
// writes the choice into the configuration file and the saved cards list, the menus then begin with the
// chosen card; the card number is never logged whole by the launcher; a damaged saved cards list is kept
// aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_server.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"
#include "fixtures/font_kit.h"

namespace vl {
namespace {

using test::read_text;
using test::TempDir;

const std::string kCode = "58316209475831620947";
const std::string kOther = "12345678901234567890";

struct PlayRun {
    int status = -1;
    std::string log;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LauncherProgram : public ::testing::Test {
protected:
    void config(const std::string& network) {
        test::write_text(ini(), "[game]\ndata = " + game.root() + "\n[network]\nserver = " + server.url() + "\n" + network);
    }
    std::string ini() const { return home.file(".vorlyn/vorlyn.ini"); }
    std::string list() const { return home.file(".vorlyn/cards.json"); }

    // A play start (no developer option) in a hidden window, driven by a key script; it ends after
    // `pictures` pictures.
    PlayRun play(const std::vector<std::string>& args, const std::string& script, int pictures,
                 const std::vector<std::string>& env = {}) {
        test::ProgramRun run;
        run.program = test::bin_program("vorlyn");
        run.args = args;
        run.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS=", "DISPLAY="};
        run.env_set = {"HOME=" + home.path(), "VORLYN_CONFIG=" + ini(), "SDL_VIDEODRIVER=offscreen",
                       "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0", "VL_PACE_HZ=60", "VL_QUIET_WINDOW=1",
                       "VL_HEARTBEAT=off", "VL_MENU_CAR=0", "VL_QUIT_AFTER_PICTURES=" + std::to_string(pictures)};
        if (!script.empty()) run.env_set.push_back("VL_KEY_SCRIPT=" + script);
        run.env_set.insert(run.env_set.end(), env.begin(), env.end());
        const test::ProgramOutcome o = test::run_program(run);
        PlayRun r;
        if (!o.started) ADD_FAILURE() << run.program << " could not be started: build the vorlyn target";
        if (o.timed_out) ADD_FAILURE() << "the program did not end:\n" << o.err;
        if (!o.started || o.timed_out) return r;
        r.status = o.status;
        r.log = o.err + read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
        return r;
    }

    test::FakeGame game;
    test::GameServer server;
    TempDir home;
};

// Offline by the keyboard: Enter on the chosen tile starts; the launcher's picture is drawn. The saved
// cards list found damaged is kept aside and made anew first.
TEST_F(LauncherProgram, KeysStartOfflineAndTheMenusBeginWithTheChosenCard) {
    config("enabled = off\naccess_code = " + kOther + "\n");
    test::write_text(list(), "{\"cards\": [");
    const std::string shot = home.file("launcher.png");
    // The interface font: a square for every printable ASCII character.
    std::vector<uint32_t> ascii;
    for (uint32_t c = 0x21; c < 0x7F; ++c) ascii.push_back(c);
    const test::Bytes font = test::make_square_ttf(ascii);
    test::write_text(home.file("ui.ttf"), std::string(font.begin(), font.end()));
    const PlayRun r = play({}, "12:Enter", 24, {"VL_WINDOW_SHOT=6:" + shot, "VL_CJK_FONT_FILE=" + home.file("ui.ttf")});
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(has(r.log, "cards: " + list() + ": not read (")) << r.log;
    EXPECT_TRUE(has(r.log, "): kept as cards.json.bad, the list is made anew\n")) << r.log;
    EXPECT_EQ(read_text(list() + ".bad").value_or(""), "{\"cards\": [");
    EXPECT_TRUE(has(r.log, "vorlyn: launcher first")) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: open (saved: offline, server " + server.url() + ", card ...7890 / ...9152, offline card "))
        << r.log;
    EXPECT_TRUE(has(r.log, "launcher: start offline (card ...7890 / ...9152, ")) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: cards: ...7890 remembered (offline; 1 in the list)")) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: offline, card ...7890 written to " + ini())) << r.log;
    for (size_t at = r.log.find("launcher: "); at != std::string::npos; at = r.log.find("launcher: ", at + 1))
        EXPECT_FALSE(has(r.log.substr(at, r.log.find('\n', at) - at), kOther)) << "never logged whole\n" << r.log;
    EXPECT_TRUE(has(r.log, "flow: frame 0: screen ")) << "the menus begin after the start\n" << r.log;
    const std::string written = read_text(ini()).value_or("");
    EXPECT_TRUE(has(written, "server = " + server.url())) << "an offline start keeps the server\n" << written;
    EXPECT_TRUE(has(written, "enabled = off")) << written;
    EXPECT_TRUE(has(read_text(list()).value_or(""), "\"last_mode\": \"offline\""));

    // The picture: the orange bar along the top, the chosen (focused) Offline tile's white frame, the
    // primary Start button's dark orange, the labels in the interface font; the Online tile stays dark.
    const test::PictureFile p = test::read_picture(shot);
    ASSERT_FALSE(p.empty()) << "no window shot";
    const double s = std::min(p.w / 1360.0, p.h / 768.0), ox = (p.w - 1360 * s) / 2, oy = (p.h - 768 * s) / 2;
    const auto px = [&](double x, double y, int c) { return p.at(int(ox + x * s), int(oy + y * s), c); };
    EXPECT_GT(px(600, 1, 0), 200);
    EXPECT_LT(px(600, 1, 2), 80);
    EXPECT_GT(px(300, 71.2, 1), 200) << "the focused tile's frame";
    EXPECT_GT(px(1070, 650, 0), px(1070, 650, 2) + 20) << "Start's orange-brown fill";
    EXPECT_LT(px(1000, 150, 0), 60);
    int label = 0, title = 0;
    for (double x = 1060; x < 1280; x += 1)
        for (double y = 650; y < 690; y += 1) label = std::max(label, px(x, y, 2));
    for (double x = 80; x < 180; x += 1)
        for (double y = 24; y < 56; y += 1) title = std::max(title, px(x, y, 2));
    EXPECT_GT(label, 200) << "no label on Start";
    EXPECT_GT(title, 200) << "no title";
}

// Online by the mouse: a click on the Online tile, then on Start (a second click plays even when the
// server has not answered yet); the choice with its server is written back.
TEST_F(LauncherProgram, MouseChoosesOnlineAndStartsWithTheServer) {
    config("enabled = off\naccess_code = " + kOther + "\n");
    const PlayRun r = play({}, "6:Click@900/110,10:Click@1170/666,14:Click@1170/666", 24);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: start online (server " + server.url() + ", card ...7890 / ...9152")) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: online, card ...7890 written to " + ini())) << r.log;
    const std::string written = read_text(ini()).value_or("");
    EXPECT_TRUE(has(written, "enabled = on")) << written;
    EXPECT_TRUE(has(read_text(list()).value_or(""), "\"last_mode\": \"" + server.url() + "\""));
}

// The saved cards page by keys, then a controller: Down reaches Start, A starts on its release; with no
// card number saved the default card's number is proposed only when its file exists, else a new one.
TEST_F(LauncherProgram, AControllerStartsAndAFirstRunGetsANumberOfItsOwn) {
    config("enabled = off\n");
    const PlayRun r = play({}, "4:Tab,5:Tab,6:Enter,8:Escape,10:PadDown,12-14:PadA", 26);
    ASSERT_EQ(r.status, 0) << r.log;
    // Tab, Tab and Enter open the saved cards page, which holds the card in use; Escape closes it.
    EXPECT_TRUE(has(r.log, "launcher: cards: open (1 cards, in use ...")) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: cards: closed\n")) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: no card number saved: a new one of its own")) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: start offline (card ...")) << r.log;
    EXPECT_FALSE(has(r.log, "launcher: start offline (card ...0947")) << r.log;
    const std::string written = read_text(ini()).value_or("");
    EXPECT_TRUE(has(written, "access_code = ")) << written;
    EXPECT_FALSE(has(written, "access_code = " + kCode)) << written;
}

TEST_F(LauncherProgram, NoLauncherWhenTurnedOffButWhenAskedFor) {
    config("enabled = off\n[launcher]\nshow = off\n");
    const PlayRun off = play({}, "", 4);
    ASSERT_EQ(off.status, 0) << off.log;
    EXPECT_FALSE(has(off.log, "vorlyn: launcher first")) << off.log;
    EXPECT_FALSE(has(off.log, "launcher: open")) << off.log;
    EXPECT_FALSE(read_text(list()).has_value());
    const PlayRun asked = play({"--launcher"}, "", 4);
    EXPECT_TRUE(has(asked.log, "vorlyn: launcher first")) << asked.log;
    EXPECT_TRUE(has(asked.log, "launcher: open (")) << asked.log;
}

}  // namespace
}  // namespace vl
