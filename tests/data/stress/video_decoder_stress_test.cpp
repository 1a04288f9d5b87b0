// The decoder's reader thread against the caller: frames asked for in a jumping order (back, far ahead,
// small steps, the end), with stops and closes in between, each frame the one asked for. Run under the
// thread sanitizer too.
#include <gtest/gtest.h>

#include <random>

#include "data/video_decoder.h"
#include "fixtures/movie_file.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

TEST(VideoDecoderStress, JumpsStopsAndClosesServeTheFramesAskedFor) {
    test::TempDir dir;
    const std::string movie = dir.file("jumps.mkv");
    constexpr int kFrames = 120;
    ASSERT_EQ(test::make_counting_movie(movie, kFrames, 16, 16, 30), "");
    VideoDecoder d;
    ASSERT_TRUE(d.open(movie));
    std::mt19937 rng(3);
    int n = 0;
    for (int step = 0; step < 120; ++step) {
        switch (rng() % 6) {
            case 0: n = int(rng() % kFrames); break;          // anywhere
            case 1: n = std::min(kFrames - 1, n + 1); break;  // the next
            case 2: n = std::min(kFrames - 1, n + 3); break;  // a few dropped
            case 3: n = std::max(0, n - 2); break;            // a little back
            case 4:
                if (step % 5 == 0) d.stop();
                break;
            default:
                if (step % 7 == 0) {
                    d.close();
                    ASSERT_TRUE(d.open(movie));
                    d.prefetch(n);
                }
        }
        const auto* f = d.frame(n);
        ASSERT_NE(f, nullptr) << step;
        ASSERT_EQ((*f)[0], test::counting_red(n)) << "step " << step << ", frame " << n;
    }
}

}  // namespace
}  // namespace vl
