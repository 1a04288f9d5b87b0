/*
 * Checks, on the dummy graphics backend, how a wanted sample count is cut to the device's limit,
 * and how a chosen render size turns into a generation number, an aspect and a mapping from
 * picture to stage coordinates. The render resolution is state that outlives a call, so the
 * generation is compared with a value read after a first setting.
 */
#include <gtest/gtest.h>

#include "gpu/resolution.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// Sample counts asked against what devices of different reach support.
TEST(Resolution, SampleCountsStepDownToWhatTheDeviceTakes) {
    struct Case {
        int device_max, wanted, want;
    };
    // Counts fall to a power of two: 5 on a device of 8 gives 4, 3 gives 2, and anything below 1
    // gives 1.
    const Case cases[] = {{8, 16, 8}, {4, 16, 4}, {8, 5, 4}, {1, 2, 1}, {2, 3, 2}, {8, 1, 1}, {8, -3, 1}};
    for (const Case& c : cases) {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        d.dummy_max_samples = c.device_max;
        ASSERT_TRUE(gfx::setup(d));
        EXPECT_EQ(gpu_msaa_samples(c.wanted), c.want) << c.wanted << " on a device of " << c.device_max;
        gfx::shutdown();
    }
}

TEST(Resolution, GenerationMovesOnlyOnChangeAndAspectKeepsTheStageWithinItsWindow) {
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    d.dummy_max_samples = 2;
    ASSERT_TRUE(gfx::setup(d));
    set_render_res(1360, 768, 1);
    const uint32_t g = render_res_generation();
    EXPECT_FALSE(set_render_res(1360, 768, 1));
    EXPECT_TRUE(set_render_res(1920, 1080, 3));
    EXPECT_EQ(render_res().samples, 2);
    EXPECT_EQ(render_res_generation(), g + 1);
    EXPECT_FALSE(set_render_res(1920, 1080, 2));  // the same after the device's answer
    EXPECT_EQ(render_res_generation(), g + 1);

    struct Case {
        int w, h;
        float aspect;
    };
    // 1362x768 still reports the stage's 1360/768, while 1366x768 reports its own ratio; zero or
    // negative sides fall back to the stage's.
    const Case cases[] = {{1920, 1080, 1.7777778f}, {1362, 768, 1.7708334f}, {1366, 768, 1.7786458f},
                          {0, 0, 1.7708334f}, {1024, 768, 1.3333334f}, {-5, 768, 1.7708334f}};
    for (const Case& c : cases) {
        set_render_res(c.w, c.h, 1);
        EXPECT_FLOAT_EQ(picture_aspect(), c.aspect) << c.w << "x" << c.h;
    }

    // A stage letterboxed left and right maps its edges to 0 and 1; a stage-shaped picture stays as it is.
    set_render_res(2720, 768, 1);
    // At twice the stage's width the stage fills the middle half, 0.25 to 0.75.
    float x0 = 0.25f, x1 = 0.75f, y = 0.6f;
    picture_to_stage01(x0, y);
    picture_to_stage01(x1, y);
    EXPECT_NEAR(x0, 0.0f, 1e-6f);
    EXPECT_NEAR(x1, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(y, 0.6f);
    set_render_res(1360, 1536, 1);  // letterboxed top and bottom
    float tx = 0.5f, ty = 0.25f;
    picture_to_stage01(tx, ty);
    EXPECT_NEAR(tx, 0.5f, 1e-6f);
    EXPECT_NEAR(ty, 0.0f, 1e-6f);
    set_render_res(1360, 768, 1);
    gfx::shutdown();
}

}  // namespace
}  // namespace vl
