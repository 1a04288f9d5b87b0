// The race HUD in a live race of the real program: the stand-in logic race on the synthetic game folder with
// the small HUD movies of tests/fixtures/hud_kit, shot with the HUD and again with "--hud off". The HUD's
// bars appear in their rows and only there, the main layer's bar stands where the speed the HUD was given
// puts it, and the meter lights the shift lamps the race's meter record asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "app/race_runs.h"
#include "fixtures/hud_kit.h"
#include "fixtures/picture_file.h"
#include "fixtures/standin/standin_layout.h"
#include "fixtures/standin_race.h"

namespace vl {
namespace {

struct Shot : test::PictureFile {
    std::string err;
};

Shot race_shot(const test::RaceFolder& f, const std::vector<std::string>& extra, const std::vector<std::string>& env) {
    test::TempDir home, out;
    Shot s;
    const std::string file = out.file("race.png");
    std::vector<std::string> args = {"--data", f.game.root(), "--drive", f.template_path(), "--drive-frames", "40",
                                     "--drive-keys", "0-400:gas", "--shot", file};
    args.insert(args.end(), extra.begin(), extra.end());
    const test::RaceRun r = test::run_vorlyn(args, env, home.path());
    s.err = r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    static_cast<test::PictureFile&>(s) = test::read_picture(file);
    return s;
}

// The last value the log gave a global of a layer; NaN when none.
double last_logged(const std::string& err, const std::string& layer, const std::string& global) {
    const std::string key = " " + layer + " " + global + " = ";
    const size_t at = err.rfind(key);
    return at == std::string::npos ? std::nan("") : std::atof(err.c_str() + at + key.size());
}

class RaceHudProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
        test::write_folder_hud_movies(f.game);
    }
    test::RaceFolder f{1e9f};
};

TEST_F(RaceHudProgram, TheHudShowsTheRacesSpeedInItsRowsOnly) {
    const Shot on = race_shot(f, {"--hud", "on"}, {"VL_HUD_LOG=MAIN", "VL_METER_LOG=1"});
    const Shot off = race_shot(f, {"--hud", "off"}, {});
    ASSERT_FALSE(on.empty()) << on.err;
    ASSERT_EQ(on.rgba.size(), off.rgba.size()) << off.err;
    EXPECT_NE(on.err.find("hud: race HUD (mode "), std::string::npos) << on.err;
    EXPECT_NE(on.err.find("meter: DRIVE/Race/Meter/METER_NORMAL_"), std::string::npos) << on.err;

    // The picture is 192 rows for the 768-unit stage: a bar at stage row y is at picture row y / 4. The
    // bars of the rest distance (this is a story race), the main layer, the shift layer and the meter differ;
    // the band between them, the race itself, does not.
    using K = test::HudKit;
    const auto in_bar = [](int y, float top) { return y >= int(top / 4) && y < int((top + 40) / 4); };
    int bars = 0, band = 0;
    for (int y = 0; y < on.h; ++y)
        for (int x = 0; x < on.w; ++x) {
            int sum = 0;
            for (int c = 0; c < 3; ++c) sum += std::abs(on.at(x, y, c) - off.at(x, y, c));
            if (sum <= 6) continue;
            if (in_bar(y, K::kDistanceY) || in_bar(y, K::kMainY) || in_bar(y, K::kShiftY) || in_bar(y, K::kMeterY))
                ++bars;
            else if (y >= int(K::kDistanceY + 80) / 4 && y < int(K::kMainY) / 4)
                ++band;
        }
    EXPECT_GE(bars, 4 * 40 * 10) << "four bars of 50 x 10 pixels";
    EXPECT_LE(band, bars / 100) << "the HUD changed the race's picture away from its layers";

    // The main bar is red, 50 pixels wide, its left edge at speed × 4 stage units: speed pixels.
    const double speed = last_logged(on.err, "000_CMN_RACE_MAIN00", "get_speed_rate");
    ASSERT_FALSE(std::isnan(speed)) << on.err;
    EXPECT_GT(speed, 1.0) << "the car was driven";
    const int row = int(test::HudKit::kMainY / 4) + 5;
    int left = -1;
    for (int x = 0; x < on.w && left < 0; ++x)
        if (on.at(x, row, 0) > 200 && on.at(x, row, 1) < 60 && on.at(x, row, 2) < 60) left = x;
    ASSERT_GE(left, 0) << "no red bar in the main layer's row";
    EXPECT_NEAR(left, speed * test::HudKit::kSpeedScale / 4, 2.0);

    // The meter's movie names its shift lamps, and lights as many as the race's last meter record asks for
    // (fewer than all of them: the lamps then show the record's count), from the left. The log counts the
    // frames of the update, one line each from the race's start.
    EXPECT_NE(on.err.find(", 6 shift lamps)\n"), std::string::npos) << on.err;
    const std::regex line(R"(meter: frame (-?\d+) valid \d view -?\d+ speed \S+ tacho \S+ boost \S+ lamp (-?\d+) rev 0,)");
    std::vector<int> frames;
    int lamp = -1;
    for (auto it = std::sregex_iterator(on.err.begin(), on.err.end(), line); it != std::sregex_iterator(); ++it) {
        frames.push_back(std::stoi((*it)[1]));
        lamp = std::stoi((*it)[2]);
    }
    ASSERT_GE(frames.size(), 3u) << on.err;
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], frames[i - 1] + 1) << on.err;
    ASSERT_GT(lamp, 0) << "the car was driven fast enough to light a lamp";
    ASSERT_LT(lamp, K::kMeterLamps);
    for (int k = 1; k <= K::kMeterLamps; ++k) {
        const int x = int((K::kMeterLampX + K::kMeterLampStep * float(k - 1) + K::kMeterLampWidth / 2) / 4);
        const int y = int((K::kMeterLampY + K::kMeterLampHeight / 2) / 4);
        const bool green = on.at(x, y, 1) > 200 && on.at(x, y, 0) < 80 && on.at(x, y, 2) < 80;
        EXPECT_EQ(green, k <= lamp) << "lamp " << k << " of " << lamp << " lit";
    }
}

TEST_F(RaceHudProgram, WithoutTheMainLayerTheRaceGoesOnWithoutTheHud) {
    std::remove(f.game.path("data_jp/flash/DRIVE/Race/Drive/000_CMN_RACE_MAIN00.LMD").c_str());
    const Shot on = race_shot(f, {"--hud", "on"}, {});
    const Shot off = race_shot(f, {"--hud", "off"}, {});
    ASSERT_FALSE(on.empty()) << on.err;
    EXPECT_NE(on.err.find("hud: the race HUD files did not load\n"), std::string::npos) << on.err;
    // Only the meter is drawn: the rows of its bar and its shift lamps differ, the rest of the picture does not.
    using K = test::HudKit;
    const auto in_rows = [](int y, float top, float height) { return y >= int(top / 4) && y < int((top + height) / 4); };
    int meter = 0, elsewhere = 0;
    for (int y = 0; y < on.h; ++y)
        for (int x = 0; x < on.w; ++x) {
            int sum = 0;
            for (int c = 0; c < 3; ++c) sum += std::abs(on.at(x, y, c) - off.at(x, y, c));
            if (sum <= 6) continue;
            (in_rows(y, K::kMeterY, 40) || in_rows(y, K::kMeterLampY, K::kMeterLampHeight) ? meter : elsewhere) += 1;
        }
    EXPECT_GE(meter, 40 * 10);
    EXPECT_LE(elsewhere, meter / 100);
}

// Running the wrong way from the start: the reverse-run warning goes up and beeps (tone 44 of the system
// sounds) a quarter second later, and not again for about 1.3 s: one beep in the run's first 50 frames.
TEST_F(RaceHudProgram, TheReverseRunWarningBeepsAtItsPace) {
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.flags = STANDIN_HUD | STANDIN_REVERSE;
    const std::string race = f.work.file("reverse.kova");
    test::write_standin_race(race, o);
    test::TempDir home;
    const test::RaceRun r = test::run_vorlyn(
        {"--data", f.game.root(), "--drive", race, "--hud", "on"},
        {"VL_RACE_SAVE=off", "VL_QUIT_AFTER_PICTURES=50", "VL_SOUND_LOG=1", "VL_HUD_LOG=B021_08_RACE_REVS_RETR00"},
        home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch warning;
    ASSERT_TRUE(std::regex_search(r.err, warning, std::regex(R"(hud-log: (\d+) B021_08_RACE_REVS_RETR00 get_rvrs_msg = 1\n)")))
        << r.err;
    const int shown = std::stoi(warning[1]);
    const std::regex beep(R"(sound: frame (-?\d+) se SYSTEM 44\n)");
    std::vector<int> at;
    for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), beep); it != std::sregex_iterator(); ++it)
        at.push_back(std::stoi((*it)[1]));
    ASSERT_EQ(at.size(), 1u) << r.err;
    EXPECT_NEAR(at[0] - shown, 0.25 * 60, 1.5) << r.err;
}

}  // namespace
}  // namespace vl
