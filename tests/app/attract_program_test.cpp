// The attract loop in a run of the program on the synthetic game folder (its layouts are there) with a
// short promotion movie made with ffmpeg at test time: the view key skips the title and the time-attack
// ranking, the coin ranking and the logo run their time, the movie page plays the movie on its plane, the
// title comes round again and gas leaves for the card entry 32 steps later (a batch run of frames). A shot
// of a short windowed run shows the title page's layouts drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/movie_file.h"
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
    test::PictureFile title;
};

// With `frames`, a batch run of that many flow steps driven by the input; without, a short windowed run
// that takes the shot.
AttractRun run_attract(const test::FakeGame& game, int frames) {
    test::TempDir home, out;
    test::ProgramRun r;
    r.program = test::bin_program("vorlyn");
    r.args = {"--data", game.root(), "--window-size", "340x192", "--render-res", "340x192", "--flow-start", "attract"};
    r.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS="};
    r.env_set = {"HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                 test::kProgramSanitizerOptions, "VL_QUIET_WINDOW=1", "VL_PACE_HZ=60", "VL_ATTRACT_LOG=1"};
    if (frames > 0) {
        r.args.insert(r.args.end(), {"--flow-frames", std::to_string(frames), "--flow-input",
                                     "5:view,140:view," + std::to_string(kGas) + ":gas"});
        r.env_set.push_back("VL_QUIT_AFTER_PICTURES=2");
    } else {
        r.env_set.insert(r.env_set.end(), {"VL_QUIT_AFTER_PICTURES=40", "VL_WINDOW_SHOT=attract+30:" + out.file("title.png")});
    }
    const test::ProgramOutcome o = test::run_program(r);
    AttractRun a;
    if (!o.started) ADD_FAILURE() << "build the vorlyn target";
    if (o.timed_out) ADD_FAILURE() << "the program did not end";
    a.status = o.status;
    a.err = o.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
    a.title = test::read_picture(out.file("title.png"));
    return a;
}

std::string at(int frame, const std::string& what) { return "flow: frame " + std::to_string(frame) + ": " + what; }

TEST(AttractProgram, TheLoopRunsItsPagesPlaysTheMovieAndLeavesForTheCard) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    ASSERT_EQ(test::make_counting_movie(game.path("data_jp/movie/w5_d00.wmv"), kMovieSamples, 64, 48, 30), "");

    const AttractRun a = run_attract(game, kGas + 40);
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
    const AttractRun a = run_attract(game, 0);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_FALSE(a.title.empty()) << a.err;
    // The layouts' first square is white; between the squares the black stage shows (the attract loop has no
    // common background).
    const float sx = a.title.w / 1360.0f, sy = a.title.h / 768.0f;
    const auto sum = [&](float x, float y) {
        const int px = int(x * sx), py = int(y * sy);
        return a.title.at(px, py, 0) + a.title.at(px, py, 1) + a.title.at(px, py, 2);
    };
    const float left = test::MenuLayerMovie::kLeft, top = test::MenuLayerMovie::kTop;
    EXPECT_GT(sum(left + 50, top + 50), 600) << a.err;
    EXPECT_LT(sum(left + 125, top + 50), 200) << "the gap between the first two squares";
}

}  // namespace
}  // namespace vl
