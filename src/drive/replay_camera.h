// The cameras a replay is watched through: the camera the race logic recorded, a scene set's director
// shots (read from its camera-shot file), and the chase and side cameras behind the player's car.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/vec.h"

namespace vl {

class ReplayTrack;

struct ReplayCamera {
    DMat4 view;         // world to camera, column-major
    Vec3 eye;           // the camera position in the world
    float fov = 58.0f;  // vertical field of view, degrees
    float near = 5.0f;  // near clipping distance
};

// One director's shot of a scene set.
struct CameraShot {
    int32_t type = 0;    // 2: orbit around a car; any other (1 or more): a path between two camera matrices
    int32_t start = 0;   // the first frame
    int32_t frames = 0;  // the shot covers start .. start + frames, both included
    Mat4 from, to;       // the camera's own matrix (x, y up, z backwards, position) at the start and the end
    float fov_from = 0, fov_to = 0;  // degrees
    int32_t target = 0;  // orbit: the track (0..3) circled
    float orbit_from[3] = {}, orbit_to[3] = {};  // orbit: distance, pitch, yaw (radians)
    float aim_from[3] = {}, aim_to[3] = {};      // orbit: the point looked at, in the car's own frame
};

inline constexpr size_t kShotRecordBytes = 352;

// The shots of a scene set's camera-shot file, sorted by start; empty when the file is missing, shorter
// than 512 bytes or fails a header check. Records with a type below 1 or a length of 0 or less are
// skipped. With VL_EES_CAM_OFFSET "off" the aim offsets read as zero.
std::vector<CameraShot> load_camera_shots(const std::string& path);

// The right-handed look-at view matrix, in doubles; a zero-length forward or side axis stays unnormalised.
DMat4 look_at_d(const Vec3& eye, const Vec3& target, const Vec3& up);

// The point T + a X + b Y + c Z of a car pose with axes X, Y, Z and translation T.
Vec3 pose_point(const Mat4& pose, float a, float b, float c);

// The chase camera behind a car (fov 58) and the side view beside it (fov 40).
ReplayCamera chase_camera(const Mat4& pose);
ReplayCamera side_camera(const Mat4& pose);

// The camera of the last shot covering `frame`, at the fractional time t (-1: the whole frame). `cars`
// holds the four tracks (null for an empty or missing one). False, with nothing changed, when no shot
// covers the frame; `shot` (when given) receives the index of the shot used.
bool shot_camera(const std::vector<CameraShot>& shots, int frame, const ReplayTrack* const cars[4],
                 const ReplayTrack& player, ReplayCamera& camera, int* shot, double t);

}  // namespace vl
