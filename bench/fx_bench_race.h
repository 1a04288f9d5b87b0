// The race the particle benchmarks step through: four cars side by side up the road, every wheel skidding
// and smoking, every contact hard (a new contact point now and then).
#pragma once

#include "drive/replay.h"

namespace vl::bench {

struct FxBenchRace {
    int frames = 600;
    float start_z = 0;
    float per_frame = -15;  // the cars' z step a frame
    bool fast = false;      // 200 km/h and every effect flag (after-fire too), as the busiest picture wants
};

inline Replay fx_bench_race(const FxBenchRace& o) {
    Replay r;
    r.mode = 3;
    r.tracks.resize(4);
    for (int k = 0; k < 4; ++k) {
        ReplayTrack& t = r.tracks[size_t(k)];
        t.frames.resize(size_t(o.frames));
        r.effects[size_t(k)].resize(size_t(o.frames));
        for (int i = 0; i < o.frames; ++i) {
            ReplayFrame& fr = t.frames[size_t(i)];
            fr.pose = Mat4::identity();
            fr.pose.m[12] = float(k) * 20 - 30 + float(i % 5);
            fr.pose.m[14] = o.start_z + o.per_frame * float(i);
            for (Mat4& w : fr.wheels) w = Mat4::identity();
            fr.has_car = 1;
            ReplayEffect& e = r.effects[size_t(k)][size_t(i)];
            e.flags[2] = 1;
            if (o.fast) {
                fr.speed = 200 * 0.926f;
                e.flags = {1, 1, 1};
                e.values[14] = 200 * 150;  // velocity: 200 km/h as the leaves read it
            }
            for (int w = 0; w < 4; ++w) {
                e.values[size_t(3 * w)] = fr.pose.m[12] + (w % 2 ? 3.0f : -3.0f);
                e.values[size_t(3 * w + 2)] = fr.pose.m[14] + (w < 2 ? 5.0f : -5.0f);
                e.values[size_t(15 + w)] = 20;  // smoke: many puffs a frame
                e.values[size_t(19 + w)] = 1;   // skid
            }
            for (int c = 0; c < 3; ++c) {
                float* v = &e.values[size_t(23 + 7 * c)];
                v[0] = 1;
                v[1] = fr.pose.m[12] + 4;
                v[2] = 1;
                v[3] = fr.pose.m[14] + float(i % 3);
                v[5] = 300;
                v[6] = 900;
            }
        }
        t.first = 0;
        t.last = o.frames - 1;
    }
    return r;
}

}  // namespace vl::bench
