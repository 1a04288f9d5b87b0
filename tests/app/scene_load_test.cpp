// A race scene loaded by the real program: a live drive started from the developer options on the
// synthetic game folder runs on the stand-in logic module to its goal, keeps its race save and trace, and
// its save replays to the same trace; course, car and texture files that are missing or damaged end the
// race start with their message, without a crash or a hang, and a rival's car that does not load is left out
// of a race that goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/trace.h"
#include "data/files.h"
#include "drive/trace_log.h"
#include "fixtures/cutin_files.h"
#include "fixtures/game_folder.h"
#include "fixtures/hud_race.h"
#include "fixtures/picture_file.h"
#include "gpu/readback.h"
#include "fixtures/trace_stream.h"
#include "race_runs.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::TraceRecord;

// The race saves a run left in a folder.
std::vector<std::string> saves_in(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".bin") found.push_back(e.path().string());
    return found;
}

// The logic host's Init frame carries the addresses of its link buffers: they differ from run to run.
std::vector<TraceRecord> without_addresses(std::vector<TraceRecord> records) {
    for (TraceRecord& r : records)
        if (r.kind == kTraceInit && r.payload.size() >= 112) std::fill(r.payload.begin() + 72, r.payload.begin() + 112, 0);
    return records;
}

// The first frame whose play state is the goal (8), -1 when none.
int goal_frame(const std::vector<TraceRecord>& records) {
    for (const TraceRecord& r : records)
        if (r.kind == kTracePlayState && !r.payload.empty() && r.payload[0] == 8) return int(r.frame);
    return -1;
}

TEST(DeveloperRace, RunsToItsGoalKeepsItsSaveAndTraceAndTheSaveReplaysToTheSameTrace) {
    test::RaceFolder f(150.0f);
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const std::string trace = f.work.file("race.trace"), replayed = f.work.file("replayed.trace");
    const std::vector<std::string> common = {"VL_RACE_SAVE=on", "VL_RACE_SAVE_DIR=" + f.saves(),
                                             "VL_QUIT_AFTER_PICTURES=140"};
    std::vector<std::string> env = common;
    env.insert(env.end(), {"VL_DRIVE_RECORD=" + trace, "VL_KEY_SCRIPT=3-120:W"});
    const test::RaceRun race =
        test::run_vorlyn({"--data", f.game.root(), "--drive", f.template_path()}, env, f.work.path());
    ASSERT_EQ(race.status, 0) << race.err;
    EXPECT_NE(race.err.find("drive: " + f.template_path() + ", stage A_TOKYO_DAY_NML"), std::string::npos) << race.err;

    const std::vector<TraceRecord> records = test::read_trace_file(trace);
    ASSERT_FALSE(records.empty()) << race.err;
    const int goal = goal_frame(records);
    EXPECT_GT(goal, 10) << "the accelerator held from picture 3 brings the car to its goal";

    const std::vector<std::string> saves = saves_in(f.saves());
    ASSERT_EQ(saves.size(), 1u) << race.err;
    const std::vector<CGameInput> inputs = kova_log_inputs(saves[0]);
    ASSERT_GT(int(inputs.size()), goal) << "the save holds every step up to the goal and beyond";

    env = common;
    env.insert(env.end(), {"VL_DRIVE_RECORD=" + replayed, "VL_RACE_SAVE=off"});
    const test::RaceRun again =
        test::run_vorlyn({"--data", f.game.root(), "--drive", saves[0], "--drive-inputs"}, env, f.work.path());
    ASSERT_EQ(again.status, 0) << again.err;
    std::vector<TraceRecord> a = without_addresses(records), b = without_addresses(test::read_trace_file(replayed));
    // The saved steps are the race's; the two runs may stop a step apart.
    const auto up_to = [&](std::vector<TraceRecord>& v) {
        v.erase(std::remove_if(v.begin(), v.end(), [&](const TraceRecord& r) { return r.frame > inputs.size(); }),
                v.end());
    };
    up_to(a);
    up_to(b);
    EXPECT_EQ(test::trace_diff(a, b), "");
    EXPECT_EQ(goal_frame(b), goal);
}

// A file of the game folder replaced by bytes that are no such file.
void damage(const std::string& path) {
    std::string junk(3000, '\0');
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = char((i * 131 + 7) & 0xFF);
    test::write_text(path, junk);
}

struct BadFiles {
    const char* what;
    std::vector<std::string> args;                   // after --data and the race
    std::function<void(const test::FakeGame&)> harm;
    const char* message;                             // empty: the race starts and runs
    const char* left_out = "";                       // a race that runs: the line of what it goes without
    bool story = false;                              // the story race with its rival, not the plain drive
};

TEST(DeveloperRace, MissingOrDamagedFilesEndTheRaceStartWithTheirMessage) {
    const std::string stage = "data/course/stage/A_TOKYO_DAY_NML";
    const std::string car = "data/car/car_data/playerCar/PLC_CP9A6_GSR/PLC_CP9A6_GSR";
    const std::string rival = "data/car/car_data/charCar/CRC_SE3P_Kaede/CRC_SE3P_Kaede";
    const BadFiles cases[] = {
        {"missing course", {}, [&](const test::FakeGame& g) { fs::remove_all(g.path(stage)); },
         "replay: no course sections at the car (stage A_TOKYO_DAY_NML)"},
        {"damaged course",
         {},
         [&](const test::FakeGame& g) {
             for (const char* f : {"/C1/model/bin/A_TOKYO_DAY_NML_C1_SECT101.bin", "/C1/model/bin/A_TOKYO_DAY_NML_C1_SECT102.bin",
                                   "/COMMON/model/bin/A_TOKYO_DAY_NML_COMMON_RESIDENT.bin"})
                 damage(g.path(stage + f));
         },
         "replay: no course sections at the car (stage A_TOKYO_DAY_NML)"},
        {"missing car", {"--car", "PLC_NOSUCH"}, [](const test::FakeGame&) {}, "could not load car PLC_NOSUCH (game root "},
        {"damaged car", {}, [&](const test::FakeGame& g) { damage(g.path(car + ".mdl")); },
         "could not load car PLC_CP9A6_GSR (game root "},
        {"the rival's missing car",
         {},
         [&](const test::FakeGame& g) { fs::remove(g.path(rival + ".mdl")); },
         "",
         "replay: could not load car CRC_SE3P_Kaede, using PLC_CP9A6_GSR\n",
         true},
        {"damaged textures",
         {},
         [&](const test::FakeGame& g) {
             damage(g.path(car + ".tex"));
             damage(g.path(stage + "/C1/model/nut/A_TOKYO_DAY_NML_C1.nut"));
         },
         ""},
    };
    for (const BadFiles& c : cases) {
        SCOPED_TRACE(c.what);
        test::RaceFolder f;
        if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
        c.harm(f.game);
        std::string race = f.template_path();
        if (c.story) test::write_hud_race_template(race = f.work.file("story.kova"), test::HudRaceKind::story, 600.0f);
        std::vector<std::string> args = {"--data", f.game.root(), "--drive", race};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::RaceRun r = test::run_vorlyn(args, {"VL_QUIT_AFTER_PICTURES=20", "VL_RACE_SAVE=off"}, f.work.path());
        EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        if (*c.message) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("drive: frame 1,"), std::string::npos) << "no race step runs";
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find("VL_QUIT_AFTER_PICTURES 20: 20 pictures"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.left_out), std::string::npos) << r.err;
        }
    }
}

// What a developer picture does when one of its files does not load: a post-processing input, a post
// override (its picture or its slot) and the course end the run with status 1 and their line; a rival car that
// does not load and a night stage without its fog table are logged and the picture is still taken.
TEST(DeveloperPicture, ItsFilesThatDoNotLoadEndTheRunOrAreLoggedAsTheyShould) {
    using L = test::GameFolderLayout;
    test::FakeGame game;
    test::write_game_folder(game);
    const std::string night = L::kNightStage;
    fs::remove(game.path("data/course/stage/" + night + "/COMMON/env_param/FOG_" + night + "_COMMON.lua"));
    test::TempDir dir;
    const std::string missing = dir.file("missing.png"), picture = dir.file("grey.png"), camera = dir.file("cam.txt");
    const std::vector<uint8_t> grey(4 * 4 * 4, 128);
    ASSERT_TRUE(write_png(picture, 4, 4, grey.data()));
    const std::string identity = "1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1";
    test::write_text(camera, "view = " + identity + "\nproj = " + identity + "\neye = 0,25,-70\nrival = " + identity + "\n");
    const std::vector<std::string> course = {"--stage", L::kStage, "--course", L::kArea, "--car", L::kPlayerCar};
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string line;
        int status;
    };
    const Case cases[] = {
        {"a post input", {"--post-input", missing}, "could not load " + missing + "\n", 1},
        {"a post override's picture", {"--post-override", "9=" + missing}, "bad --post-override 9=" + missing + "\n", 1},
        {"a post override's slot", {"--post-override", "3=" + picture}, "bad --post-override 3=" + picture + "\n", 1},
        {"the course", {"--stage", "A_NOSUCH_DAY_NML", "--course", L::kArea, "--car", L::kPlayerCar},
         std::string("could not load course A_NOSUCH_DAY_NML/") + L::kArea + "\n", 1},
        {"the rival car", {"--camera", camera, "--rival-car", "PLC_NOSUCH"}, "could not load the rival car PLC_NOSUCH\n", 0},
        {"the night stage's fog table", {"--stage", L::kNightStage, "--course", L::kArea, "--car", L::kPlayerCar},
         "no fog table for " + night + "\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shot = dir.file(std::string(c.what) + ".png");
        std::vector<std::string> args = {"--data", game.root(), "--shot", shot};
        if (c.args.front() != "--stage") args.insert(args.end(), course.begin(), course.end());
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::RaceRun r = test::run_vorlyn(args, {}, dir.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        EXPECT_EQ(test::read_picture(shot).empty(), c.status != 0) << "the picture is taken when the run goes on";
    }
}

// What the HUD's set-up does when a part of it does not load: a race meter that does not load leaves the race
// without its HUD, a scene without event layers goes on without them and without a HUD, and a played-back
// log whose missing records the logic cannot make again keeps its HUD without them. Each logs its line, and
// the race or picture goes on.
TEST(DeveloperRace, TheHudsPartsThatDoNotLoadAreLoggedAndTheRaceGoesOn) {
    test::RaceFolder f;
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    using L = test::GameFolderLayout;
    // The race's log to play back, recorded by a live drive of the folder as written (no race HUD files).
    const std::string trace = f.work.file("race.trace"), lacking = f.work.file("lacking.trace");
    const test::RaceRun drive = test::run_vorlyn({"--data", f.game.root(), "--drive", f.template_path(), "--hud", "on"},
                                                 {"VL_QUIT_AFTER_PICTURES=20", "VL_RACE_SAVE=off",
                                                  "VL_DRIVE_RECORD=" + trace},
                                                 f.work.path());
    ASSERT_EQ(drive.status, 0) << drive.err;
    {
        SCOPED_TRACE("the race meter");
        EXPECT_NE(drive.err.find(std::string("meter: not loaded for ") + L::kPlayerCar + ", running without the meter\n"),
                  std::string::npos)
            << drive.err;
        EXPECT_EQ(drive.err.find("hud: "), std::string::npos) << "no HUD set-up\n" << drive.err;
        EXPECT_NE(drive.err.find("VL_QUIT_AFTER_PICTURES 20: 20 pictures"), std::string::npos) << drive.err;
    }
    // The log without the HUD's 2D and camera records, which a played-back log makes again with the logic.
    std::vector<TraceRecord> records = test::read_trace_file(trace);
    ASSERT_FALSE(records.empty()) << drive.err;
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const TraceRecord& r) {
                                     return (r.kind >= kTraceSign && r.kind <= kTraceMirrorCamera) ||
                                            r.kind == kTraceTarget || r.kind == kTracePhantom;
                                 }),
                  records.end());
    const std::vector<uint8_t> original = read_file(trace);
    std::vector<uint8_t> bytes(original.begin(), original.begin() + 8);  // the log's own header
    const std::vector<uint8_t> body = test::trace_bytes(records, false);
    bytes.insert(bytes.end(), body.begin(), body.end());
    test::write_bytes(lacking, bytes);
    test::write_folder_race_hud(f.game);
    test::write_probe_scene(f.game, test::ProbeScene::kBareName, false);
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after --data
        std::vector<std::string> env;
        std::string line;
    };
    const Case cases[] = {
        {"a scene without event layers", {"--event-scene", test::ProbeScene::kBareName}, {},
         "scene: no event layers in " + f.game.root() + "/data_jp/scene/" + test::ProbeScene::kBareName + "\n"},
        {"a log whose missing records are not made again", {"--replay", lacking}, {"VL_RESIM=0"},
         "hud: the simulation did not run: the HUD goes without the records the log lacks\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shot = f.work.file(std::string(c.what) + ".png");
        std::vector<std::string> args = {"--data", f.game.root()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--hud", "on", "--shot", shot});
        const test::RaceRun r = test::run_vorlyn(args, c.env, f.work.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        EXPECT_FALSE(test::read_picture(shot).empty()) << "the picture is taken\n" << r.err;
    }
}

}  // namespace
}  // namespace vl
