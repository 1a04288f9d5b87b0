// The sound service under contention: requests, gain writes, engine hand-overs and mixer rebuilds from
// their own threads while an audio thread renders without pause; then the same through the real device
// callback (SDL's dummy driver). Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/drive_sound.h"
#include "audio/sound_device.h"
#include "audio/sound_tables.h"
#include "data/folders.h"
#include "fixtures/nub_writer.h"
#include "fixtures/temp_dir.h"

namespace vl::audio {
namespace {

// Provides a SYSTEM bank, in which tones 0 and 2 are one-shots and tone 1 loops, and four stereo
// music files, then makes their folder the game root. The destructor body resets the root before
// the member dir_ is destroyed. Declare it ahead of the sound objects, so that it outlives them.
class Banks {
public:
    Banks() {
        const std::string sound = dir_.path() + "/data/sound";
        test::NubToneSpec shot, loop, music;
        shot.samples = test::sine_pcm(3000, 1, 440, 48000);
        loop.samples = test::square_pcm(800, 1, 120, 48000);
        loop.loop = true;
        loop.loop_end = 800;
        music.channels = 2;
        music.samples = test::noise_pcm(40000, 2, 3, 0.2);
        music.loop = true;
        // The music repeats from frame 1000, so its first 1000 frames are heard only once per
        // start.
        music.loop_start = 1000;
        music.loop_end = 40000;
        test::write_nub(sound, "SYSTEM", test::NubSpec{{shot, loop, shot}}, "SYSTEM");
        for (int id : {0, 1, 2, 3}) test::write_nub(sound + "/BGM", bgm_file(id), test::NubSpec{{music}}, "BGM");
        set_game_root(dir_.path());
    }
    ~Banks() { set_game_root(""); }

private:
    test::TempDir dir_;
};

TEST(SysSoundStress, RequestsGainsAndRebuildsWhileRendering) {
    Banks banks;
    SysSound s;
    s.attach_device(true);
    DriveSound engine;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> pulls{0};
    std::atomic<bool> finite{true};

    std::thread audio([&] {
        std::vector<float> out(2 * 1024);
        for (uint64_t i = 0; !stop; ++i) {
            // One block in seven takes the paused path, so pausing and resuming alternate with the
            // other threads' work. The other blocks switch to 44100 Hz whenever i is a multiple of
            // 5.
            if (i % 7 == 3)
                s.pull_paused(out.data(), 1024, 48000);
            else
                s.pull(out.data(), 1024, i % 5 ? 48000 : 44100, &engine);
            for (float v : out)
                if (!std::isfinite(v)) finite = false;
            ++pulls;
        }
    });
    std::thread settings([&] {
        for (int i = 0; !stop; ++i) {
            // The gains are set directly as fields, so the service's own mutex has to be held; the
            // requests further down go through methods instead.
            std::lock_guard<std::mutex> lock(s.mutex);
            s.bgm_user = static_cast<float>(i % 100) / 100.0f;
            s.se_user = static_cast<float>((i * 7) % 100) / 100.0f;
            // A NaN master gain turns up once in fifty rounds, and the rendered samples must stay
            // finite all the same.
            s.master_gain = i % 50 == 0 ? NAN : 1.0f;
        }
    });
    std::thread device([&] {
        for (int i = 0; !stop; ++i) {
            if (i % 16 == 0) s.attach_device(true);
            s.device_detach(&engine);
            std::this_thread::yield();
        }
    });

    uint64_t effects = 0;
    for (int i = 0; i < 4000; ++i) {
        // Four rounds in a row share one clock value, so several requests fall on the same tick.
        s.set_clock(i / 4);
        // Picks tone 2 or 0, both one-shots. The looping tone 1 is started by se_loop alone.
        s.se(i % 3 == 1 ? 2 : 0, 2);
        ++effects;
        if (i % 5 == 0) s.se_loop(1, i % 4, 2);
        // Loops may be stopped that aren't running: i = 7 stops loop 3, which is first started at
        // i = 15.
        if (i % 7 == 0) s.se_loop_stop(i % 4);
        if (i % 50 == 0) s.bgm(i / 50 % 4, 100);
        if (i % 90 == 0) s.bgm_level(i / 90 % 4);
        if (i % 300 == 0) s.bgm_stop(0);
    }
    while (pulls < 50) std::this_thread::yield();
    stop = true;
    audio.join();
    settings.join();
    device.join();

    EXPECT_TRUE(finite);
    // Only calls to se count. Loop starts must not add to the number, and requests that share a
    // tick must each be counted.
    EXPECT_EQ(s.se_count, effects);
    std::vector<float> out(2 * 256);
    // All threads are joined, so this last pull takes whatever was requested after the audio
    // thread's final one, and pending can be read without the lock.
    s.pull(out.data(), 256, 48000, nullptr);
    EXPECT_TRUE(s.pending.empty()) << "everything queued was taken";
    EXPECT_GT(engine.device_stats().blocks, 0u);
}

TEST(SoundDeviceStress, CallbackWithRequestsEngineSwapsAndPauses) {
    Banks banks;
    // Has to come before the device opens, because SDL picks its driver when audio starts.
    test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    // The device renders the shared service, so this test uses that one and not an instance of its
    // own.
    SysSound& s = sys_sound();
    ASSERT_TRUE(sound_device_open());
    DriveSound a, b;
    std::atomic<bool> stop{false};
    std::thread device([&] {
        for (int i = 0; !stop; ++i) {
            sound_device_engine(i % 2 ? &a : &b);
            sound_device_pause(i % 3 == 0);
            sound_device_volume(static_cast<float>(i % 10) / 10.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The engines are locals of this test, so the device has to let go of them before they are
        // destroyed.
        sound_device_engine(nullptr);
        sound_device_pause(false);
    });
    // Requests go on until the callback (its device opens on a thread of its own) has run 16 times meanwhile,
    // a third of a second of sound; the minute is only a bound for a callback that never runs.
    const uint64_t callbacks = sound_device_stats().callbacks;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // At least 50 requests go out, even when the callbacks come quickly.
    for (int i = 0; i < 50 || (sound_device_stats().callbacks < callbacks + 16 &&
                               std::chrono::steady_clock::now() < give_up);
         ++i) {
        s.set_clock(i);
        s.se(i % 3, 2);
        if (i % 10 == 0) s.bgm(i / 10 % 4, 50);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    stop = true;
    device.join();
    sound_device_close();
    // The statistics stay readable after the close, while the state goes back to 0.
    EXPECT_GT(sound_device_stats().callbacks, callbacks) << "the callback ran meanwhile";
    EXPECT_EQ(sound_device_state(), 0);
}

}  // namespace
}  // namespace vl::audio
