// The real program draws traffic cars: a --traffic placement on the course picture of the synthetic game
// folder shows the traffic model where it is placed, and only there; a model the game lacks is logged and
// the picture is drawn without it. The menu-car tool plays a motion file into a picture of the player's car.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/menu_car_files.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"
#include "fixtures/traffic_car_files.h"
#include "link_runs.h"

namespace vl {
namespace {

using L = test::GameFolderLayout;

struct Picture : test::PictureFile {
    int status = -1;
    std::string err;
};

class TrafficProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new test::FakeGame;
        test::write_game_folder(*folder);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    static Picture run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        test::TempDir home, out;
        const std::string file = out.file("shot.png");
        test::ProgramRun r;
        r.program = test::bin_program("vorlyn");
        r.args = {"--data", folder->root(), "--car", L::kPlayerCar, "--shot", file};
        r.args.insert(r.args.end(), args.begin(), args.end());
        r.env_drop = {"HOME=", "VORLYN_CONFIG=", "ASAN_OPTIONS=", "ORVT_ROOT=", "VL_"};
        r.env_set = {"HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                     test::kProgramSanitizerOptions};
        r.env_set.insert(r.env_set.end(), env.begin(), env.end());
        const test::ProgramOutcome o = test::run_program(r);
        Picture p;
        if (!o.started) ADD_FAILURE() << r.program << ": build the vorlyn target";
        if (o.timed_out) ADD_FAILURE() << "the program did not end";
        p.status = o.status;
        p.err = o.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
        static_cast<test::PictureFile&>(p) = test::read_picture(file);
        return p;
    }
    // The course picture from 70 behind and 25 above the origin, looking down the road, without the car.
    static Picture course(const std::vector<std::string>& extra, const std::vector<std::string>& env = {},
                          const std::string& eye = "0,25,-70") {
        std::vector<std::string> args = {"--course", L::kArea, "--stage", L::kStage, "--eye", eye, "--pitch",
                                         "-12", "--yaw", "0", "--no-car"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args, env);
    }

    // Pixels of the box that differ from the other picture by more than 8 in some channel.
    static int differing(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c)
                    if (std::abs(a.at(x, y, c) - b.at(x, y, c)) > 8) {
                        ++count;
                        break;
                    }
        return count;
    }

    static test::FakeGame* folder;
};
test::FakeGame* TrafficProgram::folder = nullptr;

std::string placed(const std::string& name, float x, float z, const std::string& sub = "car", bool facing_back = false) {
    const std::string turn = facing_back ? "-1,0,0,0, 0,1,0,0, 0,0,-1,0, " : "1,0,0,0, 0,1,0,0, 0,0,1,0, ";
    return name + ":" + sub + ":" + turn + std::to_string(x) + ",0," + std::to_string(z) + ",1";
}

TEST_F(TrafficProgram, APlacedTrafficCarIsDrawnWhereItStandsAndOnlyThere) {
    const Picture bare = course({});
    ASSERT_EQ(bare.status, 0) << bare.err;
    ASSERT_FALSE(bare.rgba.empty()) << bare.err;
    const Picture with = course({"--traffic", placed("OTH_TRUCK", 0, 0)}, {"VL_LIST=no course item"});
    ASSERT_EQ(with.status, 0) << with.err;
    ASSERT_EQ(with.w, bare.w);
    EXPECT_NE(with.err.find("traffic: 4 draw items"), std::string::npos) << with.err;
    EXPECT_NE(with.err.find("traffic item 0: traffic OTH_TRUCK sub 0 body (VtxPhongRefSimple"), std::string::npos);
    const int w = bare.w, h = bare.h;
    // Straight ahead below the middle, where the car of the course picture stands.
    EXPECT_GT(differing(with, bare, w / 3, h / 3, 2 * w / 3, h), w * h / 200) << "the traffic car is not drawn";
    EXPECT_LT(differing(with, bare, 0, 0, w, h / 8), w * h / 400) << "the sky changed with the traffic car";
    EXPECT_LT(differing(with, bare, 0, 0, w / 8, h), w * h / 400) << "the left edge changed";

    // A lit (not reflective) model shows its texture's colour where it stands.
    const Picture lit = course({"--traffic", placed("OTH_RC2", 0, 0)});
    ASSERT_EQ(lit.status, 0) << lit.err;
    int cyan = 0;
    for (int y = h / 3; y < h; ++y)
        for (int x = w / 3; x < 2 * w / 3; ++x)
            if (lit.at(x, y, 2) > lit.at(x, y, 0) + 40 && lit.at(x, y, 1) > lit.at(x, y, 0) + 40) ++cyan;
    EXPECT_GT(cyan, w * h / 400) << "no pixel of the model's cyan texture";
}

// A car placed where the stage lies, far from the world's origin, is placed as the picture's eye sees it.
TEST_F(TrafficProgram, ACarFarFromTheWorldsOriginIsDrawnWhereTheEyeSeesIt) {
    const Picture bare = course({}, {}, "5000,25,-70");
    const Picture with = course({"--traffic", placed("OTH_RC2", 5000, 0)}, {}, "5000,25,-70");
    ASSERT_EQ(with.status, 0) << with.err;
    ASSERT_EQ(with.w, bare.w);
    EXPECT_NE(with.err.find("traffic: 4 draw items"), std::string::npos) << with.err;
    EXPECT_GT(differing(with, bare, with.w / 3, with.h / 3, 2 * with.w / 3, with.h), with.w * with.h / 200)
        << "the traffic car is not drawn";
}

// Whole traffic cars with lamps (and placements of part 1) carry tail-lamp and head-lamp halos: the same car
// without lamp points in its position table draws the same picture but for the glow at its lamps. A part of
// another kind has none.
TEST_F(TrafficProgram, TrafficCarsWithLampsGlowAtTheirLamps) {
    const std::string lit = "OTH_V55WO", dark = "OTH_RC2";  // the same model, with and without lamps
    test::write_traffic_lamps(*folder, lit);
    const std::vector<std::string> halo_log = {"VL_HALO_LOG=1"};
    // One car facing away from the camera (its tail lamps seen), one facing it (its head lamps seen).
    const auto pair = [&](const std::string& name) {
        return course({"--traffic", placed(name, -25, 20), "--traffic", placed(name, 25, 60, "car", true)}, halo_log);
    };
    const Picture with = pair(lit), without = pair(dark);
    ASSERT_EQ(with.status, 0) << with.err;
    ASSERT_EQ(with.rgba.size(), without.rgba.size()) << without.err;
    EXPECT_NE(with.err.find("halo " + lit + " lamp 1 at "), std::string::npos) << with.err;
    EXPECT_NE(with.err.find("head halo " + lit + " slot -1 lamp 1 "), std::string::npos) << with.err;
    EXPECT_EQ(without.err.find("halo " + dark), std::string::npos) << without.err;
    const int w = with.w, h = with.h;
    int brighter = 0, darker = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int c = 0; c < 3; ++c) sum += with.at(x, y, c) - without.at(x, y, c);
            if (sum > 20) ++brighter;
            if (sum < -20) ++darker;
        }
    EXPECT_GT(brighter, 20) << "no halo drawn";
    EXPECT_EQ(darker, 0) << "the halos only add light";

    // A whole car's lamps stand 0.3 higher than those of the same placement of part 1; part 0 has none.
    const auto tail_y = [&](const std::string& sub) {
        const Picture p = course({"--traffic", placed(lit, 0, 20, sub)}, halo_log);
        const size_t at = p.err.find("halo " + lit + " lamp 0 at ");
        float x = 0, y = -1000, z = 0;
        if (at != std::string::npos) std::sscanf(p.err.c_str() + at, ("halo " + lit + " lamp 0 at %f %f %f").c_str(), &x, &y, &z);
        return y;
    };
    const float whole = tail_y("car"), part1 = tail_y("1"), part0 = tail_y("0");
    ASSERT_GT(part1, -1000) << "no halo for a placement of part 1";
    EXPECT_NEAR(whole - part1, 0.3f, 0.06f) << "the halo slides toward the eye by a share of the rise";
    EXPECT_EQ(part0, -1000) << "a placement of part 0 has a halo";
}

TEST_F(TrafficProgram, AModelTheGameLacksIsLoggedAndThePictureIsDrawnWithoutIt) {
    const Picture bare = course({});
    const Picture missing = course({"--traffic", placed("OTH_NOSUCH", 0, 0)});
    ASSERT_EQ(missing.status, 0) << missing.err;
    EXPECT_NE(missing.err.find("traffic OTH_NOSUCH: no model"), std::string::npos) << missing.err;
    ASSERT_EQ(missing.w, bare.w);
    EXPECT_TRUE(missing.rgba == bare.rgba);
}

TEST_F(TrafficProgram, TheMenuCarToolPlaysAMotionIntoAPicture) {
    const Picture car = run({"--menu-car", std::string(test::kMenuMotion) + ":3"});
    ASSERT_EQ(car.status, 0) << car.err;
    ASSERT_FALSE(car.rgba.empty()) << car.err;
    const int w = car.w, h = car.h;
    // The car stands in the middle of a cleared (transparent black) picture.
    int drawn = 0, edge = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool lit = car.at(x, y, 0) + car.at(x, y, 1) + car.at(x, y, 2) > 30;
            if (!lit) continue;
            if (x > w / 4 && x < 3 * w / 4 && y > h / 4 && y < 3 * h / 4) ++drawn;
            if (x < w / 10 || x > 9 * w / 10) ++edge;
        }
    EXPECT_GT(drawn, w * h / 50) << "the car is not drawn";
    EXPECT_EQ(edge, 0) << "something is drawn at the picture's sides";

    const Picture bad = run({"--menu-car", "data/none.MED"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("menu car: could not load the motion data/none.MED"), std::string::npos) << bad.err;
    const Picture no_car = run({"--menu-car", std::string(test::kMenuMotion) + ":3", "--car", "PLC_NOSUCH"});
    EXPECT_EQ(no_car.status, 1);
    EXPECT_NE(no_car.err.find("menu car: could not load PLC_NOSUCH\n"), std::string::npos) << no_car.err;
}

// A paced run of the menu-car view: its pictures are its own, taken before the pacer and the controllers.
// The pacer never counts them (the picture counter stays 0, so a window shot of picture 0 is taken, and
// the quit after 3 pictures never comes) and writes no pacing line; the run is ended by the test.
TEST_F(TrafficProgram, TheMenuCarViewIsNotPaced) {
    test::TempDir home, out;
    const std::string pace_log = out.file("pace.log");
    std::atomic<int> pid{0};
    std::future<test::RaceRun> run = std::async(std::launch::async, [&] {
        return test::run_vorlyn({"--data", folder->root(), "--car", L::kPlayerCar, "--menu-car",
                                 std::string(test::kMenuMotion) + ":3"},
                                {"VL_PACE_LOG=" + pace_log, "VL_QUIT_AFTER_PICTURES=3",
                                 "VL_WINDOW_SHOT=0:" + out.file("view.png")},
                                home.path(), "340x192", &pid);
    });
    const bool shown = test::log_reaches(home.path(), "vorlyn: picture 0: window shot", run);
    if (const int p = pid.load(); shown && p > 0) kill(p, SIGKILL);
    const test::RaceRun r = run.get();
    ASSERT_TRUE(shown) << "the pacer counted the view's pictures and ended the run\n" << r.err;
    // The log goes out line by line, so the killed run's log is on disk: its header alone.
    EXPECT_EQ(test::read_text(pace_log).value_or("none"), "# picture t dt_wall dt_sokol dt_unfiltered steps\n")
        << "the pacer wrote its log";
}

TEST_F(TrafficProgram, TheMenuCarsAuraShowsAroundTheCar) {
    const Picture plain = run({"--menu-car", std::string(test::kMenuMotion) + ":3"});
    const Picture aura = run({"--menu-car", std::string(test::kMenuMotion) + ":3"}, {"VL_MENU_CAR_AURA=5:60"});
    ASSERT_EQ(aura.status, 0) << aura.err;
    EXPECT_NE(aura.err.find("aura: DispAura car 0"), std::string::npos) << aura.err;
    ASSERT_EQ(aura.w, plain.w);
    const int w = aura.w, h = aura.h;
    const int all = differing(aura, plain, 0, 0, w, h);
    EXPECT_GT(all, w * h / 1000) << "the aura is not drawn";
    EXPECT_GT(differing(aura, plain, w / 4, h / 8, 3 * w / 4, 7 * h / 8), all * 8 / 10) << "the aura is not around the car";
    EXPECT_LT(differing(aura, plain, 0, 0, w / 10, h), w * h / 400) << "the aura reaches the picture's edge";
}

}  // namespace
}  // namespace vl
