// The profiler's report of profiled runs of the real program on the synthetic game folder: the stages that
// the loaders, the picture's 2D layers and the menus time, the loads of the race sound and the GPU layer's
// counts per picture, each named in the report at the run's end. One run goes from the menus into a race and
// ends two pictures into it; another draws an event scene's picture with its 2D layer over it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/race_runs.h"
#include "fixtures/cutin_files.h"

namespace vl {
namespace {

// What the report holds for a name: a row of the CPU stage table, a load's own line, or a GPU label's row
// (written only in the GPU split mode).
enum class Row { stage, load, gpu };

std::string padded(const std::string& name, size_t width) {
    return name + std::string(name.size() < width ? width - name.size() : 0, ' ');
}

bool reports(const std::string& log, Row row, const std::string& name) {
    switch (row) {
    case Row::stage:
        return log.find("\nprofile: " + padded(name, 34) + " ") != std::string::npos;
    case Row::load:
        return log.find("\nprofile: load " + name + " ") != std::string::npos;
    case Row::gpu:
        return log.find("\nprofile: GPU " + padded(name, 30) + " ") != std::string::npos;
    }
    return false;
}

TEST(ProfiledProgram, TheReportNamesEveryLapAndLoadScopeOfTheMenusAndTheRace) {
    test::RaceFolder f(300.0f);
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    test::TempDir home;

    // From the menus into a race, drawn picture by picture in the GPU split mode; the race's second picture is
    // shot, and the shot's file ends the run.
    const std::string shot = home.file("race.png");
    const test::RaceRun menus = test::run_vorlyn(
        {"--data", f.game.root(), "--flow-start", "ta_loading", "--flow-mode", "ta", "--flow-course", "C1In",
         "--drive", f.template_path(), "--drive-keys", "0-400:gas"},
        {"VL_PROFILE=gpu", "VL_PACE_HZ=15", "VL_RACE_SAVE=off", "VL_WINDOW_SHOT=race+2:" + shot,
         "VL_QUIT_GATE=" + shot},
        home.path());
    ASSERT_EQ(menus.status, 0) << menus.err;
    ASSERT_NE(menus.err.find("VL_QUIT_GATE open"), std::string::npos) << "the race was not reached\n" << menus.err;

    // An event scene's picture with its 2D layer (which the scene loads with the HUD on) drawn over it.
    const test::RaceRun scene = test::run_vorlyn({"--data", f.game.root(), "--event-scene", test::ProbeScene::kName,
                                                  "--hud", "on", "--frame", "40", "--shot", home.file("scene.png")},
                                                 {"VL_PROFILE=1"}, home.path());
    ASSERT_EQ(scene.status, 0) << scene.err;

    struct Case {
        const test::RaceRun& run;
        Row row;
        const char* name;
    };
    const Case cases[] = {
        // The loaders: a texture file read and decoded, then made; a model file waited for on its prefetch (the
        // race's hand-over waits until all is prepared), or read and prepared here, and its buffers made.
        {menus, Row::stage, "loader/nut"},
        {menus, Row::stage, "loader/textures"},
        {menus, Row::stage, "loader/model wait"},
        {menus, Row::stage, "loader/model file"},
        {menus, Row::stage, "loader/model prepare"},
        {menus, Row::stage, "loader/model buffers"},
        // The race sound's three loads.
        {menus, Row::load, "race sound device"},
        {menus, Row::load, "race sound BGM"},
        {menus, Row::load, "race sound engine"},
        // The menus' pictures, their GPU work a stage of its own.
        {menus, Row::stage, "flow/draw"},
        {menus, Row::gpu, "flow"},
        // The flow's steps.
        {menus, Row::stage, "flow/step"},
        // The race picture's HUD, and the event scene's layer.
        {menus, Row::stage, "hud/draw"},
        {scene, Row::stage, "scene layer"},
    };
    std::string missing;
    for (const Case& c : cases)
        if (!reports(c.run.err, c.row, c.name)) missing += std::string(" \"") + c.name + "\"";
    EXPECT_EQ(missing, "") << "menus and race:\n" << menus.err << "\nevent scene:\n" << scene.err;

    // The GPU layer's counts of each picture: the menus and the race draw in passes, with pipelines,
    // bindings and uniforms, so every mean is above 0 and no maximum is below its mean.
    for (const test::RaceRun* run : {&menus, &scene}) {
        const size_t at = run->err.find("\nprofile: sokol per picture (mean / max): ");
        ASSERT_NE(at, std::string::npos) << run->err;
        float mean[5] = {}, max[5] = {};
        ASSERT_EQ(std::sscanf(run->err.c_str() + at,
                              "\nprofile: sokol per picture (mean / max): passes %f / %f, draws %f / %f, pipelines "
                              "%f / %f, bindings %f / %f, uniforms %f / %f",
                              &mean[0], &max[0], &mean[1], &max[1], &mean[2], &max[2], &mean[3], &max[3], &mean[4],
                              &max[4]),
                  10)
            << run->err.substr(at, 200);
        for (int i = 0; i < 5; ++i) {
            EXPECT_GT(mean[i], 0) << i << ": " << run->err.substr(at, 200);
            EXPECT_GE(max[i] + 0.5f, mean[i]) << i;
        }
    }
}

}  // namespace
}  // namespace vl
