// The race picture drawn on GL (Mesa's software renderer): the main pass of the synthetic stage with the
// player's car and a rival, read back: the same frame gives the same pixels, a solo replay leaves the rival
// out and the in-car view the player's car.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/app.h"
#include "app/picture.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "gpu/readback.h"
#include "gpu/render_target.h"
#include "gpu/resolution.h"
#include "gpu/texture.h"
#include "models/car.h"
#include "models/course.h"
#include "models/traffic.h"
#include "platform/gfx.h"
#include "platform/gpu_harness.h"
#include "race/replay_player.h"
#include "race/synthetic_race.h"

namespace vl {
namespace {

using L = test::GameFolderLayout;

// GL: the main pass read back.
class RacePicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The game folder is written once and shared by the suite's tests, which read their stage
        // and car from it.
        folder = new test::FakeGame;
        test::write_game_folder(*folder);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static gfx::Desc desc() {
        gfx::Desc d;
        d.buffer_pool_size = 2048;
        d.image_pool_size = 1024;
        d.view_pool_size = 2048;
        d.pipeline_pool_size = 256;
        d.shader_pool_size = 64;
        return d;
    }
    void SetUp() override {
        ASSERT_TRUE(gpu.ok());
        // The pipelines and the scene targets have to agree on format and sample count, so rgba8
        // and 1 sample are used throughout. The targets take the same size as the render
        // resolution.
        set_render_res(kW, kH, 1);
        Car::init_pipelines(gfx::PixelFormat::rgba8, 1);
        Course::init_pipelines(gfx::PixelFormat::rgba8, 1);
        G.scene_targets = make_scene_targets(kW, kH, 1);
        course = std::make_unique<Course>();
        car = std::make_unique<Car>();
        ASSERT_TRUE(course->load(L::kStage, L::kArea, {}));
        ASSERT_TRUE(car->load(CarConfig{}));
        car->composite_paint();
        rp = std::make_unique<ReplayPlayer>();
        test::make_race(*rp);
    }
    void TearDown() override {
        rp.reset();
        car.reset();
        course.reset();
        // G is global and outlives the fixture. Its targets are dropped here, while the gpu member
        // still exists, as are the course, the car and the player before them.
        G.scene_targets = SceneTargets{};
    }

    std::vector<uint8_t> picture(int frame) {
        rp->scene_time = frame;
        // An unblended view: the picture shows the logic frame itself, so it depends on the frame
        // number and the replay's data alone.
        rp->set_view(false, 0, 1, false);
        const float sky[4] = {0.45f, 0.47f, 0.5f, 1};
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(begin_scene_pass(sky));
        Traffic traffic;
        Vec3 eye;
        float v8, v10;
        rp->draw(*course, *car, traffic, day_lighting(), make_solid(150, 160, 175, 255), picture_aspect(), false,
                 61440, eye, v8, v10);
        end_scene_pass();
        std::vector<uint8_t> px;
        EXPECT_TRUE(readback_rgba8(G.scene_targets.main.color, kW, kH, px));
        return px;
    }

    static int differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int n = 0;
        // Alpha is ignored, and a pixel counts once its RGB differences add up to more than 12: 4
        // in each channel does not count, 5 in each does. Only the length both pictures share is
        // compared.
        for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
            if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 12) ++n;
        return n;
    }

    static constexpr int kW = 320, kH = 180;
    static test::FakeGame* folder;
    // Declared before the course, the car and the player, so it is built before them and destroyed
    // after them.
    test::GfxScope gpu{gfx::Backend::gl, desc()};
    std::unique_ptr<Course> course;
    std::unique_ptr<Car> car;
    std::unique_ptr<ReplayPlayer> rp;
};

test::FakeGame* RacePicture::folder = nullptr;

TEST_F(RacePicture, ShowsBothCarsAndLeavesOutTheSoloRivalAndTheInCarPlayer) {
    const std::vector<uint8_t> both = picture(50);
    // An empty readback would make every comparison report 0 differences, so the size is settled
    // first.
    ASSERT_EQ(both.size(), size_t(kW) * kH * 4);
    EXPECT_EQ(differing(both, picture(50)), 0) << "the same frame draws the same picture";

    rp->replay_solo = true;
    const std::vector<uint8_t> solo = picture(50);
    // The picture has 57600 pixels, so the rival must change more than 144 of them. The player's
    // car, nearer the view, must change more than 576 below.
    EXPECT_GT(differing(both, solo), kW * kH / 400) << "the rival is drawn, and left out of a solo replay";
    rp->replay_solo = false;

    // Only frame 50 of the first track is hidden, which is the frame that picture draws.
    rp->replay.tracks[0].frames[50].shown = 0;  // the in-car view
    const std::vector<uint8_t> in_car = picture(50);
    EXPECT_GT(differing(both, in_car), kW * kH / 100) << "the player's car is not drawn from inside";
    // One picture lacks the rival and the other the player's car, so they must also differ from
    // each other.
    EXPECT_GT(differing(solo, in_car), kW * kH / 400);
}

}  // namespace
}  // namespace vl
