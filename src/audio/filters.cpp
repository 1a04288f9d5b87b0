/*
 * Shapes sound in two independent stages that keep their state from block to block: a pair of
 * one-pole filters per channel, and a stereo reverb with eight parallel comb lines feeding four
 * all-pass lines in series on each side. Parameters given to set_param are only stored; the next
 * process call turns them into working values and copies feedback and damping into the combs. The
 * audio then runs as one mono sum through both sides' lines, is mixed across according to width,
 * and has the dry input added.
 */
#include "audio/filters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace vl::audio::nufx {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Delay lengths in samples; the right channel's lines are each kSpread longer.
constexpr int kCombs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kPasses[4] = {556, 441, 341, 225};
constexpr int kSpread = 23;
// A comb's steady gain is 1 / (1 - feedback): at the default 0.84 that is 6.25, or 50 over eight
// combs, which this factor brings down to 0.75.
constexpr float kFixedGain = 0.015f;
constexpr float kScaleWet = 3, kScaleDry = 2, kScaleDamp = 0.4f, kScaleRoom = 0.28f, kOffsetRoom = 0.7f;
constexpr float kFreeze = 0.5f;

// Recirculating lines decay into subnormals, which are slow on most processors: flush them.
inline float flush(float v) {
    // A zero exponent field means zero or a subnormal of either sign; infinities and NaN have it
    // full and pass through.
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return (bits & 0x7f800000u) == 0 ? 0.0f : v;
}

}  // namespace

// Both stages compute y = a * in - b * y with a = 1 + b, so a steady input keeps its level.
// Openness 0 gives 10^1.3, about 20 Hz, and openness 1 gives 10^4.3, about 20 kHz. As c is never
// below 1, the square root stays real and b lies between -1 and 0, so the state decays.
void lhpf_coef(float x, float& a, float& b) {
    if (x > 1) {
        a = 1;
        b = 0;
        return;
    }
    if (!(x >= 0)) x = 0;  // NaN counts as closed rather than poisoning the filter state
    const float exponent = 3.0f * x + 1.3f;
    const double fc = std::pow(10.0, static_cast<double>(exponent));
    const double w = fc * 2.0 * kPi / 48000.0;
    const double c = 2.0 - std::cos(w);
    const double r = std::sqrt(c * c - 1.0) - c;
    a = static_cast<float>(1.0 + r);
    b = static_cast<float>(r);
}

void Lhpf::set(float lpf, float hpf) {
    lhpf_coef(lpf, lp_a, lp_b);
    // process subtracts this second low-pass from the first one's output, hence the inverted
    // openness: hpf 1 removes only what lies below about 20 Hz, hpf 0 nearly everything.
    lhpf_coef(1.0f - hpf, hp_a, hp_b);
}

void Lhpf::process(const float* in, float* out, int frames, int channels) {
    channels = std::clamp(channels, 0, 8);
    for (int f = 0; f < frames; ++f) {
        for (int k = 0; k < channels; ++k) {
            const float x = in[f * channels + k];
            lp[k] = lp_a * x - lp_b * lp[k];
            hp[k] = hp_a * lp[k] - hp_b * hp[k];
            out[f * channels + k] = lp[k] - hp[k];
        }
    }
}

FrvbParam frvb_preset(int n) {
    static constexpr float kRoom[9] = {0.70f, 0.70f, 0.82f, 0.82f, 0.866f, 0.866f, 0.90f, 0.935f, 0.97f};
    static constexpr float kDamp[9] = {100, 0, 82, 30, 82, 20, 20, 60, 67};
    n = std::clamp(n, 0, 8);
    FrvbParam p;
    p.mode = 0;
    // Undoes the scaling in apply, so the table holds the comb feedback itself: 0.82 becomes 0.12
    // / 0.28 = 0.43 here and 0.82 again there.
    p.room = (kRoom[n] - 0.7f) / 0.28f;
    p.damp = kDamp[n] / 100.0f;
    p.wet = 1.0f / 3.0f;
    p.dry = 0;
    p.width = 1.0f;
    return p;
}

// The combs run side by side, so that their feedback chains overlap, up to the first of them that wraps.
void Freeverb::run_combs(Comb* combs, const float* in, float* sum, int n) {
    for (int done = 0; done < n;) {
        int m = n - done;
        // Every `at` stays below its size, so m is at least 1 and the loop ends. With 1024 samples
        // done, the 1116-sample comb has 92 left: a chunk of 256 first runs 92, then 72 up to the
        // wrap of the 1188-sample comb.
        for (int i = 0; i < 8; ++i) m = std::min(m, combs[i].size - combs[i].at);
        float* buf[8];
        float store[8], feedback[8], damp1[8], damp2[8];
        for (int i = 0; i < 8; ++i) {
            buf[i] = combs[i].buf + combs[i].at;
            store[i] = combs[i].store, feedback[i] = combs[i].feedback;
            damp1[i] = combs[i].damp1, damp2[i] = combs[i].damp2;
        }
        for (int k = 0; k < m; ++k) {
            const float input = in[done + k];
            float acc = 0;
            for (int i = 0; i < 8; ++i) {
                const float out = flush(buf[i][k]);
                // A low-pass inside the feedback loop: the larger damp1, the faster high
                // frequencies die away.
                store[i] = flush(out * damp2[i] + store[i] * damp1[i]);
                buf[i][k] = input + store[i] * feedback[i];
                acc += out;
            }
            sum[done + k] = acc;
        }
        for (int i = 0; i < 8; ++i) {
            combs[i].store = store[i];
            combs[i].at += m;
            if (combs[i].at >= combs[i].size) combs[i].at = 0;
        }
        done += m;
    }
}

void Freeverb::Allpass::run(float* io, int n) {
    for (int done = 0; done < n;) {
        const int m = std::min(n - done, size - at);
        float* b = buf + at;
        float* x = io + done;
        for (int k = 0; k < m; ++k) {
            const float held = flush(b[k]);
            // Needs the stage's input, which the next line overwrites.
            b[k] = x[k] + held * 0.5f;
            x[k] = held - x[k];
        }
        at += m;
        if (at >= size) at = 0;
        done += m;
    }
}

Freeverb::Freeverb() {
    size_t total = 0;
    for (int len : kCombs) total += 2 * len + kSpread;
    for (int len : kPasses) total += 2 * len + kSpread;
    // 25450 floats in all. The lines keep raw pointers into this buffer, so it must not be resized
    // afterwards.
    lines_.assign(total, 0.0f);
    float* p = lines_.data();
    for (int i = 0; i < 8; ++i) {
        comb_l_[i].buf = p;
        comb_l_[i].size = kCombs[i];
        p += kCombs[i];
        comb_r_[i].buf = p;
        comb_r_[i].size = kCombs[i] + kSpread;
        p += kCombs[i] + kSpread;
    }
    for (int i = 0; i < 4; ++i) {
        pass_l_[i].buf = p;
        pass_l_[i].size = kPasses[i];
        p += kPasses[i];
        pass_r_[i].buf = p;
        pass_r_[i].size = kPasses[i] + kSpread;
        p += kPasses[i] + kSpread;
    }
    init();
}

void Freeverb::init() {
    std::fill(lines_.begin(), lines_.end(), 0.0f);
    for (Comb* c : {comb_l_, comb_r_})
        for (int i = 0; i < 8; ++i) {
            c[i].at = 0;
            c[i].store = 0;
        }
    for (Allpass* a : {pass_l_, pass_r_})
        for (int i = 0; i < 4; ++i) a[i].at = 0;
    applied_ = pending_ = FrvbParam{};
    set_count_ = applied_count_ = 0;
    apply(applied_);
}

void Freeverb::update() {
    // The two weights add up to wet_: width 1 gives wet_ and 0, width 0 gives half each, which is
    // mono.
    wet1_ = wet_ * (width_ / 2 + 0.5f);
    wet2_ = wet_ * ((1 - width_) / 2);
    if (mode_ >= kFreeze) {
        // Frozen: full feedback, no damping and no new input keep the combs' contents circulating.
        room1_ = 1;
        damp1_ = 0;
        gain_ = 0;
    } else {
        room1_ = room_;
        damp1_ = damp_;
        gain_ = kFixedGain;
    }
    for (Comb* c : {comb_l_, comb_r_})
        for (int i = 0; i < 8; ++i) {
            c[i].feedback = room1_;
            c[i].damp1 = damp1_;
            c[i].damp2 = 1 - damp1_;
        }
}

void Freeverb::apply(const FrvbParam& p) {
    // Each setter of the published design recomputes the working values; dry alone does not.
    mode_ = p.mode;
    update();
    // Room 0..1 maps to feedback 0.7..0.98; at 1 or more the combs would no longer decay.
    room_ = p.room * kScaleRoom + kOffsetRoom;
    update();
    damp_ = p.damp * kScaleDamp;
    update();
    wet_ = p.wet * kScaleWet;
    update();
    dry_ = p.dry * kScaleDry;
    width_ = p.width;
    update();
    applied_ = p;
}

void Freeverb::set_param(const FrvbParam& param) {
    pending_ = param;
    ++set_count_;
}

void Freeverb::process(const float* in_left, const float* in_right, float* out_left, float* out_right, int frames,
                       int stride) {
    if (set_count_ != applied_count_) {
        apply(pending_);
        // Counts up by one, so after two set_param calls the following block applies the same
        // latest values again, with no change.
        ++applied_count_;
    }
    // A chunk at a time, each comb and each all-pass stage through the whole chunk in turn: every line still
    // sees its samples in order, and each sum adds its combs in the same order.
    constexpr int kChunk = 256;
    // The underscore is needed because `or` is an operator token in C++.
    float input[kChunk], ol[kChunk], or_[kChunk];
    for (int start = 0; start < frames; start += kChunk) {
        const int n = std::min(kChunk, frames - start);
        const float* l = in_left + static_cast<ptrdiff_t>(start) * stride;
        const float* r = in_right + static_cast<ptrdiff_t>(start) * stride;
        for (int f = 0; f < n; ++f) input[f] = (l[f * stride] + r[f * stride]) * gain_;
        run_combs(comb_l_, input, ol, n);
        run_combs(comb_r_, input, or_, n);
        for (int i = 0; i < 4; ++i) {
            pass_l_[i].run(ol, n);
            pass_r_[i].run(or_, n);
        }
        float* out_l = out_left + static_cast<ptrdiff_t>(start) * stride;
        float* out_r = out_right + static_cast<ptrdiff_t>(start) * stride;
        for (int f = 0; f < n; ++f) {
            const float lf = l[f * stride], rf = r[f * stride];  // read before either output is written
            out_l[f * stride] = ol[f] * wet1_ + or_[f] * wet2_ + lf * dry_;
            out_r[f * stride] = or_[f] * wet1_ + ol[f] * wet2_ + rf * dry_;
        }
    }
}

}  // namespace vl::audio::nufx
