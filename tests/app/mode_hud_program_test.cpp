// The race kinds' HUDs in the real program: a time-attack race on the stand-in logic module driven past
// the goal shows the finish banner and, 240 frames later, the result screen; the same run without the
// result screen's movie differs only where that screen draws, and says once that the movie is missing. The
// race starts under the HUD's white cover.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/race_runs.h"
#include "fixtures/hud_mode_files.h"
#include "fixtures/picture_file.h"

namespace vl {
namespace {

constexpr int kFrames = 420;

struct Shot : test::PictureFile {
    std::string err;
};

Shot ta_race_shot(const test::RaceFolder& f, int frames = kFrames) {
    test::TempDir home, out;
    Shot s;
    const std::string file = out.file("race.png");
    const test::RaceRun r = test::run_vorlyn({"--data", f.game.root(), "--drive", f.template_path(), "--drive-mode", "ta", "--drive-course", "C1In",
                                              "--drive-frames", std::to_string(frames), "--drive-keys",
                                              "0-" + std::to_string(frames) + ":gas", "--hud", "on", "--shot", file},
                                             {"VL_TA_HOLD=0"}, home.path());
    s.err = r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    static_cast<test::PictureFile&>(s) = test::read_picture(file);
    return s;
}

// The common layers a time-attack race needs besides the race kind's own: a meter of the car (the race HUD
// is set up only once the meter loaded) and the main layer.
void write_common_layers(const test::RaceFolder& f) {
    for (const char* common : {"Meter/METER_NORMAL_D019", "Drive/000_CMN_RACE_MAIN00"})
        f.game.write(std::string("data_jp/flash/DRIVE/Race/") + common + ".LMD", test::hud_mode_layer_lmd({1300, 700}));
}

// The square of a layer of the fixture on the 340x192 picture (a quarter of the 1360x768 stage).
struct Box {
    int x0, y0, x1, y1;
};
Box square_of(const char* layer) {
    for (const test::HudModeLayer& l : test::hud_mode_layers())
        if (std::string(l.name) == layer)
            return {int(l.at[0] / 4), int(l.at[1] / 4), int((l.at[0] + test::kHudModeSquare) / 4),
                    int((l.at[1] + test::kHudModeSquare) / 4)};
    return {};
}

TEST(ModeHudProgram, TimeAttackGoalShowsTheFinishBannerThenTheResultScreen) {
    test::RaceFolder f(30.0f);
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    write_common_layers(f);
    const Shot with = ta_race_shot(f);
    if (std::getenv("VL_TEST_SHOW_LOG")) std::fputs(with.err.c_str(), stderr);
    ASSERT_NE(with.err.find("hud: race HUD (mode 5"), std::string::npos) << with.err;
    EXPECT_NE(with.err.find("B021_05_06_TA_FINISH00.LMD"), std::string::npos) << with.err;
    EXPECT_NE(with.err.find("hud: time attack result "), std::string::npos) << with.err;
    ASSERT_FALSE(with.rgba.empty()) << with.err;

    std::filesystem::remove(f.game.path("data_jp/flash/DRIVE/Race/Drive/B081_05_TARESULT_TL.LMD"));
    const Shot without = ta_race_shot(f);
    EXPECT_EQ(without.err.find("hud: time attack result "), std::string::npos);
    ASSERT_EQ(with.w, without.w);
    const Box box = square_of("B081_05_TARESULT_TL");
    int inside = 0, outside = 0;
    for (int y = 0; y < with.h; ++y)
        for (int x = 0; x < with.w; ++x) {
            int sum = 0;
            for (int c = 0; c < 3; ++c) sum += std::abs(with.at(x, y, c) - without.at(x, y, c));
            if (sum <= 6) continue;
            const bool in = x >= box.x0 - 1 && x <= box.x1 && y >= box.y0 - 1 && y <= box.y1;
            (in ? inside : outside) += 1;
        }
    EXPECT_GT(inside, (box.x1 - box.x0) * (box.y1 - box.y0) / 2) << "the result screen is not drawn";
    EXPECT_EQ(outside, 0) << "the pictures differ away from the result screen";
}

// A time-attack race starts under a white cover that fades away over its first half second.
TEST(ModeHudProgram, ATimeAttackRaceStartsUnderAWhiteCover) {
    test::RaceFolder f(30.0f);
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    write_common_layers(f);
    const Shot start = ta_race_shot(f, 2), later = ta_race_shot(f, 40);
    ASSERT_FALSE(start.rgba.empty() || later.rgba.empty()) << start.err;
    const auto mean = [](const Shot& s, int c) {
        double sum = 0;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) sum += s.at(x, y, c);
        return sum / (s.w * s.h);
    };
    for (int c = 0; c < 3; ++c) {
        EXPECT_GT(mean(start, c), 225) << "channel " << c << "\n" << start.err;
        EXPECT_LT(mean(later, c), 200) << "channel " << c;
    }
}

}  // namespace
}  // namespace vl
