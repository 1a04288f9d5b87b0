// The files a developer run of the real program asks for on the synthetic game folder: the course tool's
// picture with every output of its second picture, a scene's numbered shot sequence, a run whose file cannot
// be written, the road probe and the profiler's batch lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/race_runs.h"
#include "fixtures/cutin_files.h"
#include "fixtures/menu_car_files.h"
#include "fixtures/picture_file.h"

namespace vl {
namespace {

using L = test::GameFolderLayout;

class DeveloperOutputs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game = new test::FakeGame;
        test::write_game_folder(*game);
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
    }
    static std::vector<std::string> course_args() {
        return {"--data", game->root(), "--course", L::kArea, "--stage", L::kStage, "--car", L::kPlayerCar,
                "--eye", "0,25,-70", "--pitch", "-12", "--yaw", "0", "--car-at", "0,0,0,0"};
    }
    static test::FakeGame* game;
    test::TempDir home, out;
};
test::FakeGame* DeveloperOutputs::game = nullptr;

// The line of the log that begins with `head`; empty when there is none.
std::string line_of(const std::string& log, const std::string& head) {
    const size_t at = log.find(head);
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

TEST_F(DeveloperOutputs, TheCourseToolWritesEveryFileItsSecondPictureAsksFor) {
    std::vector<std::string> args = course_args();
    args.insert(args.end(), {"--shot", out.file("shot.png"), "--paint-out", out.file("paint.png"), "--post-dump",
                             out.file("post_"), "--env-out", out.file("env")});
    const test::RaceRun r = test::run_vorlyn(
        args,
        {"VL_SCENE_OUT=" + out.file("scene"), "VL_PICK_OUT=" + out.file("pick.png"),
         // the road under the car, the sky, and a point off the stage (skipped)
         "VL_PICK=680,700;680,5;2000,5"},
        home.path());
    ASSERT_EQ(r.status, 0) << r.err;

    struct File {
        const char* name;
        int w, h;
    };
    const File files[] = {{"shot.png", 340, 192},          {"paint.png", 1024, 1024},    {"paint_bonnet.png", 512, 512},
                          {"scene_rt0.png", 340, 192},     {"scene_rt1.png", 340, 192},  {"post_19_final.png", 340, 192},
                          {"env_env.png", 512, 512},       {"env_reflect.png", 128, 128}, {"env_reflect_finish.png", 128, 128},
                          {"pick.png", 340, 192}};
    for (const File& f : files) {
        const test::PictureFile p = test::read_picture(out.file(f.name));
        EXPECT_EQ(p.w, f.w) << f.name << "\n" << r.err;
        EXPECT_EQ(p.h, f.h) << f.name;
    }
    EXPECT_NE(line_of(r.err, "ENVIRONMENT: "), "") << r.err;
    EXPECT_NE(line_of(r.err, "REFLECT: "), "") << r.err;

    // The pick target holds one course item's id on the road and another on the sky dome.
    const test::PictureFile pick = test::read_picture(out.file("pick.png"));
    ASSERT_FALSE(pick.empty());
    const auto id_at = [&](int x, int y) { return pick.at(x, y, 0) + 256 * pick.at(x, y, 1); };
    EXPECT_GT(id_at(pick.w / 2, pick.h - 4), 0);
    EXPECT_NE(id_at(pick.w / 2, 1), id_at(pick.w / 2, pick.h - 4));
    const std::string road = line_of(r.err, "pick 680,700: ");
    ASSERT_NE(road, "") << r.err;
    EXPECT_EQ(road.find("background"), std::string::npos) << road;
    EXPECT_EQ(road.find("SKY_"), std::string::npos) << road;
    EXPECT_NE(line_of(r.err, "pick 680,5: ").find(": SKY_"), std::string::npos) << r.err;
    EXPECT_EQ(line_of(r.err, "pick 2000"), "") << "a point off the stage is skipped";
}

TEST_F(DeveloperOutputs, AFileThatCannotBeWrittenFailsTheRunAfterTheOthersAreWritten) {
    test::write_text(out.file("a_file"), "x");
    const std::string unwritable = out.file("a_file") + "/paint.png";  // a folder that is a file
    std::vector<std::string> args = course_args();
    args.insert(args.end(), {"--paint-out", unwritable, "--shot", out.file("shot.png")});
    const test::RaceRun r = test::run_vorlyn(args, {}, home.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("could not write " + unwritable), std::string::npos) << r.err;
    EXPECT_FALSE(test::read_picture(out.file("shot.png")).empty()) << r.err;
}

// An output the run's second picture cannot give is said, with why, and fails the run; the run still ends
// there, with the rest written. A flow run with --paint-out steps nothing (an unpaced picture run), so its
// menus are all it ever shows: it once ran until it was killed.
TEST_F(DeveloperOutputs, AnOutputThePictureCannotGiveIsSaidAndFailsTheRun) {
    const std::string menu_motion = std::string(test::kMenuMotion) + ":3";
    const struct {
        const char* what;
        std::vector<std::string> args, env;
        std::string line;
        const char* written;  // a file the run still writes, or nullptr
    } cases[] = {
        {"paint of a flow run",
         {"--flow-start", "race", "--flow-episode", "001", "--paint-out", out.file("paint.png")}, {},
         "--paint-out: nothing written: the second picture shows the flow's screen race (no race scene), not a "
         "race or the course tool\n",
         nullptr},
        {"a pick and a shot of a flow run", {"--flow-start", "attract", "--shot", out.file("menu.png")},
         {"VL_PICK_OUT=" + out.file("pick.png")},
         "VL_PICK_OUT: nothing written: the second picture shows the flow's screen attract (no race scene), not a "
         "race or the course tool\n",
         "menu.png"},
        {"a pick of a car's picture", {"--car", L::kPlayerCar, "--shot", out.file("alone.png")}, {"VL_PICK=680,384"},
         "VL_PICK: nothing written: the pick names the course tool's items: it needs --course\n", "alone.png"},
        {"scene targets without a shot", course_args(), {"VL_SCENE_OUT=" + out.file("scene")},
         "VL_SCENE_OUT: nothing written: it is written with --shot only\n", nullptr},
        {"the environment map without a course", {"--car", L::kPlayerCar, "--env-out", out.file("env")}, {},
         "--env-out: nothing written: the course tool's environment map is drawn only with --course and without "
         "--env-static\n",
         nullptr},
        {"a mini map the picture has not", {"--course", L::kArea, "--stage", L::kStage, "--mini-map-out", out.file("map")},
         {}, "--mini-map-out: nothing written: the picture has no mini map (--mini-map, or a race that shows one)\n",
         nullptr},
        {"paint of the menu car view", {"--menu-car", menu_motion, "--shot", out.file("car.png"), "--paint-out",
                                        out.file("paint.png")},
         {}, "--paint-out: nothing written: the second picture shows the menu car view, not a race or the course tool\n",
         "car.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        if (args.empty() || args[0] != "--data") args.insert(args.begin(), {"--data", game->root()});
        const test::RaceRun r = test::run_vorlyn(args, c.env, home.path(), "340x192", nullptr, 300);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out.file("paint.png")));
        EXPECT_FALSE(std::filesystem::exists(out.file("pick.png")));
        if (c.written) EXPECT_FALSE(test::read_picture(out.file(c.written)).empty()) << c.written;
    }
}

// An output to a device that takes no whole file (/dev/full, /proc/self/mem) is never said to be written, and
// fails the run: the picture outputs of a flow run, a window shot and a launcher shot, and the logs written
// through the run.
TEST_F(DeveloperOutputs, AnOutputThatIsNotWrittenWholeIsSaidAndFailsTheRun) {
    const std::vector<std::string> flow = {"--data", game->root(), "--flow-start", "attract"};
    const std::vector<std::string> play = {"--data", game->root(), "--no-launcher"};
    const std::vector<std::string> launcher = {"--data", game->root(), "--launcher"};
    const struct {
        const char* what;
        std::vector<std::string> args, env;
        std::string line;
    } cases[] = {
        {"--shot, a full disk", {"--shot", "/dev/full"}, {}, "could not write /dev/full (No space left on device)\n"},
        {"--shot, memory", {"--shot", "/proc/self/mem"}, {}, "could not write /proc/self/mem (Input/output error)\n"},
        {"a window shot", {}, {"VL_WINDOW_SHOT=3:/dev/full", "VL_QUIT_AFTER_PICTURES=5"},
         "could not write /dev/full (No space left on device)\n"},
        {"a screen shot's note", {}, {"VL_WINDOW_SHOT=attract+2:" + out.file("note.png"), "VL_QUIT_AFTER_PICTURES=5"},
         "vorlyn: VL_WINDOW_SHOT: could not write " + out.file("note.txt") + " (Is a directory)\n"},
        {"a launcher shot", {}, {"VL_LAUNCHER_SHOT=3:/dev/full", "VL_QUIT_AFTER_PICTURES=5"},
         "could not write /dev/full (No space left on device)\n"},
        {"the menu log", {}, {"VL_FLOW_LOG=/dev/full", "VL_QUIT_AFTER_PICTURES=5"},
         "flow: VL_FLOW_LOG: could not write /dev/full ("},
        {"the pace log", {}, {"VL_PACE_LOG=/dev/full", "VL_QUIT_AFTER_PICTURES=5"},
         "vorlyn: VL_PACE_LOG: could not write /dev/full ("},
    };
    std::filesystem::create_directories(out.file("note.txt"));  // the note beside the shot cannot be made
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool launcher_shot = std::string(c.what) == "a launcher shot";
        std::vector<std::string> args = c.args.empty() ? (launcher_shot ? launcher : play) : flow;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::RaceRun r = test::run_vorlyn(args, c.env, home.path());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        for (const char* claim : {"wrote /dev/", "wrote /proc/", "saved to /dev/"})
            EXPECT_EQ(r.err.find(claim), std::string::npos) << claim << "\n" << r.err;
    }
}

// A scene replay with VL_SHOT_STEPS: the plain shot after the second picture, then one numbered picture per
// scene frame until the steps asked for are written.
TEST_F(DeveloperOutputs, AShotSequenceWritesOneNumberedPicturePerSceneFrame) {
    const test::RaceRun r = test::run_vorlyn({"--data", game->root(), "--event-scene", test::ProbeScene::kName,
                                              "--frame", "40", "--shot", out.file("seq.png")},
                                             {"VL_SHOT_STEPS=2"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"seq.png", "seq_0001.png", "seq_0002.png"})
        EXPECT_FALSE(test::read_picture(out.file(name)).empty()) << name << "\n" << r.err;
    EXPECT_FALSE(std::filesystem::exists(out.file("seq_0003.png")));
    const std::string first = line_of(r.err, "shot steps: 1: scene time "), second = line_of(r.err, "shot steps: 2: scene time ");
    ASSERT_NE(first, "") << r.err;
    ASSERT_NE(second, "") << r.err;
    const double t1 = std::stod(first.substr(std::string("shot steps: 1: scene time ").size()));
    const double t2 = std::stod(second.substr(std::string("shot steps: 2: scene time ").size()));
    EXPECT_NEAR(t2 - t1, 1.0, 1e-3) << "one scene frame a picture";
}

// VL_ROAD_PROBE prints the road heights under its points and ends the run before any window; a value of
// another form ends it with status 2.
TEST_F(DeveloperOutputs, TheRoadProbePrintsRoadHeightsAndEnds) {
    const std::string sections = std::to_string(L::kFirstSection) + "," + std::to_string(L::kFirstSection + 1);
    const test::RaceRun r = test::run_vorlyn({"--data", game->root()},
                                             {"VL_ROAD_PROBE=" + std::string(L::kStage) + ";" + sections +
                                              ";0,10,0;5000,10,0;not a point"},
                                             home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string count = line_of(r.err, "road_probe: ");
    EXPECT_TRUE(count.ends_with(" triangles in 2 sections")) << r.err;
    EXPECT_NE(count, "road_probe: 0 triangles in 2 sections");
    EXPECT_TRUE(line_of(r.err, "road_probe 0 10 0: road ").ends_with("(point - road 10)")) << r.err;
    EXPECT_TRUE(line_of(r.err, "road_probe 5000 10 0: none ").starts_with("road_probe 5000 10 0: none")) << r.err;
    EXPECT_EQ(line_of(r.err, "road_probe not"), "");
    EXPECT_EQ(r.err.find("vorlyn flow"), std::string::npos);

    const test::RaceRun bad = test::run_vorlyn({"--data", game->root()}, {"VL_ROAD_PROBE=" + std::string(L::kStage)},
                                               home.path());
    EXPECT_EQ(bad.status, 2) << bad.err;
    EXPECT_NE(bad.err.find("VL_ROAD_PROBE: expected STAGE;s1,s2,...;x,y,z;...\n"), std::string::npos) << bad.err;
}

// With the profiler on, a batch of flow frames reports its longest frame.
TEST_F(DeveloperOutputs, AProfiledFlowBatchReportsItsLongestFrame) {
    const test::RaceRun r = test::run_vorlyn({"--data", game->root(), "--flow-frames", "20"},
                                             {"VL_PROFILE=1", "VL_QUIT_AFTER_PICTURES=2"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(line_of(r.err, "profile: longest flow frame "), "") << r.err;
    EXPECT_NE(line_of(r.err, "flow: 20 frames, screen "), "") << r.err;
    // The flow part of each picture is a lap of its own in the report.
    EXPECT_NE(line_of(r.err, "profile: flow/step "), "") << r.err;
}

}  // namespace
}  // namespace vl
