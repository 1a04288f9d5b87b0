// The audio stream with SDL's disk driver: what the program's callback produced arrives in the file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "fixtures/temp_dir.h"
#include "platform/audio_stream.h"

namespace vl {
namespace {

// The count is shared by two threads: the audio callback advances it while the test polls it, so
// it has to be atomic.
struct Ramp {
    std::atomic<long> frames{0};
};

// Frame f: left 0.25 + (f mod 4096) / 8192, right its negative; never silence.
float ramp_value(long f) { return 0.25f + static_cast<float>(f % 4096) / 8192.0f; }

// Each call resumes at the stored frame number, so buffers join into one unbroken ramp. Samples
// are interleaved and indices 0 and 1 of each frame are written, so at least two channels are
// needed. The count is stored after the loop and so covers only frames already written.
void ramp(float* out, int frames, int channels, void* user) {
    auto* r = static_cast<Ramp*>(user);
    long f = r->frames.load();
    for (int i = 0; i < frames; ++i, ++f) {
        out[i * channels] = ramp_value(f);
        out[i * channels + 1] = -ramp_value(f);
    }
    r->frames.store(f);
}

TEST(AudioStream, DiskDriverWritesWhatTheCallbackProduced) {
    test::TempDir dir;
    const std::string file = dir.file("out.raw");
    // The variables are set before the stream is opened, since SDL reads them while it picks and
    // opens its driver.
    test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    test::ScopedEnv path("SDL_DISKAUDIOFILE", file);
    test::ScopedEnv delay("SDL_DISKAUDIODELAY", "0");
    Ramp r;
    AudioStreamDesc d;
    d.stream = ramp;
    d.user = &r;
    ASSERT_TRUE(audio_stream_setup(d));
    EXPECT_TRUE(audio_stream_valid());
    EXPECT_EQ(audio_stream_sample_rate(), 48000);
    EXPECT_EQ(audio_stream_channels(), 2);
    EXPECT_EQ(audio_stream_buffer_frames(), 1024);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for eight buffers of 1024 frames, with a deadline so that a dead audio thread fails
    // the test instead of hanging it.
    while (r.frames.load() < 8 * 1024 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The stream is shut down before the count and the file are read, so neither is still growing.
    audio_stream_shutdown();
    EXPECT_FALSE(audio_stream_valid());
    const long made = r.frames.load();
    ASSERT_GE(made, 8 * 1024) << "the audio thread did not run";

    const auto bytes = test::read_text(file);
    ASSERT_TRUE(bytes.has_value());
    const size_t frames = bytes->size() / (2 * sizeof(float));
    std::vector<float> samples(frames * 2);
    std::memcpy(samples.data(), bytes->data(), samples.size() * sizeof(float));
    // The device plays whole buffers of silence until the stream is started; then the callback's frames
    // follow one another without a gap.
    size_t first = 0;
    while (first < frames && samples[2 * first] == 0.0f && samples[2 * first + 1] == 0.0f) ++first;
    EXPECT_EQ(first % 1024, 0u);
    ASSERT_GE(frames - first, 4u * 1024);
    // The file may hold fewer frames than were made, never more.
    ASSERT_LE(static_cast<long>(frames - first), made);
    for (size_t i = first; i < frames; ++i) {
        const float v = ramp_value(static_cast<long>(i - first));
        // Exact comparison works because ramp values are multiples of 1/8192, which a float holds
        // without rounding.
        ASSERT_EQ(samples[2 * i], v) << "frame " << i;
        ASSERT_EQ(samples[2 * i + 1], -v) << "frame " << i;
    }
}

TEST(AudioStream, RefusesUnusableDescriptions) {
    test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    AudioStreamDesc d;
    EXPECT_FALSE(audio_stream_setup(d));  // no callback
    d.stream = ramp;
    d.channels = 0;
    EXPECT_FALSE(audio_stream_setup(d));
    d.channels = 2;
    d.buffer_frames = 10;
    EXPECT_FALSE(audio_stream_setup(d));
    EXPECT_FALSE(audio_stream_valid());
    EXPECT_EQ(audio_stream_sample_rate(), 0);
    audio_stream_shutdown();  // nothing open: harmless
}

}  // namespace
}  // namespace vl
