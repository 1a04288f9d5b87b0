/*
 * Checks on the dummy graphics backend how render targets are made, refitted and destroyed, and
 * how the render resolution settings behave. The fixture sets the backend up before a test and
 * shuts it down afterwards, so the exact pool counts cover only what that test made. Targets are
 * judged through the ids their views point to and through live image counts, which expose leaks
 * without drawing a pixel.
 */
#include <gtest/gtest.h>

#include "gpu/render_target.h"
#include "gpu/resolution.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// The dummy backend keeps ids, pools and validation without a GPU; it supports 1, 2 and 4 samples here.
class DummyGpu : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc desc;
        desc.backend = gfx::Backend::dummy;
        // A limit of 4 makes a request for 8 or 16 samples fall back, which the resolution test
        // relies on.
        desc.dummy_max_samples = 4;
        ASSERT_TRUE(gfx::setup(desc));
    }
    void TearDown() override { gfx::shutdown(); }
};

TEST_F(DummyGpu, SingleSampleTargetHasNoMultisampleParts) {
    // Zero samples is accepted and stored as 1.
    RenderTarget t = make_render_target(64, 32, gfx::PixelFormat::rgba8, false, 0);
    EXPECT_EQ(t.samples, 1);
    EXPECT_EQ(t.msaa.id, 0u);
    EXPECT_EQ(t.resolve_view.id, 0u);
    EXPECT_EQ(t.depth.id, 0u);
    EXPECT_EQ(gfx::query_view_image(t.color_view).id, t.color.id);
    EXPECT_EQ(gfx::query_view_image(t.texture_view).id, t.color.id);
    const gfx::Counts live = gfx::pool_counts();
    EXPECT_EQ(live.images, 1);
    // Both views look at the one colour image: without multisampling, the image drawn into is also
    // the one sampled.
    EXPECT_EQ(live.views, 2);

    destroy_render_target(t);
    EXPECT_EQ(gfx::pool_counts().images, 0);
    EXPECT_EQ(gfx::pool_counts().views, 0);
    EXPECT_EQ(t.format, gfx::PixelFormat::rgba8);
    EXPECT_EQ(t.samples, 1);
    EXPECT_EQ(t.width, 0);
    destroy_render_target(t);  // an empty target: nothing to do
}

TEST_F(DummyGpu, MultisampledTargetDrawsIntoMsaaAndSamplesTheResolvedImage) {
    RenderTarget t = make_render_target(64, 32, gfx::PixelFormat::rgba8, true, 4);
    ASSERT_NE(t.msaa.id, 0u);
    EXPECT_EQ(gfx::query_view_image(t.color_view).id, t.msaa.id);
    EXPECT_EQ(gfx::query_view_image(t.texture_view).id, t.color.id);
    EXPECT_EQ(gfx::query_view_image(t.resolve_view).id, t.color.id);
    // Depth has to match the multisampled image it is drawn with, while the colour image stays
    // single-sampled because it receives the resolve.
    EXPECT_EQ(gfx::query_image_info(t.depth).sample_count, 4);
    EXPECT_EQ(gfx::query_image_info(t.color).sample_count, 1);

    // The target's own pass is accepted by the layer.
    gfx::begin_pass(render_target_pass(t, gfx::PassAction{}));
    EXPECT_TRUE(gfx::in_pass());
    gfx::end_pass();
    destroy_render_target(t);
    EXPECT_EQ(gfx::pool_counts().images, 0);
}

TEST_F(DummyGpu, ARefitRemakesOnlyATargetThatNoLongerFits) {
    RenderTarget t;
    EXPECT_FALSE(render_target_fits(t, 64, 32, 1)) << "an empty target never fits";
    EXPECT_TRUE(refit_render_target(t, 64, 32, gfx::PixelFormat::rgba8, true, 1));
    const uint32_t made = t.color.id;
    EXPECT_FALSE(refit_render_target(t, 64, 32, gfx::PixelFormat::rgba8, true, 1));
    EXPECT_EQ(t.color.id, made);
    EXPECT_TRUE(refit_render_target(t, 64, 33, gfx::PixelFormat::rgba8, true, 1)) << "the height alone";
    EXPECT_TRUE(refit_render_target(t, 64, 33, gfx::PixelFormat::rgba8, true, 2)) << "the samples alone";
    EXPECT_EQ(t.samples, 2);
    EXPECT_NE(t.depth.id, 0u);
    // One multisampled image, one resolved colour image and one depth image.
    EXPECT_EQ(gfx::pool_counts().images, 3) << "the replaced targets are gone";
    // The target still holds the old id here, so a fit cannot be judged by size and sample count
    // alone.
    gfx::destroy_image(t.color);
    EXPECT_FALSE(render_target_fits(t, 64, 33, 2)) << "a target whose image is gone is remade";
    destroy_render_target(t);
}

TEST_F(DummyGpu, RenderResolutionKeepsSupportedSamplesAndCountsChanges) {
    EXPECT_EQ(gpu_msaa_samples(1), 1);
    EXPECT_EQ(gpu_msaa_samples(16), 4);  // 8 is not supported here
    // Unsupported counts round down, so 3 becomes 2.
    EXPECT_EQ(gpu_msaa_samples(3), 2);
    const uint32_t g0 = render_res_generation();
    EXPECT_FALSE(set_render_res(render_res().width, render_res().height, render_res().samples));
    EXPECT_EQ(render_res_generation(), g0);
    // The request for 8 samples is stored as 4, and the whole change raises the generation by one.
    EXPECT_TRUE(set_render_res(1920, 1080, 8));
    EXPECT_EQ(render_res().samples, 4);
    EXPECT_EQ(render_res_generation(), g0 + 1);
    EXPECT_FLOAT_EQ(picture_aspect(), 1920.0f / 1080.0f);
    // 1362x768 reports the ratio of 1360x768, about 1.771, not its own 1.773.
    set_render_res(1362, 768, 1);
    EXPECT_FLOAT_EQ(picture_aspect(), 1360.0f / 768.0f);
    // At twice the 1360 width the stage spans the middle half of the picture, so x = 0.25 is its
    // left edge: (0.25 - 0.5) * 2 + 0.5 = 0. The height matches, so y is unchanged.
    set_render_res(2720, 768, 1);
    float x = 0.25f, y = 0.3f;
    picture_to_stage01(x, y);
    EXPECT_NEAR(x, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(y, 0.3f);
    set_render_res(1360, 768, 1);
    // For 10000 pixels this is 128 bytes each at 4 samples and 52 at 1.
    EXPECT_DOUBLE_EQ(render_res_bytes(100, 100, 4), 1280000);
    EXPECT_DOUBLE_EQ(render_res_bytes(100, 100, 1), 520000);
    set_pass_samples(0);
    EXPECT_EQ(pass_samples(), 1);
}

}  // namespace
}  // namespace vl
