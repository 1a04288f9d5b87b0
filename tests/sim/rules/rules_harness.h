// A race's rule state for the input latch, play log, HUD and car record and pace tests: the synthetic module
// with a course layer (areas and routes for the play log) and the sound tables (the weave table of the mirror
// camera), loaded as the image with a race heap and a bound World; the race's configuration, the player car
// (fields set directly, the rules read only those), the input state record and the split-line table.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <vector>

#include "sim/car/car_object.h"
#include "sim/course/course_harness.h"
#include "sim/frame/globals.h"
#include "sim/frame/obj.h"

namespace rules_test {

using vl::sim::Obj;
using vl::test::CourseArea;
using vl::test::CourseKit;
using vl::test::ModuleKit;

inline constexpr float kDt = 1.0f / 60.0f;
inline constexpr float kStart = 5000.0f;  // every car's starting distance
inline constexpr uint8_t kFill = 0xCD;

inline float bits_f(uint32_t u) { return std::bit_cast<float>(u); }
inline uint32_t f_bits(float f) { return std::bit_cast<uint32_t>(f); }

struct Bench {
    std::vector<float> weave;
    course_test::CourseImage w;
    Obj img, cfg, player, input, S;

    explicit Bench(int mode, const std::function<void(ModuleKit&, CourseKit&)>& course = {})
        : w([&](ModuleKit& k, CourseKit& c) {
              weave = vl::test::add_sound_tables(k).weave;
              if (course) course(k, c);
          }) {
        img = w.img;
        img.set_f32(vl::sim::rva::kFrameRate, bits_f(0x426FFFFFu));
        img.set_f32(vl::sim::rva::kTimeScale, 1.0f);
        cfg = w.alloc(1128);
        cfg.set_i32(0x70, mode);
        img.set_ptr(vl::sim::rva::kConfig, cfg);
        player = car(0x168);
        img.set_ptr(vl::sim::rva::kPlayerCar, player);
        input = w.alloc(64);
        input.set_i32(0xC, 3);
        for (int i = 0; i < 5; ++i) input.set_i32(0x18 + 4 * i, 10000);
        img.set_ptr(vl::sim::rva::kInputState, input);
    }
    const vl::sim::RulesEnv& env() { return w.world.rules; }
    vl::sim::World& world() { return w.world; }
    Obj alloc(size_t n) { return w.alloc(n); }

    // A car object (player-sized) whose start record hangs at start_at.
    Obj car(int start_at) {
        const Obj c = w.alloc(vl::sim::kCarBytes);
        const Obj s = w.alloc(0x30);
        s.set_f32(0x28, kStart);
        c.set_ptr(start_at, s);
        return c;
    }
    void state(int s, int previous = -1) {
        img.set_i32(0x29B538, s);
        if (previous >= 0) img.set_i32(0x29B548, previous);
    }
    // The split-line table: section ends, elapsed time, next index, split times.
    Obj splits(const std::vector<float>& ends, float elapsed, int next, const std::vector<float>& times = {}) {
        S = w.alloc(64);
        S.set_i32(0, static_cast<int>(ends.size()));
        S.set_ptr(8, floats(ends));
        S.set_ptr(0x10, floats(std::vector<float>(ends.size(), 0.0f)));
        S.set_f32(0x18, elapsed);
        S.set_ptr(0x20, floats(times.empty() ? std::vector<float>(ends.size(), 0.0f) : times));
        S.set_i32(0x28, next);
        img.set_ptr(vl::sim::rva::kSplitLines, S);
        return S;
    }
    Obj floats(const std::vector<float>& v) {
        const Obj o = w.alloc(4 * v.size() + 4);
        for (size_t i = 0; i < v.size(); ++i) o.set_f32(4 * static_cast<int>(i), v[i]);
        return o;
    }
};

// A payload buffer pre-filled like the frame's.
struct Payload {
    alignas(16) uint8_t b[512];
    Payload() { std::memset(b, kFill, sizeof b); }
    Obj o() { return Obj(static_cast<void*>(b)); }
    float f(int at) { return o().f32(at); }
    int32_t i(int at) { return o().i32(at); }
    uint32_t u(int at) { return o().u32(at); }
    // Bytes [from, to) all still the fill byte.
    bool filled(int from, int to) const {
        for (int k = from; k < to; ++k)
            if (b[k] != kFill) return false;
        return true;
    }
};

}  // namespace rules_test
