/*
 * Works out where the viewer stands for a replay frame and returns it as a ReplayCamera.
 * Replay::camera picks the source by mode and from_scene: the side view, a director's shot or a
 * recorded camera, with the chase view when none of these yields one. Replay::camera_at does the
 * same for a fractional time, with its own path for director's shots between two frames. The shots
 * come from load_camera_shots, whose sorting decides which one shot_camera takes where several
 * overlap.
 */
#include "drive/replay_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/bytes.h"
#include "data/files.h"
#include "drive/replay.h"

namespace vl {

namespace {

struct D3 {
    double x = 0, y = 0, z = 0;
};
D3 d3(const Vec3& v) { return {v.x, v.y, v.z}; }
D3 sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 normalised(D3 a) {
    const double l = std::sqrt(dot(a, a));
    return l > 0 ? D3{a.x / l, a.y / l, a.z / l} : a;
}

struct F3 {
    float x = 0, y = 0, z = 0;
};
F3 fcross(F3 a, F3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float fdot(F3 a, F3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
F3 fnormalised(F3 a) {
    const float l = std::sqrt(fdot(a, a));
    return l > 0 ? F3{a.x / l, a.y / l, a.z / l} : a;
}
F3 column(const Mat4& m, int c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }
F3 blend(F3 a, F3 b, float v, float u) { return {v * a.x + u * b.x, v * a.y + u * b.y, v * a.z + u * b.z}; }

ReplayCamera camera_looking(const Vec3& eye, const Vec3& target, float fov) {
    ReplayCamera c;
    c.view = look_at_d(eye, target, Vec3{0, 1, 0});
    c.eye = eye;
    c.fov = fov;
    c.near = 5.0f;
    return c;
}

float lerp(float a, float b, float u) { return a + (b - a) * u; }

}  // namespace

std::vector<CameraShot> load_camera_shots(const std::string& path) {
    std::vector<CameraShot> shots;
    const std::vector<uint8_t> b = read_file(path);
    if (b.size() < 512 || u32_at(b, 272) != b.size()) return shots;
    const uint64_t count = u32_at(b, 260);
    // Summed in 64 bits, as two 32-bit offsets could wrap and pass the range check. Testing table
    // against the size first keeps b.size() - table from going below zero.
    const uint64_t table = uint64_t{u32_at(b, 276)} + u32_at(b, 280);
    const uint64_t bytes = u32_at(b, 284);
    if (bytes != count * kShotRecordBytes || table > b.size() || bytes > b.size() - table) return shots;
    const bool aim = replay_switches().cam_offset;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* r = b.data() + table + i * kShotRecordBytes;
        CameraShot s;
        std::memcpy(&s.type, r, 4);
        std::memcpy(&s.start, r + 4, 4);
        const float length = f32_at(r, 8);
        // Written as !(length > 0) so that a NaN length is skipped too.
        if (s.type < 1 || !(length > 0)) continue;
        // As a float the limit is 2147483648, so a length below it fits an int32_t. The fraction
        // is dropped: 0.5 gives 0 frames, a shot covering its start frame alone.
        s.frames = length < 2147483647.0f ? static_cast<int32_t>(length) : INT32_MAX;
        for (int k = 0; k < 16; ++k) {
            s.from.m[k] = k == 3 ? 0.0f : f32_at(r, 16 + 4 * k);
            s.to.m[k] = k == 3 ? 0.0f : f32_at(r, 80 + 4 * k);
        }
        s.fov_from = f32_at(r, 144);
        s.fov_to = f32_at(r, 148);
        std::memcpy(&s.target, r + 180, 4);
        for (int k = 0; k < 3; ++k) {
            s.orbit_from[k] = f32_at(r, 184 + 4 * k);
            s.orbit_to[k] = f32_at(r, 200 + 4 * k);
            s.aim_from[k] = aim ? f32_at(r, 236 + 4 * k) : 0.0f;
            s.aim_to[k] = aim ? f32_at(r, 248 + 4 * k) : 0.0f;
        }
        shots.push_back(s);
    }
    // Stable, because shot_camera lets the last covering shot win: of two with the same start, the
    // later one in the file must stay later.
    std::stable_sort(shots.begin(), shots.end(), [](const CameraShot& a, const CameraShot& b) { return a.start < b.start; });
    return shots;
}

// The rows are side, up and minus forward, and the last column moves the eye to the origin. With
// the eye at (0, 0, 10) and the target at the origin, f is (0, 0, -1), s is (1, 0, 0) and m[14] is
// -10, so the target lies 10 away on the negative z axis.
DMat4 look_at_d(const Vec3& eye_f, const Vec3& target, const Vec3& up) {
    const D3 eye = d3(eye_f);
    const D3 f = normalised(sub(d3(target), eye));
    const D3 s = normalised(cross(f, d3(up)));
    const D3 u = cross(s, f);
    DMat4 m = DMat4::identity();
    const D3 rows[3] = {s, u, {-f.x, -f.y, -f.z}};
    for (int r = 0; r < 3; ++r) {
        m.m[r] = rows[r].x;
        m.m[4 + r] = rows[r].y;
        m.m[8 + r] = rows[r].z;
    }
    m.m[12] = -dot(s, eye);
    m.m[13] = -dot(u, eye);
    m.m[14] = dot(f, eye);
    return m;
}

Vec3 pose_point(const Mat4& p, float a, float b, float c) {
    const float* m = p.m;
    return {m[12] + a * m[0] + b * m[4] + c * m[8], m[13] + a * m[1] + b * m[5] + c * m[9],
            m[14] + a * m[2] + b * m[6] + c * m[10]};
}

ReplayCamera chase_camera(const Mat4& pose) {
    // Both points turn with the car, but up stays the world's +Y, so a rolling car does not tilt
    // the horizon.
    return camera_looking(pose_point(pose, 0, 15.23f, -50.02f), pose_point(pose, 0, 11.15f, 0), 58.0f);
}

ReplayCamera side_camera(const Mat4& pose) {
    return camera_looking(pose_point(pose, 45.0f, 2.0f, 0), pose_point(pose, 0, 0, 0), 40.0f);
}

bool shot_camera(const std::vector<CameraShot>& shots, int frame, const ReplayTrack* const cars[4],
                 const ReplayTrack& player, ReplayCamera& camera, int* shot, double t) {
    int used = -1;
    for (size_t i = 0; i < shots.size(); ++i) {
        const int64_t start = shots[i].start;
        // No break here: with shots over 0..100 and 60..120, frame 80 takes the second.
        if (start <= frame && frame <= start + shots[i].frames) used = static_cast<int>(i);
    }
    if (used < 0) return false;
    if (shot) *shot = used;
    const CameraShot& s = shots[used];
    // With start 100 and 50 frames, frame 125 gives 0.5 and t = 125.5 gives 0.51. A shot of 0
    // frames stays at its start values instead of dividing by zero.
    const double progress = s.frames >= 1 ? (std::max(t, double(frame)) - s.start) / s.frames : 0.0;
    const float u = static_cast<float>(progress);
    camera.fov = lerp(s.fov_from, s.fov_to, u);
    if (s.type == 2) {
        const ReplayTrack* car = &player;
        if (s.target >= 0 && s.target <= 3 && cars && cars[s.target]) {
            const ReplayTrack* c = cars[s.target];
            if (frame >= 0 && static_cast<size_t>(frame) < c->frames.size() && (c->frames[frame].has_car & 1)) car = c;
        }
        const float dist = lerp(s.orbit_from[0], s.orbit_to[0], u);
        const float pitch = lerp(s.orbit_from[1], s.orbit_to[1], u);
        const float yaw = lerp(s.orbit_from[2], s.orbit_to[2], u);
        const float ax = lerp(s.aim_from[0], s.aim_to[0], u), ay = lerp(s.aim_from[1], s.aim_to[1], u),
                    az = lerp(s.aim_from[2], s.aim_to[2], u);
        const Mat4 pose = t > frame ? car->scene_at(t).pose : car->at(frame);
        const Vec3 target = pose_point(pose, ax, ay + 5.2f, az);
        // Yaw 0 and pitch 0 put the eye dist away along the car's -Z; a positive pitch raises it.
        // The angles are blended without wrapping, so a yaw from 0 to 6.28 makes a full circle.
        const Vec3 eye = pose_point(pose, ax - dist * std::sin(yaw) * std::cos(pitch), ay + 5.2f + dist * std::sin(pitch),
                                    az - dist * std::cos(yaw) * std::cos(pitch));
        camera.view = look_at_d(eye, target, Vec3{0, 1, 0});
        camera.eye = eye;
        return true;
    }
    const float v = 1.0f - u;
    // Blended axes are in general neither unit length nor square to each other, so the basis is
    // rebuilt: back keeps its direction, side comes from up x back, and up2 from those two. The
    // matrices' own x column is not read.
    const F3 back = fnormalised(blend(column(s.from, 2), column(s.to, 2), v, u));
    const F3 up = blend(column(s.from, 1), column(s.to, 1), v, u);
    const F3 pos = blend(column(s.from, 3), column(s.to, 3), v, u);
    const F3 side = fnormalised(fcross(up, back));
    const F3 up2 = fcross(back, side);
    DMat4 m = DMat4::identity();
    const F3 rows[3] = {side, up2, back};
    for (int r = 0; r < 3; ++r) {
        m.m[r] = rows[r].x;
        m.m[4 + r] = rows[r].y;
        m.m[8 + r] = rows[r].z;
        m.m[12 + r] = -fdot(rows[r], pos);
    }
    camera.view = m;
    camera.eye = {pos.x, pos.y, pos.z};
    return true;
}

void Replay::tracks_for_shots(const ReplayTrack* cars[4]) const {
    for (size_t k = 0; k < 4; ++k) cars[k] = k < tracks.size() && tracks[k].first >= 0 ? &tracks[k] : nullptr;
}

ReplayCamera Replay::camera(int frame, int mode, int* shot) const {
    if (shot) *shot = -1;
    const ReplayTrack& p = player_track();
    if (mode == 2) return side_camera(p.at(frame));
    if (mode == 0 && from_scene == 1) {
        ReplayCamera c;
        c.eye = {0, 0, 0};
        const ReplayTrack* cars[4];
        tracks_for_shots(cars);
        if (shot_camera(shots, frame, cars, p, c, shot, -1)) return c;
    }
    if (mode == 0 && from_scene == 0 && !cameras.empty()) {
        // Past the end the last recorded camera holds, and a negative frame takes the first.
        const size_t i = frame < 0 ? 0 : std::min<size_t>(frame, cameras.size() - 1);
        if (i < camera_ok.size() && camera_ok[i]) return cameras[i];
    }
    return chase_camera(p.at(frame));
}

ReplayCamera Replay::camera_at(double t, int mode, int* shot) const {
    // The clamp keeps the cast to int defined; a NaN or infinite t becomes frame 0.
    const double fl = std::isfinite(t) ? std::floor(std::clamp(t, -2147483648.0, 2147483647.0)) : 0.0;
    // Time 12.25 finds its shot by frame 12 and blends at 12.25. Recorded cameras and the other
    // modes use the whole frame.
    if (mode == 0 && from_scene == 1 && std::isfinite(t) && t > fl) {
        if (shot) *shot = -1;
        ReplayCamera c;
        c.eye = {0, 0, 0};
        const ReplayTrack* cars[4];
        tracks_for_shots(cars);
        if (shot_camera(shots, static_cast<int>(fl), cars, player_track(), c, shot, t)) return c;
        return chase_camera(player_track().scene_at(t).pose);
    }
    return camera(static_cast<int>(fl), mode, shot);
}

}  // namespace vl
