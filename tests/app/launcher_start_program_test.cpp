// The launcher in runs of the program: a play start shows it first (not with --no-launcher or
// [launcher] show = off, and again with --launcher or Shift held at start); keys, the mouse and a
// controller drive it; a typed or diced card number comes with its own chip id; the passport shows the
// card file's or the server's car; the live server check against the loopback game server (answering,
// not answering, down) shows in the picture and decides whether one Start plays; its start writes the
// choice into the configuration file and the saved cards list, and the start-up goes on with the chosen
// card and server; card numbers and chip ids are never logged whole; a damaged saved cards list is kept
// aside. With no font of the test's own the launcher writes in the system font that `make deps` installs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/game_server.h"
#include "fixtures/http_server.h"
#include "fixtures/menu_car_files.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"
#include "fixtures/font_kit.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "flow/card/card_identity.h"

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

using vl::test::has;

// The text after `part` up to the end of its line ("" when absent).
std::string after(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    if (at == std::string::npos) return {};
    const size_t from = at + part.size();
    return text.substr(from, text.find('\n', from) - from);
}

// Every log line (any area) holding the text, but the key script's echo of what the test typed.
std::vector<std::string> lines_with(const std::string& log, const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        const size_t begin = log.rfind('\n', at);
        const size_t from = begin == std::string::npos ? 0 : begin + 1;
        const std::string line = log.substr(from, log.find('\n', at) - from);
        if (!line.ends_with("(VL_KEY_SCRIPT)")) out.push_back(line);
    }
    return out;
}

// The picture in stage points (1360x768, letterboxed).
struct Stage {
    explicit Stage(const std::string& path) : p(test::read_picture(path)) {
        s = std::min(p.w / 1360.0, p.h / 768.0);
        ox = (p.w - 1360 * s) / 2;
        oy = (p.h - 768 * s) / 2;
    }
    int at(double x, double y, int c) const { return p.at(int(ox + x * s), int(oy + y * s), c); }
    // Whether some pixel of the rectangle is near the colour (0..255 each).
    bool any(double x0, double y0, double x1, double y1, int r, int g, int b) const {
        for (double y = y0; y < y1; y += 1)
            for (double x = x0; x < x1; x += 1)
                if (std::abs(at(x, y, 0) - r) < 40 && std::abs(at(x, y, 1) - g) < 40 && std::abs(at(x, y, 2) - b) < 40)
                    return true;
        return false;
    }
    test::PictureFile p;
    double s = 1, ox = 0, oy = 0;
};

// Text in a box of the picture: the pixels that differ clearly (by 96 in a channel) from the box's most
// common colour, its fill, and the pixel rows that cross three strokes or more (light runs between runs of
// the fill). A plain box has neither, a filled bar no such rows.
struct Ink {
    int pixels = 0, area = 0, striped_rows = 0, most_strokes = 0;
};
Ink ink(const Stage& st, double x0, double y0, double x1, double y1) {
    const test::PictureFile& p = st.p;
    const int px0 = int(st.ox + x0 * st.s), px1 = int(st.ox + x1 * st.s);
    const int py0 = int(st.oy + y0 * st.s), py1 = int(st.oy + y1 * st.s);
    std::map<std::array<int, 3>, int> counts;
    for (int y = py0; y < py1; ++y)
        for (int x = px0; x < px1; ++x) ++counts[{p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)}];
    std::array<int, 3> fill{};
    int most = 0;
    for (const auto& [colour, n] : counts)
        if (n > most) most = n, fill = colour;
    Ink out;
    out.area = (px1 - px0) * (py1 - py0);
    for (int y = py0; y < py1; ++y) {
        int strokes = 0;
        bool was = false;
        for (int x = px0; x < px1; ++x) {
            bool glyph = false;
            for (int c = 0; c < 3; ++c) glyph = glyph || std::abs(p.at(x, y, c) - fill[c]) >= 96;
            out.pixels += glyph;
            strokes += glyph && !was;
            was = glyph;
        }
        out.striped_rows += strokes >= 3;
        out.most_strokes = std::max(out.most_strokes, strokes);
    }
    return out;
}

std::ostream& operator<<(std::ostream& os, const Ink& i) {
    return os << i.pixels << " text pixels of " << i.area << ", " << i.striped_rows
              << " rows across 3 strokes or more, " << i.most_strokes << " strokes at most";
}

// Whether every pixel row from y0 to y1 has the colour (within 12 each) between columns x0 and x1: a
// vertical line there, whole.
bool line_down(const test::PictureFile& p, int x0, int x1, int y0, int y1, const int (&c)[3]) {
    for (int y = y0; y < y1; ++y) {
        bool found = false;
        for (int x = x0; x <= x1 && !found; ++x)
            found = std::abs(p.at(x, y, 0) - c[0]) <= 12 && std::abs(p.at(x, y, 1) - c[1]) <= 12 &&
                    std::abs(p.at(x, y, 2) - c[2]) <= 12;
        if (!found) return false;
    }
    return true;
}

// Pixels of the passport's picture box where red outweighs green and blue by 60: the folder's car is
// red, the box without a car only greys.
int car_pixels(const Stage& st) {
    int n = 0;
    for (double y = 190; y < 524; y += 1)
        for (double x = 104; x < 492; x += 1)
            n += st.at(x, y, 0) > st.at(x, y, 1) + 60 && st.at(x, y, 0) > st.at(x, y, 2) + 60;
    return n;
}

// The status dot left of the Online tile's line, in its three colours.
constexpr int kGreen[3] = {89, 217, 115}, kRed[3] = {242, 84, 71}, kYellow[3] = {242, 199, 77};
bool dot(const Stage& st, const int (&c)[3]) { return st.any(712, 120, 736, 146, c[0], c[1], c[2]); }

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
                       "SDL_AUDIODRIVER=dummy", test::kProgramSanitizerOptions, "VL_PACE_HZ=60", "VL_QUIET_WINDOW=1",
                       "VL_HEARTBEAT=off", "VL_QUIT_AFTER_PICTURES=" + std::to_string(pictures)};
        if (!menu_car) run.env_set.push_back("VL_MENU_CAR=0");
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

    // The interface font (a square for every printable ASCII character and the status dot) for pictures.
    std::vector<std::string> font() {
        std::vector<uint32_t> codes{0x25CF};
        for (uint32_t c = 0x21; c < 0x7F; ++c) codes.push_back(c);
        const test::Bytes ttf = test::make_square_ttf(codes);
        test::write_text(home.file("ui.ttf"), std::string(ttf.begin(), ttf.end()));
        return {"VL_CJK_FONT_FILE=" + home.file("ui.ttf")};
    }

    // The folder's cars and the menus' motions, which the passport's car picture needs.
    void car_files() {
        test::write_folder_cars(game);
        test::write_menu_car_files(game);
    }

    // A card file for the number with one car of the folder's own, driven by "RYO".
    void card_file(const std::string& code) {
        FlowCard card = FlowCard::new_card(1, 0);
        card.driver = "RYO";
        FlowCar car;
        car.player_car = test::GameFolderLayout::kPlayerCar;
        car.play_count = 4;
        card.cars = {car};
        test::write_text(home.file(".vorlyn/cards/" + code + ".json"), card_to_json(card));
    }

    test::FakeGame game;
    test::GameServer server;
    TempDir home;
    bool menu_car = false;  // the passport's car picture is made (slow); off unless a test looks at it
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
    const std::string shot = home.file("cards.png");
    const PlayRun r = play({}, "4:Tab,5:Tab,6:Enter,8:Escape,10:PadDown,12-14:PadA", 26, {"VL_WINDOW_SHOT=7:" + shot});
    ASSERT_EQ(r.status, 0) << r.log;
    const Stage page(shot);
    ASSERT_FALSE(page.p.empty()) << "no window shot";
    EXPECT_GT(page.at(1000, 75.5, 0), 200) << "the saved cards page's orange top edge over the main screen";
    EXPECT_LT(page.at(1000, 75.5, 2), 80);
    // Tab, Tab and Enter open the saved cards page, which holds the card in use; Escape closes it.
    EXPECT_TRUE(has(r.log, "launcher: cards: open (1 cards, in use ...")) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: cards: closed\n")) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: no card number saved: a new one of its own")) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: start offline (card ...")) << r.log;
    EXPECT_FALSE(has(r.log, "launcher: start offline (card ...0947")) << r.log;
    const std::string written = read_text(ini()).value_or("");
    const std::string code = after(written, "access_code = ");
    EXPECT_TRUE(valid_access_code(code) && code[0] != '0') << "a number of the card rules\n" << written;
    EXPECT_NE(code, kCode) << written;
    EXPECT_EQ(after(written, "chip_id = "), chip_id_for(code)) << written;
    EXPECT_TRUE(lines_with(r.log, code).empty()) << "the new number logged whole\n" << r.log;
}

// The launcher's own input hooks, at the paced picture numbers: VL_LAUNCHER_CLICK moves the mouse and
// presses the left button (here on the card field, which a first press selects whole), VL_LAUNCHER_TEXT
// types each item at its picture; each is logged, and items that do not parse are skipped. The number
// typed in two pieces then plays.
TEST_F(LauncherProgram, ScriptedClicksAndTextsComeAtTheirPictures) {
    config("enabled = off\naccess_code = " + kOther + "\n");
    const PlayRun r = play({}, "12:Enter", 20,
                           {"VL_LAUNCHER_CLICK=4:720:210,5:720/210,x",
                            "VL_LAUNCHER_TEXT=6:11112222|no colon|8:333344445555"});
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(lines_with(r.log, "(VL_LAUNCHER_CLICK)"),
              std::vector<std::string>{"vorlyn: picture 4: click 720,210 (VL_LAUNCHER_CLICK)"})
        << r.log;
    EXPECT_EQ(lines_with(r.log, "(VL_LAUNCHER_TEXT)"),
              (std::vector<std::string>{"vorlyn: picture 6: typed \"11112222\" (VL_LAUNCHER_TEXT)",
                                        "vorlyn: picture 8: typed \"333344445555\" (VL_LAUNCHER_TEXT)"}))
        << r.log;
    EXPECT_TRUE(has(r.log, "launcher: start offline (card ...5555 / ")) << r.log;
}

// A picture wider than the stage (as full screen on a wide display makes it; here a render size of
// 2048x768, since a test's window keeps 16:9): its side margins repeat the launcher's edge columns, so the
// orange bar along the top runs through them, never the cleared black. The stage lies from x 344 to 1704.
TEST_F(LauncherProgram, AWidePicturesMarginsRepeatTheLaunchersEdges) {
    config("enabled = off\n");
    const std::string shot = home.file("wide.png");
    const PlayRun r = play({"--render-res", "2048x768"}, "", 8, {"VL_WINDOW_SHOT=6:" + shot});
    ASSERT_EQ(r.status, 0) << r.log;
    const test::PictureFile p = test::read_picture(shot);
    ASSERT_EQ(p.w, 2048) << "no picture of 2048x768";
    ASSERT_EQ(p.h, 768);
    const struct {
        int edge;
        std::vector<int> margin;
    } sides[] = {{344, {0, 170, 343}}, {1703, {1704, 1870, 2047}}};
    for (const auto& side : sides) {
        EXPECT_GT(p.at(side.edge, 1, 0), 200) << "the orange bar at the stage's edge";
        EXPECT_LT(p.at(side.edge, 1, 2), 80);
        for (int y = 0; y < p.h; y += 4)
            for (const int x : side.margin)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(p.at(x, y, c), p.at(side.edge, y, c)) << "pixel " << x << "," << y;
    }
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
    // Shift held at start shows it although the configuration turns it off; --no-launcher wins over Shift.
    const PlayRun shift = play({}, "", 4, {"VL_LAUNCHER_SHIFT=1"});
    EXPECT_TRUE(has(shift.log, "vorlyn: launcher first")) << shift.log;
    EXPECT_TRUE(has(shift.log, "launcher: open (")) << shift.log;
    const PlayRun refused = play({"--no-launcher"}, "", 4, {"VL_LAUNCHER_SHIFT=1"});
    ASSERT_EQ(refused.status, 0) << refused.log;
    EXPECT_FALSE(has(refused.log, "launcher: open")) << refused.log;
    EXPECT_TRUE(has(refused.log, "flow: frame 0: screen ")) << "the menus begin at once\n" << refused.log;
}

// A first screen left empty in the configuration ("start =") is the default: Start opens the attract.
TEST_F(LauncherProgram, AnEmptyStartScreenIsTheAttract) {
    test::write_text(ini(), "[game]\ndata = " + game.root() + "\nstart =\n[network]\nserver = " + server.url() +
                                "\nenabled = off\naccess_code = " + kOther + "\n");
    const PlayRun r = play({}, "12:Enter", 24);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: start offline (")) << r.log;
    EXPECT_TRUE(has(r.log, "flow: frame 0: screen attract\n")) << r.log;
}

// --no-launcher skips it although the configuration shows it. The same start-up takes the rows of the
// rival car table that the player gives ([game] rival_cars) and says how many it got.
TEST_F(LauncherProgram, NoLauncherOptionSkipsItWhereTheConfigurationShowsIt) {
    const std::string rows = home.file("rival_cars.txt");
    test::write_text(rows, "1\tCRC_S15_ONE\t41\n2\tCRC_FD3S_TWO\t60\n");
    test::write_text(ini(), "[game]\ndata = " + game.root() + "\nrival_cars = " + rows + "\n[network]\nserver = " +
                                server.url() + "\nenabled = off\n");
    const PlayRun r = play({"--no-launcher"}, "", 4);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(has(r.log, "vorlyn: launcher first")) << r.log;
    EXPECT_FALSE(has(r.log, "launcher: ")) << r.log;
    EXPECT_TRUE(has(r.log, "flow: frame 0: screen ")) << r.log;
    EXPECT_TRUE(has(r.log, "cars: rows of the rival car table from " + rows + ": 2 of 77\n")) << r.log;
    // The game-data check has no list of the game's files to go by: said once.
    EXPECT_EQ(lines_with(r.log, "vorlyn: data check: this build carries no list of the game's files").size(), 1u)
        << r.log;
}

// A card number typed into the card field replaces the one shown (a click selects it whole); it plays
// with the chip id of its own, which the configuration keeps; the menus go on with its card file. Before,
// the passport showed the saved number's card file with its car.
TEST_F(LauncherProgram, ATypedCardNumberPlaysWithItsOwnChipIdAndTheOfflinePassportShowsTheCardFile) {
    const std::string typed = "11112222333344445555";
    config("enabled = off\naccess_code = " + kOther + "\nchip_id = VLTESTCHIP0007890\n");
    card_file(kOther);
    car_files();
    menu_car = true;
    const std::string shot = home.file("passport.png");
    std::vector<std::string> env = font();
    env.push_back("VL_WINDOW_SHOT=8:" + shot);
    const PlayRun r = play({}, "10:Click@720/210,12:Type=" + typed + ",14:Enter", 30, env);
    ASSERT_EQ(r.status, 0) << r.log;
    // The offline passport: the card file's car, made into a picture once.
    EXPECT_TRUE(has(r.log, "launcher: car picture " + std::string(test::GameFolderLayout::kPlayerCar) + ": loaded ("))
        << r.log;
    const Stage st(shot);
    ASSERT_FALSE(st.p.empty()) << "no window shot";
    EXPECT_GT(car_pixels(st), 400) << "the car's red paint in the passport's picture box";

    const std::string chip = chip_id_for(typed);
    EXPECT_TRUE(has(r.log, "launcher: start offline (card ...5555 / " + id_tail(chip) + ", ")) << r.log;
    EXPECT_TRUE(has(r.log, "vorlyn: card ...5555, offline " + home.file(".vorlyn/cards/...5555.json") +
                               " (the launcher's choice)"))
        << "the start-up goes on with the typed card\n" << r.log;
    const std::string written = read_text(ini()).value_or("");
    EXPECT_TRUE(has(written, "access_code = " + typed)) << written;
    EXPECT_TRUE(has(written, "chip_id = " + chip)) << written;
    for (const std::string& code : {typed, kOther, chip, std::string("VLTESTCHIP0007890")})
        EXPECT_TRUE(lines_with(r.log, code).empty()) << code << " logged whole\n" << r.log;
}

// A card number the user wrote twice in the settings (under two [network] blocks): the launcher shows the
// one read, the last; a number typed over it is written there, so the next start opens on the typed card
// and its own chip id rather than on the old card.
TEST_F(LauncherProgram, ACardNumberGivenTwiceIsReplacedWhereTheNextStartReadsIt) {
    const std::string stale = "99998888777766661234", typed = "11112222333344445555";
    config("enabled = off\naccess_code = " + stale + "\n[window]\nvsync = 1\n[network]\naccess_code = " + kOther + "\n");
    const PlayRun first = play({}, "10:Click@720/210,12:Type=" + typed + ",14:Enter", 24);
    ASSERT_EQ(first.status, 0) << first.log;
    EXPECT_TRUE(has(first.log, "launcher: open (saved: offline, server " + server.url() + ", card ...7890 / ")) << first.log;
    EXPECT_TRUE(has(first.log, "launcher: start offline (card ...5555 / ")) << first.log;

    const std::string chip = chip_id_for(typed);
    const PlayRun next = play({}, "", 6);
    ASSERT_EQ(next.status, 0) << next.log;
    EXPECT_TRUE(has(next.log, "launcher: open (saved: offline, server " + server.url() + ", card ...5555 / " +
                                  id_tail(chip) + ", "))
        << next.log;
    const std::string written = read_text(ini()).value_or("");
    EXPECT_TRUE(has(written, "access_code = " + stale + "\n")) << "the earlier line is left as the user wrote it\n"
                                                              << written;
}

// The dice by keys: Tab to it, Enter asks, Right and Enter say yes: a new random number with its own chip
// id; Undo goes back to the old number and, pressed again, forward to the new one, which then plays.
TEST_F(LauncherProgram, TheDiceMakesANewNumberThatUndoTakesBackAndForth) {
    config("enabled = off\naccess_code = " + kOther + "\n");
    const PlayRun r = play({}, "4:Tab,6:Tab,8:Tab,10:Enter,12:Right,14:Enter,16:Right,18:Enter,20:Enter,22:Down,24:Enter",
                           34);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: dice: asking (card ...7890)")) << r.log;
    const std::string made = after(r.log, "launcher: new card number ...");
    ASSERT_EQ(made.size(), std::string("1234 (was ...7890)").size()) << r.log;
    const std::string tail = made.substr(0, 4);
    EXPECT_EQ(made.substr(4), " (was ...7890)");
    EXPECT_TRUE(has(r.log, "launcher: undo: card number ...7890\n")) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: undo: card number ..." + tail + "\n")) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: start offline (card ..." + tail + " / ")) << r.log;
    const std::string written = read_text(ini()).value_or("");
    const std::string code = after(written, "access_code = ");
    ASSERT_TRUE(valid_access_code(code)) << written;
    EXPECT_NE(code[0], '0');
    EXPECT_EQ(code.substr(16), tail);
    EXPECT_EQ(after(written, "chip_id = "), chip_id_for(code)) << written;
    EXPECT_TRUE(has(r.log, "launcher: start offline (card ..." + tail + " / " + id_tail(chip_id_for(code)) + ", "))
        << r.log;
    EXPECT_TRUE(lines_with(r.log, code).empty()) << "the new number logged whole\n" << r.log;
    EXPECT_TRUE(lines_with(r.log, chip_id_for(code)).empty()) << "its chip id logged whole\n" << r.log;
    EXPECT_TRUE(has(read_text(list()).value_or(""), "\"code\": \"" + code + "\"")) << "remembered in the list";
}

// An answering server: the check (waited for) says connected with the server's name and the card's record;
// the online passport shows the server's car; one Start plays online at once, and the start-up configures
// the network with that server and card.
TEST_F(LauncherProgram, AnAnsweringServerIsShownConnectedWithTheCardsRecordAndOneStartPlays) {
    config("enabled = on\naccess_code = " + kOther + "\n");
    test::HttpReply status;
    status.content_type = "application/json";
    status.body = "{\"server\": \"Test Community\", \"version\": \"2.5\", \"known\": true, \"cars\": 3, "
                  "\"tickets\": 4, \"driver\": \"KEI\", \"plays\": 12, \"model\": 999, \"visual_model\": 999, "
                  "\"level\": 20, \"car_driver\": \"KEI\"}";
    server.fail_next("/vorlyn/status", 100, status);
    car_files();
    menu_car = true;
    const std::string shot = home.file("online.png");
    std::vector<std::string> env = font();
    env.insert(env.end(), {"VL_LAUNCHER_CHECK_WAIT=1", "VL_WINDOW_SHOT=8:" + shot, "no_proxy=127.0.0.1"});
    const PlayRun r = play({}, "12:Enter", 24, env);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: " + server.url() + " (card ...7890): connected (")) << r.log;
    EXPECT_TRUE(has(r.log, " ms), Test Community 2.5, card known: 3 cars, passport car model 999/999\n")) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: car picture PLC_CP9A6_GSR: loaded (")) << "the server's car, by its ids\n" << r.log;
    const std::vector<std::string> starts = lines_with(r.log, "launcher: start online");
    ASSERT_EQ(starts.size(), 1u) << r.log;
    EXPECT_EQ(starts[0], "launcher: start online (server " + server.url() + ", card ...7890 / ...9152)");
    EXPECT_TRUE(has(r.log, "vorlyn: network: server " + server.url() + ", card ...7890 / ...9152, keychip ")) << r.log;
    const std::vector<test::HttpRequest> asked = server.http().requests();
    const auto check = std::find_if(asked.begin(), asked.end(),
                                    [](const test::HttpRequest& q) { return q.path == "/vorlyn/status"; });
    ASSERT_NE(check, asked.end());
    EXPECT_EQ(check->query, "access_code=" + kOther + "&chip_id=VORLYN6283749152");
    EXPECT_TRUE(lines_with(r.log, kOther).empty()) << "the card number sent but never logged whole\n" << r.log;
    EXPECT_TRUE(lines_with(r.log, "VORLYN6283749152").empty()) << "nor its chip id\n" << r.log;

    const Stage st(shot);
    ASSERT_FALSE(st.p.empty()) << "no window shot";
    EXPECT_TRUE(dot(st, kGreen)) << "the Online tile's dot is green";
    EXPECT_FALSE(dot(st, kRed));
    EXPECT_GT(st.at(700, 71.5, 2), 180) << "the chosen Online tile's blue bar";
    EXPECT_GT(car_pixels(st), 400) << "the server's car in the passport's picture box";
}

// A server that takes the ping and never answers: the first Start (by the controller's Start button)
// only warns, the second plays anyway and says so.
TEST_F(LauncherProgram, AServerStillCheckingWarnsOnceThenPlaysAnyway) {
    config("enabled = on\naccess_code = " + kOther + "\n");
    server.on_method("ping", [](test::GsState&, const test::GsCall&, pb::Writer&) {
        test::HttpReply hold;
        hold.silent = true;
        return std::optional<test::HttpReply>(hold);
    });
    const std::string shot = home.file("checking.png");
    std::vector<std::string> env = font();
    env.insert(env.end(), {"VL_WINDOW_SHOT=12:" + shot, "no_proxy=127.0.0.1"});
    const PlayRun r = play({}, "6-7:PadStart,16-17:PadStart", 26, env);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(has(r.log, "): connected (")) << r.log;
    const std::vector<std::string> starts = lines_with(r.log, "launcher: start online");
    ASSERT_EQ(starts.size(), 1u) << r.log;
    EXPECT_EQ(starts[0],
              "launcher: start online (server " + server.url() + ", card ...7890 / ...9152, server not answering)");
    const Stage st(shot);
    ASSERT_FALSE(st.p.empty()) << "no window shot";
    // The warning is yellow; the dot too while the check runs (red only if the check timed out meanwhile).
    EXPECT_TRUE(st.any(80, 650, 860, 680, kYellow[0], kYellow[1], kYellow[2])) << "the warning above the buttons";
    if (!has(r.log, ": not connected: ")) {
        EXPECT_TRUE(dot(st, kYellow)) << "the dot says checking";
    }
}

// A server that is down: the check fails at once with the reason; the first Start warns that the server
// does not answer, the second plays anyway.
TEST_F(LauncherProgram, AServerThatIsDownIsShownAndTheSecondStartPlaysAnyway) {
    std::string down;
    {
        test::HttpServer gone([](const test::HttpRequest&) { return test::HttpReply{}; });
        down = gone.url();
    }
    test::write_text(ini(), "[game]\ndata = " + game.root() + "\n[network]\nserver = " + down +
                                "\nenabled = on\naccess_code = " + kOther + "\n");
    const std::string shot = home.file("down.png");
    std::vector<std::string> env = font();
    env.insert(env.end(), {"VL_LAUNCHER_CHECK_WAIT=1", "VL_WINDOW_SHOT=8:" + shot, "no_proxy=127.0.0.1"});
    const PlayRun r = play({}, "10:Enter,14:Enter", 22, env);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(has(r.log, "launcher: " + down + ": not connected: connection refused: is the server running?\n"))
        << r.log;
    const std::vector<std::string> starts = lines_with(r.log, "launcher: start online");
    ASSERT_EQ(starts.size(), 1u) << r.log;
    EXPECT_EQ(starts[0], "launcher: start online (server " + down + ", card ...7890 / ...9152, server not answering)");
    const Stage st(shot);
    ASSERT_FALSE(st.p.empty()) << "no window shot";
    EXPECT_TRUE(dot(st, kRed)) << "the Online tile's dot is red";
    EXPECT_FALSE(dot(st, kGreen));
}

// The saved cards page: Remove on a card that is not in use asks first ("Remove: sure?", the notice in
// yellow); a click in the add field then takes the focus away from Remove, so the question is gone: the
// button reads "Remove from list" again (no red label) and the notice is no longer the warning's yellow.
TEST_F(LauncherProgram, AClickInTheAddFieldCancelsAPendingRemoval) {
    config("enabled = off\naccess_code = " + kOther + "\n");
    test::write_text(list(), "{\"cards\": [{\"code\": \"" + kOther + "\"}, {\"code\": \"" + kCode + "\"}]}");
    const std::string asked = home.file("asked.png"), after = home.file("after.png");
    // Open the page, select the second card, go down to the buttons and right to Remove, press it; then
    // click into the add field (its box lies right of "Add by number", from about x 380 to 680).
    const PlayRun r = play({}, "4:Tab,5:Tab,6:Enter,8:Down,10:Down,12:Right,14:Right,16:Right,18:Enter,22:Click@560/185",
                           28, {"VL_LAUNCHER_SHOT=20:" + asked + ",24:" + after});
    ASSERT_EQ(r.status, 0) << r.log;
    ASSERT_TRUE(has(r.log, "launcher: cards: open (2 cards, in use ...7890)")) << r.log;
    const Stage a(asked), b(after);
    ASSERT_FALSE(a.p.empty() || b.p.empty()) << "no shots\n" << r.log;
    // The notice row and the bottom row of buttons (red label) in stage points.
    const auto yellow_notice = [](const Stage& st) { return st.any(118, 630, 700, 644, kYellow[0], kYellow[1], kYellow[2]); };
    const auto red_label = [](const Stage& st) { return st.any(118, 584, 1242, 610, kRed[0], kRed[1], kRed[2]); };
    EXPECT_TRUE(yellow_notice(a)) << "the removal is asked about";
    EXPECT_TRUE(b.any(400, 166, 660, 169, 255, 140, 26)) << "the add field's orange border: the click reached it";
    EXPECT_FALSE(yellow_notice(b)) << "the question is gone once the focus left Remove";
    EXPECT_FALSE(red_label(b)) << "\"Remove: sure?\" is gone from the button";
    EXPECT_FALSE(has(r.log, "launcher: cards: removed")) << r.log;
}

// A fresh machine's launcher: no font of the test's own, so its text comes from the system's CJK font that
// `make deps` installs (fonts-noto-cjk), found by the program's own fallback: the title and Start's label
// stand in the picture as strokes. At 1280x720 a point is 0.9375 pixels and the stage lies 2.5 pixels in;
// the right-hand borders (the Online tile, the passport, Start), one point wide at x 1279..1280, are whole
// in the last pixel column of their boxes.
TEST_F(LauncherProgram, AFreshMachineWritesTheTextInTheSystemFontAndTheBordersAreWholeAt1280x720) {
    const std::string system_font = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
    ASSERT_TRUE(std::filesystem::exists(system_font))
        << system_font << " is missing: `make deps` installs fonts-noto-cjk, the font the launcher writes with";
    config("enabled = off\n");
    const std::string shot = home.file("fresh.png");
    const PlayRun r = play({"--data", game.root(), "--window-size", "1280x720"}, "", 8, {"VL_WINDOW_SHOT=6:" + shot});
    ASSERT_EQ(r.status, 0) << r.log;
    ASSERT_TRUE(has(r.log, "lang: CJK fallback font " + system_font + "\n"))
        << "the launcher's text needs the system font: `make deps` installs fonts-noto-cjk\n" << r.log;
    const Stage st(shot);
    ASSERT_EQ(st.p.w, 1280) << "no window shot of 1280x720";
    ASSERT_EQ(st.p.h, 720);

    const Ink start = ink(st, 1070, 646, 1270, 686);  // inside Start's frame
    EXPECT_TRUE(start.pixels >= start.area / 30 && start.pixels <= start.area / 2 && start.striped_rows >= 5 &&
                start.most_strokes >= 4)
        << "Start's label: " << start;
    const Ink title = ink(st, 1060, 22, 1280, 56);  // "Choose how to play", right-aligned at 1280
    EXPECT_TRUE(title.pixels >= title.area / 30 && title.pixels <= title.area / 2 && title.striped_rows >= 5 &&
                title.most_strokes >= 10)
        << "the title: " << title;

    // The right-hand border lines, in every row of their boxes' middle halves (colours of the drawing).
    const int edge0 = int(st.ox + 1277 * st.s), edge1 = int(st.ox + 1281 * st.s);
    const auto rows = [&](double y, double h) {
        return std::pair{int(st.oy + (y + h / 4) * st.s), int(st.oy + (y + h * 3 / 4) * st.s)};
    };
    const int online[3] = {56, 59, 69}, passport[3] = {46, 48, 59}, start_line[3] = {255, 140, 26};
    const auto [o0, o1] = rows(70, 88);
    EXPECT_TRUE(line_down(st.p, edge0, edge1, o0, o1, online)) << "the Online tile's right border";
    const auto [p0, p1] = rows(172, 370);
    EXPECT_TRUE(line_down(st.p, edge0, edge1, p0, p1, passport)) << "the passport's right border";
    const auto [s0, s1] = rows(640, 52);
    EXPECT_TRUE(line_down(st.p, edge0, edge1, s0, s1, start_line)) << "Start's right border";
}

}  // namespace
}  // namespace vl
