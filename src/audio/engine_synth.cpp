// The engine sound's binding, frame order and voices: five groups of crossfaded voices whose levels come
// from the group levels of the dynamics (engine_events.cpp), and an optional mono render of the voices.
#include <algorithm>
#include <cmath>

#include "audio/engine_sound.h"
#include "base/text.h"

namespace vl::audio {

namespace {

// "dir/Name.wav" -> "Name": cut after the last '/', then before the first '.' that follows.
std::string_view tone_stem(std::string_view name) {
    // A name without a dot keeps its full length, because find gives npos and substr stops at the
    // end. The result is a view into the caller's string, so it lasts only as long as that string.
    const size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    return name.substr(0, name.find('.'));
}

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// A half-bound engine sound stays idle (update and render do nothing) rather than reading voices whose
// windows were never set.
bool fail_bound(EngineSound& s, std::string* error, std::string message) {
    // update tests tables and render tests bank, so clearing both is what idles the object.
    // layer_rec and the voices bound before the failure keep their new values.
    s.tables = nullptr;
    s.bank = nullptr;
    return fail(error, std::move(message));
}

}  // namespace

EngineSound::EngineSound() = default;

// Maps 0..9000 linearly onto 1500..8500, so 4500 gives 1500 + 0.5 * 7000 = 5000. Nothing is
// clamped: inputs beyond 9000 continue along the same line.
int32_t EngineSound::rpm_from_se(double se_rpm) {
    const int32_t v = trunc_i32(se_rpm);
    const float f = static_cast<float>(static_cast<double>(v) / 9000.0);
    return 1500 + trunc_i32(f * 7000.0f);
}

// Piecewise linear through the five knots; 0.4 falls between 0.16 and 0.64 and gives about 0.526.
// Above 1 the result is held at 1, while a negative x extends the first segment below zero.
float EngineSound::load_curve(float x) {
    static constexpr float kx[5] = {0.0f, 0.04f, 0.16f, 0.64f, 1.0f};
    static constexpr float ky[5] = {0.0f, 0.12340678f, 0.30386314f, 0.74819875f, 1.0f};
    if (x > 1) return 1;
    int hi = 1;
    while (hi < 4 && kx[hi] < x) ++hi;
    return ky[hi - 1] + (x - kx[hi - 1]) * (ky[hi] - ky[hi - 1]) / (kx[hi] - kx[hi - 1]);
}

bool EngineSound::setup(const EmtisTables& t, const NubBank& b, int engine_sound, int tune_level,
                        std::string* error) {
    // Both numbers are checked before any member is written, which is what lets a refused number
    // leave the earlier binding in force.
    if (engine_sound < 0 || static_cast<size_t>(engine_sound) >= t.engmap.size())
        return fail(error, "engine sound out of range");
    if (tune_level < 0 || tune_level > 9) return fail(error, "tune level must be 0..9");
    tables = &t;
    bank = &b;
    const EngmapEntry entry = t.engmap[static_cast<size_t>(engine_sound)][static_cast<size_t>(tune_level)];
    layer = entry.layer;
    ed_row = entry.event_row;
    // The loader checked every index below.
    layer_rec = &t.layers[static_cast<size_t>(layer)];
    const auto& L = *layer_rec;
    // Groups 1 and 2 share one row: its first two entries choose their window sets, entries 2..5
    // are the tones of group 1 and 6..9 those of group 2. The rows of the other groups hold one
    // window set followed by the tones.
    const auto& s12 = t.f10[static_cast<size_t>(trunc_i32(L[0]))];
    const auto& s3 = t.f00[static_cast<size_t>(trunc_i32(L[1]))];
    const auto& s4 = t.ef0[static_cast<size_t>(trunc_i32(L[2]))];
    const auto& s5 = t.dd0[static_cast<size_t>(trunc_i32(L[3]))];
    // Voices 0..3 are group 1, 4..7 group 2, 8..10 group 3, 11..13 group 4 and 14..15 group 5.
    // update_voices relies on the same split, so both must change together.
    for (int i = 0; i < kVoices; ++i) {
        Voice& v = voices[static_cast<size_t>(i)];
        v = Voice{};
        if (i < 4) {
            v.tone = s12[static_cast<size_t>(2 + i)];
            v.window = &t.f4c[static_cast<size_t>(s12[0])][static_cast<size_t>(i)];
        } else if (i < 8) {
            v.tone = s12[static_cast<size_t>(6 + i - 4)];
            v.window = &t.f48[static_cast<size_t>(s12[1])][static_cast<size_t>(i - 4)];
        } else if (i < 11) {
            v.tone = s3[static_cast<size_t>(1 + i - 8)];
            v.window = &t.f40[static_cast<size_t>(s3[0])][static_cast<size_t>(i - 8)];
        } else if (i < 14) {
            v.tone = s4[static_cast<size_t>(1 + i - 11)];
            v.window = &t.f38[static_cast<size_t>(s4[0])][static_cast<size_t>(i - 11)];
        } else {
            v.tone = s5[static_cast<size_t>(1 + i - 14)];
            v.window = &t.de4[static_cast<size_t>(s5[0])][static_cast<size_t>(i - 14)];
        }
        // This test must follow the window assignment: update_voices evaluates the window of a
        // voice even when it has no tone.
        if (v.tone < 0) continue;
        if (static_cast<size_t>(v.tone) >= b.tones.size()) return fail_bound(*this, error, "voice tone outside the ENGINE bank");
        // The tables refer to tones by number, so a bank with another order would play wrong
        // sounds without any other sign. Comparing the names catches that.
        const std::string_view stem = tone_stem(t.f50_names[static_cast<size_t>(v.tone)]);
        const std::string& have = b.tones[static_cast<size_t>(v.tone)].name;
        if (!ascii_equal_nocase(stem, have))
            return fail_bound(*this, error, "tone " + std::to_string(v.tone) + ": emtis says " + std::string(stem) +
                                   ", bank has " + have);
    }
    // Comes last because reset reads layer_rec for the resting levels and each voice's tone for
    // its active flag.
    reset();
    return true;
}

void EngineSound::reset() {
    group_trim = {-200, -200, -100, -100, -100};
    if (layer_rec) {
        // These are the fields floor_of receives as `off` in update_voices, so at zero load each
        // envelope rests exactly on its group's floor.
        const int off[3] = {23, 31, 42};
        for (int p = 0; p < 3; ++p) {
            const float f = L(off[p]);
            level_env[p] = Envelope{};
            level_env[p].value = level_env[p].release_target = level_env[p].decay_target = f;
            level_tr[p] = Transient{};
            level_tr[p].value = level_tr[p].first_target = level_tr[p].second_target = f;
        }
    }
    boost = off_boost = rpm_offset = Transient{};
    rpm_offset_delay = 0;
    rpm_v = 0;
    misfire_armed = false;
    pops_left = jitter_left = pop_delay = jitter_delay = -1;
    pop_cut = jitter = 0;
    pop_tone = -1;
    pop_mb = -10000;
    event_mode = on_latch = off_latch = high_rpm = idle_zone = false;
    throttle = prev_throttle = load = 0;
    speed = 0;
    high_boost_a = high_boost_b = idle_boost_a = idle_boost_b = 0;
    // A huge previous value makes the first frame look like falling engine speed, so the
    // high-speed state cannot be entered before there is a real frame to compare with.
    prev_rpm = peak_rpm = 99999;
    for (Voice& v : voices) {
        v.mb = -10000;
        v.pos = 0;
        // Starting from zero gain makes the first rendered block fade in from silence.
        v.gain = 0;
        v.active = v.tone >= 0;
    }
}

// The order matters: the throttle edge and the load are worked out first, then the event starts,
// and only then does update_voices turn the state into voice levels and pitches.
bool EngineSound::update(int32_t rpm, int32_t road_speed, float throttle_now, int32_t flags) {
    if (!tables) return false;
    pop_tone = -1;
    pop_mb = -10000;
    speed = road_speed;
    prev_throttle = throttle;
    throttle = throttle_now;
    load = load_curve(throttle_now);
    const float d = throttle - prev_throttle;
    // Edges are judged on the change since the last frame, not on the position. With D94 at 0.1,
    // going from 0.2 to 0.35 counts as throttle on, while a slow climb of 0.05 per frame never
    // does.
    if (d > G("D94"))
        on_throttle_on();
    else if (d < G("D90"))
        on_throttle_off();
    // One event at most per frame; when both bits are set, the first kind wins.
    if (flags & 0xC) on_event((flags & 0x4) != 0);
    const bool r = update_voices(rpm);
    // Cleared only after update_voices has read it, so this clearing affects the floors and the
    // entry to the high-speed state from the next frame on.
    if (r) event_mode = false;
    return r;
}

// Falls linearly from 1 at standstill to DF8 at speed DFC and stays there. With DF8 0.6 and DFC
// 100, speed 25 gives 0.6 + 0.4 * 75 / 100 = 0.9.
float EngineSound::road_fade() const {
    const int32_t F = trunc_i32(tables->G("DFC"));
    const float m = G("DF8");
    if (speed < F)
        return m + (1 - m) * static_cast<float>(static_cast<int64_t>(F) - speed) / static_cast<float>(F);
    return m;
}

float EngineSound::floor_of(int on, int over, int off) const {
    const float f = L(off);
    return f + load * (L(on) + L(over) - f);
}

void EngineSound::set_voice(Voice& v, int group, int32_t M, int32_t N) const {
    // Silence needs its own case: with M at 6000, a level of 0 would otherwise come out near
    // -6000, which is still audible.
    if (N < 1) {
        v.mb = -10000;
        return;
    }
    // The level becomes an attenuation relative to the full level M. With M 10000, N 8500, trims
    // of -200 and -100 and a zero group field, the result is -1800, or 18 dB down. The sum is
    // 64-bit because the fields are data, and the clamp keeps boosts from exceeding 0.
    const int64_t mb = static_cast<int64_t>(N) + Li(5 + group - 1) + group_trim[static_cast<size_t>(group - 1)] +
                       Li(4) - M;
    v.mb = static_cast<int32_t>(std::clamp<int64_t>(mb, -10000, 0));
}

bool EngineSound::update_voices(int32_t rpm) {
    bool r = false;
    // Must run first: the envelopes, transients, rpm_v and rpm_j read below are used as it leaves
    // them.
    frame_step(rpm, r);
    const EmtisTables& t = *tables;

    // Low-speed zone.
    const int32_t d54 = trunc_i32(t.G("D54"));
    // Separate limits for entry and exit stop the zone from flickering. With D54 2000 and D50 300,
    // it is entered at 2000 and left at 2301.
    const int64_t leave = static_cast<int64_t>(d54) + trunc_i32(t.G("D50"));
    if (idle_zone) {
        if (rpm > leave) {
            idle_zone = false;
        } else {
            idle_boost_a = std::min(idle_boost_a + G("D4C"), L(14));
            idle_boost_b = std::min(idle_boost_b + G("D48"), L(25));
        }
    } else if (rpm <= d54) {
        idle_zone = true;
    } else {
        idle_boost_a = std::max(idle_boost_a - G("D4C"), 0.0f);
        idle_boost_b = std::max(idle_boost_b - G("D48"), 0.0f);
    }

    // Raw levels, held to the group floors outside a shift event.
    const float A = std::max(boost.value, idle_boost_a);
    float B = std::max(level_env[0].value, idle_boost_b);
    float C = level_env[1].value;
    float D = level_env[2].value;
    // During a shift event the envelopes may dip below these floors, which would otherwise mask
    // the dip.
    if (!event_mode) {
        B = std::max(B, floor_of(21, 22, 23));
        C = std::max(C, floor_of(29, 30, 31));
        D = std::max(D, floor_of(40, 41, 42));
    }

    // High-speed state.
    if (high_rpm) {
        // The state holds until engine speed drops more than Li(11) below the peak: with a peak of
        // 8000 and 500 allowed, 7500 stays and 7499 leaves.
        if (static_cast<int64_t>(peak_rpm) - Li(11) > rpm) {
            peak_rpm = 99999;
            high_rpm = false;
        } else {
            if (prev_rpm < rpm) peak_rpm = rpm;
            high_boost_a = L(15);
            high_boost_b = L(26);
        }
    } else if (Li(10) < rpm && prev_rpm < rpm && !event_mode) {
        peak_rpm = rpm;
        high_rpm = true;
    } else {
        high_boost_a = std::max(high_boost_a - G("D8C"), 0.0f);
        high_boost_b = std::max(high_boost_b - G("D88"), 0.0f);
    }
    // Stored after the tests above, which need the previous frame's value to tell rising from
    // falling.
    prev_rpm = rpm;
    level_g1 = A + high_boost_a;
    level_g2 = B + high_boost_b;
    level_g4 = C;
    level_g5 = D;

    const float power = G("FC8"), octave = G("FD0");
    auto window_of = [&](Voice& v, int32_t M, int32_t x, float s) {
        voice_volume_pitch(*v.window, static_cast<float>(M), x, 65536, s, power, octave, v.wv, v.fq);
    };
    // Low-speed fade of a group at its engine speed x.
    auto fade = [&](int e, int q, int32_t x) {
        const int32_t end = Li(e);
        if (x >= end) return 1.0f;
        const float k = L(q);
        return k + (1 - k) * static_cast<float>(x) / static_cast<float>(end);
    };
    const float sf = road_fade();
    const float fspeed = static_cast<float>(speed);

    const int32_t m1 = trunc_i32(t.G("FCC"));
    for (int i = 0; i < 4; ++i) {
        Voice& v = voices[static_cast<size_t>(i)];
        window_of(v, m1, rpm_j, 1);
        // Group 1 adds its level to the window level, whereas groups 2, 4 and 5 scale theirs by
        // it.
        int32_t l = trunc_i32(static_cast<int64_t>(v.wv) + trunc_i32(level_g1));
        l = trunc_i32(static_cast<float>(l) * fade(12, 13, rpm_j));
        set_voice(v, 1, m1, trunc_i32(sf * static_cast<float>(l)));
    }
    const int32_t m2 = trunc_i32(t.G("FC4"));
    for (int i = 4; i < 8; ++i) {
        Voice& v = voices[static_cast<size_t>(i)];
        window_of(v, m2, rpm_j, 1);
        int32_t l = trunc_i32(level_g2 * static_cast<float>(v.wv) / static_cast<float>(m2));
        l = trunc_i32(static_cast<float>(l) * fade(19, 20, rpm_j));
        // The misfire cut touches group 2 alone and comes after the fades; once it brings the
        // level below 1, set_voice silences the voice.
        const int64_t n = static_cast<int64_t>(trunc_i32(sf * static_cast<float>(l))) - trunc_i32(pop_cut);
        set_voice(v, 2, m2, trunc_i32(static_cast<double>(n)));
    }
    const int32_t m3 = trunc_i32(t.G("FC0"));
    const float fa8 = G("FA8");
    const float r3 = fspeed / G("FA4");
    const float g3 = r3 < 1 ? fa8 + (1 - fa8) * r3 : 1.0f;
    for (int i = 8; i < 11; ++i) {
        Voice& v = voices[static_cast<size_t>(i)];
        window_of(v, m3, rpm_v, G("FBC"));
        set_voice(v, 3, m3, trunc_i32(static_cast<float>(v.wv) * fade(36, 37, rpm_v) * g3));
    }
    const int32_t m4 = trunc_i32(t.G("FB8"));
    const float fac = G("FAC");
    // Curve points run from the highest x down, so the first point marks where a curve ends. Group
    // 4 reaches full level at the farther end of the two curves.
    const int32_t top4 = std::max(t.pair_tables[2].points.empty() ? 0 : t.pair_tables[2].points[0].x,
                                  t.pair_tables[3].points.empty() ? 0 : t.pair_tables[3].points[0].x);
    const float r4 = fspeed / static_cast<float>(top4);
    const float g4 = r4 < 1 ? fac + (1 - fac) * r4 : 1.0f;
    for (int i = 11; i < 14; ++i) {
        Voice& v = voices[static_cast<size_t>(i)];
        window_of(v, m4, rpm_v, G("FB4"));
        const int32_t l = trunc_i32(level_g4 * static_cast<float>(v.wv) / static_cast<float>(m4));
        set_voice(v, 4, m4, trunc_i32(static_cast<float>(l) * fade(27, 28, rpm_v) * g4));
    }
    const int32_t m5 = trunc_i32(t.G("E04"));
    // Road speed shifts the window position, so both level and pitch of group 5 depend on it:
    // speed 100 with DF4 at 5 acts like 500 more engine speed.
    const int32_t x5 = trunc_i32(static_cast<int64_t>(rpm_v) + trunc_i32(fspeed * G("DF4")));
    const Curve& by_speed = t.d68[static_cast<size_t>(Li(39))];
    const Curve& by_rpm = t.d6c[static_cast<size_t>(Li(38))];
    const float curves5 = by_speed.at(speed) * by_rpm.at(rpm_v);
    for (int i = 14; i < 16; ++i) {
        Voice& v = voices[static_cast<size_t>(i)];
        window_of(v, m5, x5, G("E00"));
        const float l = level_g5 * static_cast<float>(v.wv) / static_cast<float>(m5);
        set_voice(v, 5, m5, trunc_i32(curves5 * static_cast<float>(trunc_i32(l))));
    }

    // Cents from the 16.16 ratio: 65536 gives 0 and 131072 gives 1200. A ratio of 0 yields minus
    // infinity, which trunc_i32 saturates.
    for (Voice& v : voices) v.ct = trunc_i32(1200.0 * std::log2(static_cast<double>(v.fq) / 65536.0));
    return r;
}

void EngineSound::render(float* out, int frames, int rate) {
    if (!bank) return;
    render_voices(voices, *bank, out, frames, rate, nullptr);
}

void EngineSound::render_voices(std::span<Voice> voices, const NubBank& bank, float* out, int frames, int rate,
                                float* send) {
    if (frames <= 0 || rate <= 0) return;
    for (Voice& v : voices) {
        if (!v.active || v.tone < 0 || static_cast<size_t>(v.tone) >= bank.tones.size()) continue;
        const Tone& tone = bank.tones[static_cast<size_t>(v.tone)];
        const uint32_t total = tone.frames();
        if (tone.channels < 1 || total < 1) continue;
        const float g = v.mb >= -9999 ? static_cast<float>(std::pow(10.0, v.mb / 2000.0)) * tone_gain(tone) : 0.0f;
        // Tone frames per output frame: 1200 cents on a 22050 Hz tone at 44100 Hz output gives 2 *
        // 0.5 = 1.
        const double step = std::exp2(v.ct / 1200.0) * tone.rate / rate;
        const bool loops = tone.loop && tone.loop_end > tone.loop_start;
        const double end = loops ? tone.loop_end : total;
        const double span = loops ? static_cast<double>(tone.loop_end - tone.loop_start) : 0.0;
        float send_level = 0;
        if (send && tone.fx_db > -90) send_level = std::min(1.0f, std::exp(tone.fx_db * 0.11512925f));
        const int ch = tone.channels;
        auto frame_sum = [&](uint32_t f) {
            int32_t sum = 0;
            for (int c = 0; c < ch; ++c) sum += tone.pcm[static_cast<size_t>(f) * ch + c];
            return static_cast<float>(sum);
        };
        for (int i = 0; i < frames; ++i) {
            // Written as a negation so that a NaN position also enters and is then stopped by the
            // isfinite test.
            if (!(v.pos < end)) {
                if (!loops || !std::isfinite(v.pos)) {
                    v.active = false;
                    break;
                }
                // fmod keeps the fraction and copes with steps longer than the loop: in a loop of
                // 1000..5000, position 5003.5 becomes 1003.5.
                v.pos = tone.loop_start + std::fmod(v.pos - tone.loop_start, span);
            }
            const uint32_t a = static_cast<uint32_t>(v.pos);
            // The last loop frame interpolates towards the loop start, which keeps the seam
            // smooth; a tone without a loop repeats its last frame.
            const uint32_t b = a + 1 < end ? a + 1 : (loops ? tone.loop_start : a);
            const float fa = frame_sum(a);
            const float frac = static_cast<float>(v.pos - a);
            const float sample = (fa + (frame_sum(b) - fa) * frac) / (static_cast<float>(ch) * 32768.0f);
            // The gain slides from the previous block's value to g, reaching it on the last frame,
            // so level changes once per logic frame do not click.
            const float o = v.gain + (g - v.gain) * static_cast<float>(i + 1) / static_cast<float>(frames);
            out[i] += o * sample;
            if (send_level > 0) send[i] += o * sample * send_level;
            v.pos += step;
        }
        v.gain = g;
    }
}

}  // namespace vl::audio
