// The race picture's passes on the synthetic game folder's stage and car (dummy GPU): the identity pass, the
// traffic a frame places, the cars' state after drawing, and the picture's projection.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "drive/replay_camera.h"
#include "fixtures/car_writer.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "gpu/draw_list.h"
#include "models/car.h"
#include "models/course.h"
#include "models/traffic.h"
#include "race/race_frames.h"
#include "race/replay_player.h"
#include "race/synthetic_race.h"

namespace vl {
namespace {

using L = test::GameFolderLayout;

// The game folder is written once for the whole suite and shared by its tests. They change only
// their own race, course and car objects, and a test that wrote to the folder would affect those
// after it.
class RacePasses : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new test::FakeGame;
        test::write_game_folder(*folder);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static test::FakeGame* folder;
};
test::FakeGame* RacePasses::folder = nullptr;

TEST_F(RacePasses, IdentityPassPlacesTrafficWithoutADrawListAndCarsAreResetAfterDrawing) {
    test::DummyGpu gpu;
    ASSERT_TRUE(gpu.ok());
    Course course;
    ASSERT_TRUE(course.load(L::kStage, L::kArea, {}));
    Car car;
    ASSERT_TRUE(car.load(CarConfig{}));
    auto rp = std::make_unique<ReplayPlayer>();
    test::make_race(*rp);
    // The frame drawn must be the one asked of the replay's camera below, or the eye and view
    // values could not agree.
    rp->scene_time = 60;
    rp->set_view(false, 0, 1, false);
    Traffic traffic;
    const Lighting light = day_lighting();
    Vec3 eye;
    float v8 = 0, v10 = 0;
    // The flag before 61440 selects the identity pass. The eye and the view matrix's elements 8
    // and 10 come back through the last three arguments.
    rp->draw(course, car, traffic, light, GpuTexture{}, 1.7708334f, true, 61440, eye, v8, v10);
    EXPECT_EQ(draw_sink(), nullptr);
    ASSERT_FALSE(traffic.entries.empty());
    for (const Traffic::Item& e : traffic.entries) EXPECT_EQ(e.model->name, "OTH_NZE121") << "model 144 is never drawn";
    const ReplayCamera cam = rp->replay.camera(60, 0);
    EXPECT_EQ(eye.x, cam.eye.x);
    EXPECT_EQ(eye.z, cam.eye.z);
    EXPECT_FLOAT_EQ(v8, float(cam.view.m[8]));
    EXPECT_FLOAT_EQ(v10, float(cam.view.m[10]));

    // Giving the replay a tune makes the player's car differ from the plain one while it is drawn.
    // The Car belongs to the caller and outlives the call, so a wheel pose, muffler or contact
    // centre left on it would carry over into the next draw.
    rp->replay.has_config = true;
    rp->replay.tune_power = 3;
    rp->draw(course, car, traffic, light, GpuTexture{}, 1.7708334f, false, 61440, eye, v8, v10);
    EXPECT_EQ(draw_sink(), nullptr) << "the deferred list is flushed and unset";
    EXPECT_FALSE(car.wheel_pose_set);
    EXPECT_EQ(car.muffler_level, 17) << "the tune goes back after the player's car is drawn";
    EXPECT_FALSE(car.contact_centre_set);
}

// The main pass queues only the traffic its view can show: a car behind the camera is left out of the
// deferred list (the identity pass, which has none, still places every car).
TEST_F(RacePasses, TrafficOutsideTheViewIsNotQueued) {
    test::DummyGpu gpu;
    ASSERT_TRUE(gpu.ok());
    Course course;
    ASSERT_TRUE(course.load(L::kStage, L::kArea, {}));
    Car car;
    ASSERT_TRUE(car.load(CarConfig{}));
    auto rp = std::make_unique<ReplayPlayer>();
    test::make_race(*rp);
    const ReplayCamera cam = rp->replay.camera(60, 0);
    // A copy, not a reference: the car already in the frame has to stay where it is, so that one
    // car is ahead of the camera and one behind. back() needs the frame to hold traffic.
    ReplayTraffic behind = rp->replay.traffic_frames[60].back();
    behind.pose = test::on_road(0, cam.eye.z - 400);  // 400 behind the eye, looking ahead
    rp->replay.traffic_frames[60].push_back(behind);
    rp->scene_time = 60;
    rp->set_view(false, 0, 1, false);
    Traffic traffic;
    const Lighting light = day_lighting();
    Vec3 eye;
    float v8 = 0, v10 = 0;
    // Reads the entries through a reference, so each call counts those of the latest draw. The
    // camera looks towards growing z, so a smaller z than the eye's is behind it.
    const auto behind_eye = [&] {
        int n = 0;
        for (const Traffic::Item& e : traffic.entries) n += e.position.z < cam.eye.z;
        return n;
    };
    // The identity pass comes first because it places every car and so gives the total. The main
    // pass must then list fewer, but not none: a view test that dropped everything would also
    // leave no car behind the eye.
    rp->draw(course, car, traffic, light, GpuTexture{}, 1.7708334f, true, 61440, eye, v8, v10);
    EXPECT_GT(behind_eye(), 0) << "the identity pass places the car behind the eye";
    const size_t all = traffic.entries.size();
    rp->draw(course, car, traffic, light, GpuTexture{}, 1.7708334f, false, 61440, eye, v8, v10);
    EXPECT_EQ(behind_eye(), 0) << "the car behind the eye was queued";
    EXPECT_GT(traffic.entries.size(), 0u) << "the car ahead is queued";
    EXPECT_LT(traffic.entries.size(), all);
}

TEST(RaceProjection, MapsTheNearPlaneToZeroAndTheFarDistanceToOne) {
    const DMat4 p = race_projection(58, 16.0 / 9, 5);
    // The view looks along negative z, so the near plane of 5 lies at -5. Depth 0 there requires
    // element 14 to be five times element 10. The far distance of 35700 is not an argument; the
    // projection supplies it.
    for (const auto& [z, depth] : {std::pair{-5.0, 0.0}, std::pair{-35700.0, 1.0}}) {
        // Only the depth and w rows are worked out, for a point on the view axis. Depth is their
        // quotient, so the common sign of the two does not matter.
        const double cz = p.m[10] * z + p.m[14], cw = p.m[11] * z;
        EXPECT_NEAR(cz / cw, depth, 1e-9) << z;
    }
}

}  // namespace
}  // namespace vl
