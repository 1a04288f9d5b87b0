// A live race's picture in the real program: after 90 logic steps on the stand-in logic module, the shot
// shows the synthetic stage and the player's car seen from the logic's camera, the same on every run and
// the same when every pass draws everything every picture (VL_FULL_REDRAW=1: the star blur's last picture
// copied instead of swapped in, unchanged targets drawn again).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/race_runs.h"
#include "fixtures/picture_file.h"

namespace vl {
namespace {

struct Shot : test::PictureFile {
    std::string err;
};

Shot race_shot(const test::RaceFolder& f, const std::vector<std::string>& env = {}, const std::string& size = "340x192") {
    test::TempDir home, out;
    Shot s;
    const std::string file = out.file("race.png");
    const test::RaceRun r = test::run_vorlyn(
        {"--data", f.game.root(), "--drive", f.template_path(), "--drive-frames", "90", "--shot", file}, env, home.path(), size);
    s.err = r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    static_cast<test::PictureFile&>(s) = test::read_picture(file);
    return s;
}

TEST(RacePictureProgram, ALiveRaceDrawsTheCourseAndThePlayersCarTheSameEachRun) {
    test::RaceFolder f(1e9f);
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const Shot a = race_shot(f);
    ASSERT_FALSE(a.rgba.empty()) << "no shot written\n" << a.err;
    // The camera stands 60 behind the car looking down the road: the car fills the middle of the lower half,
    // the road the rest of it; nothing there is the sky's colour of the top row.
    int sky_like = 0, red = 0;
    for (int y = a.h / 2; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            const uint8_t* p = &a.rgba[(size_t(y) * a.w + x) * 4];
            const uint8_t* sky = &a.rgba[size_t(a.w / 2) * 4];
            if (std::abs(p[0] - sky[0]) + std::abs(p[1] - sky[1]) + std::abs(p[2] - sky[2]) < 12) ++sky_like;
            if (p[0] > p[1] + 40 && p[0] > p[2] + 40) ++red;  // the synthetic car's red paint
        }
    EXPECT_LT(sky_like, a.w * a.h / 50) << "the course is not drawn";
    EXPECT_GT(red, a.w * a.h / 100) << "the player's car is not drawn";

    const Shot b = race_shot(f);
    EXPECT_TRUE(a.rgba == b.rgba) << "two runs drew different pictures";
    const Shot full = race_shot(f, {"VL_FULL_REDRAW=1"});
    EXPECT_TRUE(a.rgba == full.rgba) << "the work skipped as drawn already changed the picture";
    // At the stage's own size the post chain's blurs fetch the texels their taps land on; a full redraw
    // filters them, and the pictures are the same.
    const Shot stage = race_shot(f, {}, "1360x768");
    ASSERT_EQ(stage.w, 1360) << stage.err;
    EXPECT_TRUE(stage.rgba == race_shot(f, {"VL_FULL_REDRAW=1"}, "1360x768").rgba)
        << "the work skipped as drawn already changed the picture at the stage's size";
}

}  // namespace
}  // namespace vl
