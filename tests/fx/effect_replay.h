// A small replay for the car effect tests: slot 0's car driving along +z from the origin at `step` units a
// frame, with a present effect frame at every frame whose values the test then sets.
#pragma once

#include "drive/replay.h"

namespace vl::test {

inline Replay effect_replay(int frames, float step = 10) {
    Replay r;
    r.player = 0;
    r.tracks.resize(4);
    ReplayTrack& t = r.tracks[0];
    t.frames.resize(size_t(frames));
    r.effects[0].resize(size_t(frames));
    for (int f = 0; f < frames; ++f) {
        ReplayFrame& fr = t.frames[size_t(f)];
        fr.pose = Mat4::identity();
        fr.pose.m[14] = float(f) * step;
        for (Mat4& w : fr.wheels) w = Mat4::identity();
        fr.has_car = 1;
        ReplayEffect& e = r.effects[0][size_t(f)];
        e.flags[2] = 1;
        for (int w = 0; w < 4; ++w) {  // wheels 3 units either side, 5 ahead and behind
            e.values[size_t(3 * w)] = (w % 2 == 0) ? -3.0f : 3.0f;
            e.values[size_t(3 * w + 1)] = 0;
            e.values[size_t(3 * w + 2)] = fr.pose.m[14] + (w < 2 ? 5.0f : -5.0f);
        }
    }
    t.first = 0;
    t.last = frames - 1;
    return r;
}

// Contact k (0 wall, 1 car, 2 road) of slot 0 at a frame.
inline void set_contact(Replay& r, int frame, int k, float active, const Vec3& position, const Vec3& vector) {
    float* v = &r.effects[0][size_t(frame)].values[size_t(23 + 7 * k)];
    v[0] = active;
    v[1] = position.x;
    v[2] = position.y;
    v[3] = position.z;
    v[4] = vector.x;
    v[5] = vector.y;
    v[6] = vector.z;
}

}  // namespace vl::test
