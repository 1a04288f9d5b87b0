// The sound device: its output stage and statistics as plain functions, then the device thread with SDL's
// disk driver (the output lands in a file) and with a driver that does not exist.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "audio/sound_device.h"
#include "sound_root.h"

namespace vl {
namespace {

// The order of the steps decides the result: the sample is multiplied by the level, clipped to
// -1..1, then multiplied by the volume. For example 0.3 at level 2 and volume 0.5 gives 0.6,
// passes the clip and comes out as 0.3. Infinity clips to 1 and leaves as the volume, 0.25; a NaN
// must come out as silence.
TEST(SoundDevice, OutputStage) {
    struct Case {
        float in, level, volume, out;
    };
    const Case cases[] = {
        {1.6f, 1, 0.5f, 0.5f},   // clipped first, then scaled
        {1.6f, 0.5f, 1, 0.8f},   // level before the clip
        {-3, 1, 1, -1},          {0.3f, 1, 1, 0.3f},
        {0.3f, 2, 0.5f, 0.3f},   {NAN, 1, 1, 0},
        {INFINITY, 1, 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        // The right channel carries the negated input, so the lower clip bound is exercised by the
        // same cases.
        const float st[2] = {c.in, -c.in};
        float out[2];
        sound_device_output(st, 1, c.level, c.volume, out, 2);
        EXPECT_EQ(out[0], c.out) << c.in << " at level " << c.level << ", volume " << c.volume;
        EXPECT_EQ(out[1], std::isnan(c.in) ? 0.0f : -c.out);
    }
    // Two stereo frames. Mono output is the mean of the pair: (0.2 + 0.6) / 2 = 0.4 and (-0.4 + 0)
    // / 2 = -0.2.
    const float st[4] = {0.2f, 0.6f, -0.4f, 0.0f};
    float mono[2];
    sound_device_output(st, 2, 1, 1, mono, 1);
    EXPECT_FLOAT_EQ(mono[0], 0.4f);
    EXPECT_FLOAT_EQ(mono[1], -0.2f);
    float six[12];
    // Filled with a non-zero pattern so that a channel the output stage leaves unwritten shows up
    // as a wrong value. With six channels the pair goes to the first two and the other four must
    // be set to 0.
    std::memset(six, 0x7f, sizeof six);
    sound_device_output(st, 2, 1, 1, six, 6);
    const float want[12] = {0.2f, 0.6f, 0, 0, 0, 0, -0.4f, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(six[i], want[i]) << i;
}

TEST(SoundDevice, SettersClamp) {
    sound_device_volume(1.5f);
    EXPECT_EQ(sound_device_volume(), 1.0f);
    sound_device_volume(-0.2f);
    EXPECT_EQ(sound_device_volume(), 0.0f);
    sound_device_volume(NAN);
    EXPECT_EQ(sound_device_volume(), 0.0f);
    sound_device_level(-1);
    EXPECT_EQ(sound_device_level(), 0.0f);
    sound_device_level(NAN);
    EXPECT_EQ(sound_device_level(), 0.0f);
    // Unlike the volume, the level may exceed 1; the clip behind it in the output stage bounds the
    // signal.
    sound_device_level(3);
    EXPECT_EQ(sound_device_level(), 3.0f);
    // Both values are shared by the whole process, so they go back to 1 for the tests that follow.
    sound_device_level(1);
    sound_device_volume(1);
}

TEST(SoundDevice, LateCallbacksAndReport) {
    // One buffer lasts 21.33 ms, so the limit of 1.5 buffers is 32 ms. A gap exactly on the limit
    // is not late.
    const double buffer = 1024 * 1000.0 / 48000;
    EXPECT_TRUE(sound_device_late(1.6 * buffer, 1024, 48000));
    EXPECT_FALSE(sound_device_late(1.5 * buffer, 1024, 48000));
    // At rate 1 a buffer lasts 1,024,000 ms and the limit is 1,536,000 ms; the two gaps lie 1,000
    // ms on either side. Rate 0 uses the same limit instead of dividing by zero.
    EXPECT_TRUE(sound_device_late(1537000, 1024, 1)) << "a rate below 2 counts as 1";
    EXPECT_FALSE(sound_device_late(1535000, 1024, 0));

    // Only two fields are set, so the text also pins the defaults of 1024 frames at 48000 Hz. The
    // delay reads -1.0 while no callback has come.
    SoundDeviceStats s;
    s.open_ms = 1000;
    s.callbacks = 0;
    EXPECT_EQ(sound_device_report_text(s),
              "sound: device report: first callback -1.0 ms after the open request, 0 callbacks of 1024 frames "
              "(21.3 ms), longest gap 0.0 ms, 0 late (gap > 1.5 buffers), longest callback 0.00 ms\n");
    // 1042.25 - 1000 = 42.25 prints as 42.2, and 0.125 as 0.12: both are exact in binary, and
    // printf rounds such ties to the even digit.
    s.first_cb_ms = 1042.25;
    s.callbacks = 300;
    s.late = 2;
    s.max_gap_ms = 40.04;
    s.max_cb_ms = 0.125;
    s.frames = 512;
    s.rate = 44100;
    EXPECT_EQ(sound_device_report_text(s),
              "sound: device report: first callback 42.2 ms after the open request, 300 callbacks of 512 frames "
              "(11.6 ms), longest gap 40.0 ms, 2 late (gap > 1.5 buffers), longest callback 0.12 ms\n");

    // Nothing is printed until an open was requested.
    testing::internal::CaptureStderr();
    sound_device_report();
    const std::string printed = testing::internal::GetCapturedStderr();
    const SoundDeviceStats now = sound_device_stats();
    // Another test in the same process may have opened the device before, so both outcomes are
    // accepted.
    EXPECT_EQ(printed, now.open_ms == 0 ? std::string() : sound_device_report_text(now));
}

// The device thread changes its state on its own time, so tests poll for it. The condition is
// checked before the deadline, and a condition that already holds returns without sleeping.
bool wait_for(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The whole path: an effect requested on this thread is heard in the device's output file.
TEST(SoundDevice, PlaysThroughTheDiskDriver) {
    test::SoundRoot root;
    root.bank("SYSTEM", {test::dc_tone(9600, 1, false, 16384)});
    test::TempDir dir;
    // SDL reads these variables while it opens the audio driver, so they must be set before
    // sound_device_open. With delay 0 the disk driver does not pause between buffers.
    test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    test::ScopedEnv file("SDL_DISKAUDIOFILE", dir.file("out.raw"));
    test::ScopedEnv delay("SDL_DISKAUDIODELAY", "0");
    audio::SysSound& sound = audio::sys_sound();
    sound.arcade_layout = false;
    sound_device_volume(0.5f);

    ASSERT_TRUE(sound_device_open());
    EXPECT_TRUE(sound_device_open()) << "a second open while opening or open";
    // State 2 is open and running; 0 is closed and 3 is a failed open.
    ASSERT_TRUE(wait_for([] { return sound_device_state() == 2; }));
    EXPECT_TRUE(sound_device_running());
    EXPECT_EQ(sound_device_rate(), 48000);
    EXPECT_EQ(sound_device_channels(), 2);
    EXPECT_EQ(sound_device_buffer_frames(), 1024);
    sound.se(0, 2);  // reads the bank first: count the buffers from when the command is queued
    const uint64_t queued = sound_device_stats().callbacks;
    // More than 16 further buffers are at least 17 * 1024 = 17,408 frames, enough for the tone of
    // 9,600 frames to play out.
    ASSERT_TRUE(wait_for([&] { return sound_device_stats().callbacks > queued + 16; }));
    // Closing ends the writing, so the file is complete when it is read below.
    sound_device_close();
    EXPECT_EQ(sound_device_state(), 0);
    EXPECT_FALSE(sound_device_running());
    EXPECT_EQ(sound_device_channels(), 0);
    EXPECT_EQ(sound_device_buffer_frames(), 0);
    EXPECT_FALSE(sound.device_attached.load());
    EXPECT_GT(sound_device_stats().first_cb_ms, sound_device_stats().open_ms);
    sound_device_volume(1);

    // The tone: 0.5 full scale, at master volume 0.5, for its 9,600 frames; the fade-in block reaches the
    // full gain only with its last sample.
    const auto bytes = test::read_text(dir.file("out.raw"));
    ASSERT_TRUE(bytes);
    std::vector<float> samples(bytes->size() / sizeof(float));
    std::memcpy(samples.data(), bytes->data(), samples.size() * sizeof(float));
    size_t run = 0, longest = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        // Counts frames in a row with both channels at 0.5 * 0.5 = 0.25. These factors are powers
        // of two, so the exact comparison holds.
        run = samples[i] == 0.25f && samples[i + 1] == 0.25f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0) ++first;
    // The first 255 samples of the 256-sample fade-in stay below full gain, which leaves 9,345
    // frames at exactly 0.25. The first non-zero sample is looked up just for this message.
    EXPECT_EQ(longest, 9600u - 255u) << samples.size() << " samples, first sound at " << first << ": "
                                      << (first < samples.size() ? samples[first] : 0.0f);
}

TEST(SoundDevice, FailedOpenStaysFailedUntilClosed) {
    test::ScopedEnv driver("SDL_AUDIODRIVER", "no_such_driver");
    testing::internal::CaptureStderr();
    // Opening runs in the background, so even an unknown driver is accepted here and the failure
    // appears later as state 3.
    ASSERT_TRUE(sound_device_open()) << "opening starts";
    ASSERT_TRUE(wait_for([] { return sound_device_state() == 3; }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("sound: the audio output could not open an audio device: no sound output\n"), std::string::npos);
    EXPECT_FALSE(sound_device_open());
    EXPECT_FALSE(sound_device_running());
    EXPECT_EQ(sound_device_channels(), 0);
    EXPECT_FALSE(audio::sys_sound().device_attached.load()) << "commands are dropped, not queued";
    // Closing clears the failure; until then another open is refused.
    sound_device_close();
    EXPECT_EQ(sound_device_state(), 0);

    test::ScopedEnv dummy("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(sound_device_open());
    ASSERT_TRUE(wait_for([] { return sound_device_state() == 2; }));
    // Keep-open makes a race's release leave the device open.
    sound_device_keep_open(true);
    sound_device_release();
    EXPECT_TRUE(sound_device_running());
    sound_device_keep_open(false);
    sound_device_release();
    EXPECT_FALSE(sound_device_running());
}

// A refused open leaves the state at 0 and not at the failed state 3.
TEST(SoundDevice, SwitchedOffSoundNeverOpens) {
    audio::SysSound& sound = audio::sys_sound();
    sound.enabled = false;
    EXPECT_FALSE(sound_device_open());
    EXPECT_EQ(sound_device_state(), 0);
    sound.enabled = true;
}

// The engine registration swaps under the device's engine lock and detaches the old engine.
TEST(SoundDevice, EngineRegistration) {
    audio::DriveSound a, b;
    audio::SysSound& sound = audio::sys_sound();
    std::vector<float> out(2 * 256);
    // Pulling a block with an engine attaches that engine to the mixer, which gives the
    // replacement below something to detach.
    sound.pull(out.data(), 256, 48000, &a);
    ASSERT_NE(a.live_mixer(), nullptr);
    sound_device_engine(&a);
    sound_device_engine(&b);
    EXPECT_EQ(a.live_mixer(), nullptr) << "detached when replaced";
    // Both engines are locals, so the registration must be cleared before they are destroyed or
    // the device would keep a dangling pointer.
    sound_device_engine(nullptr);
}

}  // namespace
}  // namespace vl
