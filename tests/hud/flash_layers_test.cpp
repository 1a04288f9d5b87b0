// A layout movie shown and hidden through its in/out globals, on the GPU layer's dummy backend with a movie
// whose "get_scene_flag_out" follows "get_scene_inout" - 1 at every frame.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/cutin_files.h"
#include "fixtures/fake_game.h"
#include "gpu/render_target.h"
#include "hud/flash_layers.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// Each test gets a freshly loaded layout named PROBE. Loading must succeed, or SetUp stops there.
class FlashLayer : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        target = make_render_target(340, 192, gfx::PixelFormat::rgba8, false, 1);
        test::write_cutin_layout(game, "EVENT/PROBE");
        ASSERT_TRUE(f.load(game.path("data_jp/flash/DRIVE/Race/EVENT/PROBE.LMD")));
    }
    void TearDown() override {
        destroy_render_target(target);
        gfx::shutdown();
    }
    // Whether draw put anything on the target.
    bool drawn() {
        // The list is emptied first, so what is found afterwards comes from this draw.
        f.draws.clear();
        f.draw(target);
        return !f.draws.empty();
    }
    test::FakeGame game;
    RenderTarget target;
    FlashInOut f;
};

TEST_F(FlashLayer, InAndOutReachTheMovieAtTheNextStepAndOutWins) {
    // A global that was not set reads as NaN, which keeps it apart from one that is 0.
    EXPECT_EQ(f.get("country_version00"), 0);
    EXPECT_TRUE(std::isnan(f.get("never_set")));
    EXPECT_FALSE(drawn()) << "a layout never sent in is not drawn, though its movie runs";
    // The result tells what the step wrote into the movie: 0 for nothing, 1 for in, 2 for out.
    EXPECT_EQ(f.step(), 0);

    // Going in is just a request until the next step; the movie's global is still unset directly
    // after the call.
    f.in();
    EXPECT_EQ(f.in_pending, 1) << "the movie never set get_scene_inout";
    EXPECT_TRUE(std::isnan(f.get("get_scene_inout")));
    EXPECT_EQ(f.step(), 1);
    EXPECT_EQ(f.get("get_scene_inout"), 1);
    f.in();
    EXPECT_EQ(f.in_pending, 0) << "already 1: nothing written again";
    EXPECT_TRUE(drawn());

    // The global goes back to 0 so that in makes a new request. With both requests waiting, one
    // step leaves the movie at 2.
    f.set("get_scene_inout", 0);
    f.in();
    f.out();
    EXPECT_TRUE(f.in_pending && f.out_pending);
    EXPECT_TRUE(f.going_out && !f.shown);
    EXPECT_EQ(f.step(), 2);
    EXPECT_EQ(f.get("get_scene_inout"), 2);
}

TEST_F(FlashLayer, AGoingOutLayoutIsDrawnUntilTheMovieHasGoneOut) {
    f.in();
    f.step();
    f.out();
    EXPECT_TRUE(drawn()) << "out pending";
    EXPECT_FALSE(f.out_done());
    f.step();  // writes 2; the movie's frame then sets get_scene_flag_out to 1
    EXPECT_TRUE(f.out_done());
    EXPECT_FALSE(drawn());
    // Sending the layout in makes it visible at once, before any step has reached the movie.
    f.in();
    EXPECT_TRUE(drawn());
    // Unlike in and out, reset writes the movie's global directly, without waiting for a step.
    f.reset();
    EXPECT_EQ(f.get("get_scene_inout"), 0);
    EXPECT_FALSE(f.shown || f.going_out || f.in_pending || f.out_pending);
}

// With no movie a request can't be delivered: the step writes nothing and the request stays
// pending. Globals that are set are dropped, and drawing adds nothing, even on a target that was
// not made.
TEST(FlashLayerMissing, ALayoutThatDidNotLoadIsHarmless) {
    test::FakeGame game;
    FlashInOut f;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.load(game.path("data_jp/flash/DRIVE/Race/EVENT/ABSENT.LMD")));
    testing::internal::GetCapturedStderr();
    f.set("x", 1);
    EXPECT_TRUE(std::isnan(f.get("x")));
    f.in();
    EXPECT_EQ(f.step(), 0);
    EXPECT_EQ(f.in_pending, 1);
    RenderTarget none;
    f.draw(none);
    EXPECT_TRUE(f.draws.empty());
}

}  // namespace
}  // namespace vl
