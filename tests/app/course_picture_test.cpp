// The real program draws a course picture of the synthetic game folder: with --course, --stage and --car it
// writes a shot in which the course and the placed car are drawn, the same picture on every run; without a
// course it draws the stage's first area with the car ahead of the eye. Its developer switches show the
// stage gimmicks at a chosen frame, a recorded history of tail-lamp trails and the placed traffic's items.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"
#include "fixtures/stage_env_files.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

using L = test::GameFolderLayout;

struct Picture : test::PictureFile {
    int status = -1;
    std::string err;
    std::string out;  // standard output (the --qa report)
};

class CoursePicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new test::FakeGame;
        test::write_game_folder(*folder);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    // A shot of the road from 70 behind and 25 above the place where the car stands, looking down the road.
    static Picture shoot(const std::vector<std::string>& extra, const std::vector<std::string>& env = {}) {
        std::vector<std::string> args = {"--course", L::kArea, "--stage", L::kStage, "--car", L::kPlayerCar, "--eye",
                                         "0,25,-70", "--pitch", "-12", "--yaw", "0", "--car-at", "0,0,0,0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return shoot_only(args, env);
    }

    // A shot with only these options besides the game folder.
    static Picture shoot_only(const std::vector<std::string>& extra, const std::vector<std::string>& env = {}) {
        test::TempDir home, out;
        const std::string file = out.file("shot.png");
        test::ProgramRun run;
        run.program = test::bin_program("vorlyn");
        run.args = {"--data", folder->root(), "--shot", file};
        run.args.insert(run.args.end(), extra.begin(), extra.end());
        run.env_drop = {"HOME=", "VORLYN_CONFIG=", "ASAN_OPTIONS=", "ORVT_ROOT="};
        run.env_set = {"HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                       test::kProgramSanitizerOptions};
        run.env_set.insert(run.env_set.end(), env.begin(), env.end());
        const test::ProgramOutcome o = test::run_program(run);
        Picture p;
        if (!o.started) ADD_FAILURE() << run.program << ": build the vorlyn target";
        if (o.timed_out) ADD_FAILURE() << "the program did not end";
        p.status = o.status;
        p.out = o.out;
        p.err = o.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
        static_cast<test::PictureFile&>(p) = test::read_picture(file);
        return p;
    }

    // Pixels of the box whose colour differs from the other picture's (or, without one, from the
    // picture's top-left pixel, the cleared sky) by more than 8 in some channel.
    static int differing(const Picture& a, const Picture* b, int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int other = b ? b->at(x, y, c) : a.at(0, 0, c);
                    if (std::abs(a.at(x, y, c) - other) > 8) {
                        ++count;
                        break;
                    }
                }
        return count;
    }

    // Pixels of the picture within `tolerance` of the colour in every channel; their mean column.
    static int colour_count(const Picture& p, const std::array<uint8_t, 4>& colour, double* mean_x = nullptr) {
        int n = 0;
        double sum = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                bool near = true;
                for (int c = 0; c < 3; ++c) near = near && std::abs(p.at(x, y, c) - int(colour[size_t(c)])) <= 40;
                n += near;
                sum += near ? x : 0;
            }
        if (mean_x) *mean_x = n ? sum / n : -1;
        return n;
    }

    static test::FakeGame* folder;
};
test::FakeGame* CoursePicture::folder = nullptr;

const std::vector<std::string> kSmall = {"--render-res", "340x192", "--window-size", "340x192"};

// The picture aimed at the car placed at (0, 0, z), from 70 behind and 25 above it.
std::vector<std::string> car_at_z(float z, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--course", L::kArea, "--stage", L::kStage, "--car", L::kPlayerCar, "--eye",
                                     "0,25," + std::to_string(z - 70), "--pitch", "-8", "--yaw", "0", "--car-at",
                                     "-40,0," + std::to_string(z) + ",0"};
    args.insert(args.end(), kSmall.begin(), kSmall.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::string truck_at(float x, float z, const std::string& sub = "car") {
    return "OTH_TRUCK:" + sub + ":1,0,0,0, 0,1,0,0, 0,0,1,0, " + std::to_string(x) + ",0," + std::to_string(z) + ",1";
}

// A stage without its fog table and a car asked for a team sticker that its data does not hold: each says so
// in its own line (and only then), and the picture is drawn all the same.
TEST_F(CoursePicture, AMissingFogTableOrTeamStickerIsSaidAndThePictureIsStillDrawn) {
    const std::string stage = L::kStage;
    const std::string fog = folder->path("data/course/stage/" + stage + "/COMMON/env_param/FOG_" + stage + "_COMMON.lua");
    const std::string no_fog = "course " + stage + ": no FOG SURFACE table\n", no_sticker = "plate: no team sticker 7 in ";
    struct Case {
        const char* what;
        bool without_fog;
        std::vector<std::string> args;
        std::string line, never;
    };
    const Case cases[] = {
        {"no fog table", true, car_at_z(0), no_fog, no_sticker},
        {"no team sticker", false, car_at_z(0, {"--window-sticker", "TEAM,0,7"}), no_sticker, no_fog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string table = test::read_text(fog).value_or("");
        ASSERT_FALSE(table.empty());
        if (c.without_fog) std::remove(fog.c_str());
        const Picture p = shoot_only(c.args);
        if (c.without_fog) test::write_text(fog, table);
        EXPECT_EQ(p.status, 0) << p.err;
        const size_t at = p.err.find(c.line);
        EXPECT_NE(at, std::string::npos) << p.err;
        if (c.line == no_sticker && at != std::string::npos) {
            EXPECT_EQ(p.err.substr(at, p.err.find('\n', at) - at),
                      no_sticker + folder->path("data/car/texture/team_sticker_data.tex"));
        }
        EXPECT_EQ(p.err.find(c.never), std::string::npos) << p.err;
        EXPECT_FALSE(p.empty()) << "the picture is written";
    }
}

// The stage's fog surface over a band of the road only, z from z0 to z1 and x from -12000 to 12000.
std::string fog_band(float z0, float z1) {
    const auto corner = [](float x, float z) { return test::FogCorner{x, z, 0.2f, 0.5f, 0.3f, 0.1f, 0.6f}; };
    return test::fog_surface_table(corner(-12000, z0), corner(12000, z0), corner(12000, z1), corner(-12000, z1));
}

// A fog surface that the near sample (1000 ahead) meets and the far one (8000 ahead) never does takes the
// near fog from the surface and leaves the far fog, and the sky's clear colour taken from it, as the stage
// has them: the distance looks as with a surface that neither sample meets, not faded to the white of a far
// value never sampled.
TEST_F(CoursePicture, AFogSurfaceOnlyTheNearSampleMeetsKeepsTheStagesFarFog) {
    const std::string stage = L::kStage;
    const std::string fog = folder->path("data/course/stage/" + stage + "/COMMON/env_param/FOG_" + stage + "_COMMON.lua");
    const std::string table = test::read_text(fog).value_or("");
    ASSERT_FALSE(table.empty());
    test::write_text(fog, fog_band(-3000, 3000));
    const Picture near_only = shoot_only(car_at_z(0), {"VL_FOG_LOG=1"});
    test::write_text(fog, fog_band(40000, 50000));
    const Picture neither = shoot_only(car_at_z(0), {"VL_FOG_LOG=1"});
    test::write_text(fog, table);
    ASSERT_EQ(near_only.status, 0) << near_only.err;
    ASSERT_EQ(neither.status, 0) << neither.err;
    EXPECT_NE(near_only.err.find("fog: near (0.20000, 0.50000, 0.30000) far (1.00000, 1.00000, 1.00000)"),
              std::string::npos)
        << "the near sample met the surface, the far one did not\n" << near_only.err;
    ASSERT_FALSE(near_only.empty());
    ASSERT_FALSE(neither.empty());
    // The distance at the top of the picture's middle, between the buildings: the sky as the stage colours it,
    // not a far fog of white.
    const int x = near_only.w / 2, y = near_only.h / 20;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(near_only.at(x, y, c), neither.at(x, y, c), 12) << "channel " << c;
    EXPECT_LT(near_only.at(x, y, 0), 220) << "not white";
    EXPECT_GT(near_only.at(x, y, 2), near_only.at(x, y, 0) + 30) << "the stage's blue sky";
}

// The developer switches of the course picture, each shown by the lines it logs (or must not log).
TEST_F(CoursePicture, DeveloperSwitchesLogWhatTheyDo) {
    using Gm = test::GimmickLayout;
    const float gimmicks = Gm::kZoneZ0 + 100, shade = test::ZoneLayout::kStartZ;
    struct Case {
        const char* what;
        std::vector<std::string> args, env, want, never;
    } cases[] = {
        {"the gimmicks stepped to the clock, where the look target stands in their zones",
         car_at_z(gimmicks),
         {"VL_GIMMICK_TIME=30", "VL_GIMMICK_LOG=1"},
         {"gimmick: Glide/glide t 30.0 rail_runner gimmick: pattern_runner gimmick: Flip/"},
         {}},
        {"a negative clock is frame 0", car_at_z(gimmicks), {"VL_GIMMICK_TIME=-7", "VL_GIMMICK_LOG=1"},
         {"gimmick: rail_runner gimmick: pattern_runner gimmick:\n"}, {}},
        {"no clock, no gimmicks", car_at_z(gimmicks), {"VL_GIMMICK_LOG=1"}, {}, {"rail_runner"}},
        {"a history file that does not read", car_at_z(0), {"VL_TRAIL_HISTORY=/nonexistent/trails.txt"},
         {"VL_TRAIL_HISTORY: cannot read /nonexistent/trails.txt\n"}, {"VL_TRAIL_HISTORY: 0 frames"}},
        {"an effect file that does not read", car_at_z(0), {"VL_FX_FILE=/nonexistent/fx.txt"},
         {"VL_FX_FILE: cannot read /nonexistent/fx.txt\n"}, {"fx file "}},
        {"the listed traffic items, in shade where the zone covers the car", car_at_z(shade, {"--traffic", truck_at(40, shade)}),
         {"VL_LIST=no such item"},
         {"traffic: 4 draw items\n", "traffic item 0: traffic OTH_TRUCK sub 0 body (VtxPhongRefSimple, 36 indices, in shade)",
          "traffic item 3: traffic OTH_TRUCK sub 3 "},
         {"\nitem "}},
        {"no list without the switch", car_at_z(0, {"--traffic", truck_at(40, 0)}), {}, {"traffic: 4 draw items\n"},
         {"traffic OTH_TRUCK sub 0"}},
        {"a car 3500 from the eye is refused, a model part and a near car still go in",
         car_at_z(0, {"--traffic", truck_at(0, 3500), "--traffic", truck_at(40, 0, "1"), "--traffic", truck_at(40, 0)}),
         {"VL_LIST="},
         {"traffic OTH_TRUCK: not drawn (3500 or more from the camera, or no model)\n", "traffic: 5 draw items\n",
          "traffic item 0: traffic OTH_TRUCK sub 1 ", "traffic item 1: traffic OTH_TRUCK sub 0 "},
         {}},
        {"a model the game lacks", car_at_z(0, {"--traffic", "OTH_NOSUCH:car:1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1"}),
         {},
         {"traffic OTH_NOSUCH: no model", "traffic OTH_NOSUCH: not drawn (3500 or more from the camera, or no model)\n"},
         {}},
    };
    for (const Case& c : cases) {
        const Picture p = shoot_only(c.args, c.env);
        ASSERT_EQ(p.status, 0) << c.what << "\n" << p.err;
        for (const std::string& w : c.want) EXPECT_NE(p.err.find(w), std::string::npos) << c.what << ": " << w << "\n" << p.err;
        for (const std::string& n : c.never) EXPECT_EQ(p.err.find(n), std::string::npos) << c.what << ": " << n << "\n" << p.err;
    }
}

// With the gimmick clock set the stage's gimmicks show as at that frame: the gliding board stands across the
// road, further along its animation at a later frame; without the clock there is none.
TEST_F(CoursePicture, TheGimmickClockShowsTheStagesGimmicksAtThatFrame) {
    using Gm = test::GimmickLayout;
    const std::vector<std::string> args = car_at_z(Gm::kZoneZ0 + 100);
    const Picture none = shoot_only(args), early = shoot_only(args, {"VL_GIMMICK_TIME=10"}),
                  late = shoot_only(args, {"VL_GIMMICK_TIME=40"});
    ASSERT_FALSE(early.empty() || late.empty() || none.empty()) << early.err;
    double early_x = 0, late_x = 0;
    EXPECT_EQ(colour_count(none, Gm::kSpinColour), 0);
    EXPECT_GT(colour_count(early, Gm::kSpinColour, &early_x), 30) << "the gliding board is not drawn";
    EXPECT_GT(colour_count(late, Gm::kSpinColour, &late_x), 30);
    // The board's x falls along the animation; the camera looks down +z, so it moves right in the picture.
    EXPECT_GT(late_x, early_x + 10) << "the board did not move along its animation";
}

// VL_TRAIL_HISTORY: the trails recorded behind the placed car, which drove 30 up the road to where it stands,
// glow on the road between the camera and the car's tail.
TEST_F(CoursePicture, ATrailHistoryDrawsTheCarsTrails) {
    test::TempDir dir;
    const std::string history = dir.file("trails.txt");
    {
        std::ofstream out(history);
        out << "# view (16), eye (3), the car's pose (16)\n";
        // The camera at (0, 25, -70) looking down +z: its right is -x.
        const std::string view = "-1 0 0 0 0 1 0 0 0 0 -1 0 0 -25 -70 1 0 25 -70";
        for (int i = 0; i <= 10; ++i) out << view << " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 " << (-30 + 3 * i) << " 1\n";
    }
    std::vector<std::string> args = {"--course", L::kArea, "--stage", L::kStage, "--car", L::kPlayerCar, "--eye",
                                     "0,25,-70", "--pitch", "-12", "--yaw", "0", "--car-at", "0,0,0,0"};
    args.insert(args.end(), kSmall.begin(), kSmall.end());
    const Picture plain = shoot_only(args), trails = shoot_only(args, {"VL_TRAIL_HISTORY=" + history});
    ASSERT_EQ(trails.status, 0) << trails.err;
    ASSERT_EQ(trails.rgba.size(), plain.rgba.size()) << trails.err;
    unsigned long frames = 0, quads = 0;
    const size_t at = trails.err.find("VL_TRAIL_HISTORY: ");
    ASSERT_NE(at, std::string::npos) << trails.err;
    ASSERT_EQ(std::sscanf(trails.err.c_str() + at, "VL_TRAIL_HISTORY: %lu frames, %lu quads", &frames, &quads), 2);
    EXPECT_EQ(frames, 11u);
    EXPECT_GT(quads, 0u);
    // Brighter, and only below the horizon, behind the car.
    const int w = trails.w, h = trails.h;
    int brighter = 0, elsewhere = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int c = 0; c < 3; ++c) sum += trails.at(x, y, c) - plain.at(x, y, c);
            if (std::abs(sum) <= 12) continue;
            const bool behind = y > h / 3 && x > w / 4 && x < 3 * w / 4;
            (behind && sum > 0 ? brighter : elsewhere) += 1;
        }
    EXPECT_GT(brighter, 20) << "no trail drawn";
    EXPECT_LT(elsewhere, brighter / 10 + 1) << "the picture changed away from the trails";
}

TEST_F(CoursePicture, DrawsTheCourseAndThePlacedCarTheSameOnEveryRun) {
    const Picture with_car = shoot({});
    ASSERT_EQ(with_car.status, 0) << with_car.err;
    ASSERT_FALSE(with_car.rgba.empty()) << "no shot written\n" << with_car.err;
    ASSERT_GE(with_car.w, 64);
    const int w = with_car.w, h = with_car.h;
    // The lower half looks at the road: far from all sky.
    EXPECT_GT(differing(with_car, nullptr, 0, h / 2, w, h), w * h / 20) << "the course is not drawn";

    const Picture no_car = shoot({"--no-car"});
    ASSERT_EQ(no_car.status, 0) << no_car.err;
    ASSERT_EQ(no_car.w, w);
    ASSERT_EQ(no_car.h, h);
    // The car stands straight ahead, below the middle of the picture.
    const int car_pixels = differing(with_car, &no_car, w / 3, h / 3, 2 * w / 3, h);
    EXPECT_GT(car_pixels, w * h / 200) << "the car's region is the same without the car";
    EXPECT_LT(differing(with_car, &no_car, 0, 0, w, h / 8), w * h / 200) << "the sky changed with the car";

    const Picture again = shoot({});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(again.rgba == with_car.rgba) << "two runs drew different pictures";
}

// What a new user tries first: a picture that names no course shows the folder's course with the car on its
// road; a picture of a named car alone stays the car on its own.
TEST_F(CoursePicture, APictureThatNamesNoCourseShowsTheStagesFirstAreaWithTheCar) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool course;
    };
    const std::string small = "340x192";
    const Case cases[] = {
        {"nothing named", {}, true},
        {"the stage alone", {"--stage", L::kStage}, true},
        {"a car alone", {"--car", L::kPlayerCar}, false},
    };
    const std::string area_line = std::string("course ") + L::kStage + "/" + L::kArea + ": ";
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--render-res", small, "--window-size", small});
        const Picture p = shoot_only(args);
        ASSERT_EQ(p.status, 0) << c.what << "\n" << p.err;
        ASSERT_FALSE(p.rgba.empty()) << c.what << ": no shot written\n" << p.err;
        EXPECT_EQ(p.err.find(area_line) != std::string::npos, c.course) << c.what << "\n" << p.err;
        EXPECT_EQ(p.err.find("(ahead of the eye; --car-at to choose)") != std::string::npos, c.course)
            << c.what << "\n" << p.err;
        if (!c.course) continue;
        // The red car (its paint in the haze: redder than anything of the course) stands in the middle of the
        // picture, and the lower half is the road, not the clear colour.
        int red = 0;
        for (int y = p.h / 4; y < p.h; ++y)
            for (int x = p.w / 4; x < 3 * p.w / 4; ++x)
                red += p.at(x, y, 0) > p.at(x, y, 1) + 30 && p.at(x, y, 0) > p.at(x, y, 2) + 30;
        EXPECT_GT(red, p.w * p.h / 400) << c.what << ": no car in the middle of the picture";
        EXPECT_GT(differing(p, nullptr, 0, p.h / 2, p.w, p.h), p.w * p.h / 20) << c.what << ": no course drawn";
    }
}

// The night stage's buildings have lit windows: its picture reports their material as night kind 1 and the
// buildings glow brighter than the same road's by day, while the road between them stays as it is. (Both
// without the reflection pass: by night the road is wet and shows the reflection, reflection_program_test.)
TEST_F(CoursePicture, TheNightStagesLitWindowsGlow) {
    const auto picture = [](const char* stage) {
        return shoot_only({"--course", L::kArea, "--stage", stage, "--car", L::kPlayerCar, "--eye", "0,25,-70",
                           "--pitch", "-12", "--yaw", "0", "--car-at", "0,0,0,0", "--qa", "--render-res", "340x192",
                           "--window-size", "340x192", "--env-static"});
    };
    const Picture night = picture(L::kNightStage), day = picture(L::kStage);
    ASSERT_EQ(night.status, 0) << night.err;
    ASSERT_FALSE(night.rgba.empty()) << night.err;
    ASSERT_EQ(night.rgba.size(), day.rgba.size()) << day.err;
    EXPECT_NE(night.out.find("qa course flag 20000271 items " + std::to_string(L::kSections) + " ref 0 night 1 "),
              std::string::npos)
        << night.out;
    EXPECT_EQ(day.out.find(" night 1 "), std::string::npos) << day.out;
    const auto lit_pixels = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                int sum = 0;
                for (int c = 0; c < 3; ++c) sum += night.at(x, y, c) - day.at(x, y, c);
                n += sum > 30;
            }
        return n;
    };
    const int w = night.w, h = night.h;
    // The buildings stand on both sides of the upper half; the road fills the lower middle.
    EXPECT_GT(lit_pixels(0, 0, w / 4, h / 2) + lit_pixels(3 * w / 4, 0, w, h / 2), w * h / 40) << "no lit windows";
    EXPECT_LT(lit_pixels(w / 3, 3 * h / 4, 2 * w / 3, h), w * h / 400) << "the road lit up";
}

// The folder's shade zone covers the road's third stretch: a car placed inside it casts the shade's fainter
// shadow and loses the sun's direct light (its red paint darkens), against the same picture with a zone
// height that leaves the zone below the car.
TEST_F(CoursePicture, ACarPlacedInAShadeZoneStandsInTheShade) {
    const float z = test::ZoneLayout::kStartZ;
    const auto picture = [&](std::vector<std::string> env) {
        env.push_back("VL_SHADOW_LOG=1");
        return shoot_only({"--course", L::kArea, "--stage", L::kStage, "--car", L::kPlayerCar, "--eye",
                           "0,25," + std::to_string(z - 70), "--pitch", "-12", "--yaw", "0", "--car-at",
                           "0,0," + std::to_string(z) + ",0", "--render-res", "340x192", "--window-size", "340x192"},
                          env);
    };
    const Picture shade = picture({}), sun = picture({"VL_ZONE_HEIGHT=-100000"});
    ASSERT_EQ(shade.status, 0) << shade.err;
    ASSERT_FALSE(shade.rgba.empty()) << shade.err;
    ASSERT_EQ(sun.rgba.size(), shade.rgba.size()) << sun.err;
    EXPECT_NE(shade.err.find("shade: 8 SHADOW zone triangles, the car is inside one\n"), std::string::npos) << shade.err;
    EXPECT_NE(sun.err.find("shade: 8 SHADOW zone triangles\n"), std::string::npos) << sun.err;
    EXPECT_NE(shade.err.find(", w 0.21069)"), std::string::npos) << shade.err;
    EXPECT_NE(sun.err.find(", w 0.70229)"), std::string::npos) << sun.err;
    // The paint that faces the sun changes (the rest has only the ambient light in both), all of it darker.
    int paint = 0, changed = 0, darker = 0;
    for (int y = 0; y < sun.h; ++y)
        for (int x = 0; x < sun.w; ++x) {
            if (!(sun.at(x, y, 0) > sun.at(x, y, 1) + 30 && sun.at(x, y, 0) > sun.at(x, y, 2) + 30)) continue;
            ++paint;
            int sum = 0;
            for (int c = 0; c < 3; ++c) sum += shade.at(x, y, c) - sun.at(x, y, c);
            if (std::abs(sum) <= 6) continue;
            ++changed;
            darker += sum < 0;
        }
    EXPECT_GT(paint, sun.w * sun.h / 400) << "no car in the picture";
    EXPECT_GE(changed, paint / 4) << "the shade does not reach the car's paint";
    EXPECT_GE(darker, changed * 9 / 10) << "the car in the shade is not the darker one";
}

// The course's textures and model buffers are prefetched on the loading threads, which upload them through
// contexts sharing the window's; the render thread takes them over and draws the same picture as when it
// uploads everything itself.
TEST_F(CoursePicture, UploadsOnTheLoadingThreadsDrawTheSamePictureAsOnTheRenderThread) {
    const Picture shared = shoot({}, {"VL_THREADS=3"});
    ASSERT_EQ(shared.status, 0) << shared.err;
    const std::string head = "gfx: uploads on the loading threads: ";
    const size_t at = shared.err.find(head);
    ASSERT_NE(at, std::string::npos) << shared.err;
    unsigned long textures = 0, buffers = 0, textures_taken = 0, buffers_taken = 0;
    ASSERT_EQ(std::sscanf(shared.err.c_str() + at + head.size(), "%lu textures, %lu buffers (%lu and %lu taken over)",
                          &textures, &buffers, &textures_taken, &buffers_taken),
              4)
        << shared.err.substr(at);
    // Which of the course's files a loading thread prepares before the render thread asks for it is the
    // threads' race (a job not yet started is done by the render thread itself): of the dozen uploads the run
    // makes, the test asks only that some were made on a loading thread and taken over.
    EXPECT_GT(textures_taken + buffers_taken, 0u) << shared.err.substr(at);
    EXPECT_LE(textures_taken, textures);
    EXPECT_LE(buffers_taken, buffers);

    const Picture alone = shoot({}, {"VL_THREADS=3", "VL_GL_SHARE=0"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.err.find(head), std::string::npos) << "the switch keeps every upload on the render thread";
    ASSERT_FALSE(shared.rgba.empty());
    EXPECT_TRUE(shared.rgba == alone.rgba) << "the pictures differ";
}

}  // namespace
}  // namespace vl
