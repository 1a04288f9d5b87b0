// The voice mixer's two effects: a per-voice low-/high-pass filter steered by two openness values, and
// the mixer's one stereo reverb (the published comb/all-pass design) with the game's nine presets.
// Both run once per block on the audio thread without allocating.
#pragma once

#include <cstdint>
#include <vector>

namespace vl::audio::nufx {

// One-pole coefficients for openness x: above 1 the stage passes its input (a = 1, b = 0); otherwise the
// cutoff is 10^(3x + 1.3) Hz at 48 kHz (x below 0 counts as 0).
void lhpf_coef(float x, float& a, float& b);

struct Lhpf {
    float lp[8] = {};
    float hp[8] = {};
    float lp_a = 1, lp_b = 0;
    float hp_a = 1, hp_b = 0;

    // Low-pass at lpf, high-pass at 1 - hpf; the states are kept.
    void set(float lpf, float hpf);
    // `channels` (at most 8) interleaved floats per frame; `in` and `out` may be the same buffer.
    void process(const float* in, float* out, int frames, int channels);
    void reset() { *this = Lhpf{}; }
};

struct FrvbParam {
    float mode = 0;  // 0.5 or more freezes the reverb
    float room = 0.5f;
    float damp = 0.5f;
    float wet = 1.0f / 3.0f;
    float dry = 0;
    float width = 1;
};

// The game's reverb preset n (clamped to 0..8).
FrvbParam frvb_preset(int n);

class Freeverb {
public:
    Freeverb();
    // The published defaults, applied at once; the delay lines are cleared.
    void init();
    void update();
    // Takes effect at the start of the next process call.
    void set_param(const FrvbParam& param);
    // One block; every buffer is read or written at each `stride`-th float.
    void process(const float* in_left, const float* in_right, float* out_left, float* out_right, int frames,
                 int stride);

    // Working values, for inspection.
    float room_feedback() const { return room1_; }
    float damping() const { return damp1_; }
    float wet() const { return wet_; }
    float dry() const { return dry_; }
    float input_gain() const { return gain_; }

private:
    struct Comb {
        float* buf = nullptr;
        int size = 0, at = 0;
        float store = 0, feedback = 0, damp1 = 0, damp2 = 0;
    };
    struct Allpass {
        float* buf = nullptr;
        int size = 0, at = 0;
        // `n` samples through the stage, in place.
        void run(float* io, int n);
    };
    // A chunk of input through one channel's eight combs, their outputs summed in comb order into `sum`.
    static void run_combs(Comb* combs, const float* in, float* sum, int n);
    void apply(const FrvbParam& p);

    std::vector<float> lines_;  // every delay line, carved from one buffer
    Comb comb_l_[8], comb_r_[8];
    Allpass pass_l_[4], pass_r_[4];
    float gain_ = 0, room_ = 0, room1_ = 0, damp_ = 0, damp1_ = 0, wet_ = 0, wet1_ = 0, wet2_ = 0, dry_ = 0,
          width_ = 0, mode_ = 0;
    FrvbParam applied_, pending_;
    uint64_t set_count_ = 0, applied_count_ = 0;
};

}  // namespace vl::audio::nufx
