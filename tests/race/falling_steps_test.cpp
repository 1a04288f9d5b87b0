// The falling leaves and the leaves kicked up by the tyres step once per logic frame from the frame's own data:
// a race whose every picture is blended halfway to the next frame leaves them as an unblended run does.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fixtures/car_writer.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "models/course.h"
#include "race/replay_player.h"
#include "race/synthetic_race.h"

namespace vl {
namespace {

using L = test::GameFolderLayout;

class FallingSteps : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new test::FakeGame;
        test::GameFolderOptions o;
        o.turnpike = true;
        test::write_game_folder(*folder, o);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static test::FakeGame* folder;
};
test::FakeGame* FallingSteps::folder = nullptr;

// Every leaf and petal of the three effects, in order, and the falling effects' car velocities.
std::vector<float> leaf_state(const ReplayPlayer& rp) {
    std::vector<float> s;
    const auto add = [&](const Vec3& v) { s.insert(s.end(), {v.x, v.y, v.z}); };
    for (const FallingFx& fx : rp.falling) {
        add(fx.velocity);
        for (const FallingFx::Particle& p : fx.particles) add(p.b.pos);
    }
    for (const TireLeaves::Leaf& l : rp.tire_leaves.leaves) {
        add(l.spawn);
        add(l.billboard.pos);
    }
    return s;
}

TEST_F(FallingSteps, PicturesBlendedToTheNextFrameStepTheLeavesAsUnblendedOnesDo) {
    test::DummyGpu gpu;
    ASSERT_TRUE(gpu.ok());
    struct Row {
        const char* stage;
        const char* what;
    } rows[] = {{L::kStage, "fallen leaves"}, {L::kTurnpikeStage, "tyre leaves"}};
    for (const Row& row : rows) {
        Course course;  // only its sections, which the steps look up
        ASSERT_TRUE(course.clip.init(row.stage)) << row.stage;
        auto plain = std::make_unique<ReplayPlayer>(), blended = std::make_unique<ReplayPlayer>();
        for (ReplayPlayer* rp : {plain.get(), blended.get()}) {
            test::make_race(*rp, 200);
            rp->replay.stage = row.stage;
            // Both cars report speeds that throw leaves up behind their wheels.
            for (int k = 0; k < 2; ++k) {
                std::vector<ReplayEffect>& effects = rp->replay.effects[size_t(k)];
                effects.resize(200);
                for (ReplayEffect& e : effects) {
                    e.values[14] = 6000;
                    e.flags[2] = 1;
                }
            }
        }
        // The player's first section of road, each frame drawn once.
        for (int f = 0; f < 150; ++f) {
            plain->scene_time = f;
            plain->set_view(false, 0, 1, false);
            plain->step_falling_fx(f, course);
            blended->scene_time = f + 1;
            blended->set_view(true, 0.5, 1, false);
            ASSERT_EQ(blended->shown_frame, f);
            ASSERT_GT(blended->shown_fraction, 0.0f);
            blended->step_falling_fx(f, course);
        }
        const std::vector<float> a = leaf_state(*plain), b = leaf_state(*blended);
        EXPECT_GT(a.size(), 60u) << row.what << " never came";
        EXPECT_EQ(a, b) << row.what;
    }
}

}  // namespace
}  // namespace vl
