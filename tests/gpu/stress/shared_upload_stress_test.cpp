// Loading threads upload textures through the contexts that share the window's while the render thread takes
// finished ones over and makes images of them; some handles are let go untaken on the loading threads, the
// rest on the render thread after the take. Nothing may race, hang or leave a live image behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx.h"
#include "platform/gpu_glue.h"
#include "platform/window.h"

namespace vl {
namespace {

TEST(SharedUploadStress, LoadingThreadsUploadWhileTheRenderThreadTakesOver) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window::Desc wd;
    wd.title = "shared upload stress";
    wd.width = wd.height = 64;
    wd.hidden = true;
    std::string error;
    if (!window::open(wd, &error)) GTEST_SKIP() << "no OpenGL window: " << error;
    gfx::Desc d;
    d.loader_contexts = 2;  // fewer than the loaders: they wait for each other's contexts
    ASSERT_TRUE(gfx::setup(d));
    const void* device = gfx::native_device();
    ASSERT_NE(device, nullptr);

    constexpr int kLoaders = 4, kEach = 30, kSide = 16;
    std::mutex m;
    std::vector<std::shared_ptr<const void>> ready;
    std::atomic<int> running{kLoaders}, failed{0};
    std::vector<std::thread> loaders;
    for (int t = 0; t < kLoaders; ++t) {
        loaders.emplace_back([&, t] {
            const std::vector<uint8_t> px(kSide * kSide * 4, static_cast<uint8_t>(40 * t));
            const int rows[16] = {kSide * 4}, levels[16] = {kSide * kSide * 4};
            for (int i = 0; i < kEach; ++i) {
                std::shared_ptr<const void> h(
                    vl_mtl_new_texture(device, 4, false, kSide, kSide, 1, px.data(), rows, levels),
                    vl_mtl_release_texture);
                if (!h) ++failed;
                if (!h || i % 3 == 0) continue;  // let go here, untaken
                std::lock_guard<std::mutex> lock(m);
                ready.push_back(std::move(h));
            }
            --running;
        });
    }

    const std::vector<uint8_t> blank(kSide * kSide * 4, 0xEE);
    int made = 0;
    for (;;) {
        std::vector<std::shared_ptr<const void>> batch;
        const bool last = running.load() == 0;
        {
            std::lock_guard<std::mutex> lock(m);
            batch.swap(ready);
        }
        for (const auto& h : batch) {
            gfx::ImageDesc id;
            id.width = id.height = kSide;
            id.data.mip_levels[0] = {blank.data(), blank.size()};
            id.native = h.get();
            const gfx::Image image = gfx::make_image(id);
            EXPECT_NE(image.id, 0u);
            made += image.id != 0;
            gfx::destroy_image(image);
        }
        if (last && batch.empty()) break;
        if (batch.empty()) std::this_thread::yield();
    }
    for (std::thread& t : loaders) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(made, kLoaders * (kEach - kEach / 3));
    EXPECT_EQ(gfx::pool_counts().images, 0);
    gfx::shutdown();
    window::close();
}

}  // namespace
}  // namespace vl
