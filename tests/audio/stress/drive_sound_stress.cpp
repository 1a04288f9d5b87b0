// The race car sound's hand-over under contention: the game thread steps, restarts and queues stage
// sounds while an audio thread renders through the sound service and a third thread detaches and rebuilds
// the mixers. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/drive_sound.h"
#include "audio/sys_sound.h"
#include "fixtures/emtis_writer.h"
#include "fixtures/race_sound_records.h"
#include "fixtures/temp_dir.h"
#include "../sound_root.h"

namespace vl::audio {
namespace {

TEST(DriveSoundStress, StepsRestartsAndDetachesWhileTheAudioThreadApplies) {
    test::SoundRoot root;
    test::write_engine_tables(root.sound(), test::small_engine(), test::small_engmap(), true);
    std::vector<test::NubToneSpec> race;
    // Even-numbered tones loop and odd ones end after 1200 frames, so both kinds of voice occur.
    // The 25 tones cover each index that stage_se is given below.
    for (int i = 0; i < 25; ++i) race.push_back(test::dc_tone(1200, 1, i % 2 == 0, 4000));
    root.bank("RACE", race);
    test::write_other_car_files(root.sound());

    auto d = std::make_shared<DriveSound>();
    std::string error;
    ASSERT_TRUE(d->setup(0, 4, 48000, &error)) << error;
    // Written before the audio thread exists, so this needs no lock.
    d->cars.rival_tones = {0, 1, -1};
    SysSound s;
    std::atomic<bool> stop{false}, finite{true};
    std::atomic<uint64_t> pulls{0};
    std::thread audio([&] {
        std::vector<float> out(2 * 512);
        while (!stop) {
            // One pull in three asks for 44100 Hz although d was set up for 48000.
            s.pull(out.data(), 512, pulls % 3 ? 48000 : 44100, d.get());
            for (float v : out)
                if (!std::isfinite(v)) finite = false;
            ++pulls;
        }
    });
    std::thread device([&] {
        for (int i = 0; !stop; ++i) {
            if (i % 8 == 0) s.attach_device(true);
            s.device_detach(d.get());
            std::this_thread::yield();
        }
    });

    SeMyCar car;
    car.has_effects = true;
    CarSoundFrame frame;
    frame.listener_valid = true;
    for (uint32_t f = 0; f < 3000; ++f) {
        car.se_rpm = static_cast<float>(1000 + f % 6000);
        car.flags = f % 50 < 25 ? 1u : 2u;
        car.effects.continuous[4].level = f % 7 ? 0.5f : 0.0f;
        // Each trigger is touched once in seven steps and holds its state in between. It is on for
        // 7 of every 21 steps, which gives new rising edges throughout the run.
        car.effects.triggered[f % 7].on = f % 3 == 0;
        frame.rivals[0].present = f % 5 != 0;
        frame.rivals[0].gain = 1;
        frame.rivals[0].position[2] = -static_cast<float>(f % 40);
        frame.traffic[f % 12].present = f % 4 != 0;
        if (f % 11 == 0) d->stage_se(static_cast<int>(f % 25), 0.5f);
        // The game thread alone writes muted and tunnel, between its own steps.
        d->muted = f % 97 < 5;
        d->tunnel = f % 200 < 100;
        d->step(f, car, 0.5f, &frame);
        if (f % 500 == 499) d->restart();
        if (f % 16 == 0) std::this_thread::yield();
    }
    while (pulls < 50) std::this_thread::yield();
    // At least 50 pulls have finished by now, so a late start of the audio thread can't leave the
    // statistics below empty.
    stop = true;
    audio.join();
    device.join();

    EXPECT_TRUE(finite);
    const DriveSound::Stats st = d->device_stats();
    // The game thread may step faster than the audio thread takes steps over, so the backlog has
    // to stay bounded.
    EXPECT_LE(st.queued, DriveSound::kQueueKept);
    EXPECT_GT(st.frames_played, 0u);
    // Bound again to the current mixer, then let go of it.
    std::vector<float> out(2 * 256);
    s.pull(out.data(), 256, 48000, d.get());
    // Matching generations show that the pull bound d to the current mixer; only then does the
    // null mixer after the detach prove anything.
    ASSERT_EQ(d->live_generation(), s.generation());
    s.device_detach(d.get());
    EXPECT_EQ(d->live_mixer(), nullptr);
}

}  // namespace
}  // namespace vl::audio
