// The C glue: live counts, the frame index, GPU time labels, native resources (not available here), the
// blocking read-back and the sample-count query.
#include <gtest/gtest.h>

#include <vector>

#include "gpu_harness.h"
#include "platform/gfx.h"
#include "platform/gpu_glue.h"

namespace vl {
namespace {

using namespace gfx;

TEST(GpuGlue, CountsAreZeroBeforeSetUpAndLiveAfter) {
    gfx::shutdown();
    int out[6] = {9, 9, 9, 9, 9, 9};
    vl_sg_pool_used(out);
    EXPECT_EQ(std::vector<int>(out, out + 6), std::vector<int>(6, 0));
    test::GfxScope scope(Backend::dummy);
    ASSERT_TRUE(scope.ok());
    make_sampler({});
    make_sampler({});
    test::make_target(2, 2);  // an image with a colour view and a texture view
    vl_sg_pool_used(out);
    EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{0, 1, 2, 0, 0, 2}));
    const int f = vl_sg_frame_index();
    commit();
    EXPECT_EQ(vl_sg_frame_index(), f + 1);
}

TEST(GpuGlue, NativeResourcesAreNotAvailable) {
    const uint8_t data[64] = {};
    const int rows[16] = {16}, levels[16] = {64};
    EXPECT_EQ(vl_mtl_new_buffer(nullptr, data, sizeof data), nullptr);
    EXPECT_EQ(vl_mtl_new_texture(nullptr, 4, false, 4, 4, 1, data, rows, levels), nullptr);
    vl_mtl_release_buffer(nullptr);
    vl_mtl_release_texture(nullptr);
}

double g_last_ms = -1;
int g_last_label = -1;
int g_calls = 0;
void sink(int label, double ms) {
    g_last_label = label;
    g_last_ms = ms;
    ++g_calls;
}

// Some GPU work for the timers to measure.
void busy_pass(const test::Target& t) {
    Pass p;
    p.attachments.colors[0] = t.color;
    for (int i = 0; i < 4; ++i) {
        begin_pass(p);
        end_pass();
    }
}

TEST(GpuGlue, LabelsReportGpuTimeAndRefuseInsideAPass) {
    test::GfxScope scope(Backend::gl);
    ASSERT_TRUE(scope.ok());
    g_calls = 0;
    vl_gpu_set_sink(sink);
    const test::Target t = test::make_target(256, 256);
    Pass p;
    p.attachments.colors[0] = t.color;
    begin_pass(p);
    EXPECT_FALSE(vl_gpu_label(1, false));
    end_pass();

    busy_pass(t);
    ASSERT_TRUE(vl_gpu_label(7, true));  // flushed: measured and delivered before it returns
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_last_label, 7);
    EXPECT_GT(g_last_ms, 0.0);

    busy_pass(t);
    ASSERT_TRUE(vl_gpu_label(3, false));  // the frame's time, once the frame has run
    vl_gpu_frame_probe();
    EXPECT_EQ(vl_gpu_frame_ms(), -1.0);
    commit();
    gfx::finish();
    vl_gpu_frame_begin();
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(g_last_label, 3);
    EXPECT_GT(g_last_ms, 0.0);
    EXPECT_GT(vl_gpu_frame_ms(), 0.0);
    vl_gpu_set_sink(nullptr);
}

TEST(GpuGlue, ReadBackIsTopRowFirstAndSampleCountsFollowTheDevice) {
    test::GfxScope scope(Backend::gl);
    ASSERT_TRUE(scope.ok());
    const test::Target t = test::make_target(4, 2);
    Pass p;
    p.attachments.colors[0] = t.color;
    p.action.colors[0].clear_value[0] = 1;  // red
    begin_pass(p);
    end_pass();
    std::vector<uint8_t> px(4 * 2 * 4);
    ASSERT_TRUE(vl_readback_rgba8_mtl(t.image.id, 4, 2, px.data()));
    EXPECT_EQ(test::pixel(px, 4, 3, 1), (test::Rgba{255, 0, 0, 255}));
    EXPECT_FALSE(vl_readback_rgba8_mtl(0, 4, 2, px.data()));
    EXPECT_EQ(vl_mtl_supports_samples(nullptr, 4), supports_samples(PixelFormat::rgba8, 4));
    EXPECT_TRUE(vl_mtl_supports_samples(nullptr, 1));
    EXPECT_FALSE(vl_mtl_supports_samples(nullptr, 3));
    EXPECT_FALSE(vl_mtl_supports_samples(nullptr, 64));
}

}  // namespace
}  // namespace vl
