// The real program draws a layout movie of the synthetic game folder full-screen (--ui): its shapes and
// atlas picture land at their stage places in a target of their own at several render sizes, over a
// course picture the stage is letterboxed with its full-width bar stretched into the margins, and a
// movie that does not read ends the run with one "ui: " line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"
#include "fixtures/ui_movie_kit.h"

namespace vl {
namespace {

using L = test::GameFolderLayout;
using M = test::UiMovieLayout;

struct Shot : test::PictureFile {
    int status = -1;
    std::string err;
    // Whether pixel (x, y) has this colour (within 8 per channel) and is opaque.
    bool is(int x, int y, int r, int g, int b) const {
        return std::abs(at(x, y, 0) - r) <= 8 && std::abs(at(x, y, 1) - g) <= 8 && std::abs(at(x, y, 2) - b) <= 8 &&
               at(x, y, 3) >= 247;
    }
    bool clear(int x, int y) const { return at(x, y, 3) <= 8; }
    std::string where(int x, int y) const {
        return std::to_string(x) + "," + std::to_string(y) + " = " + std::to_string(at(x, y, 0)) + " " +
               std::to_string(at(x, y, 1)) + " " + std::to_string(at(x, y, 2)) + " " + std::to_string(at(x, y, 3));
    }
};

class UiLayerProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new test::FakeGame;
        test::write_game_folder(*folder);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    static Shot shoot(const std::vector<std::string>& extra, const std::string& size) {
        test::TempDir home, out;
        const std::string file = out.file("shot.png");
        test::ProgramRun run;
        run.program = test::bin_program("vorlyn");
        run.args = {"--data", folder->root(), "--render-res", size, "--window-size", size, "--shot", file};
        run.args.insert(run.args.end(), extra.begin(), extra.end());
        run.env_drop = {"HOME=", "VORLYN_CONFIG=", "ASAN_OPTIONS=", "ORVT_ROOT=", "VL_"};
        run.env_set = {"HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                       test::kProgramSanitizerOptions};
        const test::ProgramOutcome o = test::run_program(run);
        Shot s;
        if (!o.started) ADD_FAILURE() << run.program << ": build the vorlyn target";
        if (o.timed_out) ADD_FAILURE() << "the program did not end";
        s.status = o.status;
        s.err = o.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
        static_cast<test::PictureFile&>(s) = test::read_picture(file);
        return s;
    }

    static test::FakeGame* folder;
};

test::FakeGame* UiLayerProgram::folder = nullptr;

const std::string kMovie = std::string(M::kName) + ".lmd";

TEST_F(UiLayerProgram, DrawsTheMovieAtItsStagePlacesInATargetOfItsOwn) {
    // 340 x 192: four stage units a pixel.
    const Shot first = shoot({"--ui", kMovie}, "340x192");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(first.w, 340) << first.err;
    ASSERT_EQ(first.h, 192);
    EXPECT_NE(first.err.find("ui: "), std::string::npos) << first.err;
    EXPECT_TRUE(first.is(2, 2, 0, 0, 255)) << first.where(2, 2);        // the bar
    EXPECT_TRUE(first.is(337, 21, 0, 0, 255)) << first.where(337, 21);
    EXPECT_TRUE(first.clear(170, 30)) << first.where(170, 30);
    EXPECT_TRUE(first.is(50, 75, 255, 0, 0)) << first.where(50, 75);    // the red square
    EXPECT_TRUE(first.is(160, 60, 255, 0, 0)) << first.where(160, 60);  // the picture's quadrants
    EXPECT_TRUE(first.is(190, 60, 0, 255, 0)) << first.where(190, 60);
    EXPECT_TRUE(first.is(160, 90, 0, 0, 255)) << first.where(160, 90);
    EXPECT_TRUE(first.is(190, 90, 255, 255, 255)) << first.where(190, 90);
    EXPECT_TRUE(first.clear(275, 150)) << first.where(275, 150);        // frame 0: no green square

    const Shot later = shoot({"--ui", kMovie, "--ui-frame", "1"}, "340x192");
    ASSERT_EQ(later.status, 0) << later.err;
    ASSERT_FALSE(later.empty());
    EXPECT_TRUE(later.is(275, 150, 0, 255, 0)) << later.where(275, 150);

    // Reference mode (masks, blends and the exact rules off) draws the same plain shapes.
    const Shot plain = shoot({"--ui", kMovie, "--ui-ref"}, "340x192");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(plain.is(50, 75, 255, 0, 0)) << plain.where(50, 75);
    EXPECT_TRUE(plain.is(337, 21, 0, 0, 255)) << plain.where(337, 21);

    // A wider render size: the layer's target is the fitted stage, 354 x 200.
    const Shot wide = shoot({"--ui", kMovie}, "400x200");
    ASSERT_EQ(wide.status, 0) << wide.err;
    ASSERT_EQ(wide.w, 354);
    ASSERT_EQ(wide.h, 200);
    EXPECT_TRUE(wide.is(52, 78, 255, 0, 0)) << wide.where(52, 78);
    EXPECT_TRUE(wide.is(352, 2, 0, 0, 255)) << wide.where(352, 2);
}

TEST_F(UiLayerProgram, OverACoursePictureTheStageIsLetterboxed) {
    // 400 x 200: the stage is 354 x 200 in the middle, 23 pixels of margin each side.
    const Shot s = shoot({"--course", L::kArea, "--stage", L::kStage, "--car", L::kPlayerCar, "--ui", kMovie}, "400x200");
    ASSERT_EQ(s.status, 0) << s.err;
    ASSERT_EQ(s.w, 400) << s.err;
    EXPECT_TRUE(s.is(2, 5, 0, 0, 255)) << s.where(2, 5);      // the bar, stretched into the margins
    EXPECT_TRUE(s.is(397, 5, 0, 0, 255)) << s.where(397, 5);
    EXPECT_TRUE(s.is(23 + 52, 78, 255, 0, 0)) << s.where(75, 78);
    EXPECT_FALSE(s.is(10, 78, 255, 0, 0)) << s.where(10, 78);  // the square is not stretched
}

TEST_F(UiLayerProgram, AMovieThatDoesNotReadEndsTheRun) {
    const std::string broken = folder->write("data_jp/flash/vl_broken.lmd", std::string("XMD\0 not a movie", 16));
    for (const std::string& name : {std::string("vl_broken.lmd"), std::string("vl_absent.lmd")}) {
        const Shot s = shoot({"--ui", name}, "340x192");
        EXPECT_EQ(s.status, 1) << s.err;
        EXPECT_NE(s.err.find("ui: " + folder->root() + "/data_jp/flash/" + name + ": "), std::string::npos) << s.err;
        EXPECT_TRUE(s.empty());
    }
}

}  // namespace
}  // namespace vl
