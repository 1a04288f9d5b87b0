// The movie plane's timing (two logic steps a sample), its refusals, the no-decoder path and the texture
// made only when the due sample changes (dummy GPU backend, pictures handed to the decoder in memory).
#include <gtest/gtest.h>

#include <filesystem>

#include "data/folders.h"
#include "fixtures/temp_dir.h"
#include "flow/driver/movie_plane.h"
#include "platform/gfx.h"

namespace vl {
namespace {

class MoviePlaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        target = make_render_target(340, 192, gfx::PixelFormat::rgba8, false, 1);
        set_game_root(dir.path());
        std::filesystem::create_directories(dir.file("data_jp/movie"));
        test::write_text(dir.file("data_jp/movie/w5_d01.wmv"), "not decoded here");
    }
    void TearDown() override {
        set_game_root("");  // no override: the folder follows ORVT_ROOT again
        destroy_render_target(target);
        gfx::shutdown();
    }
    test::TempDir dir;
    RenderTarget target;
    test::ScopedEnv no_decoder{"VL_FFMPEG", "off"};
};

TEST_F(MoviePlaneTest, RefusesUnknownNumbersAndMissingFiles) {
    MoviePlane p;
    EXPECT_FALSE(p.open(4));
    EXPECT_FALSE(p.open(-1));
    EXPECT_FALSE(p.open(0));  // no file
    EXPECT_EQ(p.movie, -1);
    p.play();  // never opened: nothing plays
    EXPECT_FALSE(p.playing);
    EXPECT_FALSE(p.tick());
    EXPECT_EQ(MoviePlane::music(3), 137);
    EXPECT_EQ(movie_path(4), "");

    // Without a decoder the plane opens, draws nothing and plays until stopped.
    ASSERT_TRUE(p.open(1));
    p.play();
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(p.tick());
    EXPECT_EQ(p.sample(), -1);
    p.draw(target);
    EXPECT_EQ(p.shown, -1);
    p.stop();
    EXPECT_FALSE(p.tick());
    // A failed re-open keeps the movie opened before.
    EXPECT_FALSE(p.open(2));
    EXPECT_EQ(p.movie, 1);
}

TEST_F(MoviePlaneTest, EachSampleShowsForTwoStepsAndTheMovieEnds) {
    MoviePlane p;
    ASSERT_TRUE(p.open(1));
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 300; ++i) pictures.emplace_back(4 * 4 * 4, uint8_t(i));
    p.decoder.open_pictures(4, 4, 30, pictures);
    p.play();
    p.draw(target);  // before the first tick: nothing due
    EXPECT_EQ(p.shown, -1);
    int trues = 0, remade = 0, last_shown = -1;
    std::vector<int> due;
    while (p.tick()) {
        ++trues;
        due.push_back(p.sample());
        p.draw(target);
        gfx::commit();  // one picture per step
        if (p.shown != last_shown) ++remade;
        last_shown = p.shown;
        ASSERT_LT(trues, 1000);
    }
    EXPECT_EQ(trues, 600);
    EXPECT_EQ(due[0], 0);
    EXPECT_EQ(due[1], 0);
    EXPECT_EQ(due[2], 1);
    EXPECT_EQ(due[599], 299);
    EXPECT_EQ(remade, 300);  // a texture per sample, not per step
    EXPECT_FALSE(p.playing);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
}

}  // namespace
}  // namespace vl
