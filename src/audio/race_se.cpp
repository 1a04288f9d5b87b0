/*
 * Decodes the player-car record at fixed byte offsets and turns its effect fields into loop and
 * one-shot commands. SeMyCar::parse hands the same record to SeEffects::parse, and SePlayer::step
 * takes the resulting effects. Loops are restated at each step, while a one-shot needs its trigger
 * to go from off to on, which step judges from prev_on_, so steps must run in order.
 */
#include "audio/race_se.h"
#include "base/bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vl::audio {

namespace {

float finite_or_0(float v) { return std::isfinite(v) ? v : 0.0f; }

constexpr int kValveTones[6] = {17, 18, 19, 21, 22, 23};
constexpr int kCrashTones[3] = {6, 7, 10};

}  // namespace

bool SeEffects::parse(const uint8_t* record, size_t length, SeEffects& out) {
    // The last field read, at 364, ends at byte 368, which is kBytes.
    if (!record || length < kBytes) return false;
    for (size_t k = 0; k < 8; ++k) {
        out.continuous[k].level = finite_or_0(f32_at(record, 40 + 20 * k));
        out.continuous[k].pitch = i32_at(record, 44 + 20 * k);
    }
    out.brake_kind = i32_at(record, 188);
    for (size_t j = 0; j < 7; ++j) {
        out.triggered[j].on = i32_at(record, 204 + 24 * j) != 0;
        out.triggered[j].level = finite_or_0(f32_at(record, 208 + 24 * j));
        out.triggered[j].pitch = i32_at(record, 212 + 24 * j);
    }
    out.backfire_kind = i32_at(record, 360);
    out.crash_kind = i32_at(record, 364);
    return true;
}

bool SeMyCar::parse(const uint8_t* record, size_t length, SeMyCar& out) {
    if (!record || length < kMinBytes) return false;
    out.se_rpm = f32_at(record, 16);
    out.speed = f32_at(record, 20);
    out.flags = (record[24] ? 1u : 0u) | (record[25] ? 2u : 0u) | (record[27] ? 4u : 0u) | (record[26] ? 8u : 0u);
    // A record of 28 to 367 bytes still succeeds, with has_effects false.
    out.has_effects = SeEffects::parse(record, length, out.effects);
    return true;
}

void SePlayer::set_car(bool rev, int valve_type) {
    rev_loop = rev;
    valve_tone = kValveTones[std::clamp(valve_type, 0, 5)];
}

// The curve jumps just above 0: 0.01 already gives 0.406, and 0.5 gives 0.7.
float SePlayer::level_of(float v) { return v == 0 ? 0.0f : std::min(1.0f, 0.6f * v + 0.4f); }

// The factor is ln(10)/20, so -20 dB gives 0.1.
float SePlayer::db_lin(float db) { return db > -90.0f ? std::exp(db * 0.11512925f) : 0.0f; }

SePlayer::Step SePlayer::step(const SeEffects& e) {
    Step out;
    auto loop = [&](int i, int tone, const SeEffects::Continuous& c) {
        LoopCmd& cmd = out.loops[static_cast<size_t>(i)];
        cmd.tone = tone;
        cmd.volume = level_of(c.level);
        cmd.pitch = c.pitch;
        if (cmd.volume > 0) ++loop_steps[static_cast<size_t>(i)];
    };
    // Without rev_loop the kRev entry keeps tone -1 and volume 0.
    if (rev_loop) loop(kRev, 24, e.continuous[2]);
    loop(kBrake, fixed_brake ? 2 : 2 + std::clamp(e.brake_kind, 0, 2), e.continuous[3]);
    loop(kSlip, 16, e.continuous[4]);
    loop(kWall, 20, e.continuous[5]);

    struct Row {
        int busy0, busy1;
    };
    // Slots that must be silent, by trigger index: trigger 5 waits on slots 5 and 6, and -1 means
    // no condition.
    static constexpr Row kRows[7] = {{0, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {4, -1}, {5, 6}, {6, -1}};
    for (size_t j = 0; j < 7; ++j) {
        const SeEffects::Triggered& t = e.triggered[j];
        const bool fire = t.on && !prev_on_[j];
        // Stored before the early continue, so a release re-arms the trigger and a held one fires
        // once.
        prev_on_[j] = t.on;
        if (!fire) continue;
        OneShot one;
        one.slot = static_cast<int>(j);
        one.volume = level_of(t.level);
        one.pitch = t.pitch;
        one.busy[0] = kRows[j].busy0;
        one.busy[1] = kRows[j].busy1;
        switch (j) {
            case 0: one.tone = valve_tone; break;
            case 1: one.tone = e.backfire_kind > 0 ? 1 : 0; break;
            case 2: one.tone = 13; break;
            case 3: one.tone = 10; break;
            case 4: one.tone = 9; break;
            case 5: one.tone = 8; break;
            default: one.tone = kCrashTones[std::clamp(e.crash_kind, 0, 2)]; break;
        }
        ++one_shots[j];
        out.one_shots.push_back(one);
    }
    return out;
}

}  // namespace vl::audio
