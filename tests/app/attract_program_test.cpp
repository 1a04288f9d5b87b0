// The attract loop in a run of the program on the synthetic game folder (its layouts are there) with a
// short promotion movie made with ffmpeg at test time: the view key skips the title and the time-attack
// ranking, the coin ranking and the logo run their time, the movie page plays the movie on its plane, the
// title comes round again and gas leaves for the card entry 32 steps later (a batch run of frames). Shots
// of short windowed runs show the title page's layouts drawn and the time-attack ranking's course pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/attract_screen_files.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/movie_file.h"
#include "fixtures/nut_writer.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

using vl::test::has;

constexpr int kMovieSamples = 10;

// Frames of the loop as the input below drives it: the title skipped at 5, the ranking page (from 6) sent
// out at 140 (its counter 134, past the in frame 124) and over 6 steps later, the coin ranking's 923 steps,
// the logo's 1200 without an out report, the movie page's 2 x samples + 134.
constexpr int kRankingStart = 6, kCoinStart = 146, kLogoStart = kCoinStart + 923, kMovieStart = kLogoStart + 1201;
constexpr int kMoviePlays = kMovieStart + 128, kTitleAgain = kMovieStart + 2 * kMovieSamples + 134;
constexpr int kGas = kTitleAgain + 10;

struct AttractRun {
    int status = -1;
    std::string err;
};

// With `pictures`, a windowed run of that many pictures, one flow step each, that takes the shots `shots`
// (VL_WINDOW_SHOT); without, a batch run of `frames` flow steps. Both driven by the input.
AttractRun run_attract(const test::FakeGame& game, const std::string& input, int frames, const std::string& shots = "",
                       int pictures = 0) {
    test::TempDir home;
    test::ProgramRun r;
    r.program = test::bin_program("vorlyn");
    r.args = {"--data", game.root(), "--window-size", "340x192", "--render-res", "340x192", "--flow-start", "attract"};
    r.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS="};
    r.env_set = {"HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                 test::kProgramSanitizerOptions, "VL_QUIET_WINDOW=1", "VL_PACE_HZ=60", "VL_ATTRACT_LOG=1"};
    if (!input.empty()) r.args.insert(r.args.end(), {"--flow-input", input});
    if (pictures > 0) {
        r.env_set.insert(r.env_set.end(), {"VL_QUIT_AFTER_PICTURES=" + std::to_string(pictures), "VL_WINDOW_SHOT=" + shots});
    } else {
        r.args.insert(r.args.end(), {"--flow-frames", std::to_string(frames)});
        r.env_set.push_back("VL_QUIT_AFTER_PICTURES=2");
    }
    const test::ProgramOutcome o = test::run_program(r);
    AttractRun a;
    if (!o.started) ADD_FAILURE() << "build the vorlyn target";
    if (o.timed_out) ADD_FAILURE() << "the program did not end";
    a.status = o.status;
    a.err = o.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
    return a;
}

std::string at(int frame, const std::string& what) { return "flow: frame " + std::to_string(frame) + ": " + what; }

TEST(AttractProgram, TheLoopRunsItsPagesPlaysTheMovieAndLeavesForTheCard) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    ASSERT_EQ(test::make_counting_movie(game.path("data_jp/movie/w5_d00.wmv"), kMovieSamples, 64, 48, 30), "");

    const AttractRun a = run_attract(game, "5:view,140:view," + std::to_string(kGas) + ":gas", kGas + 40);
    ASSERT_EQ(a.status, 0) << a.err;
    for (const std::string& line :
         {at(5, "attract: View skips the page"), at(kRankingStart, "attract page 1 starts"),
          at(140, "attract: View skips the page"), at(kCoinStart, "attract page 2 starts"),
          at(kLogoStart, "attract page 4 starts"), at(kMovieStart, "attract page 5 starts"),
          at(kMoviePlays, "movie w5_d00.wmv plays"), at(kTitleAgain, "attract page 0 starts"),
          at(kGas, "attract: gas pressed, leaving for card"), at(kGas + 32, "screen card")})
        EXPECT_TRUE(has(a.err, line)) << line << "\n" << a.err;
    EXPECT_TRUE(has(a.err, "movie: w5_d00.wmv: 64x48, 10 samples")) << a.err;
    EXPECT_TRUE(has(a.err, "movie w5_d00.wmv ended")) << a.err;
    EXPECT_FALSE(has(a.err, "attract page 3 starts")) << "offline there are no crowns";

}

TEST(AttractProgram, TheTitlePagesLayoutsAreDrawn) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    test::TempDir out;
    const AttractRun a = run_attract(game, "", 0, "attract+30:" + out.file("title.png"), 40);
    ASSERT_EQ(a.status, 0) << a.err;
    const test::PictureFile title = test::read_picture(out.file("title.png"));
    ASSERT_FALSE(title.empty()) << a.err;
    // The layouts' first square is white; between the squares the black stage shows (the attract loop has no
    // common background).
    const float sx = title.w / 1360.0f, sy = title.h / 768.0f;
    const auto sum = [&](float x, float y) {
        const int px = int(x * sx), py = int(y * sy);
        return title.at(px, py, 0) + title.at(px, py, 1) + title.at(px, py, 2);
    };
    const float left = test::MenuLayerMovie::kLeft, top = test::MenuLayerMovie::kTop;
    EXPECT_GT(sum(left + 50, top + 50), 600) << a.err;
    EXPECT_LT(sum(left + 125, top + 50), 200) << "the gap between the first two squares";
}

// The time-attack ranking page shows its course's picture in its layout's place from the page's step 124
// (frame 130), and the next course's once "intrude" steps the course.
TEST(AttractProgram, TheRankingPageShowsItsCoursesPicture) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    test::TempDir out;
    const std::string first = out.file("course0.png"), second = out.file("course1.png");
    const AttractRun a = run_attract(game, "5:view,150:intrude", 0, "attract+140:" + first + ",attract+160:" + second, 162);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_TRUE(has(a.err, at(150, "TA ranking course 1\n"))) << a.err;
    EXPECT_FALSE(has(a.err, "no TA ranking picture")) << a.err;
    EXPECT_FALSE(has(a.err, "B041_04 lacks")) << a.err;
    int course = 0;
    for (const std::string& shot : {first, second}) {
        const test::PictureFile p = test::read_picture(shot);
        ASSERT_FALSE(p.empty()) << a.err;
        const float* box = test::TaRankingPictures::kBox;
        const int x = int((box[0] + 0.75f * (box[2] - box[0])) * float(p.w) / 1360);
        const int y = int((box[1] + 0.25f * (box[3] - box[1])) * float(p.h) / 768);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p.at(x, y, k), test::numbered_colour(course)[size_t(k)], 12) << "course " << course << " channel " << k;
        ++course;
    }
}

}  // namespace
}  // namespace vl
