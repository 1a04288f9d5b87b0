// The C glue: live counts, the frame index, GPU time labels, native resources made on loading threads, the
// blocking read-back and the sample-count query.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "gpu_harness.h"
#include "platform/gfx.h"
#include "platform/gl_share.h"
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

TEST(GpuGlue, NativeResourcesNeedADeviceAndWholeArguments) {
    const uint8_t data[64] = {};
    const int rows[16] = {16}, levels[16] = {64};
    int marker = 0;
    const void* device = &marker;  // never reached: every call below is refused on its arguments first
    EXPECT_EQ(vl_mtl_new_buffer(nullptr, data, sizeof data), nullptr);
    EXPECT_EQ(vl_mtl_new_buffer(device, nullptr, sizeof data), nullptr);
    EXPECT_EQ(vl_mtl_new_buffer(device, data, 0), nullptr);
    EXPECT_EQ(vl_mtl_new_texture(nullptr, 4, false, 4, 4, 1, data, rows, levels), nullptr);
    EXPECT_EQ(vl_mtl_new_texture(device, 5, false, 4, 4, 1, data, rows, levels), nullptr);
    EXPECT_EQ(vl_mtl_new_texture(device, 4, false, 4, 4, 0, data, rows, levels), nullptr);
    EXPECT_EQ(vl_mtl_new_texture(device, 4, false, 4, 4, 1, nullptr, rows, levels), nullptr);
    vl_mtl_release_buffer(nullptr);
    vl_mtl_release_texture(nullptr);
}

TEST(GpuGlue, WithoutLoaderContextsThereIsNoNativeDevice) {
    test::GfxScope scope(Backend::gl);
    ASSERT_TRUE(scope.ok());
    EXPECT_EQ(native_device(), nullptr);
}

// A 4x2 RGBA8 picture whose pixels all differ.
std::vector<uint8_t> ramp(uint8_t base) {
    std::vector<uint8_t> px(4 * 2 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(base + i * 7);
    return px;
}

ImageDesc rgba_desc(const std::vector<uint8_t>& px, const void* native) {
    ImageDesc d;
    d.width = 4;
    d.height = 2;
    d.data.mip_levels[0] = {px.data(), px.size()};
    d.native = native;
    return d;
}

// Made on another thread through a context that shares the window's objects, the texture is taken over by
// the first image whose description it matches (its own pixels, not the description's, are read back),
// once only; an image that does not match, or comes later, uploads its own data.
TEST(GpuGlue, TexturesMadeOnALoadingThreadAreTakenOverOnce) {
    Desc desc;
    desc.loader_contexts = 2;
    test::GfxScope scope(Backend::gl, desc);
    ASSERT_TRUE(scope.ok());
    const void* device = native_device();
    ASSERT_NE(device, nullptr) << "Mesa's offscreen driver gives shared contexts";

    const std::vector<uint8_t> made = ramp(11), bgra = ramp(90), other = ramp(200);
    const int rows[16] = {16}, levels[16] = {32};
    std::shared_ptr<const void> tex, tex_bgra, buf;
    void* short_level = nullptr;
    void* short_rows = nullptr;
    std::thread loader([&] {
        const int short_levels[16] = {31}, narrow_rows[16] = {12};  // fewer bytes than 4x2 pixels take
        short_level = vl_mtl_new_texture(device, 4, false, 4, 2, 1, made.data(), rows, short_levels);
        short_rows = vl_mtl_new_texture(device, 4, false, 4, 2, 1, made.data(), narrow_rows, levels);
        tex.reset(vl_mtl_new_texture(device, 4, false, 4, 2, 1, made.data(), rows, levels), vl_mtl_release_texture);
        tex_bgra.reset(vl_mtl_new_texture(device, 3, false, 4, 2, 1, bgra.data(), rows, levels),
                       vl_mtl_release_texture);
        buf.reset(vl_mtl_new_buffer(device, made.data(), made.size()), vl_mtl_release_buffer);
    });
    loader.join();
    EXPECT_EQ(short_level, nullptr);
    EXPECT_EQ(short_rows, nullptr);
    ASSERT_TRUE(tex && tex_bgra && buf);

    const Image mismatched = [&] {
        ImageDesc d = rgba_desc(other, tex.get());
        d.format = PixelFormat::bgra8;  // the texture is RGBA8: not taken
        return make_image(d);
    }();
    EXPECT_EQ(test::read_rgba(mismatched, 4, 2), other);
    const Image taken = make_image(rgba_desc(other, tex.get()));
    EXPECT_EQ(test::read_rgba(taken, 4, 2), made);
    const Image again = make_image(rgba_desc(other, tex.get()));
    EXPECT_EQ(test::read_rgba(again, 4, 2), other);
    ImageDesc b = rgba_desc(other, tex_bgra.get());
    b.format = PixelFormat::bgra8;
    EXPECT_EQ(test::read_rgba(make_image(b), 4, 2), bgra) << "BGRA8 keeps its own byte order";

    // A buffer is taken by its own size only, and once.
    EXPECT_EQ(share::take_buffer(buf.get(), made.size() + 4), 0u);
    EXPECT_EQ(share::take_texture(buf.get(), 4, false, 4, 2, 1), 0u);
    BufferDesc bd;
    bd.data = {other.data(), other.size()};
    bd.native = buf.get();
    EXPECT_NE(make_buffer(bd).id, 0u);
    EXPECT_EQ(share::take_buffer(buf.get(), made.size()), 0u) << "taken over by the buffer made before";

    // Handles released on another thread delete what was not taken; the taken image stays whole.
    std::thread([&] {
        tex.reset();
        tex_bgra.reset();
        buf.reset();
    }).join();
    EXPECT_EQ(test::read_rgba(taken, 4, 2), made);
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
