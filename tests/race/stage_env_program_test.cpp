// The stage environment in a live race's picture: the stand-in logic race starts on the stretch of the
// synthetic stage where a rail runner's board, a screen-tone set and a fireworks sound are triggered. Each is
// shot (or logged) with its switch on and off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "app/race_runs.h"
#include "fixtures/picture_file.h"
#include "fixtures/stage_env_files.h"

namespace vl {
namespace {

using E = test::StageEnvLayout;

struct Shot : test::PictureFile {
    std::string err;
};

class StageEnvProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
        test::write_standin_race_template(race, 1e9f, E::kStartZ);
    }
    Shot shot(const std::vector<std::string>& env) {
        test::TempDir home, out;
        Shot s;
        const std::string file = out.file("race.png");
        const test::RaceRun r = test::run_vorlyn({"--data", f.game.root(), "--drive", race, "--drive-frames", "40",
                                                  "--drive-keys", "0-400:gas", "--shot", file},
                                                 env, home.path());
        s.err = r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        static_cast<test::PictureFile&>(s) = test::read_picture(file);
        return s;
    }
    test::RaceFolder f{1e9f};
    std::string race = f.work.file("stage_env_race.kova");
};

TEST_F(StageEnvProgram, TheBoardTheToneAndTheFireworksComeWithTheStretch) {
    const Shot on = shot({"VL_STAGE_SOUND_LOG=1", "VL_SOUND_LOG=0"});
    ASSERT_FALSE(on.empty()) << on.err;
    EXPECT_NE(on.err.find("gimmick: rail_runner A_TOKYO_DAY: 1 sets, 1 actors (1 with a model; 0 without a rail, 0 "
                          "without a model), 1 rail files"),
              std::string::npos)
        << on.err;
    EXPECT_NE(on.err.find("screen_tone: 1 sets (Bright 1.25)"), std::string::npos) << on.err;
    EXPECT_NE(on.err.find("stage_sound: 1 sets (Board x2)"), std::string::npos) << on.err;
    // The fireworks go off once, 180 ahead: within the 300 of full volume, and sound with the race sound's
    // step of the frame that set them off.
    std::smatch bang;
    ASSERT_TRUE(std::regex_search(on.err, bang, std::regex(R"(stage_sound: frame (\d+) RACE 14 vol 1\.0000\n)")))
        << on.err;
    EXPECT_NE(on.err.find("sound: race " + bang[1].str() + " one RACE 14 vol 1 "), std::string::npos) << on.err;

    // The board: magenta pixels in the middle of the picture, above the car, and nowhere else.
    const Shot no_board = shot({"VL_GIMMICK=off"});
    ASSERT_EQ(no_board.rgba.size(), on.rgba.size()) << no_board.err;
    int inside = 0, outside = 0, magenta = 0;
    for (int y = 0; y < on.h; ++y)
        for (int x = 0; x < on.w; ++x) {
            int sum = 0;
            for (int c = 0; c < 3; ++c) sum += std::abs(on.at(x, y, c) - no_board.at(x, y, c));
            if (sum <= 6) continue;
            const bool in = x >= on.w / 4 && x < on.w * 3 / 4 && y < on.h * 3 / 4;
            (in ? inside : outside) += 1;
            if (on.at(x, y, 0) > on.at(x, y, 1) + 60 && on.at(x, y, 2) > on.at(x, y, 1) + 60) ++magenta;
        }
    EXPECT_GE(inside, 100) << "the board is not drawn";
    EXPECT_LE(outside, inside / 50) << "the board changed the picture away from it";
    EXPECT_GE(magenta, inside * 8 / 10) << "the change is not the board's colour";

    // The tone: the whole picture brighter than with the neutral tone.
    const Shot neutral = shot({"VL_SCREEN_TONE=off"});
    ASSERT_EQ(neutral.rgba.size(), on.rgba.size()) << neutral.err;
    int brighter = 0, darker = 0;
    for (int y = 0; y < on.h; ++y)
        for (int x = 0; x < on.w; ++x) {
            int d = 0;
            for (int c = 0; c < 3; ++c) d += on.at(x, y, c) - neutral.at(x, y, c);
            if (d > 6) ++brighter;
            if (d < -6) ++darker;
        }
    EXPECT_GE(brighter, on.w * on.h / 2) << "the tone did not brighten the picture";
    EXPECT_LE(darker, on.w * on.h / 100);

    const Shot silent = shot({"VL_STAGE_SOUND_LOG=1", "VL_STAGE_SOUND=off"});
    EXPECT_EQ(silent.err.find("stage_sound:"), std::string::npos) << silent.err;
}

}  // namespace
}  // namespace vl
