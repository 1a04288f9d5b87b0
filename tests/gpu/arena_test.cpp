#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/arena.h"
#include "gpu/texture.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// Destructions in the order the GPU layer saw them, as "kind:id".
std::vector<std::string> g_destroyed;
void on_destroy_buffer(gfx::Buffer b, void*) { g_destroyed.push_back("B" + std::to_string(b.id)); }
void on_destroy_image(gfx::Image i, void*) { g_destroyed.push_back("I" + std::to_string(i.id)); }
void on_destroy_view(gfx::View v, void*) { g_destroyed.push_back("V" + std::to_string(v.id)); }

class Arena : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        gfx::Hooks h;
        h.destroy_buffer = on_destroy_buffer;
        h.destroy_image = on_destroy_image;
        h.destroy_view = on_destroy_view;
        gfx::install_hooks(h);
        g_destroyed.clear();
    }
    void TearDown() override { gfx::shutdown(); }

    static gfx::Buffer buffer() {
        const uint8_t bytes[16] = {};
        gfx::BufferDesc d;
        d.data = {bytes, sizeof bytes};
        return gfx::make_buffer(d);
    }
    static GpuTexture texture() { return make_solid(1, 2, 3, 4); }
};

TEST_F(Arena, ReleaseDestroysViewsThenImagesThenBuffersNewestFirst) {
    GpuArena arena;
    arena.open();
    const gfx::Buffer b1 = buffer();
    const GpuTexture t1 = texture(), t2 = texture();
    ASSERT_EQ(arena.objects.size(), 5u);
    EXPECT_EQ(arena.release(), 5u);
    const std::vector<std::string> want = {"V" + std::to_string(t2.view.id), "V" + std::to_string(t1.view.id),
                                           "I" + std::to_string(t2.image.id), "I" + std::to_string(t1.image.id),
                                           "B" + std::to_string(b1.id)};
    EXPECT_EQ(g_destroyed, want);
    EXPECT_FALSE(arena.is_open());
    EXPECT_TRUE(arena.objects.empty());
    EXPECT_EQ(arena.release(), 0u);  // twice: nothing more
}

TEST_F(Arena, NestedPartAndArenaRecordTheSameObjectsWhichDieOnce) {
    GpuArena arena;
    arena.open();
    GpuPart outer, inner;
    outer.begin();
    inner.begin();
    texture();
    inner.end();
    buffer();  // after the inner part stopped
    EXPECT_EQ(inner.objects.size(), 2u);
    EXPECT_EQ(outer.objects.size(), 3u);
    EXPECT_EQ(arena.objects.size(), 3u);

    EXPECT_EQ(outer.release(), 3u);
    EXPECT_FALSE(outer.is_recording());
    EXPECT_EQ(inner.release(), 0u);  // its ids are dead by now
    EXPECT_EQ(arena.release(), 0u);
    EXPECT_EQ(g_destroyed.size(), 3u);
    EXPECT_EQ(gpu_counts().images, 0);
}

TEST_F(Arena, KeepScopeSuspendsRecordingUntilAdopted) {
    GpuArena arena;
    arena.open();
    GpuPart part;
    part.begin();
    GpuTexture kept;
    {
        GpuKeep keep;
        {
            GpuKeep nested;
        }
        kept = texture();  // still inside the outer scope
        gpu_adopt(kGpuImage, kept.image.id);  // adoption is off while a keep lives
    }
    EXPECT_TRUE(arena.objects.empty());
    EXPECT_TRUE(part.objects.empty());

    gpu_adopt(kGpuImage, kept.image.id);
    gpu_adopt(kGpuView, kept.view.id);
    gpu_adopt(kGpuBuffer, 0);  // id 0 is never recorded
    const GpuRecord want = {{kGpuImage, kept.image.id}, {kGpuView, kept.view.id}};
    EXPECT_EQ(arena.objects, want);
    EXPECT_EQ(part.objects, want);
    part.end();
    EXPECT_EQ(arena.release(), 2u);
    EXPECT_EQ(gfx::query_image_state(kept.image), gfx::State::invalid);
}

TEST_F(Arena, SecondOpenArenaTakesOverWithOneMessage) {
    GpuArena a, b;
    a.open();
    testing::internal::CaptureStderr();
    b.open();
    b.open();  // already open: no second line
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "gpu: an arena is already open (its recording stops)\n");
    EXPECT_FALSE(a.is_open());
    EXPECT_TRUE(b.is_open());
    buffer();
    EXPECT_TRUE(a.objects.empty());
    EXPECT_EQ(b.objects.size(), 1u);
    a.close();  // not the open one: nothing changes
    EXPECT_TRUE(b.is_open());
    b.release();
}

TEST_F(Arena, FailedMakesAreNotRecorded) {
    GpuArena arena;
    arena.open();
    gfx::ImageDesc bad;  // no size
    testing::internal::CaptureStderr();
    EXPECT_EQ(gfx::make_image(bad).id, 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(arena.objects.empty());
    arena.release();
}

// A recorder that goes out of scope while recording must not stay behind in the hooks: later objects
// would be written into freed memory.
TEST_F(Arena, DestroyedRecordersStopRecording) {
    {
        GpuArena arena;
        arena.open();
        GpuPart part;
        part.begin();
        part.begin();  // pushed twice: both entries go with it
    }
    GpuPart survivor;
    survivor.begin();
    buffer();  // under AddressSanitizer a dangling recorder would show here
    EXPECT_EQ(survivor.objects.size(), 1u);
    EXPECT_EQ(survivor.release(), 1u);
}

// The GPU layer forgets its hooks when it is set up anew; recording must still work afterwards, and hooks
// installed before ours keep receiving their events.
TEST_F(Arena, RecordsAgainAfterTheLayerIsSetUpAnewAndChainsEarlierHooks) {
    GpuArena arena;
    arena.open();
    arena.close();
    gfx::shutdown();
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    ASSERT_TRUE(gfx::setup(d));
    static int made = 0;
    made = 0;
    gfx::Hooks h;
    h.make_buffer = [](const gfx::BufferDesc&, gfx::Buffer, void*) { ++made; };
    h.destroy_buffer = on_destroy_buffer;
    gfx::install_hooks(h);
    g_destroyed.clear();

    arena.open();
    buffer();
    EXPECT_EQ(arena.objects.size(), 1u);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(arena.release(), 1u);
    EXPECT_EQ(g_destroyed.size(), 1u);
}

TEST_F(Arena, CountsNameViewsThird) {
    GpuCounts c;
    c.buffers = 1;
    c.images = 2;
    c.samplers = 3;
    c.shaders = 4;
    c.pipelines = 5;
    c.views = 6;
    EXPECT_EQ(c.text(), "buffers 1, images 2, views 6, samplers 3, shaders 4, pipelines 5");
    texture();
    const GpuCounts live = gpu_counts();
    EXPECT_EQ(live.images, 1);
    EXPECT_EQ(live.views, 1);
    gfx::shutdown();
    EXPECT_EQ(gpu_counts().images, 0);
}

}  // namespace
}  // namespace vl
