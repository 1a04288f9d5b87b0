// The race car sound as far as the sound service and the sound device meet it: the calls made on the audio
// thread (before each mixer block, after each device buffer, when the mixer goes away) and for the offline
// capture. So far it binds to the mixer it is given and keeps the output statistics; the engine synthesis,
// the effects and other cars' voices, and the snapshots the game thread hands over come with the race
// sound itself.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace vl::audio {

namespace qvox {
class Mixer;
}

class DriveSound : public std::enable_shared_from_this<DriveSound> {
public:
    struct Stats {
        uint64_t samples_out = 0;
        uint64_t blocks = 0;  // mixer blocks seen while bound
        uint64_t clipped = 0;
        float peak = 0;
    };

    int fx_preset = 7;

    // Audio thread: before each mixer block, with the mixer's generation and the block's first sample.
    void device_block(qvox::Mixer& mixer, uint64_t generation, uint64_t position);
    // Audio thread: the final interleaved stereo output of one device buffer.
    void device_out(const float* samples, int frames);
    // The mixer is going away: forget it when it is the bound one.
    void device_detach(qvox::Mixer& mixer, uint64_t generation);
    Stats device_stats() const;
    // Which mixer and generation the live side is bound to (null when none).
    const qvox::Mixer* live_mixer() const;
    uint64_t live_generation() const;

    // Offline capture: bind the capture side to a mixer; apply recorded snapshot `index` (none are recorded
    // yet, so nothing happens).
    void cap_begin(qvox::Mixer& mixer);
    void cap_apply(int index);

private:
    mutable std::mutex mutex_;
    qvox::Mixer* live_ = nullptr;
    uint64_t generation_ = 0;
    qvox::Mixer* capture_ = nullptr;
    Stats stats_;
};

// The race sound's engine and car-effect gains, each clamped to 0..1 (NaN counts as 0); read atomically by
// the audio thread.
void set_race_user_gains(float engine, float effects);
float race_engine_gain();
float race_effects_gain();

}  // namespace vl::audio
