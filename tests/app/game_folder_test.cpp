// The synthetic game folder: every reader of the program takes it, and the real program starts on the folder
// that fake_game_folder writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/drive_sound.h"
#include "config/game_root.h"
#include "data/car_ids.h"
#include "data/msgdb.h"
#include "drive/drive_config.h"
#include "drive/drive_lookup.h"
#include "drive/replay_camera.h"
#include "drive/section_map.h"
#include "fx/head_light_halos.h"
#include "fx/head_light_spots.h"
#include "fx/race_line.h"
#include "fx/street_lamps.h"
#include "fx/tail_lamp_halos.h"
#include "fixtures/car_writer.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"
#include "gpu/env_map.h"
#include "gpu/fog_surface.h"
#include "gpu/lighting.h"
#include "gpu/navi_map.h"
#include "gpu/rear_mirror.h"
#include "gpu/side_clip.h"
#include "models/car.h"
#include "models/car_files.h"
#include "models/course.h"
#include "stage/lamp_points.h"
#include "stage/stage_areas.h"

namespace vl {
namespace {

using L = test::GameFolderLayout;

// Takes the list by value, so the caller's own list keeps its order; a comparison through it
// ignores the order in which sections were loaded.
std::vector<int32_t> sorted(std::vector<int32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// One folder for the suite (the readers only read it), the GPU layer on its dummy backend per test.
class GameFolder : public ::testing::Test {
protected:
    // gtest calls this once, before it constructs the first fixture of the suite. The folder has
    // to exist by then, because the member game binds to *folder during construction.
    static void SetUpTestSuite() {
        folder = new test::FakeGame;
        summary = test::write_game_folder(*folder);
    }
    // The pointer is cleared after the delete, so no dangling folder remains if the suite is set
    // up again in the same process, as with gtest's repeat option.
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    // A failed ASSERT here keeps the test body from running without a GPU layer. The message table
    // lives outside the fixture, so it is reloaded before the test rather than left as earlier
    // code had it.
    void SetUp() override {
        ASSERT_TRUE(gpu.ok());
        msgdb_reload();
    }
    // clip::g_clip is global and is filled by the stage loads of a test. Resetting it to a default
    // value keeps one stage's regions and parameters from counting in the next test's checks.
    void TearDown() override {
        clip::g_clip = clip::ClipData{};
        msgdb_reload();
    }
    static test::FakeGame* folder;
    static test::GameFolderSummary summary;
    // A shorthand bound anew for each test's fixture object; it dereferences folder, so it is
    // valid only between SetUpTestSuite and TearDownTestSuite.
    const test::FakeGame& game = *folder;
    test::DummyGpu gpu;
};
test::FakeGame* GameFolder::folder = nullptr;
test::GameFolderSummary GameFolder::summary;

TEST_F(GameFolder, IsAGameFolderWithTheSyntheticModule) {
    std::string why;
    EXPECT_TRUE(is_game_root(game.root(), &why)) << why;
    EXPECT_FALSE(summary.standin);
    // An unreadable module becomes an empty string, so the size check below fails and stops the
    // test before substr looks at the first two bytes.
    const std::string module = test::read_text(game.module_path()).value_or("");
    ASSERT_GT(module.size(), 0x400u);
    EXPECT_EQ(module.substr(0, 2), "MZ");
    EXPECT_EQ(summary.files, test::game_folder_files(game).size());
    // The menus' races module, the music and the reflecting stage, and the road's 28 km by day and by night
    // (12 MB of it), take it past 16 MB; it stays small.
    EXPECT_LT(summary.bytes, 20u << 20) << "a few MB at most";
}

TEST_F(GameFolder, TheStageLoadsWholeAndBySectionsWithItsTables) {
    Course whole;
    // The area is named and the section list is empty, which loads all sections of the area, as
    // the comparison with every_section shows.
    ASSERT_TRUE(whole.load(L::kStage, L::kArea, {}));
    std::vector<int32_t> every_section;
    for (int k = 0; k < L::kSections; ++k) every_section.push_back(L::kFirstSection + k);
    EXPECT_EQ(sorted(whole.loaded), every_section);
    // The sky, then per section the road, the walls, the buildings and the ground, and the water section's
    // water and glass; two reflection objects a section (for the environment map and the reflection pass).
    EXPECT_EQ(whole.items.size(), 1u + 4 * L::kSections + 2);
    EXPECT_EQ(whole.side_items.size(), size_t(2 * L::kSections));
    EXPECT_TRUE(whole.items[0].style.sky);
    const std::string loadlist = game.path(std::string("data/course/stage/") + L::kStage + "/C1/model/LOADLIST_" +
                                           L::kStage + "_C1.lua");
    // The water section's list has 7 names against 5 for section 103. The surplus of two is the
    // same as the + 2 in the item count above.
    EXPECT_EQ(whole.clip.loadlist_names(loadlist, 103).size(), 5u);
    EXPECT_EQ(whole.clip.loadlist_names(loadlist, L::kWaterSection).size(), 7u);
    EXPECT_EQ(whole.loadlist_renames, 0) << "the LOADLIST names the entries as their objects do";
    // The ASSERT on the empty list has to come first, since the next check takes textures[0].
    for (const Course::Item& it : whole.items) {
        ASSERT_FALSE(it.material.textures.empty()) << it.name;
        EXPECT_NE(whole.lib.get(it.material.textures[0].id), nullptr) << it.name << ": texture of its stage";
    }
    EXPECT_TRUE(whole.clip.ready);
    EXPECT_EQ(whole.fog_surface.tris.size(), 2u);
    EXPECT_EQ(whole.kanban_count[3], 256);
    // Items lie in the world: area C1's pivot moved them back onto the road (x 0, z -2000 .. 6000).
    const Course::Item* road = nullptr;
    // The pointer refers into whole.items, so it holds as long as that vector is not changed. It
    // stays null if no item has the model name, which the ASSERT catches before sphere is read.
    for (const Course::Item& it : whole.items)
        if (it.model == "C1_102_ROAD_01") road = &it;
    ASSERT_NE(road, nullptr);
    EXPECT_NEAR(road->sphere[0], 0, 1e-3);
    // Without the pivot applied, the road of section 102 would not have its centre at z 1000 in
    // the world. The position fits the section map, which finds section 102 at z 500.
    EXPECT_NEAR(road->sphere[2], 1000, 1e-3);

    Course part;
    // The reverse of the first load: the area name is empty and the sections are listed. Section
    // 103 is left out here so that load_section can add it afterwards to a course already loaded.
    ASSERT_TRUE(part.load(L::kStage, "", {101, 102}));
    EXPECT_EQ(part.loaded, (std::vector<int32_t>{101, 102}));
    EXPECT_TRUE(part.load_section(103));
    // The first point has x 0 and z 500, which lies in section 102. The clip checks below describe
    // the state after this call, so it has to come before them.
    part.update_view({0, 15, 500}, {0, 2, 560});
    EXPECT_EQ(part.clip.current, 102);
    EXPECT_EQ(part.clip.class_distances[2], 22000) << "the section's own DISTCLIP table";
    EXPECT_EQ(part.clip.hidden_models.count("C1_104_LONG_01"), 1u) << "its HIDECLIP table";
    EXPECT_EQ(area_of_section(L::kStage, 103), L::kArea);
    // Zeroed first, so the array has defined values even if the lookup fails; the ASSERT then
    // stops the test before they are compared.
    float pivot[3] = {};
    ASSERT_TRUE(area_pivot(L::kStage, L::kArea, pivot));
    EXPECT_EQ(pivot[0], L::kPivot[0]);
    EXPECT_EQ(pivot[2], L::kPivot[2]);
}

TEST_F(GameFolder, FogLightingMiniMapAndSidePassesReadTheStage) {
    // read_stage_fog fills in a Lighting that already holds the day values, so its result is
    // asserted before the fog numbers are compared.
    Lighting l = day_lighting();
    ASSERT_TRUE(read_stage_fog(L::kStage, l));
    EXPECT_EQ(l.fog_param[0], 1000);
    EXPECT_EQ(l.fog_param[1], 8000);
    EXPECT_FLOAT_EQ(l.fog_param[3], 0.6f);
    FogSurface fog;
    ASSERT_TRUE(fog.load(L::kStage));
    const Vec3 eye{0, 15, 0};
    EXPECT_EQ(fog.update(eye, look_at_d(eye, Vec3{0, 15, 100}, Vec3{0, 1, 0}), 3), 3)
        << "the camera on the road finds its near and far fog on the table";

    NaviMap navi;
    ASSERT_TRUE(navi.init(L::kStage));
    EXPECT_EQ(navi.use, 2);
    EXPECT_FALSE(navi.white_pieces[6].empty()) << "TkC1_In";
    EXPECT_FALSE(navi.grey_pieces[7].empty()) << "TkC1_Out";

    EnvMap env;
    env.init(L::kStage);
    EXPECT_FLOAT_EQ(env.key_default[0], 0.45f);
    // These checks depend on the loads earlier in this same test, because TearDown empties
    // clip::g_clip between tests. There are two regions but one parameter entry for a section, so
    // the two counts differ by a factor of two.
    EXPECT_EQ(clip::g_clip.regions.size(), 2u * L::kSections);
    EXPECT_EQ(clip::g_clip.params.size(), size_t(L::kSections)) << "each region's clip table";
    EXPECT_EQ(clip::g_clip.refc, 6000);
    EXPECT_EQ(clip::g_clip.related[101], std::vector<int32_t>{103});

    RearMirror mirror;
    mirror.init(L::kStage);
    // The mirror keeps its own fog, read from the same stage, so its far value has to agree with
    // the 8000 that read_stage_fog gave above.
    EXPECT_EQ(mirror.fog.fog_param[1], 8000);

    SectionMap sections;
    ASSERT_TRUE(sections.load("A_TOKYO"));
    EXPECT_EQ(sections.section_at(0, 500), 102);
    // The list starts with the section asked for, followed by its neighbours, and the order is
    // part of the check. The clip data's list for 101, by contrast, holds 103 and not 101 itself.
    EXPECT_EQ(sections.related(102), (std::vector<int32_t>{102, 101, 103}));
}

TEST_F(GameFolder, TheCarsLoadWithWheelsLampsAndPaint) {
    Car car;
    ASSERT_TRUE(car.load(CarConfig{}));  // the developer run's car
    EXPECT_EQ(car.config.car, L::kPlayerCar);
    EXPECT_EQ(car.car_id, 19);
    EXPECT_TRUE(car.paint_ok);
    EXPECT_TRUE(car.env_param_ok);
    EXPECT_TRUE(car.shadow_points_ok);
    EXPECT_EQ(car.shadow_pieces.size(), 1u);
    EXPECT_FLOAT_EQ(car.tire_radius, 3.15f);
    // The same 7.9 is the front half track in the drive lookup test, there without a sign. A
    // change to the written car's track or tyre radius has to be carried into both tests.
    EXPECT_FLOAT_EQ(car.wheel_pos[0].x, -7.9f);
    for (int w = 0; w < 4; ++w) EXPECT_EQ(car.tires[w].size(), 1u) << w;
    EXPECT_FALSE(car.rims[0].empty());
    EXPECT_FALSE(car.rims[1].empty());
    EXPECT_NE(car.tire_textures.get(40), nullptr);
    EXPECT_EQ(car_lamp_points(L::kPlayerCar, "HeadLightPos_", 0).size(), 2u);
    EXPECT_EQ(car_lamp_points(L::kPlayerCar, "TailLampPos_", 1).size(), 2u);
    EXPECT_EQ(read_muffler_points(L::kPlayerCar, 0, 0).size(), 1u);

    // Both keys lead to car id 8. A new Car is made for each key, so nothing loaded for the first
    // can make the second pass.
    for (const char* key : {L::kSecondCar, L::kRivalCar}) {
        CarConfig cfg;
        cfg.car = key;
        Car other;
        ASSERT_TRUE(other.load(cfg)) << key;
        EXPECT_EQ(other.car_id, 8) << key << ": a story car is drawn as its player car";
        EXPECT_TRUE(other.paint_ok) << key;
    }
}

TEST_F(GameFolder, TheEffectsTakeTheirParametersAndTextures) {
    // Each file holds one value off the built-in default, so that a value read shows.
    HeadLightHalos head;
    head.load();
    EXPECT_EQ(head.disp_range, 1250);
    EXPECT_NE(head.lib.get(11), nullptr);
    TailLampHalos tail;
    tail.load();
    EXPECT_EQ(tail.disp_range, 1050);
    for (uint32_t id : {14u, 15u, 16u}) EXPECT_NE(tail.lib.get(id), nullptr) << id;
    HeadLightSpotlights spots;
    spots.load();
    EXPECT_FLOAT_EQ(spots.alpha, 0.55f);
    EXPECT_NE(spots.lib.get(13), nullptr);
    RaceLine line;
    line.load();
    EXPECT_EQ(line.disp_range, 3200);
    for (uint32_t id : {20u, 21u, 22u, 23u}) EXPECT_NE(line.lib.get(id), nullptr) << id;
    StreetLampHalos lamps;
    // Unlike the other effects in this test, the street lamps are loaded for a named stage.
    lamps.load(L::kStage);
    EXPECT_EQ(lamps.scale_max, 55);
    EXPECT_NE(lamps.lib.get(24), nullptr);
}

TEST_F(GameFolder, DriveLookupsAndTheDriveConfiguration) {
    // The expected result for one car key: its type number and the name resolve_car returns. The
    // rival car shares type 8 with the second car, yet its expected name is empty.
    struct Case {
        const char* car;
        int type;
        const char* folder;
    };
    for (const Case& c : {Case{L::kPlayerCar, 19, L::kPlayerCar}, Case{L::kSecondCar, 8, L::kSecondCar},
                          Case{L::kRivalCar, 8, ""}}) {
        // Declared inside the loop, so a field that resolve_car leaves unset cannot keep the
        // previous car's value and pass by accident.
        CarInfo info;
        std::string name, error;
        ASSERT_TRUE(resolve_car(c.car, info, name, error)) << c.car << ": " << error;
        EXPECT_EQ(info.type, c.type) << c.car;
        EXPECT_EQ(name, c.folder) << c.car;
        // Half track (the rear with its tyre width scale), tyre radius and axle position.
        EXPECT_FLOAT_EQ(info.front[0], 7.9f) << c.car;
        EXPECT_FLOAT_EQ(info.front[1], 3.15f) << c.car;
        EXPECT_FLOAT_EQ(info.front[2], 13.2f) << c.car;
        // The rear half track is the front's 7.9 plus half of the widening: 0.02 * 2.45 * 0.5 =
        // 0.0245, which gives 7.9245.
        EXPECT_FLOAT_EQ(info.rear[0], 7.9f + 0.02f * 2.45f * 0.5f) << c.car;
        EXPECT_FLOAT_EQ(info.rear[2], -12.32f) << c.car;
    }
    // The rival car has type 8 as well but must not appear here, so the result is the second car
    // alone.
    EXPECT_EQ(player_cars_of_type(8), std::vector<std::string>{L::kSecondCar});
    EXPECT_EQ(drive_story_ramp("003"), drive_ramp_id(L::kRampName));
    EXPECT_EQ(story_section("003").rivals, 1);
    // The lookup returns a pointer, and null has to be ruled out before EXPECT_STREQ can show that
    // the name is the rival's.
    const char* rival = story_episode_rival_car(L::kRivalEpisode, 0);
    ASSERT_NE(rival, nullptr);
    EXPECT_STREQ(rival, L::kRivalCar);

    // The configurations go to a directory of their own, since the game folder is shared by the
    // suite and must stay as it was written.
    test::TempDir out;
    DriveOptions o;
    DriveSetup setup;
    // The options are still at their defaults, so the car in setup comes from the template. The
    // same options and setup are used again below, with a car and a course filled in.
    ASSERT_TRUE(write_drive_config(kBuiltinTemplate, o, out.file("drive.bin"), setup)) << "the template's car";
    EXPECT_EQ(setup.car, L::kSecondCar);
    o.car = L::kPlayerCar;
    o.course = "003";
    ASSERT_TRUE(write_drive_config(kBuiltinTemplate, o, out.file("story.bin"), setup));
    // 19 is the type of the chosen player car, while the 8 in the description below belongs to the
    // episode's rival.
    EXPECT_EQ(setup.car_type, 19);
    EXPECT_NE(setup.description.find("rivals Kaede in SE3P (8)"), std::string::npos) << setup.description;
}

TEST_F(GameFolder, RaceSoundFilesAndMessages) {
    const auto files = audio::load_drive_sound_files();
    // Compared with the empty string first, so that a failed load prints its reason ahead of the
    // flags that fail with it.
    EXPECT_EQ(files->error, "");
    EXPECT_TRUE(files->engine_loaded);
    EXPECT_TRUE(files->race_loaded);
    EXPECT_TRUE(files->cars_loaded);
    EXPECT_TRUE(files->misfire_loaded);
    EXPECT_EQ(files->race.tones.size(), 25u);
    EXPECT_EQ(files->fx_preset, 3);
    EXPECT_EQ(audio::DriveSound::engine_sound_of(L::kPlayerCar), 0);
    EXPECT_EQ(audio::DriveSound::engine_sound_of(L::kSecondCar), 1);
    EXPECT_EQ(audio::DriveSound::valve_type_of(L::kPlayerCar), 1);

    // The index is checked apart from the text, so a missing key can be told from a key with the
    // wrong text.
    EXPECT_GE(msgdb_index("B061_13_1"), 0) << "the name of episode 3's rival";
    EXPECT_EQ(msgdb("B061_13_1"), "楓");
    EXPECT_TRUE(msgdb_has_english());
}

// ---- The program ----

TEST(GameFolderProgram, WritesTheSameFolderEachTimeAndTheProgramStartsOnIt) {
    test::TempDir dir;
    // The two targets have different names and depths, so a file that took in its own folder's
    // path would differ between them.
    const std::string a = dir.file("a/K4X20JPA07"), b = dir.file("b");
    for (const std::string& target : {a, b}) {
        test::ProgramRun run;
        run.program = test::bin_program("fake_game_folder");
        // With --list the file names come on standard output, while the summary line goes to
        // standard error; the checks below look at the two separately.
        run.args = {target, "--list"};
        const test::ProgramOutcome o = test::run_program(run);
        ASSERT_TRUE(o.started) << run.program << ": build the fake_game_folder target";
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.err.find("fake_game_folder: " + target + ": "), std::string::npos) << o.err;
        EXPECT_NE(o.out.find("Jz6Kova_Release_IDL0.dll\n"), std::string::npos);
    }
    const test::FakeGame first(a), second(b);
    const std::vector<std::string> files = test::game_folder_files(first);
    // The lists have to be equal before the contents are compared: the loop walks the first
    // folder's names and would miss a file found in the second alone.
    ASSERT_EQ(files, test::game_folder_files(second));
    for (const std::string& f : files)
        EXPECT_EQ(test::read_text(first.path(f)), test::read_text(second.path(f))) << f;
    std::string why;
    EXPECT_TRUE(is_game_root(a, &why)) << why;

    // The exit status tells the two failures apart: 2 when no folder is given, 1 when the target
    // named is an existing file, here the module just written.
    test::ProgramRun usage;
    usage.program = test::bin_program("fake_game_folder");
    EXPECT_EQ(test::run_program(usage).status, 2) << "no folder named";
    usage.args = {dir.file("a/K4X20JPA07/Jz6Kova_Release_IDL0.dll")};
    EXPECT_EQ(test::run_program(usage).status, 1) << "a file, not a folder";

    test::TempDir home;
    test::ProgramRun run;
    run.program = test::bin_program("vorlyn");
    run.args = {"--data", a, "--quit-after", "2"};
    // The caller's own settings are dropped and HOME is set to an empty temporary directory, so a
    // configuration on the machine running the test does not affect the start. The offscreen and
    // dummy SDL drivers let it run without a display or sound device.
    run.env_drop = {"HOME=", "VORLYN_CONFIG=", "ASAN_OPTIONS=", "ORVT_ROOT="};
    run.env_set = {"HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                   test::kProgramSanitizerOptions, "VL_PACE_HZ=60"};
    const test::ProgramOutcome o = test::run_program(run);
    ASSERT_TRUE(o.started) << run.program << ": build the vorlyn target";
    ASSERT_FALSE(o.timed_out);
    // The expected lines may be on standard error or in the log file, so both are joined and
    // searched. A log that was not written counts as empty text.
    const std::string err = o.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
    EXPECT_EQ(o.status, 0) << err;
    EXPECT_NE(err.find("vorlyn: game data " + a), std::string::npos) << err;
    EXPECT_NE(err.find("vorlyn: --quit-after 2.0 s: "), std::string::npos) << err;
}

}  // namespace
}  // namespace vl
