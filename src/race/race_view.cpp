// The race view of one picture: which logic frame it shows and how far towards the next, with which camera,
// and the car, wheel, traffic and mirror poses blended by that fraction. Every other drawing step asks
// here for positions; none of them blends by itself.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/switches.h"
#include "race/interp.h"
#include "race/race_frames.h"
#include "race/replay_player.h"

namespace vl {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr float kMaxStep = 40;  // a car or camera that moves further in one step is not blended

// The switch is looked up on the first call and kept in a static, so setting it later in the run
// changes nothing.
bool view_log_on() {
    static const bool on = switch_set("VL_VIEW_LOG");
    return on;
}

// Measures between the translation parts (elements 12 to 14) and ignores rotation. The subtraction
// runs in double to keep small steps precise far from the origin.
float distance(const Mat4& a, const Mat4& b) {
    const double dx = double(a.m[12]) - b.m[12], dy = double(a.m[13]) - b.m[13], dz = double(a.m[14]) - b.m[14];
    return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// True within 1e-4 of an integer on either side: 11.99995 passes, 12.001 does not.
bool whole(double v) { return std::fabs(v - std::round(v)) <= 1e-4; }

// The world blend of two views, replaced by the blend in the player car's frame of reference when that one
// turns and moves less. `angle` and `dist` keep the world blend's values for the caller's cut tests.
bool blend_on_player(const ReplayTrack& player, int frame, float t, const DMat4& a, const DMat4& b, DMat4& out,
                     double& angle, double& dist, bool& on_car) {
    // Cleared before the first return, so the caller gets a defined value even when the world
    // blend fails.
    on_car = false;
    const bool ok = interp::blend_view(a, b, t, out, &angle, &dist);
    if (!ok || frame < 0) return ok;
    if (!has_car_at(player, frame) || !has_car_at(player, frame + 1)) return true;
    const Mat4& car_a = player.frames[frame].pose;
    const Mat4& car_b = player.frames[frame + 1].pose;
    // A car that jumped is no usable frame of reference, so the world blend already in `out`
    // stands.
    if (distance(car_a, car_b) > kMaxStep) return true;
    const Mat4 car_t = interp::blend_pose(car_a, car_b, t);
    DMat4 on;
    double angle2 = 0, dist2 = 0;
    // Both blends are scored as radians times 100 plus distance, and the lower score wins. A world
    // blend with angle 0.02 and distance 1.5 scores 3.5; one on the car with 0.01 and 0.2 scores
    // 1.2 and replaces it. The second pair of values stays local, which is why the caller's cut
    // tests still judge the movement in the world.
    if (interp::blend_view_on(a, b, car_a, car_b, car_t, t, on, &angle2, &dist2) &&
        angle2 * 100 + dist2 < angle * 100 + dist) {
        out = on;
        on_car = true;
    }
    return true;
}

}  // namespace

// Returns null on success, otherwise a short reason that set_view prints in its log. `out` is
// written after the last test, so a refused blend leaves the caller's camera as it was.
const char* blend_race_cameras(const Replay& replay, int cam_mode, int frame, float t, ReplayCamera& out, bool& on_car) {
    int shot_a = -1, shot_b = -1;
    const ReplayCamera a = replay.camera(frame, cam_mode, &shot_a);
    const ReplayCamera b = replay.camera(frame + 1, cam_mode, &shot_b);
    // Two frames from different shots have nothing in between to show. This return comes before
    // the blend, so `on_car` keeps its earlier value.
    if (shot_a != shot_b) return "shot";
    DMat4 v;
    double angle = 0, dist = 0;
    if (!blend_on_player(player_track_of(replay), frame, t, a.view, b.view, v, angle, dist, on_car)) return "not rigid";
    // Even within one shot, a movement over kMaxStep, a turn over 30 degrees or a field of view
    // change over 10 counts as a jump.
    if (dist > kMaxStep || angle > kPi / 6 || std::fabs(double(b.fov) - a.fov) > 10) return "cut";
    out.view = v;
    out.eye = {a.eye.x + (b.eye.x - a.eye.x) * t, a.eye.y + (b.eye.y - a.eye.y) * t, a.eye.z + (b.eye.z - a.eye.z) * t};
    // Linear between the two frames: 50 and 54 at t = 0.25 give 51.
    out.fov = float(double(a.fov) + (double(b.fov) - a.fov) * double(t));
    out.near = float(double(a.near) + (double(b.near) - a.near) * double(t));
    return nullptr;
}

namespace {

// The mirror record of a frame: the recorded list when bit 1 of its flags is set, else the computed one
// with bit 0; null for neither or a frame outside the lists.
const std::array<float, 20>* mirror_record(const Replay& r, int frame) {
    if (frame < 0 || size_t(frame) >= r.mirror_flags.size()) return nullptr;
    const uint8_t flags = r.mirror_flags[frame];
    // Bit 1 is tested first, so flags of 3 read the recorded list.
    const std::vector<std::array<float, 20>>* list = (flags & 2) ? &r.mirror_rec : (flags & 1) ? &r.mirror_calc : nullptr;
    // The lists can be shorter than the flags, so the index is checked again here. The result
    // points into the replay's own list and holds as long as that list is not changed.
    if (!list || size_t(frame) >= list->size()) return nullptr;
    return &(*list)[frame];
}

}  // namespace

// Fixes the frame and fraction for one picture: first the newest logic frame, then a shown time at
// most one frame behind it, then a scene's own position, and last the camera blend, which can
// still cancel the fraction. The pose, mirror and traffic methods below read the members set here,
// so this has to run before them.
void ReplayPlayer::set_view(bool blend, double fraction, int steps, bool paused_now) {
    const ReplayTrack& player = player_track_of(replay);
    int newest = int(scene_time);
    if (frame_limit) {
        // The limit can hold the picture back behind the logic, but not to before the player's
        // first frame.
        const int limit = frame_limit(int(scene_time + held_time) + past_end);
        if (limit < newest) newest = std::max(limit, player.first);
    }
    newest_frame = newest;

    // Taking the smaller value keeps `lo` at or below `newest`, which std::clamp needs further
    // down. With no first frame, `lo` equals `newest` and the shown time is pinned there.
    const int lo = player.first < 0 ? newest : std::min(newest, player.first);
    const int lower = std::max(newest - 1, lo);
    // The smallest int32 marks that no picture came before; the -1 then leads into the restart
    // branch below.
    const int diff = last_newest == std::numeric_limits<int32_t>::min() ? -1 : newest - last_newest;
    last_newest = newest;

    if (!blend) {
        view_hold = false;
        shown_time = newest;
        view_blending = false;
        shown_frame = newest;
        shown_fraction = 0;
        shown_at = newest;
    } else {
        // The picture trails the logic so that both ends of the blend exist: newest 120 with
        // fraction 0.25 shows 119.25.
        const double fresh = newest - 1 + fraction;
        double target;
        // A step back, a jump of more than 8 frames or a missing shown time starts afresh, without
        // regard to what was on screen.
        if (diff < 0 || diff > 8 || shown_time < 0) {
            view_hold = false;
            target = fresh;
        } else if (paused_now || paused || diff < steps) {
            // Fewer new frames than logic steps means the replay is being held, so the shown time
            // stays put instead of following the fraction.
            view_hold = true;
            target = shown_time;
        } else if (diff != 0) {
            view_hold = false;
            // The maximum keeps the picture from running backwards: with 119.6 on screen, a fresh
            // 119.4 still shows 119.6.
            target = std::max(shown_time, fresh);
        } else if (view_hold) {
            // A hold lasts until `newest` moves again, even in pictures without a logic step.
            target = shown_time;
        } else {
            target = std::max(shown_time, fresh);
        }
        // Also pulls a held time along if it has fallen more than one frame behind.
        shown_time = std::clamp(target, double(lower), double(newest));
        view_blending = true;
        shown_frame = int(std::floor(shown_time));
        shown_fraction = shown_frame < newest ? float(shown_time - shown_frame) : 0.0f;
        // Built again from the float fraction, so it matches what the poses are blended with.
        shown_at = shown_frame + double(shown_fraction);
    }

    camera_at_time = false;
    replay.view_frame = -1;
    replay.view_fraction = 0;

    // A scene set may play slower than the logic: its position can lie between two frames by itself.
    if (replay.from_scene == 1 && !rire) {
        // A scene that advances by one whole frame, such as 10 to 11, keeps the shown time found
        // above. From 10 to 10.5 it does not: fraction 0.5 gives p = 10.25, hence frame 10 and
        // fraction 0.25.
        const bool ordinary = next_scene_time != scene_time || prev_scene_time < 0 ||
                              (whole(prev_scene_time) && whole(next_scene_time) &&
                               std::fabs(next_scene_time - prev_scene_time - 1) <= 1e-4);
        double p = -1;
        bool have_p = true;
        if (blend) {
            if (ordinary) {
                have_p = false;
            } else {
                p = prev_scene_time + (next_scene_time - prev_scene_time) * std::clamp(fraction, 0.0, 1.0);
                shown_frame = int(std::floor(p));
                // Stands when p falls on a whole frame; otherwise the block below puts the real
                // fraction in.
                shown_fraction = 0;
                shown_at = std::floor(p);
            }
        } else {
            p = scene_time;
        }
        if (have_p && p - std::floor(p) > 1e-6) {
            camera_at_time = true;
            shown_frame = int(std::floor(p));
            shown_fraction = float(p - std::floor(p));
            shown_at = p;
            // The camera is evaluated at p itself, so the two-frame camera blend further down is
            // skipped.
            view_camera = replay.camera_at(p, replay_cam);
            replay.view_frame = shown_frame;
            replay.view_fraction = shown_fraction;
        }
    }

    const char* reason = nullptr;
    if (shown_fraction > 0 && !camera_at_time) {
        reason = blend_camera(shown_frame, shown_fraction, view_camera);
        // Without a blended camera the cars, mirror and traffic must stay on the whole frame too,
        // or they would slide against a still view. The zero fraction switches their blends off.
        if (reason) shown_fraction = 0;
    }

    if (view_log_on() && (blend || replay.from_scene == 1)) {
        // With no fraction, `view_camera` may be left from an earlier picture, so the frame's own
        // camera is read.
        const ReplayCamera cam = shown_fraction > 0 ? view_camera : replay.camera(shown_frame, replay_cam);
        const ReplayFrame car = view_pose(player, shown_frame);
        std::array<float, 20> mirror_out{};
        const float* m = view_mirror(shown_frame, mirror_out);
        // view_mirror returns the buffer it was given just when it blended, so comparing pointers
        // tells the two cases apart.
        const char* mirror = !m ? "none" : m == mirror_out.data() ? "blended" : "step";
        std::fprintf(stderr, "view: newest %d steps %d shown %d + %.3f%s%s eye %.3f %.3f %.3f car %.3f %.3f %.3f mirror %s%s\n",
                     newest, steps, shown_frame, double(shown_fraction), reason ? " no blend: " : "",
                     reason ? reason : "", double(cam.eye.x), double(cam.eye.y), double(cam.eye.z),
                     double(car.pose.m[12]), double(car.pose.m[13]), double(car.pose.m[14]), mirror,
                     shown_fraction > 0 ? (camera_on_car ? ", camera on the car" : ", camera in the world") : "");
    }
}

const char* ReplayPlayer::blend_camera(int frame, float t, ReplayCamera& out) {
    return blend_race_cameras(replay, replay_cam, frame, t, out, camera_on_car);
}

// Leaves the cut tests to the caller, who gets the world blend's angle and distance for them. Like
// blend_camera, it overwrites `camera_on_car`.
bool ReplayPlayer::blend_view_at(int frame, float t, const DMat4& a, const DMat4& b, DMat4& out, double& angle,
                                 double& dist) {
    return blend_on_player(player_track_of(replay), frame, t, a, b, out, angle, dist, camera_on_car);
}

// Requires the frame now on screen and a car in both it and the next one, which makes reading
// frame + 1 valid for the callers. The jump test is dropped when the scene's own position sets the
// time.
bool ReplayPlayer::pose_blended(const ReplayTrack& track, int frame) const {
    if (!(shown_fraction > 0) || frame != shown_frame) return false;
    if (!has_car_at(track, frame) || !has_car_at(track, frame + 1)) return false;
    return camera_at_time || distance(track.frames[frame].pose, track.frames[frame + 1].pose) <= kMaxStep;
}

// Blends pose, wheels and spin; the remaining fields come from the earlier frame unchanged. A
// scene position between frames is left to the track's scene_at.
ReplayFrame ReplayPlayer::view_pose(const ReplayTrack& track, int frame) const {
    const ReplayFrame& f = track.lookup(frame);
    if (!pose_blended(track, frame)) return f;
    if (camera_at_time) return track.scene_at(frame + double(shown_fraction));
    const ReplayFrame& next = track.frames[frame + 1];
    const float t = shown_fraction;
    ReplayFrame r = f;
    r.pose = interp::blend_pose(f.pose, next.pose, t);
    const double s = double(f.speed) * 0.01253;  // the spin of one step at this speed carries the blend over the wrap
    for (int k = 0; k < 4; ++k) {
        r.wheels[k] = interp::blend_pose(f.wheels[k], next.wheels[k], t);
        // Takes the turn nearest to the expected step s, not the shortest one, so a fast wheel
        // does not appear to roll backwards. From 6.2 to 0.3 with s = 0.4, the remainder of -6.3
        // is about -0.017 and d about 0.383; at t = 0.5 the spin is about 6.39.
        const double d = s + std::remainder(double(next.spin[k]) - f.spin[k] - s, kTwoPi);
        r.spin[k] = float(f.spin[k] + d * t);
    }
    return r;
}

// Gives the matrix that carries geometry already placed at the recorded pose over to the blended
// one. On false, `out` is untouched and the geometry can stay where it is.
bool ReplayPlayer::view_move(int slot, int frame, Mat4& out) const {
    const ReplayTrack* track = track_of(replay, slot);
    if (!track || !view_blending || frame != shown_frame || !pose_blended(*track, frame)) return false;
    const Mat4& s = track->lookup(frame).pose;
    const Mat4 b = view_pose(*track, frame).pose;
    // S^-1 of a rigid pose: [R^T | -R^T t].
    DMat4 s_inv = DMat4::identity();
    for (int i = 0; i < 3; ++i) {
        // The transpose is the inverse for a pure rotation; a scaled pose would come out wrong.
        for (int j = 0; j < 3; ++j) s_inv.m[4 * j + i] = s.m[4 * i + j];
        s_inv.m[12 + i] = -(double(s.m[4 * i]) * s.m[12] + double(s.m[4 * i + 1]) * s.m[13] + double(s.m[4 * i + 2]) * s.m[14]);
    }
    DMat4 up = DMat4::identity(), down = DMat4::identity();
    up.m[13] = 0.5;
    down.m[13] = -0.5;
    // Read from right to left: lower by 0.5, undo the recorded pose, apply the blended one, raise
    // by 0.5. The geometry is thus expected to sit 0.5 above its pose on the second axis, and
    // keeps that offset.
    out = to_mat(up * to_dmat(b) * s_inv * down);
    return true;
}

// The result is null without a record, `out` when blended, or else the replay's own record, so
// callers must use the returned pointer and not read `out` directly.
const float* ReplayPlayer::view_mirror(int frame, std::array<float, 20>& out) const {
    const std::array<float, 20>* rec = mirror_record(replay, frame);
    if (!rec) return nullptr;
    const std::array<float, 20>* next = shown_fraction > 0 && frame == shown_frame ? mirror_record(replay, frame + 1) : nullptr;
    if (view_blending && next) {
        DMat4 a, b, v;
        // The first 16 floats are a view matrix and blend as a rigid view; the last four are
        // blended one by one.
        for (int i = 0; i < 16; ++i) {
            a.m[i] = (*rec)[i];
            b.m[i] = (*next)[i];
        }
        double angle = 0, dist = 0;
        // A local flag, so the mirror's choice does not overwrite the camera's.
        bool on_car = false;
        if (blend_on_player(player_track_of(replay), frame, shown_fraction, a, b, v, angle, dist, on_car) &&
            dist <= kMaxStep && angle <= kPi / 6) {
            for (int i = 0; i < 16; ++i) out[i] = float(v.m[i]);
            for (int i = 16; i < 20; ++i) out[i] = (*rec)[i] + ((*next)[i] - (*rec)[i]) * shown_fraction;
            return out.data();
        }
    }
    return rec->data();
}

std::vector<ReplayTraffic> ReplayPlayer::view_traffic(int frame) {
    const std::vector<ReplayTraffic>& list = replay.traffic(frame);
    if (!view_blending || !(shown_fraction > 0) || frame != shown_frame) return list;
    // Matching is done once for a frame and fraction; further calls with the same pair get the
    // stored list.
    if (blended_traffic_frame == frame && blended_traffic_fraction == shown_fraction &&
        blended_traffic.size() == list.size())
        return blended_traffic;
    blended_traffic = list;
    const std::vector<ReplayTraffic>& next = replay.traffic(frame + 1);
    // Marks cars of the next frame already paired, so two cars cannot blend towards the same one.
    std::vector<bool> taken(next.size(), false);
    for (ReplayTraffic& car : blended_traffic) {
        int same_slot = -1, nearest = -1;
        // Squared distance, equal to kMaxStep squared; a car further than 40 away is no partner,
        // even with the same slot.
        double best = 1600;
        for (size_t j = 0; j < next.size(); ++j) {
            const ReplayTraffic& n = next[j];
            if (taken[j] || n.type != car.type || n.model != car.model) continue;
            const double d2 = [&] {
                double s = 0;
                for (int i = 12; i < 15; ++i) s += (double(n.pose.m[i]) - car.pose.m[i]) * (double(n.pose.m[i]) - car.pose.m[i]);
                return s;
            }();
            if (d2 > 1600) continue;
            // The same slot settles the match at once; the nearest car of equal type and model is
            // the fallback.
            if (car.slot >= 0 && n.slot == car.slot) {
                same_slot = int(j);
                break;
            }
            if (d2 < best) {
                best = d2;
                nearest = int(j);
            }
        }
        const int j = same_slot >= 0 ? same_slot : nearest;
        // Without a partner, as when a car vanishes in the next frame, it stays at its recorded
        // pose.
        if (j < 0) continue;
        taken[j] = true;
        car.pose = interp::blend_pose(car.pose, next[j].pose, shown_fraction);
        // Takes the shorter way round: 6.2 to 0.1 is a turn of about 0.183, not -6.1.
        car.spin += float(std::remainder(double(next[j].spin) - car.spin, kTwoPi)) * shown_fraction;
    }
    blended_traffic_frame = frame;
    blended_traffic_fraction = shown_fraction;
    return blended_traffic;
}

bool ReplayPlayer::first_person_at(int frame) const {
    if (frame < 0) return false;
    const ReplayTrack& player = player_track_of(replay);
    // A player car marked as shown rules first person out; a hidden one leaves it to whether the
    // goal is shown.
    if (has_car_at(player, frame)) return player.lookup(frame).shown ? false : !goal_shown(frame);
    if (size_t(frame) >= replay.meter_ok.size() || !replay.meter_ok[frame] || size_t(frame) >= replay.meter.size())
        return false;
    int32_t word = 0;
    // Without a car, the four bytes at offset 4 of the frame's meter record decide, and zero means
    // first person. memcpy avoids an unaligned read.
    std::memcpy(&word, replay.meter[frame].data() + 4, 4);
    return word == 0;
}

}  // namespace vl
