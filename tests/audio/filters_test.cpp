// The voice filter's response and the reverb's structure, parameters and presets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/filters.h"

namespace vl::audio::nufx {
namespace {

// Level change in dB of a 1 kHz sine at 48 kHz through the filter, measured after it settled.
double response_db(float lpf, float hpf) {
    Lhpf f;
    f.set(lpf, hpf);
    const int n = 48000;
    std::vector<float> in(n), out(n);
    for (int i = 0; i < n; ++i) in[i] = static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / 48000.0));
    f.process(in.data(), out.data(), n, 1);
    double pin = 0, pout = 0;
    for (int i = n / 2; i < n; ++i) {
        pin += double(in[i]) * in[i];
        pout += double(out[i]) * out[i];
    }
    return 10 * std::log10(pout / pin);
}

TEST(Lhpf, ResponseOnAKilohertzSine) {
    struct Case {
        float lpf, hpf;
        double db;
    };
    for (const Case& c : {Case{1, 1, -0.03}, Case{0, 1, -34}, Case{1, 0, -31}, Case{0.5f, 0.5f, -7.3}}) {
        SCOPED_TRACE(testing::Message() << "set(" << c.lpf << ", " << c.hpf << ")");
        EXPECT_NEAR(response_db(c.lpf, c.hpf), c.db, 0.35);
    }
}

TEST(Lhpf, CoefficientsAndLimits) {
    float a, b;
    lhpf_coef(1.5f, a, b);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 0.0f);
    // The one-pole pole r = b sits at -exp(-2 pi fc / fs) for cutoffs well below the sample rate;
    // fc = 10^(3x + 1.3): about 20 Hz at 0, 200 Hz at 1/3.
    for (float x : {0.0f, 1.0f / 3.0f}) {
        lhpf_coef(x, a, b);
        const double fc = std::pow(10.0, 3.0 * x + 1.3);
        EXPECT_NEAR(-std::log(-b) * 48000 / (2 * M_PI), fc, fc * 0.02) << x;
        EXPECT_NEAR(a, 1 + b, 1e-6);
    }
    float an, bn, a0, b0;
    lhpf_coef(-4, an, bn);
    lhpf_coef(0, a0, b0);
    EXPECT_EQ(an, a0);
    EXPECT_EQ(bn, b0);
    lhpf_coef(std::nanf(""), an, bn);
    EXPECT_TRUE(std::isfinite(an) && std::isfinite(bn));

    // hpf below 0 makes the high-pass stage follow its input: silence.
    Lhpf f;
    f.set(1.5f, -0.5f);
    std::vector<float> in(64, 0.5f), out(64);
    f.process(in.data(), out.data(), 64, 1);
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

TEST(Lhpf, StateCarriesAcrossCallsPerChannel) {
    Lhpf whole, split;
    whole.set(0.4f, 0.7f);
    split.set(0.4f, 0.7f);
    std::vector<float> in(2 * 300), a(in.size()), b(in.size());
    for (size_t i = 0; i < in.size(); ++i) in[i] = i % 2 ? std::sin(i * 0.3f) : std::cos(i * 0.01f);
    whole.process(in.data(), a.data(), 300, 2);
    split.process(in.data(), b.data(), 100, 2);
    split.process(in.data() + 200, b.data() + 200, 200, 2);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
}

TEST(Freeverb, PresetsMapTheTable) {
    const FrvbParam low = frvb_preset(-3), high = frvb_preset(12);
    EXPECT_EQ(low.room, frvb_preset(0).room);
    EXPECT_EQ(low.damp, frvb_preset(0).damp);
    EXPECT_EQ(high.room, frvb_preset(8).room);
    EXPECT_NEAR(frvb_preset(6).room, 0.7143f, 1e-4);
    EXPECT_FLOAT_EQ(frvb_preset(6).damp, 0.2f);
    EXPECT_NEAR(frvb_preset(6).wet, 1.0f / 3.0f, 1e-7);
    // Applied, a preset's room gives the table's feedback and its damping the table's percentage x 0.4.
    const float feedback[9] = {0.70f, 0.70f, 0.82f, 0.82f, 0.866f, 0.866f, 0.90f, 0.935f, 0.97f};
    const float damping[9] = {100, 0, 82, 30, 82, 20, 20, 60, 67};
    for (int n = 0; n < 9; ++n) {
        Freeverb r;
        r.set_param(frvb_preset(n));
        float x = 0, y;
        r.process(&x, &x, &y, &y, 1, 1);
        EXPECT_NEAR(r.room_feedback(), feedback[n], 1e-5) << n;
        EXPECT_NEAR(r.damping(), damping[n] / 100 * 0.4f, 1e-5) << n;
    }
}

TEST(Freeverb, DryPathAndDeferredParameters) {
    Freeverb r;
    FrvbParam dry;
    dry.wet = 0;
    dry.dry = 0.5f;
    r.set_param(dry);
    EXPECT_EQ(r.dry(), 0.0f) << "parameters wait for the next block";
    std::vector<float> in(2 * 256), out(in.size());
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(i * 0.05f);
    r.process(in.data(), in.data() + 1, out.data(), out.data() + 1, 256, 2);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i]) << i;

    // Two sets between blocks: the last one wins.
    FrvbParam a, b;
    a.room = 0.1f;
    b.room = 0.9f;
    r.set_param(a);
    r.set_param(b);
    r.process(in.data(), in.data() + 1, out.data(), out.data() + 1, 4, 2);
    EXPECT_NEAR(r.room_feedback(), 0.9f * 0.28f + 0.7f, 1e-6);

    FrvbParam freeze;
    freeze.mode = 0.5f;
    r.set_param(freeze);
    r.process(in.data(), in.data() + 1, out.data(), out.data() + 1, 4, 2);
    EXPECT_EQ(r.room_feedback(), 1.0f);
    EXPECT_EQ(r.damping(), 0.0f);
    EXPECT_EQ(r.input_gain(), 0.0f);
}

// An impulse reaches the output only through the combs: the first sound comes after the shortest comb
// delay on the left (1116 samples) and 23 samples later on the right (full width: no cross-feed).
TEST(Freeverb, ImpulseArrivesAfterTheShortestComb) {
    Freeverb r;
    const int n = 1200;
    std::vector<float> l(n, 0), rr(n, 0), ol(n), orr(n);
    l[0] = 1;
    r.process(l.data(), rr.data(), ol.data(), orr.data(), n, 1);
    for (int i = 0; i < 1116; ++i) ASSERT_EQ(ol[i], 0.0f) << i;
    EXPECT_NE(ol[1116], 0.0f);
    for (int i = 0; i < 1139; ++i) ASSERT_EQ(orr[i], 0.0f) << i;
    EXPECT_NE(orr[1139], 0.0f);
    // The input gain 0.015 and wet 1 (a third, scaled by 3): the first echo is 0.015 times the first
    // all-pass chain's direct term (-1 per stage, four stages).
    EXPECT_NEAR(ol[1116], 0.015f, 1e-6);
}

}  // namespace
}  // namespace vl::audio::nufx
