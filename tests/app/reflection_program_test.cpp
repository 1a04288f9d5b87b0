// What reflects on the synthetic game folder, in runs of the real program: the pre-mirrored buildings that
// the reflection pass draws, the water of the fourth section that shows them, the glass shop windows that
// show the sky cube, and by night the wet road that shows the reflection and the player's headlight pattern.
// Each is shot with the data at work and again with the pass or the lamps switched off; the pictures differ
// where it shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/race_runs.h"
#include "fixtures/game_folder.h"
#include "fixtures/picture_file.h"
#include "fixtures/standin/standin_layout.h"
#include "fixtures/standin_race.h"

namespace vl {
namespace {

using L = test::GameFolderLayout;

struct Shot : test::PictureFile {
    std::string err;
};

struct Box {
    float x0, y0, x1, y1;  // fractions of the picture
    bool holds(const Shot& s, int x, int y) const {
        return x >= x0 * float(s.w) && x < x1 * float(s.w) && y >= y0 * float(s.h) && y < y1 * float(s.h);
    }
};

// The player's car in the chase camera's view: the environment map, which goes with the reflection pass,
// changes its paint.
constexpr Box kCar{0.35f, 0.45f, 0.65f, 0.85f};

// Pixels whose colour differs by more than `tol` (summed over RGB) inside the box and outside it, those in
// `skip` left out; of those inside, how many are brighter in `on`.
struct Diff {
    int inside = 0, outside = 0, brighter = 0;
};

Diff diff(const Shot& on, const Shot& off, const Box& box, int tol, const Box* skip = nullptr) {
    Diff d;
    for (int y = 0; y < on.h; ++y)
        for (int x = 0; x < on.w; ++x) {
            if (skip && skip->holds(on, x, y)) continue;
            int sum = 0, gain = 0;
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(on.at(x, y, c) - off.at(x, y, c));
                gain += on.at(x, y, c) - off.at(x, y, c);
            }
            if (sum <= tol) continue;
            if (!box.holds(on, x, y)) {
                ++d.outside;
                continue;
            }
            ++d.inside;
            d.brighter += gain > 0;
        }
    return d;
}

std::string line_of(const std::string& log, const std::string& head) {
    const size_t at = log.find(head);
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

class ReflectionProgram : public ::testing::Test {
protected:
    ReflectionProgram() : f(1e9f) {}
    void SetUp() override {
        if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
        test::StandinRaceOptions o;
        o.goal_distance = 1e9f;
        o.flags = STANDIN_LAMPS;
        o.start_z = L::kWaterZ[0];
        test::write_standin_race(on_water, o);
        o.start_z = L::kWaterZ[0] - 200;
        test::write_standin_race(before_water, o);
    }
    // The race after 20 steps with the accelerator held (by night with --drive-time night).
    Shot race(const std::string& race, bool night, const std::vector<std::string>& env) {
        test::TempDir home, out;
        const std::string file = out.file("race.png");
        std::vector<std::string> a = {"--data", f.game.root(), "--drive", race, "--drive-frames", "20",
                                      "--drive-keys", "0-400:gas", "--shot", file};
        if (night) a.insert(a.end(), {"--drive-time", "night"});
        const test::RaceRun r = test::run_vorlyn(a, env, home.path());
        Shot s;
        s.err = r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        static_cast<test::PictureFile&>(s) = test::read_picture(file);
        EXPECT_FALSE(s.empty()) << "no shot written\n" << r.err;
        return s;
    }
    test::RaceFolder f;
    const std::string on_water = f.work.file("on_water.kova"), before_water = f.work.file("before_water.kova");
};

// The course tool on the water section: the reflection picture holds the mirrored buildings (the day's
// facade, the night's lit windows), and the quality report finds every texture of what reflects where its
// shader reads it (the cube maps in the cube slots).
TEST_F(ReflectionProgram, TheReflectionPassDrawsTheMirroredBuildingsByDayAndByNight) {
    struct Case {
        const char* stage;
        std::vector<std::string> flags;  // the flag lines of what reflects
    };
    const Case cases[] = {
        {L::kStage,
         {"qa course flag 10000202 items 1 ref 1 night 0 blend 0 tex 3-3 example C1_104_NEAR_02",
          "qa course flag 1000021b items 1 ref 0 night 0 blend 0 tex 5-5 example C1_104_ONRD_01"}},
        {L::kNightStage,
         {"qa course flag 10000203 items " + std::to_string(L::kSections) + " ref 0 night 8 blend 0 tex 2-2 example C1_101_ROAD_01",
          "qa course flag 1000021a items 1 ref 0 night 5 blend 0 tex 3-3 example C1_104_NEAR_02",
          "qa course flag 10000220 items 1 ref 0 night 11 blend 0 tex 3-3 example C1_104_ONRD_01"}},
    };
    for (const Case& c : cases) {
        test::TempDir home, out;
        const test::RaceRun r = test::run_vorlyn(
            {"--data", f.game.root(), "--course", L::kArea, "--stage", c.stage, "--eye",
             "0,15," + std::to_string(int(L::kWaterZ[0])), "--pitch", "-5", "--yaw", "0", "--shot",
             out.file("shot.png"), "--env-out", out.file("env"), "--qa"},
            {}, home.path());
        ASSERT_EQ(r.status, 0) << c.stage << "\n" << r.err;
        EXPECT_NE(r.out.find(" missing-tex 0 (items 0) no-cube 0 cube-in-2d-slot 0\n"), std::string::npos)
            << c.stage << "\n" << r.out;
        for (const std::string& flag : c.flags) EXPECT_NE(r.out.find(flag + "\n"), std::string::npos) << flag << "\n" << r.out;

        const std::string reflect = line_of(r.err, "REFLECT: ");
        ASSERT_NE(reflect, "") << r.err;
        EXPECT_GE(std::atoi(reflect.c_str() + 9), 1) << reflect;
        const test::PictureFile p = test::read_picture(out.file("env_reflect.png"));
        ASSERT_EQ(p.w, 128) << c.stage << "\n" << r.err;
        int drawn = 0, lit = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                if (p.at(x, y, 3) < 250) continue;
                ++drawn;
                lit += p.at(x, y, 0) > p.at(x, y, 2) + 60;  // a lit window of the night's mirrored buildings
            }
        EXPECT_GT(drawn, p.w * p.h / 5) << c.stage << ": the mirrored buildings are not in the reflection";
        if (std::string(c.stage) == L::kNightStage)
            EXPECT_GT(lit, drawn / 20) << "no lit windows in the night's reflection";
        else
            EXPECT_EQ(lit, 0) << "the day's mirrored buildings have no lit windows";
    }
}

// By day, on the water: its surface shows the blurred reflection of the mirrored buildings (it changes where
// the race draws no reflection, and nowhere else but on the car, whose environment map goes with it), and the
// glass shop windows beside the road show the sky cube's colour.
TEST_F(ReflectionProgram, ByDayTheWaterShowsTheReflectionAndTheGlassTheSkyCube) {
    const Shot with = race(on_water, false, {});
    const Shot without = race(on_water, false, {"VL_REPLAY_ENV=static"});
    ASSERT_FALSE(with.empty());
    ASSERT_EQ(without.rgba.size(), with.rgba.size()) << without.err;
    // The water lies ahead of the camera under and around the car: the lower half of the picture.
    const Diff d = diff(with, without, Box{0, 0.5f, 1, 1}, 6, &kCar);
    EXPECT_GE(d.inside, with.w * with.h / 40) << "the water does not show the reflection";
    EXPECT_LE(d.outside, d.inside / 20) << "the reflection changed the picture away from the water";

    // The sky cube's side faces in the panes (orange: nothing else of the stage is), on both sides.
    const int red_over_blue = (L::kSkyCubeSide[0] - L::kSkyCubeSide[2]) / 3;
    const int green_over_blue = (L::kSkyCubeSide[1] - L::kSkyCubeSide[2]) / 3;
    int left = 0, right = 0;
    for (int y = 0; y < with.h; ++y)
        for (int x = 0; x < with.w; ++x) {
            const int r = with.at(x, y, 0), g = with.at(x, y, 1), b = with.at(x, y, 2);
            if (r - b > red_over_blue && g - b > green_over_blue) ++(x < with.w / 2 ? left : right);
        }
    EXPECT_GE(left, with.w * with.h / 1000) << "no sky in the left shop windows";
    EXPECT_GE(right, with.w * with.h / 1000) << "no sky in the right shop windows";
}

// By night, before the water: the player's lamps throw the headlight pattern onto the wet road beside and
// ahead of the car (the lamps change nothing else: not the car), and the wet road and the water show the
// reflection of the mirrored buildings' lit windows.
TEST_F(ReflectionProgram, ByNightTheHeadlightPatternAndTheReflectionLightTheWetRoad) {
    const Shot night = race(before_water, true, {});
    const Shot no_lamps = race(before_water, true, {"VL_HEADLIGHTS=off"});
    ASSERT_FALSE(night.empty());
    ASSERT_EQ(no_lamps.rgba.size(), night.rgba.size()) << no_lamps.err;
    // The lit road: beside and just ahead of the car, between the middle and the lower third of the picture.
    const Diff lamps = diff(night, no_lamps, Box{0, 0.5f, 1, 0.7f}, 30);
    EXPECT_GE(lamps.inside, night.w * night.h / 200) << "the headlights do not light the road";
    EXPECT_LE(lamps.outside, lamps.inside / 20) << "the headlights lit more than the road";
    EXPECT_GE(lamps.brighter, lamps.inside * 95 / 100) << "the headlights darkened the road";

    const Shot no_reflection = race(before_water, true, {"VL_REPLAY_ENV=static"});
    ASSERT_EQ(no_reflection.rgba.size(), night.rgba.size()) << no_reflection.err;
    const Diff shown = diff(night, no_reflection, Box{0, 0.5f, 1, 1}, 15, &kCar);
    EXPECT_GE(shown.inside, night.w * night.h / 10) << "the wet road does not show the reflection";
    EXPECT_EQ(shown.outside, 0) << "the reflection changed the picture above the road";
    EXPECT_GE(shown.brighter, shown.inside * 95 / 100) << "the lit windows' reflection adds light";
}

}  // namespace
}  // namespace vl
