// The menu layer in the real program (bin/vorlyn beside this test binary, offscreen, the stage one pixel a
// unit): the test screen "layer_probe" shows its layout with the caption text it sets, under the header
// and footer, and mouse clicks reach the layout's items (found by their names) at two window sizes of
// different shapes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/font_kit.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/nub_writer.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

using vl::test::has;

struct ProbeRun {
    int status = -1;
    std::string err;
    test::PictureFile shot;
    std::string shot_note;  // the text written beside the shot (the footer glyphs' report)
};

class MenuLayerProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game = new test::FakeGame;
        test::write_folder_fonts(*game);
        test::write_folder_menu_layers(*game);
        // The system bank the layout's sound comes from.
        std::vector<test::NubToneSpec> tones(4);
        for (size_t i = 0; i < tones.size(); ++i) {
            tones[i].name = "SYS_0" + std::to_string(i);
            tones[i].samples = test::sine_pcm(2400, 1, 440.0 + 110.0 * double(i), 48000, 0.4);
        }
        test::write_nub(game->path("data/sound"), "SYSTEM", test::NubSpec{tones}, "SYSTEM");
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
    }

    // A run of the probe screen on the suite's folder, or on the folder `on`.
    static ProbeRun run(const std::string& window, const std::vector<std::string>& env,
                        const test::FakeGame* on = nullptr) {
        test::TempDir home, out;
        test::ProgramRun r;
        r.program = test::bin_program("vorlyn");
        r.args = {"--data", (on ? on : game)->root(), "--window-size", window, "--render-res", "1360x768", "--flow-start",
                  "layer_probe"};
        r.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS="};
        r.env_set = {"HOME=" + home.path(),       "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                     test::kProgramSanitizerOptions, "VL_QUIET_WINDOW=1",        "VL_PACE_HZ=60",
                     "VL_TEST_SCREENS=1",           "VL_QUIT_AFTER_PICTURES=90",
                     "VL_WINDOW_SHOT=layer_probe+20:" + out.file("probe.png")};
        r.env_set.insert(r.env_set.end(), env.begin(), env.end());
        const test::ProgramOutcome o = test::run_program(r);
        ProbeRun p;
        if (!o.started) ADD_FAILURE() << "build the vorlyn target";
        if (o.timed_out) ADD_FAILURE() << "the program did not end";
        p.status = o.status;
        p.err = o.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
        p.shot = test::read_picture(out.file("probe.png"));
        p.shot_note = test::read_text(out.file("probe.txt")).value_or("");
        return p;
    }

    static test::FakeGame* game;
};

test::FakeGame* MenuLayerProgram::game = nullptr;

TEST_F(MenuLayerProgram, TheLayoutIsDrawnWithTheCaptionItsScreenSets) {
    const ProbeRun with = run("1360x768", {});
    const ProbeRun without = run("1360x768", {"VL_PROBE_NO_TEXT=1"});
    ASSERT_EQ(with.status, 0) << with.err;
    ASSERT_FALSE(with.shot.empty()) << with.err;
    ASSERT_FALSE(without.shot.empty()) << without.err;
    ASSERT_EQ(with.shot.w, without.shot.w);
    ASSERT_EQ(with.shot.h, without.shot.h);
    // The shots differ where the caption stands and nowhere else.
    const float sx = with.shot.w / 1360.0f, sy = with.shot.h / 768.0f;
    const auto* c = test::MenuLayerMovie::kCaption;
    int inside = 0, outside = 0;
    for (int y = 0; y < with.shot.h; ++y)
        for (int x = 0; x < with.shot.w; ++x) {
            int d = 0;
            for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(with.shot.at(x, y, k) - without.shot.at(x, y, k)));
            if (d <= 48) continue;
            const bool in = x >= c[0] * sx - 2 && x <= c[2] * sx + 2 && y >= c[1] * sy - 2 && y <= c[3] * sy + 2;
            ++(in ? inside : outside);
        }
    EXPECT_GT(inside, 20) << with.err;
    EXPECT_EQ(outside, 0);
    // The layout's items are drawn: the first square's centre is not the background's.
    const int ix = int((test::MenuLayerMovie::kLeft + 50) * sx), iy = int((test::MenuLayerMovie::kTop + 50) * sy);
    EXPECT_GT(with.shot.at(ix, iy, 0) + with.shot.at(ix, iy, 1) + with.shot.at(ix, iy, 2), 600);
}

TEST_F(MenuLayerProgram, ClicksReachTheItemsAtTwoWindowSizes) {
    // Item 4's centre in stage units; the key script places the click in the window by the stage's rectangle.
    const int x = int(test::MenuLayerMovie::kLeft + 4 * test::MenuLayerMovie::kPitch + 50);
    const int y = int(test::MenuLayerMovie::kTop + 50);
    for (const char* window : {"1360x768", "900x700"}) {
        const ProbeRun r = run(window, {"VL_KEY_SCRIPT=layer_probe+10:Click@" + std::to_string(x) + "/" +
                                            std::to_string(y)});
        EXPECT_EQ(r.status, 0) << window << "\n" << r.err;
        EXPECT_TRUE(has(r.err, "pointer: layer_probe item 4 (click, from 0)")) << window << "\n" << r.err;
        EXPECT_TRUE(has(r.err, "pointer: layer_probe at item 4, gas")) << window << "\n" << r.err;
        EXPECT_TRUE(has(r.err, "layer_probe: frame")) << window;
        EXPECT_TRUE(has(r.err, "cursor 4")) << window;
        EXPECT_TRUE(has(r.err, "chose item 4")) << window << "\n" << r.err;
    }
}

TEST_F(MenuLayerProgram, TheFootersKeyIconGivesWayToThePadsButton) {
    // With prompts for an Xbox pad the footer's confirm icon is replaced by the pad's button, drawn in the
    // icon's place; with the program's prompts off the game's icon stays. Nothing else changes.
    const ProbeRun pad = run("1360x768", {"VL_MENU_HINTS=xbox"});
    const ProbeRun off = run("1360x768", {"VL_MENU_HINTS=off"});
    ASSERT_EQ(pad.status, 0) << pad.err;
    ASSERT_FALSE(pad.shot.empty()) << pad.err;
    ASSERT_FALSE(off.shot.empty()) << off.err;
    EXPECT_TRUE(has(pad.shot_note, "slot icon 1 alpha 1.000 box 200.0 700.0 260.0 740.0 device xbox")) << pad.shot_note;
    EXPECT_TRUE(has(pad.shot_note, "label 2")) << pad.shot_note;
    EXPECT_FALSE(has(off.shot_note, "slot icon")) << off.shot_note;
    const auto* c = test::FooterMovie::kIcon;
    int inside = 0, outside = 0;
    for (int y = 0; y < pad.shot.h; ++y)
        for (int x = 0; x < pad.shot.w; ++x) {
            int d = 0;
            for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(pad.shot.at(x, y, k) - off.shot.at(x, y, k)));
            if (d <= 48) continue;
            const bool in = x >= c[0] - 2 && x <= c[2] + 2 && y >= c[1] - 2 && y <= c[3] + 2;
            ++(in ? inside : outside);
        }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
}

TEST_F(MenuLayerProgram, TheLayoutsSoundReachesTheSoundService) {
    const ProbeRun r = run("1360x768", {"VL_SOUND_LOG=1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, " se SYSTEM 3\n")) << r.err;
    EXPECT_FALSE(has(r.err, "no tone 3")) << r.err;
    EXPECT_FALSE(has(r.err, "SYSTEM.nub")) << r.err;  // the bank was found and read
}

// The layout starts music 1 and fades it out over two frame counts 128,849,040 apart: 2,147,484 whole
// seconds, more milliseconds than an int holds. The music fades over the longest time there is; it does not
// wrap round to a negative time, which would stop it at once.
TEST_F(MenuLayerProgram, AFadeOverFrameCountsFarApartFadesTheLongestTime) {
    test::FakeGame folder;
    test::write_folder_fonts(folder);
    test::write_folder_menu_layers(folder);
    std::vector<test::NubToneSpec> music(1);
    music[0].name = "BGM_01";
    music[0].samples = test::sine_pcm(48000, 2, 330.0, 48000, 0.3);
    test::write_nub(folder.path("data/sound/BGM"), "SYS_02B", test::NubSpec{music}, "SYS_02B");
    folder.write("data_jp/flash/vl_layer_probe.LMD", test::first_item_square_lmd([](test::AsAsm& a) {
        using namespace test::op;
        a.push(int32_t{1}).push(int32_t{1}).get("quorin").push("PlayBGM").op(kCallMethod).op(kPop);
        a.push(int32_t{128849040}).push(int32_t{0}).push(int32_t{2}).get("quorin").push("FadeOutBGM");
        a.op(kCallMethod).op(kPop);
    }));
    const ProbeRun r = run("1360x768", {"VL_SOUND_LOG=1"}, &folder);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, " bgm 1 SYS_02B () starts\n")) << r.err;
    EXPECT_TRUE(has(r.err, " bgm fade 2147483647 ms\n")) << r.err;
}

}  // namespace
}  // namespace vl
