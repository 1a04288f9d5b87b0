// The event scene's 2D layer in the program: --event-scene plays the synthetic folder's probe scene and the
// shot at a frame inside its message cue shows the cut-in layout over the scene; the same scene without
// its Event.xmlt differs only there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/race_runs.h"
#include "fixtures/cutin_files.h"
#include "fixtures/picture_file.h"

namespace vl {
namespace {

// A picture read back from a run, kept with that run's log so that a failed check can print it.
struct Shot : test::PictureFile {
    std::string err;
};

// A non-zero exit status is recorded as a failure but does not stop here, so the caller still gets
// a Shot and has to check that its picture is not empty.
Shot scene_shot(const test::FakeGame& game, const std::string& scene, int frame) {
    test::TempDir home, out;
    Shot s;
    const std::string file = out.file("scene.png");
    const test::RaceRun r = test::run_vorlyn({"--data", game.root(), "--event-scene", scene, "--hud", "on", "--frame",
                                              std::to_string(frame), "--shot", file},
                                             {}, home.path());
    s.err = r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    // Assigns the picture part alone, which leaves the log already stored in `err` in place.
    static_cast<test::PictureFile&>(s) = test::read_picture(file);
    return s;
}

class EventSceneProgram : public ::testing::Test {
protected:
    void SetUp() override { test::write_game_folder(game); }
    test::FakeGame game;
};

TEST_F(EventSceneProgram, TheMessageCutInIsDrawnOverTheSceneAndOnlyWhereItsLayoutIs) {
    // Halfway between the cue's two bounds, so the shot does not depend on how the layout looks at
    // either end.
    const int frame = (test::ProbeScene::kMessage[0] + test::ProbeScene::kMessage[1]) / 2;
    const Shot with = scene_shot(game, test::ProbeScene::kName, frame);
    ASSERT_FALSE(with.empty()) << with.err;
    EXPECT_NE(with.err.find("scene: "), std::string::npos) << with.err;
    EXPECT_NE(with.err.find(": 1 messages on 1 layouts, 0 letterings, 0 post effects (0 fades drawn), 2 lines, 1 SE, "
                            "0 FLASH movies, 0 SLOW\n"),
              std::string::npos)
        << with.err;
    EXPECT_NE(with.err.find("message 1 on EVENT_CUTIN00, face vl_probe_face \"the "), std::string::npos) << with.err;
    EXPECT_NE(with.err.find("EVENT/EVENT_CUTIN00 get_scene_inout = 1"), std::string::npos) << with.err;

    const Shot bare = scene_shot(game, test::ProbeScene::kBareName, frame);
    // Has to stop the test on a mismatch: the loop below reads both pictures with the size of the
    // first.
    ASSERT_EQ(bare.rgba.size(), with.rgba.size()) << bare.err;
    EXPECT_NE(bare.err.find("no event layers in"), std::string::npos) << bare.err;
    // The layout's white squares lie across the stage from y 320 to 440 of 768.
    int inside = 0, outside = 0, whiter = 0;
    for (int y = 0; y < with.h; ++y)
        for (int x = 0; x < with.w; ++x) {
            // `sum` ignores direction and `lift` keeps it: a pixel with red up 10 and blue down 10
            // has sum 20 and lift 0, so it counts as changed but not as whiter.
            int sum = 0, lift = 0;
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(with.at(x, y, c) - bare.at(x, y, c));
                lift += with.at(x, y, c) - bare.at(x, y, c);
            }
            if (sum <= 6) continue;
            // Scaled by the height, so the band fits other picture sizes: at 384 rows it covers
            // rows 155 to 225.
            const float fy = float(y) / float(with.h);
            (fy >= 310.0f / 768 && fy <= 450.0f / 768 ? inside : outside) += 1;
            whiter += lift > 0 ? 1 : 0;
        }
    // Without this minimum, two identical pictures would pass both checks below, as 0 against 0.
    EXPECT_GT(inside, with.w * with.h / 40) << "the layout is not drawn";
    EXPECT_LE(outside, inside / 50) << "the picture changed away from the layout";
    EXPECT_GE(whiter, (inside + outside) * 9 / 10) << "the change is not the layout's white";
}

}  // namespace
}  // namespace vl
