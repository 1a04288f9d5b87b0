// Where a rival car stands on the 1360x768 stage: projected once per logic step from the recorded camera
// (the HUD's rival marks) and once per picture from the camera actually shown, so that a mark drawn over
// an interpolated picture can be moved by the difference.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gpu/resolution.h"
#include "base/switches.h"
#include "race/race_frames.h"
#include "race/replay_player.h"

namespace vl {

namespace {

constexpr double kFar = 35700;

// VL_MARK_CAM_LAG: how many frames the marks' camera lags the rival's frame (1 when unset).
int camera_lag() {
    const std::string v = env_text("VL_MARK_CAM_LAG");
    return v.empty() ? 1 : std::atoi(v.c_str());
}

bool rival_track_ok(const Replay& r, int track) {
    return track >= 0 && size_t(track) < r.tracks.size() && r.tracks[track].first >= 0 && track != r.player;
}

// The point's 0..1 stage position and its depth (0 at the near plane, 1 at the far plane).
bool project(const Vec3& p, const ReplayCamera& cam, float* out) {
    const double* m = cam.view.m;
    const double vx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const double vy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const double vz = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    const double w = -vz;
    if (w == 0) return false;
    const double f = 1.0 / std::tan(double(cam.fov) * 3.1415927 / 180.0 / 2.0);
    const double a = picture_aspect();
    const double n = cam.near;
    float x = float(((f / a) * vx / w + 1) * 0.5);
    float y = float((1 - f * vy / w) * 0.5);
    const double depth = (kFar / (n - kFar) * vz + n * kFar / (n - kFar)) / w;
    picture_to_stage01(x, y);
    out[0] = x;
    out[1] = y;
    out[2] = float(depth);
    return true;
}

Vec3 mark_point(const Mat4& pose, float height) { return {pose.m[12], pose.m[13] + 0.5f + height, pose.m[14]}; }

}  // namespace

bool ReplayPlayer::project_rival(int frame, int track, float height, float* out) const {
    if (!rival_track_ok(replay, track)) return false;
    const ReplayFrame& rec = replay.tracks[track].lookup(frame);
    if (rec.has_car != 1) return false;
    const int cam_frame = std::max(player_track_of(replay).first, frame - camera_lag());
    return project(mark_point(rec.pose, height), replay.camera(cam_frame, replay_cam), out);
}

bool ReplayPlayer::project_rival_view(int track, float height, float* out, int lag) const {
    if (!view_blending || !rival_track_ok(replay, track)) return false;
    const ReplayTrack& t = replay.tracks[track];
    if (!has_car_at(t, shown_frame)) return false;
    const Vec3 p = mark_point(view_pose(t, shown_frame).pose, height);
    const int first = player_track_of(replay).first;
    const int c = shown_frame - (lag >= 0 ? lag : camera_lag());
    ReplayCamera cam = replay.camera(std::max(first, c), replay_cam);
    bool on_car = false;
    if (shown_fraction > 0 && c >= first) blend_race_cameras(replay, replay_cam, c, shown_fraction, cam, on_car);
    return project(p, cam, out);
}

}  // namespace vl
