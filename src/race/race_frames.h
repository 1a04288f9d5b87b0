// Small questions the race picture asks of a replay's tracks again and again: the player's track, whether a
// track holds its car at a frame, and where a car is drawn (its pose raised by half a unit, as the logic's
// poses sit on the road while the models stand on their wheels).
#pragma once

#include <time.h>

#include <cstddef>

#include "drive/replay.h"

namespace vl {

// The player's track, or null when the replay names none.
inline const ReplayTrack* player_track_or_null(const Replay& r) {
    return r.player >= 0 && static_cast<size_t>(r.player) < r.tracks.size() ? &r.tracks[static_cast<size_t>(r.player)]
                                                                             : nullptr;
}

// The player's track, or an empty one.
inline const ReplayTrack& player_track_of(const Replay& r) {
    static const ReplayTrack empty;
    const ReplayTrack* t = player_track_or_null(r);
    return t ? *t : empty;
}

// Seconds of the steady clock, for the race's pacing and its log lines.
inline double now_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The track of a slot, or null for a slot without one or an empty track.
inline const ReplayTrack* track_of(const Replay& r, int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= r.tracks.size() || r.tracks[slot].first < 0) return nullptr;
    return &r.tracks[slot];
}

// The frame exists and holds the car.
inline bool has_car_at(const ReplayTrack& t, int frame) {
    return frame >= 0 && static_cast<size_t>(frame) < t.frames.size() && t.frames[frame].has_car == 1;
}

inline Mat4 raised(const Mat4& pose, float dy) {
    Mat4 r = pose;
    r.m[13] += dy;
    return r;
}

inline Vec3 position_of(const Mat4& m) { return {m.m[12], m.m[13], m.m[14]}; }

// The drawn position of a track's car at a frame: its `lookup` pose's translation, raised by 0.5.
inline Vec3 drawn_position(const ReplayTrack& t, int frame) {
    const Mat4& p = t.lookup(frame).pose;
    return {p.m[12], p.m[13] + 0.5f, p.m[14]};
}

inline DMat4 to_dmat(const Mat4& m) {
    DMat4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = m.m[i];
    return r;
}

inline Mat4 to_mat(const DMat4& m) {
    Mat4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(m.m[i]);
    return r;
}

// The race picture's projection: right-handed, depth 0 at the near plane and 1 at the far plane (35700).
DMat4 race_projection(double fov_degrees, double aspect, double near);

// The cameras of frame and frame + 1 in camera mode `cam_mode` blended by t: null on success, else why not
// ("shot", "not rigid", "cut"), with `out` untouched. `on_car` tells whether the view was blended in the
// player car's frame of reference.
const char* blend_race_cameras(const Replay& replay, int cam_mode, int frame, float t, ReplayCamera& out,
                               bool& on_car);

}  // namespace vl
