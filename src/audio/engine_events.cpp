// The engine sound's level dynamics: envelopes and transients, the throttle-edge and shift-event handlers,
// the misfire trains and the per-frame step that runs them. Every rate is a change per logic frame.
#include <algorithm>

#include "audio/engine_sound.h"

namespace vl::audio {

namespace {

// File positions of the logical shift-event values: 0..14 the first shift kind, 15..29 the second.
constexpr int kEd0File[30] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  24, 25, 26, 10, 11,
                              12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 27, 28, 29, 22, 23};

// Moves toward the target by the rate; whether the new value reached or passed it.
bool move(float& value, float target, float rate, bool& passed) {
    // The value is not clamped here, so callers snap it to the target. From 10 toward 12, a rate
    // of 2 lands on 12 and leaves passed false, while a rate of 3 gives 13 and sets it.
    const bool up = target > value;
    value = up ? value + rate : value - rate;
    passed = up ? value > target : value < target;
    return up ? value >= target : value <= target;
}

constexpr double k2pow32inv = 1.0 / 4294967296.0;

}  // namespace

// A nonzero rate marks a stage as still pending: attack runs first, then decay, then release.
// Returns 1 or 2 on the frame attack or decay ends, 3 while resting at the release target,
// otherwise 0. A stage that starts with rate 0 is skipped and never reports its end.
int EngineSound::Envelope::step() {
    bool passed = false;
    if (attack_rate != 0) {
        if (value == attack_target || move(value, attack_target, attack_rate, passed)) {
            value = attack_target;
            attack_rate = 0;
            return 1;
        }
        return 0;
    }
    if (decay_rate != 0) {
        if (value == decay_target || move(value, decay_target, decay_rate, passed)) {
            value = decay_target;
            decay_rate = 0;
            return 2;
        }
        return 0;
    }
    if (value == release_target) return 3;
    move(value, release_target, release_rate, passed);
    // Tests passed instead of the result of move, so a step from 5 to 0 at rate 6 reports 3 at
    // once, but at rate 5 one frame later.
    if (passed) {
        value = release_target;
        return 3;
    }
    return 0;  // landing exactly on the target reports 3 on the next frame
}

// Two ramps in a row. The end of the first is not reported; the end of the second clears active,
// so frame_step stops stepping it.
int EngineSound::Transient::step() {
    bool passed = false;
    if (first_rate != 0) {
        if (value == first_target || move(value, first_target, first_rate, passed)) {
            value = first_target;
            first_rate = 0;
        }
        return 0;
    }
    if (value == second_target) {
        active = false;
        return 3;
    }
    move(value, second_target, second_rate, passed);
    if (passed) {
        value = second_target;
        active = false;
        return 3;
    }
    return 0;
}

// k must be 0..29. The file order differs from the logical one: ed(10) reads column 24 and ed(13)
// reads column 10.
float EngineSound::ed(int k) const {
    return static_cast<float>(tables->ed0[static_cast<size_t>(ed_row)][static_cast<size_t>(kEd0File[k])]);
}

float EngineSound::rnd(float x) { return static_cast<float>(static_cast<double>(rng()) * k2pow32inv * x); }

void EngineSound::start_transient(Transient& t, float start, float first_scale, float first_target,
                                  float second_scale, float second_target, const Curve& first_curve,
                                  const Curve& second_curve) const {
    t.value = start;
    t.first_target = first_target;
    // The curves are sampled once, at the speed of this moment, so later speed changes do not bend
    // a running transient.
    t.first_rate = first_curve.at(speed) * first_scale;
    t.active = true;
    t.second_target = second_target;
    t.second_rate = second_curve.at(speed) * second_scale;
}

void EngineSound::start_release(Envelope& e, float scale, float target, const Curve& curve) const {
    e.release_target = target;
    // Clearing both earlier rates makes the next step go straight to release. The value is kept,
    // so the level continues from where it is without a jump.
    e.attack_rate = 0;
    e.decay_rate = 0;
    e.release_rate = curve.at(speed) * scale;
}

void EngineSound::start_event_envelope(Envelope& e, float attack_rate, float attack_target, float decay_scale,
                                       float decay_target, float release_scale, float release_target,
                                       const Curve& decay_curve, const Curve& release_curve) const {
    // The attack rate is used as given, per frame; only decay and release are scaled by a curve at
    // the current speed.
    e.attack_rate = attack_rate;
    e.attack_target = attack_target;
    e.decay_target = decay_target;
    e.release_target = release_target;
    e.decay_rate = decay_curve.at(speed) * decay_scale;
    e.release_rate = release_curve.at(speed) * release_scale;
}

float EngineSound::boost_factor(const Curve& c1, const Curve& c2) const {
    const int32_t top = std::max(c1.points.empty() ? 0 : c1.points[0].x, c2.points.empty() ? 0 : c2.points[0].x);
    // Rises linearly from FB0 at speed 0 to 1 at the larger first x of the two curves: with FB0 at
    // 0.4, half that speed gives 0.7. If top is 0 the quotient is infinite or NaN, the test below
    // fails and the factor is 1.
    const float r = static_cast<float>(speed) / static_cast<float>(top);
    const float k = G("FB0");
    return r < 1 ? k + (1 - k) * r : 1.0f;
}

void EngineSound::on_throttle_on() {
    if (on_latch) return;
    const EmtisTables& t = *tables;
    const struct {
        int a, o, f;
        const Curve &c1, &c2;
        const char *k1, *k2;
    } pairs[3] = {{21, 22, 23, t.pair_tables[0], t.pair_tables[1], "F90", "F8C"},
                  {29, 30, 31, t.pair_tables[2], t.pair_tables[3], "F88", "F84"},
                  {40, 41, 42, t.group5_curves[0], t.group5_curves[1], "DF0", "DEC"}};
    for (int p = 0; p < 3; ++p) {
        const auto& q = pairs[p];
        const float a = L(q.a), o = L(q.o), f = L(q.f);
        // Load blends from the off level f to the on levels. With a -200, o 50, f -800 and load
        // 0.5, it starts at -475 and falls first to -500. The envelope is untouched until
        // frame_step finds the transient at or above it.
        start_transient(level_tr[p], f + load * (a + o - f), G(q.k1), f + load * (a - f), G(q.k2), f, q.c1, q.c2);
    }
    schedule_misfire(0);
    off_latch = false;
    event_mode = false;
    on_latch = true;
}

void EngineSound::on_throttle_off() {
    if (off_latch) return;
    const EmtisTables& t = *tables;
    // A throttle-on transient still waiting below its envelope must not take over after the
    // throttle has closed.
    for (Transient& tr : level_tr) tr.active = false;
    const float factor = boost_factor(t.pair_tables[6], t.pair_tables[7]);
    start_transient(off_boost, 0, G("F78"), factor * L(16), G("F74"), 0, t.pair_tables[6], t.pair_tables[7]);
    const int off[3] = {23, 31, 42};
    // A shift event keeps its attack and decay and only gets its final level redirected. The
    // latches and the misfire schedule stay as they are.
    if (event_mode) {
        for (int p = 0; p < 3; ++p) level_env[p].release_target = L(off[p]);
        return;
    }
    start_release(level_env[0], G("F80"), L(23), t.pair_tables[4]);
    start_release(level_env[1], G("F7C"), L(31), t.pair_tables[5]);
    start_release(level_env[2], G("DE8"), L(42), t.group5_curves[2]);
    schedule_misfire(1);
    on_latch = false;
    off_latch = true;
}

void EngineSound::on_event(bool first) {
    const EmtisTables& t = *tables;
    for (Transient& tr : level_tr) tr.active = false;
    off_boost.active = false;
    // The high rpm extras go into this one event's decay and boost targets; the flag is cleared at
    // the end.
    const float e = high_rpm ? L(26) : 0.0f;
    const float h = high_rpm ? L(15) : 0.0f;
    auto E = [&](int k1, int k2) { return ed(first ? k1 : k2); };
    auto F = [&](int f1, int f2) { return L(first ? f1 : f2); };
    auto P = [&](int i1, int i2) -> const Curve& { return t.pair_tables[static_cast<size_t>(first ? i1 : i2)]; };
    auto C5 = [&](int i1, int i2) -> const Curve& { return t.group5_curves[static_cast<size_t>(first ? i1 : i2)]; };

    start_event_envelope(level_env[0], E(4, 19), L(23), E(5, 20), e + (first ? L(21) : L(23) + L(24)), E(6, 21),
                         L(23), P(8, 14), P(9, 15));
    const float f1 = L(31);
    // The max keeps the attack peak from falling below the release level f1. With f1 -600, on
    // levels summing to -100, load 0.5 and an extra of 30, the peak is -320.
    const float top1 = std::max(f1, f1 + load * (L(29) + L(30) - f1) + F(34, 32));
    start_event_envelope(level_env[1], E(7, 22), top1, E(8, 23), f1 + F(35, 33), E(9, 24), f1, P(10, 16), P(11, 17));
    const float f2 = L(42);
    const float top2 = std::max(f2, f2 + load * (L(40) + L(41) - f2) + F(45, 43));
    start_event_envelope(level_env[2], E(10, 25), top2, E(11, 26), f2 + F(46, 44), E(12, 27), f2, C5(3, 5),
                         C5(4, 6));

    // Prepared here, started when the group 2 envelope ends its attack.
    rpm_offset_delay = trunc_i32(E(0, 15));
    rpm_offset.first_target = E(1, 16);
    rpm_offset.first_rate = E(2, 17);
    rpm_offset.second_target = 0;
    rpm_offset.second_rate = E(3, 18);
    rpm_offset.active = false;

    boost.value = 0;
    boost.second_target = 0;
    boost.first_target = boost_factor(P(12, 18), P(13, 19)) * (first ? L(18) : L(17)) + h;
    boost.first_rate = P(12, 18).at(speed) * E(13, 28);
    boost.second_rate = P(13, 19).at(speed) * E(14, 29);
    boost.active = false;

    schedule_misfire(first ? 3 : 2);
    event_mode = true;
    high_rpm = false;
    shift_events += 1;
}

void EngineSound::schedule_misfire(int kind) {
    const EmtisTables& t = *tables;
    const auto& d = t.ec8[static_cast<size_t>(ed_row)][static_cast<size_t>(kind)];
    float p[13];
    for (int i = 0; i < 13; ++i) p[i] = static_cast<float>(d[static_cast<size_t>(i)]);
    const float u1 = static_cast<float>(rng() * k2pow32inv);
    // p[0] is the chance that anything is scheduled at all, and p[1] then decides on the pops
    // alone, so jitter can run without them. A delay of -1 means off, 0 running, above 0 waiting.
    if (p[0] <= u1) {
        pops_left = jitter_left = pop_delay = jitter_delay = -1;
    } else {
        const float u2 = static_cast<float>(rng() * k2pow32inv);
        if (p[1] > u2) {
            pops_left = trunc_i32(t.pair_tables[20].at(speed) * p[3]);
            pop_delay = trunc_i32(p[2]);
            pop_rate = t.pair_tables[21].at(speed) * p[7] / 100;
            pop_noise = p[8];
            pop_chance = p[5];
            pop_range = p[6];
            pop_min_rpm = trunc_i32(p[4]);
        } else {
            pop_delay = -1;
            pops_left = -1;
        }
        jitter_left = trunc_i32(t.pair_tables[22].at(speed) * p[10]);
        jitter_delay = trunc_i32(p[9]);
        jitter_rate = t.pair_tables[23].at(speed) * p[11] / 100;
        jitter_amp = p[12];
        const double u3 = rng() * k2pow32inv;
        const double u4 = rng() * k2pow32inv;
        // The phase starts between -1.25 and 1.25, so trains do not begin in step. From -0.5 at a
        // rate of 0.25, the first firing comes on the sixth counted frame.
        pop_phase = static_cast<float>(1.25 - 2.5 * u3);
        jitter_phase = static_cast<float>(1.25 - 2.5 * u4);
    }
    pop_hold = -1;
    pop_cut = 0;
    jitter = 0;
}

int32_t EngineSound::update_misfire(int32_t x) {
    // Until armed, no delay or count advances, so a schedule drawn earlier still starts whole.
    if (!misfire_armed) return 0;
    if (pop_delay > 0) {
        pop_delay -= 1;
    } else if (pop_delay == 0) {
        if (pops_left == 0) {
            pop_delay = -1;
            pop_cut = 0;
        } else if (pops_left > 0) {
            pop_phase += pop_rate;
            // Counts frames of the train, not pops; a pop can occur only when the phase wraps.
            pops_left -= 1;
            if (pop_phase >= 1) {
                // Subtracting 1 instead of resetting keeps the remainder, so the average firing
                // rate stays true to pop_rate.
                pop_phase -= 1;
                // With F94 at 5 the hold is 4: the cut lasts this frame and four more, then
                // clears, unless the phase wraps again or the train ends first.
                pop_hold = trunc_i32(tables->G("F94")) - 1;
                if (pop_min_rpm < x && pop_chance > rnd(1)) {
                    pop_tone = trunc_i32(rnd(static_cast<float>(trunc_i32(tables->G("F58")))));
                    int32_t l = trunc_i32(rnd(pop_range));
                    l = trunc_i32(road_fade() * static_cast<float>(l));
                    // Summed in 64 bits so the trims cannot overflow before the clamp to
                    // -10000..0.
                    const int64_t mb = static_cast<int64_t>(trunc_i32(tables->G("F9C") - tables->G("F98"))) +
                                       group_trim[2] + l;
                    pop_mb = static_cast<int32_t>(std::clamp<int64_t>(mb, -10000, 0));
                    pops += 1;
                    pop_cut = 10000;
                } else {
                    pop_cut = static_cast<float>(rng() * k2pow32inv * pop_noise);
                }
            } else if (pop_hold == 0) {
                pop_hold = -1;
                pop_cut = 0;
            } else if (pop_hold > 0) {
                pop_hold -= 1;
            }
        }
    }

    if (jitter_delay > 0) {
        jitter_delay -= 1;
        return 0;
    }
    if (jitter_delay < 0 || jitter_left < 0) return 0;
    if (jitter_left == 0) {
        jitter_delay = -1;
        jitter = 0;
        return 0;
    }
    jitter_phase += jitter_rate;
    jitter_left -= 1;
    // The offset reaches the rpm only on frames where the phase wraps; on the others the result is
    // 0 although jitter keeps its last value.
    if (jitter_phase < 1) return 0;
    jitter_phase -= 1;
    // Centred on zero: an amplitude of 40 gives offsets from -20 to just under 20.
    jitter = static_cast<float>(rng() * k2pow32inv * jitter_amp) - jitter_amp / 2;
    return trunc_i32(jitter);
}

void EngineSound::frame_step(int32_t rpm, bool& r) {
    bool boost_ended = false;
    if (boost.active) boost_ended = boost.step() == 3;
    // Only the first envelope's stage drives the event logic below; the results of the other two
    // are ignored.
    const int S = level_env[0].step();
    level_env[1].step();
    level_env[2].step();
    for (int p = 0; p < 3; ++p) {
        Transient& tr = level_tr[p];
        if (!tr.active) continue;
        tr.step();
        // Also on the frame the transient ended by itself.
        Envelope& e = level_env[p];
        // Once the transient is level with or above the envelope, the envelope takes its value and
        // remaining ramps as decay and release. Until then it runs unheard alongside.
        if (tr.value >= e.value) {
            e.value = tr.value;
            e.attack_rate = 0;
            e.decay_target = tr.first_target;
            e.decay_rate = tr.first_rate;
            e.release_target = tr.second_target;
            e.release_rate = tr.second_rate;
            tr.active = false;
        }
    }
    if (off_boost.active) {
        off_boost.step();
        // The same handover for the throttle-off boost, which replaces a running event boost only
        // once it is at least as high.
        if (off_boost.value >= boost.value) {
            boost.value = off_boost.value;
            boost.first_target = off_boost.first_target;
            boost.first_rate = off_boost.first_rate;
            boost.second_target = off_boost.second_target;
            boost.second_rate = off_boost.second_rate;
            boost.active = true;
            off_boost.active = false;
        }
    }
    rpm_v = rpm;
    if (rpm_offset.active) {
        if (rpm_offset_delay > 0) {
            rpm_offset_delay -= 1;
        } else if (rpm_offset_delay == 0) {
            rpm_offset.step();
            // A value back at zero ends the offset; the delay of -1 keeps it off until the next
            // event sets a new one.
            if (rpm_offset.value != 0)
                rpm_v = rpm + trunc_i32(rpm_offset.value);
            else
                rpm_offset_delay = -1;
        }
    }
    // Misfire gets the rpm with the shift offset included, so the minimum rpm for pops is compared
    // with that value.
    rpm_j = rpm_v + update_misfire(rpm_v);
    // Comes after the stepping above, so boost and rpm offset take their first step on the next
    // frame.
    if (event_mode && S == 1) {
        boost.active = true;
        rpm_offset.active = true;
        misfire_armed = true;
        r = false;
    } else {
        r = event_mode && S == 2;
        // Reaching the release level frees the latch, so on_throttle_on can act again.
        if (on_latch && S == 3) on_latch = false;
    }
    if (boost_ended && off_latch) off_latch = false;
}

}  // namespace vl::audio
