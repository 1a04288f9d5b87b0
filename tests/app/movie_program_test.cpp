// A menu movie in the real program: the test screen "probe_movie" plays movie 0 of the synthetic game
// folder (a WMV made with ffmpeg at test time, each frame's red telling its number) on a movie plane. Two
// shots show two frames of it, the later one further on; with movies switched off the plane stays black
// and says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/movie_file.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

using vl::test::has;

struct MovieRun {
    int status = -1;
    std::string err;
    test::PictureFile early, late;
};

MovieRun run_movie(const test::FakeGame& game, const std::vector<std::string>& env) {
    test::TempDir home, out;
    test::ProgramRun r;
    r.program = test::bin_program("vorlyn");
    r.args = {"--data", game.root(), "--window-size", "680x384", "--render-res", "680x384", "--flow-start",
              "probe_movie"};
    r.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS="};
    r.env_set = {"HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                 test::kProgramSanitizerOptions, "VL_QUIET_WINDOW=1", "VL_PACE_HZ=60", "VL_TEST_SCREENS=1",
                 "VL_QUIT_AFTER_PICTURES=100",
                 "VL_WINDOW_SHOT=probe_movie+20:" + out.file("early.png") + ",probe_movie+70:" + out.file("late.png")};
    r.env_set.insert(r.env_set.end(), env.begin(), env.end());
    const test::ProgramOutcome o = test::run_program(r);
    MovieRun m;
    if (!o.started) ADD_FAILURE() << "build the vorlyn target";
    if (o.timed_out) ADD_FAILURE() << "the program did not end";
    m.status = o.status;
    m.err = o.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
    m.early = test::read_picture(out.file("early.png"));
    m.late = test::read_picture(out.file("late.png"));
    return m;
}

// The movie frame a shot shows at the stage's centre (the codec is lossy: the nearest red within 3);
// -1 when its colour is not one of the movie's.
int frame_shown(const test::PictureFile& p, int frames) {
    if (p.empty()) return -1;
    const int x = p.w / 2, y = p.h / 2;
    if (std::abs(p.at(x, y, 1) - 128) > 4 || std::abs(p.at(x, y, 2) - 64) > 4) return -1;
    int best = -1, best_d = 4;
    for (int k = 0; k < frames; ++k)
        if (const int d = std::abs(p.at(x, y, 0) - test::counting_red(k)); d < best_d) {
            best = k;
            best_d = d;
        }
    return best;
}

TEST(MovieProgram, TheMenuMoviePlaysOnItsPlane) {
    test::FakeGame game;
    constexpr int kFrames = 80;  // red 0..237: no wrap
    ASSERT_EQ(test::make_counting_movie(game.path("data_jp/movie/w5_d00.wmv"), kFrames, 64, 48, 30), "");

    const MovieRun on = run_movie(game, {});
    ASSERT_EQ(on.status, 0) << on.err;
    EXPECT_TRUE(has(on.err, "movie: w5_d00.wmv: 64x48, 80 samples (30 fps)")) << on.err;
    const int early = frame_shown(on.early, kFrames), late = frame_shown(on.late, kFrames);
    EXPECT_GE(early, 0) << on.err;
    EXPECT_GT(late, early) << on.err;
    EXPECT_GE(late - early, 15);  // 50 pictures later, a sample every two steps

    const MovieRun off = run_movie(game, {"VL_FFMPEG=none"});
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_TRUE(has(off.err, "movie: w5_d00.wmv: no decoder (ffmpeg / ffprobe, VL_FFMPEG): drawn black")) << off.err;
    EXPECT_EQ(frame_shown(off.early, kFrames), -1);
}

}  // namespace
}  // namespace vl
