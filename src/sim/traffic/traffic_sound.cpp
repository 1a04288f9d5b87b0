#include "sim/traffic/traffic_sound.h"

#include <cfloat>

#include "sim/car/car_sound.h"
#include "sim/course/course_float.h"
#include "sim/frame/numerics.h"
#include "sim/frame/obj_float.h"
#include "sim/traffic/traffic_object.h"

namespace vl::sim {

namespace {

constexpr float kVoiceReach2 = 9e8f;  // 30000 squared
constexpr int kPoolVoices = 12;

using objf::f32;
using objf::put;

// The pool's voice count, bounded by its twelve busy flags.
int32_t voice_count(Obj pool) {
    const int32_t n = pool.i32(0x0C);
    if (n > kPoolVoices) traffic_refuse("voice pool of " + std::to_string(n) + " voices");
    return n;
}

}  // namespace

void sound_object_init(Obj O, int32_t kind, float draw, const TrafficEnv& env) {
    O.set_i32(0x00, kNoVoice);
    O.set_i32(0x04, kind);
    O.set_f32(0x08, FLT_MAX);
    O.clear(0x0C, 0x24 - 0x0C);
    O.set_f32(0x28, curve129(env.engine_curve, 0.91f));
    // A sample-rate-like value from the draw: 36000 down to 28500 for a draw in [0, 1).
    const int32_t i = fp::trunc32((Mf(draw) * 7500.0f).v);
    int32_t j = static_cast<int32_t>(36000u - static_cast<uint32_t>(i));
    if (j >= 44099) j = 44099;
    const Mf g = i < 36001 ? Mf(static_cast<float>(j)) * 5.8049886e-3f : Mf(0.0f);
    const int32_t k = fp::trunc32(g.v);
    const Obj table(env.pitch_table);
    const Mf a = f32(table, 4 * k), b = f32(table, 4 * (k + 1));
    O.set_i32(0x24, fp::trunc32((a + (g - static_cast<float>(k)) * (b - a)).v));
}

void sound_object_update(Obj O, const float* p, const float* v, const TrafficEnv& env) {
    const Obj L(env.listener);
    const Mf dx = Mf(p[0]) - f32(L, 0x00), dy = Mf(p[1]) - f32(L, 0x04), dz = Mf(p[2]) - f32(L, 0x08);
    put(O, 0x08, (dx * dx + dy * dy) + dz * dz);
    // The offset stretched 2.4 times along the first listener axis and 4.9 times along the second.
    Mf a = f32(L, 0x88) + ((dy * f32(L, 0x68) + dx * f32(L, 0x58)) + dz * f32(L, 0x78));
    Mf b = f32(L, 0x90) + ((dx * f32(L, 0x60) + dy * f32(L, 0x70)) + dz * f32(L, 0x80));
    a = a * 2.4f;
    b = b * 4.9f;
    put(O, 0x18, (f32(L, 0x48) + ((a * f32(L, 0x18) + f32(L, 0x28) * 0.0f) + f32(L, 0x38) * b)) + f32(L, 0x00));
    put(O, 0x1C, (f32(L, 0x4C) + ((a * f32(L, 0x1C) + f32(L, 0x2C) * 0.0f) + b * f32(L, 0x3C))) + f32(L, 0x04));
    put(O, 0x20, (f32(L, 0x50) + ((a * f32(L, 0x20) + f32(L, 0x30) * 0.0f) + b * f32(L, 0x40))) + f32(L, 0x08));
    for (int i = 0; i < 3; ++i) {
        const Mf lv = f32(L, 0x98 + 4 * i);
        put(O, 0x0C + 4 * i, lv + (Mf(v[i]) - lv) * 0.022f);
    }
}

void sound_object_se_info(Obj O, uint8_t* out) {
    const Obj o(static_cast<void*>(out));
    for (int i = 0; i < 6; ++i) put(o, 4 * i, f32(O, 0x0C + 4 * i) * 0.01f);
    o.set_u32(0x18, O.u32(0x28));
    o.set_u32(0x1C, O.u32(0x24));
    o.set_u32(0x20, O.u32(0x04));
}

bool traffic_se_info(Obj T, int32_t id, uint8_t* out) {
    const int32_t i = id - 4;
    if (i < 0 || i >= traffic_f::kMaxSlots || !traffic_active(T, i)) return false;
    const Obj O = traffic_slot(T, i).at(tslot::kSound);
    if (O.i32(0x00) == kNoVoice) return false;
    sound_object_se_info(O, out);
    return true;
}

void traffic_sound_slots(Obj T, const TrafficEnv& env) {
    const int32_t n = traffic_slot_count(T);
    for (int32_t s = 0; s < n; ++s) {
        if (!traffic_active(T, s)) continue;
        const Obj O = traffic_slot(T, s).at(tslot::kSound);
        const Obj pool = O.i32(0x04) == 146 ? env.list_b : env.list_a;
        const int32_t voices = voice_count(pool);
        if (Mf(O.f32(0x08)) < kVoiceReach2) {
            if (O.i32(0x00) != kNoVoice) continue;
            for (int32_t v = 0; v < voices; ++v) {
                if (pool.u8(v)) continue;
                pool.set_u8(v, 1);
                O.set_i32(0x00, v);
                break;
            }
        } else {
            const int32_t v = O.i32(0x00);
            if (v == kNoVoice) continue;
            if (v >= 0 && v < voices && pool.u8(v)) pool.set_u8(v, 0);
            O.set_i32(0x00, kNoVoice);
        }
    }
    // A slot freed while it holds a voice (the countdown clear) keeps its pool flag busy: traffic_car_init later
    // sets the object's voice to none without giving it back. The module does the same, and the pools are part
    // of the state that a hand-over compares, so the leak stays.
}

}  // namespace vl::sim
