// Refitting the render targets to the setting, the window and the memory budget (on the dummy GPU backend:
// the targets are real objects with ids, without pixels).
#include <gtest/gtest.h>

#include <string>

#include "app/render_refit.h"
#include "gpu/resolution.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// The fixture brings up the dummy GPU layer at a known render size, and the tests hand
// refit_render_res a request that points at its scene and flow targets. What a refit did is read
// from the returned result, the targets themselves and the line on stderr. The last test goes
// through apply_render_settings, which turns option values into a new setting and sample count
// before it refits. The targets belong to the GPU layer, so TearDown destroys them before the
// shutdown.
class RenderRefitTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        // With 8 samples on offer from the device, the fall to 4 in the budget test comes from
        // memory and not from a device limit.
        d.dummy_max_samples = 8;
        ASSERT_TRUE(gfx::setup(d));
        // The render size is global and outlives a test, so it is put back to one start value
        // here.
        set_render_res(1360, 768, 1);
    }
    void TearDown() override {
        destroy_scene_targets(scene);
        destroy_render_target(flow);
        gfx::shutdown();
    }
    // The request points at the fixture's own targets, so a refit changes `scene` and `flow` in
    // place. The callbacks stay unset unless a test fills them in.
    RenderRefit refit_for(RenderResSetting s, int msaa) {
        RenderRefit r;
        r.setting = s;
        r.msaa = msaa;
        r.window_w = 1920;
        r.window_h = 1080;
        r.scene = &scene;
        r.flow_target = &flow;
        return r;
    }
    SceneTargets scene;
    RenderTarget flow;
};

TEST_F(RenderRefitTest, StartMakesTheStageTargetsQuietly) {
    RenderRefit r = refit_for({}, 1);
    testing::internal::CaptureStderr();
    // The last argument forces the refit: the default setting gives the 1360x768 that SetUp
    // already set, yet the targets are made and reported as changed.
    const RefitResult out = refit_render_res(r, "start", true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(out.changed);
    EXPECT_EQ(out.width, 1360);
    EXPECT_EQ(scene.main.width, 1360);
    EXPECT_EQ(gfx::query_image_state(scene.main.depth), gfx::State::valid);
    EXPECT_EQ(scene.hdr.format, gfx::PixelFormat::rgba16f);
    EXPECT_EQ(gfx::query_image_state(flow.color), gfx::State::invalid);  // no flow target: none made
}

TEST_F(RenderRefitTest, SamplesFallUntilTheTargetsFitTheBudget) {
    RenderResSetting big;
    ASSERT_TRUE(parse_render_res("5120x2880", big));
    RenderRefit r = refit_for(big, 8);
    testing::internal::CaptureStderr();
    const RefitResult out = refit_render_res(r, "start", true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.samples, 4);
    EXPECT_EQ(scene.main.samples, 4);
    // At 4 samples this works out to 128 bytes a pixel: 5120 x 2880 x 128 is 1800 MB of 1024 x
    // 1024 bytes. The 142 MB expected for 1440x810 in the settings test has the same rate, so a
    // change of target formats can move both figures.
    EXPECT_EQ(log, "vorlyn: render 5120x2880 (5120x2880), msaa 4 of 8 asked, targets 1800 MB (start)\n");
    EXPECT_EQ(render_res().samples, 4);
}

TEST_F(RenderRefitTest, NothingIsRemadeWithoutAChangeUnlessForced) {
    RenderResSetting pct;
    ASSERT_TRUE(parse_render_res("150%", pct));
    RenderRefit r = refit_for(pct, 1);
    // Its size does not matter, but it must exist: a refit leaves an absent flow target absent.
    flow = make_render_target(4, 4, gfx::PixelFormat::rgba8, false, 1);
    int post = 0, hud = 0, post_w = 0, post_h = 0;
    r.post_init = [&](int w, int h) {
        ++post;
        post_w = w;
        post_h = h;
    };
    r.refit_dependents = [] { return true; };
    r.update_hud = [&] { ++hud; };
    testing::internal::CaptureStderr();
    RefitResult out = refit_render_res(r, "settings", false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vorlyn: render 2880x1620 (150%), msaa 1, targets 231 MB (settings)\n");
    EXPECT_TRUE(out.changed);
    EXPECT_EQ(flow.width, 2880);  // an existing flow target follows the render size
    EXPECT_EQ(flow.samples, 1);
    EXPECT_EQ(post, 1);
    EXPECT_EQ(post_w, 2880);
    EXPECT_EQ(post_h, 1620);
    EXPECT_EQ(hud, 1);
    // A copy of the handle, so the old image can still be queried after the scene's own handle is
    // replaced.
    const gfx::Image kept = scene.main.color;
    // Same setting, same window and no force: the kept image id and the post count still at 1 show
    // that nothing was made again.
    out = refit_render_res(r, "the window's size", false);
    EXPECT_FALSE(out.changed);
    EXPECT_EQ(scene.main.color.id, kept.id);
    EXPECT_EQ(post, 1);
    // The window halves: the scaled size follows.
    r.window_w = 960;
    r.window_h = 540;
    testing::internal::CaptureStderr();
    out = refit_render_res(r, "the window's size", false);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(out.changed);
    EXPECT_EQ(scene.main.width, 1440);
    EXPECT_EQ(post_w, 1440);
    EXPECT_EQ(gfx::query_image_state(kept), gfx::State::invalid);  // the old targets were destroyed
}

TEST_F(RenderRefitTest, SettingsChangeScaleAndSamples) {
    RenderRefit r = refit_for({}, 1);
    refit_render_res(r, "start", true);
    int scale = 100;
    std::string text = "1920x1080";
    RenderSettings st;
    st.options_render_scale = 75;
    st.options_msaa = 4;
    st.options_render_res_text = &text;
    st.render_scale = &scale;
    testing::internal::CaptureStderr();
    // The scale replaces the old explicit size: 75% of the 1920x1080 window is 1440x810, and the
    // size text is emptied through its pointer.
    EXPECT_TRUE(apply_render_settings(st, r));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vorlyn: render 1440x810 (75%), msaa 4, targets 142 MB (settings)\n");
    EXPECT_EQ(scale, 75);
    EXPECT_EQ(text, "");
    EXPECT_EQ(r.setting.percent, 75);
    EXPECT_EQ(r.msaa, 4);

    st.options_msaa = 3;  // not a count: the old one stays
    testing::internal::CaptureStderr();
    apply_render_settings(st, r);
    // The exact match also shows that no render line follows, as scale and samples are what they
    // were.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vorlyn: unknown msaa 3 (1, 2, 4, 8)\n");
    EXPECT_EQ(r.msaa, 4);

    gfx::shutdown();  // without a GPU layer the settings are taken but nothing is refitted
    st.options_render_scale = 50;
    EXPECT_FALSE(apply_render_settings(st, r));
    EXPECT_EQ(scale, 50);
    // The shutdown has already ended these images, so the handles are cleared before TearDown
    // would destroy them.
    scene = {};
}

}  // namespace
}  // namespace vl
